// The format table: each pattern format's code, name, extensions, rows
// and reader, and the choice of a format by extension or by name.
//
// The window's import filter and the suffixes it takes from a dropped file
// (app/shell/mainwindow_files.cpp) are texts of the window's own: the filter
// names the formats in words of its own ("Siemens data (*.uxd)"), and a drop
// takes seven suffixes (dat, xy, rtv, gda, xye, xrdml, pow), not every one of
// the table.  Neither is made from this table, nor the table from them.
#include <algorithm>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/pattern_pdcif.hpp"
#include "core/pattern/pattern_readers.hpp"
#include "core/pattern/reader_blocks.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

namespace {

// A reader of XML or CIF: no rows of its own.
constexpr textrows::RowSyntax kNoRows{};

void counts(fileutil::TEXT_SOURCE& s, std::string_view n, PatternReadResult& r, bool, errormod::ERROR_TYPE& e) {
    read_counts_file(s, n, r, false, e);
}
void counts_alternate(fileutil::TEXT_SOURCE& s, std::string_view n, PatternReadResult& r, bool,
                      errormod::ERROR_TYPE& e) {
    read_counts_file(s, n, r, true, e);
}
void columns(fileutil::TEXT_SOURCE& s, std::string_view n, PatternReadResult& r, bool equidistant,
             errormod::ERROR_TYPE& e) {
    read_xy_columns(s, n, r, equidistant, e);
}
void columns_with_uncertainties(fileutil::TEXT_SOURCE& s, std::string_view n, PatternReadResult& r,
                                bool equidistant, errormod::ERROR_TYPE& e) {
    read_xy_columns(s, n, r, equidistant, e, FurtherColumns::Uncertainties);
}
template <void (*Read)(fileutil::TEXT_SOURCE&, std::string_view, PatternReadResult&, errormod::ERROR_TYPE&)>
void plain(fileutil::TEXT_SOURCE& s, std::string_view n, PatternReadResult& r, bool, errormod::ERROR_TYPE& e) {
    Read(s, n, r, e);
}

// A row's name is a format name (pattern_format_from_name), or labels the
// row only.
constexpr bool kFormatName = true;
constexpr bool kLabel = false;

constexpr PatternFormatInfo kFormats[] = {
    {kFormatUnknown, "UNKNOWN", kLabel, {}, kNoRows, nullptr},
    {kFormatUnused, "UNUSED", kLabel, {}, kNoRows, nullptr},
    {kFormatCounts, "COUNTS", kFormatName, {}, kPlainRows, counts},
    {kFormatXY, "XY", kFormatName, {"XY"}, kPlainRows, columns},
    {kFormatGSAS, "GSAS", kFormatName, {"GDA"}, kTitleRows, plain<read_gsas_pattern>},
    {kFormatCIF, "CIF", kFormatName, {"CIF", "RTV"}, kNoRows, plain<read_pdcif_pattern_source>},
    {kFormatXYE, "XYE", kLabel, {"XYE"}, kPlainRows, columns_with_uncertainties},
    {kFormatUXD, "UXD", kLabel, {"UXD"}, kUxdRows, plain<read_uxd_pattern>},
    {kFormatCPI, "CPI", kLabel, {"CPI"}, kTitleRows, plain<read_cpi_pattern>},
    {kFormatXDD, "XDD", kLabel, {"XDD"}, kTitleRows, plain<read_xdd_pattern>},
    {kFormatDBW, "DBW", kLabel, {"DBW"}, kPlainRows, counts},
    {kFormatXDA, "XDA", kLabel, {"XDA"}, kTitleRows, plain<read_xda_pattern>},
    {kFormatUDF, "UDF", kLabel, {"UDF"}, kUdfRows, plain<read_udf_pattern>},
    {kFormatXRDML, "XRDML", kLabel, {"XRDML"}, kNoRows, plain<read_xrdml_pattern>},
    {kFormatColumnsOrCounts, "COLUMNS OR COUNTS", kLabel, {"POW", "DAT", "TXT"}, kPlainRows, read_columns_or_counts},
    {kFormatDouble, "DOUBLE", kFormatName, {}, kPlainRows, counts_alternate},
};

// Every row stands at its code.
constexpr bool codes_in_order() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (static_cast<std::size_t>(kFormats[i].code) != i) return false;
    return true;
}
static_assert(codes_in_order(), "the format table lists the codes in order");

}  // namespace

std::span<const PatternFormatInfo> pattern_formats() { return kFormats; }

const PatternFormatInfo* pattern_format_info(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kFormats))) return nullptr;
    return &kFormats[code];
}

PatternFormat pattern_format_from_extension(std::string_view name) {
    const std::string ext = textutil::upper_case(textutil::trim_both(fileutil::file_extension(name)));
    if (ext.empty()) return kFormatUnknown;
    for (const PatternFormatInfo& f : kFormats)
        if (std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end()) return f.code;
    return kFormatUnknown;
}

PatternFormat pattern_format_from_name(std::string_view name) {
    const std::string n = textutil::upper_case(textutil::trim_right(name));
    if (n.empty()) return kFormatUnknown;
    for (const PatternFormatInfo& f : kFormats)
        if (f.by_name && f.name == n) return f.code;
    return kFormatUnknown;
}

}  // namespace patternio
