/*
 * Turns reflection text into a list of REFLECTION_TYPE rows, from fixed columns, blank-separated
 * words or a CIF reflection loop, as the kind string selects. The overloads taking a name load the
 * text and pass it to the overload taking a text source, which does the parsing. In each row fo
 * receives the observed value on the squared scale the formats share and fc receives its sigma.
 * Line formats append rows as they parse, so a failure keeps the earlier ones, while the CIF path
 * checks its columns first and replaces the caller's list only on success.
 */
#include "core/pattern/reflection_files.hpp"

#include "core/cif/cif_lexer.hpp"
#include "core/cif/cif_words.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace reflfile {

using reflection_type_util::REFLECTION_TYPE;

namespace {

constexpr std::size_t kLineLength = 250;

std::string read_error(const std::string& file) { return "Error reading from reflection file " + file; }

// Whole text as an integer or a real; nullopt when anything is left over.
std::optional<int> whole_integer(std::string_view text) {
    int value = 0, status = 0, used = 0;
    textutil::parse_integer(text, value, status, &used);
    // Comparing the used length with the text size rejects trailing characters: three characters
    // of which two were consumed give nullopt.
    if (status != 0 || used != static_cast<int>(text.size())) return std::nullopt;
    return value;
}

std::optional<float> whole_real(std::string_view text) {
    float value = 0.0f;
    int used = 0;
    if (textutil::parse_real(text, value, &used) != 0 || used != static_cast<int>(text.size())) return std::nullopt;
    return value;
}

using getnum::words_of;

// Columns [first, first + width) of the line with every blank removed (a
// fixed-column field ignores blanks; one beyond the line's end is blank).
std::string column_field(std::string_view line, std::size_t first, std::size_t width) {
    std::string field;
    // Embedded blanks go too, so the four columns "1 2 " yield "12". The size test lets a short
    // line end inside or before a field.
    for (std::size_t i = first; i < first + width && i < line.size(); ++i)
        if (line[i] != ' ') field.push_back(line[i]);
    return field;
}

std::optional<int> fixed_integer(std::string_view line, std::size_t first, std::size_t width) {
    const std::string f = column_field(line, first, width);
    // A blank field counts as zero and not as an error, so a line that ends before the sigma
    // columns still parses, with sigma 0.
    if (f.empty()) return 0;
    return whole_integer(f);
}

// A real field with two implied decimals when it has no decimal point.
std::optional<float> fixed_real(std::string_view line, std::size_t first, std::size_t width) {
    const std::string f = column_field(line, first, width);
    if (f.empty()) return 0.0f;
    auto v = whole_real(f);
    // "1234" becomes 12.34, while "12.34" is kept as read.
    if (v && f.find('.') == std::string::npos) *v /= 100.0f;
    return v;
}

// Expects h, k, l and the observed value, with an optional sigma; words after the fifth are
// ignored. The row is written only once every field has parsed.
bool parse_free(std::string_view line, REFLECTION_TYPE& r) {
    const auto w = words_of(line);
    if (w.size() < 4) return false;
    const auto h = whole_integer(w[0]), k = whole_integer(w[1]), l = whole_integer(w[2]);
    const auto obs = whole_real(w[3]);
    if (!h || !k || !l || !obs) return false;
    // A missing fifth word means sigma 0, but one that is present and not a number rejects the
    // line.
    std::optional<float> sig = 0.0f;
    if (w.size() > 4) sig = whole_real(w[4]);
    if (!sig) return false;
    r.h = *h; r.k = *k; r.l = *l;
    r.fo = *obs;
    r.fc = *sig;
    return true;
}

// Fields sit at offsets 0, 4 and 8 (width 4), then 12, 20 and, with a code, 28 (width 8). Without
// a code, ph keeps the value it already had in the row.
bool parse_fixed(std::string_view line, bool with_code, REFLECTION_TYPE& r) {
    const auto h = fixed_integer(line, 0, 4), k = fixed_integer(line, 4, 4), l = fixed_integer(line, 8, 4);
    const auto obs = fixed_real(line, 12, 8), sig = fixed_real(line, 20, 8);
    if (!h || !k || !l || !obs || !sig) return false;
    int code = r.ph;
    if (with_code) {
        const auto c = fixed_real(line, 28, 8);
        // The bound lies below the largest 32-bit int (about 2.147e9), so the rounding and cast
        // that follow cannot overflow.
        if (!c || !std::isfinite(*c) || std::fabs(*c) > 2.0e9f) return false;
        // The code field also follows the implied-decimal rule: "200" is read as 2.0 and gives
        // code 2, whereas "2" is 0.02 and gives 0.
        code = static_cast<int>(std::lround(*c));
    }
    r.h = *h; r.k = *k; r.l = *l;
    r.fo = *obs;
    r.fc = *sig;
    r.ph = code;
    return true;
}

// Items of the reflection loop this reader takes.
enum ReflnItem : int {
    // These values index both the name array and the word table, so the order here must match the
    // names in reflection_items, and kItemCount must stay last.
    kH = 0, kK, kL, kFSquaredMeas, kIntensityMeas, kFMeas,
    kFSquaredSigma, kIntensitySigma, kFSigma, kPhaseMeas, kPhaseCalc, kItemCount
};

cif_words::CifWordTable reflection_items() {
    static const char* const names[kItemCount] = {
        "_refln_index_h",        "_refln_index_k",          "_refln_index_l",
        "_refln_F_squared_meas", "_refln_intensity_meas",   "_refln_F_meas",
        "_refln_F_squared_sigma", "_refln_intensity_sigma", "_refln_F_sigma",
        "_refln_phase_meas",     "_refln_phase_calc"};
    cif_words::CifWordTable table(kItemCount);
    for (int i = 0; i < kItemCount; ++i) {
        table[static_cast<std::size_t>(i)].name = names[i];
        table[static_cast<std::size_t>(i)].kind = cif_words::kCifNumeric;
    }
    return table;
}

}  // namespace

void read_hkl_file(std::string_view name, ReflectionList& reflections, int& count, std::string_view kind,
                   errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    count = 0;
    const std::string file(textutil::trim_both(name));
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, file);
    if (!fileutil::file_ok(fh)) {
        errormod::error_set_whole(err, "Cannot open " + file + "\n Message: " + fileutil::file_message(fh), false);
        return;
    }
    fileutil::TEXT_SOURCE source = fileutil::unit_text_source(fileutil::file_unit(fh), file);
    // Parsing works from the text source alone, so the handle can be closed before it starts.
    fileutil::file_close(fh);
    read_hkl_file(source, reflections, count, kind, err);
}

void read_hkl_file(fileutil::TEXT_SOURCE& source, ReflectionList& reflections, int& count, std::string_view kind,
                   errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    count = 0;
    const std::string file(textutil::trim_both(source.name()));
    // Any kind other than these two is parsed as free format.
    const bool fixed = kind == "shelx" || kind == "fc";
    const bool with_code = kind == "fc";
    reflections.clear();
    std::string line;
    int line_no = 0;
    while (fileutil::read_text_line(source, &line)) {
        // Counted before blank and comment lines are skipped, so the row number in an error
        // message is the line's position in the file.
        ++line_no;
        if (line.size() > kLineLength) line.resize(kLineLength);
        textutil::blank_nonprintable(line);
        if (textutil::trim_both(line).empty() || fileutil::is_comment_line(line)) continue;
        REFLECTION_TYPE r;
        const bool ok = fixed ? parse_fixed(line, with_code, r) : parse_free(line, r);
        if (!ok) {
            errormod::error_set(err, "Error reading row " + std::to_string(line_no) + " in reflection file " +
                                         file + "\n" + std::string(textutil::trim_right(line)));
            // Rows read before the bad line stay in the list, and count agrees with them.
            count = static_cast<int>(reflections.size());
            return;
        }
        reflections.push_back(r);
    }
    // Only a source without a single line is an error; one holding just comments or blanks gives
    // an empty list and no error.
    if (line_no == 0) errormod::error_set(err, read_error(file));
    count = static_cast<int>(reflections.size());
}

void read_cif_reflections(std::string_view name, ReflectionList& reflections, int& count, bool& sigma_found,
                          bool& phase_found, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    sigma_found = false;
    phase_found = false;
    const std::string file(textutil::trim_both(name));
    std::string text, message;
    if (!cif_lex::cif_read_file_text(file, text, message)) {
        errormod::error_set(err, std::string(textutil::first_chars(message, 200)));
        return;
    }
    // The text is moved into the source, so the local string must not be read after this.
    fileutil::TEXT_SOURCE source = fileutil::TEXT_SOURCE::own(std::move(text), file);
    read_cif_reflections(source, reflections, count, sigma_found, phase_found, err);
}

void read_cif_reflections(fileutil::TEXT_SOURCE& source, ReflectionList& reflections, int& count,
                          bool& sigma_found, bool& phase_found, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    sigma_found = false;
    phase_found = false;
    const std::string file(textutil::trim_both(source.name()));
    cif_lex::CifLexer lexer(fileutil::TEXT_SOURCE::borrow(source.text(), file));
    cif_words::CifWordTable table = reflection_items();
    // Returns null for a column that is absent, ragged or undefined, so later code tests one
    // pointer. The pointers refer into table, so they are taken only after the loop below has
    // stopped reassigning it.
    auto column = [&](int item) -> const cif_words::CIFWORD_TYPE* {
        const auto& w = table[static_cast<std::size_t>(item)];
        return (w.found && !w.ragged && cif_words::cif_column_defined(w)) ? &w : nullptr;
    };
    // The first data block with a reflection loop is read.
    for (bool more = true; more;) {
        int lines = 0;
        std::string block;
        errormod::ERROR_TYPE syntax;
        // A fresh table for each pass keeps columns found in an earlier block from mixing with
        // this one.
        table = reflection_items();
        cif_words::cif_read_loop(table, lexer, more, lines, block, syntax);
        // The h index column marks a reflection loop. If no block has it, column(kH) is null and
        // the completeness check below reports the error.
        if (table[kH].found) break;
    }
    const auto *h = column(kH), *k = column(kK), *l = column(kL);
    const cif_words::CIFWORD_TYPE* obs = nullptr;
    const cif_words::CIFWORD_TYPE* sig = nullptr;
    bool from_f = false;
    // Squared F is preferred, then intensity, then F. The first two may borrow each other's sigma,
    // since both are used unconverted; F pairs only with its own sigma, which needs conversion.
    if ((obs = column(kFSquaredMeas))) {
        sig = column(kFSquaredSigma) ? column(kFSquaredSigma) : column(kIntensitySigma);
    } else if ((obs = column(kIntensityMeas))) {
        sig = column(kIntensitySigma) ? column(kIntensitySigma) : column(kFSquaredSigma);
    } else if ((obs = column(kFMeas))) {
        from_f = true;
        sig = column(kFSigma);
    }
    // A measured phase wins over a calculated one.
    const cif_words::CIFWORD_TYPE* phase = column(kPhaseMeas) ? column(kPhaseMeas) : column(kPhaseCalc);
    const bool complete = h && k && l && obs;
    const int rows = complete ? h->count : 0;
    auto fits = [rows](const cif_words::CIFWORD_TYPE* w) { return w == nullptr || w->count == rows; };
    // Values are matched by row index, so each column in use must be as long as h. Optional
    // columns that are null pass; one of a different length fails the whole read.
    if (!complete || !fits(k) || !fits(l) || !fits(obs) || !fits(sig) || !fits(phase)) {
        errormod::error_set(err, read_error(file));
        return;
    }
    // Converting a NaN or an out-of-range float to int is undefined behaviour, so these columns
    // are checked before the casts below.
    auto whole = [](float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f; };
    for (const auto* w : {h, k, l, phase})
        for (int i = 0; w && i < rows; ++i)
            if (!whole(w->values[static_cast<std::size_t>(i)])) {
                errormod::error_set(err, read_error(file));
                return;
            }
    // Filled separately and moved out at the end, so the errors above leave the caller's list and
    // count untouched.
    ReflectionList list(static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < list.size(); ++i) {
        REFLECTION_TYPE& r = list[i];
        r.h = static_cast<int>(h->values[i]);
        r.k = static_cast<int>(k->values[i]);
        r.l = static_cast<int>(l->values[i]);
        const float v = obs->values[i];
        // With F = 10 and sigma 0.5, fo becomes 100 and fc becomes 2 * 10 * 0.5 = 10. The absolute
        // value keeps a negative F from flipping the sign of sigma.
        r.fo = from_f ? v * v : v;
        // σ(F²) = 2F·σ(F) when the file gives F and σ(F).
        r.fc = sig ? (from_f ? 2.0f * std::fabs(v) * sig->values[i] : sig->values[i]) : 0.0f;
        // The cast drops the fraction, so a phase of 179.9 is stored as 179. Without a phase
        // column ph keeps its default.
        if (phase) r.ph = static_cast<int>(phase->values[i]);
    }
    sigma_found = sig != nullptr;
    phase_found = phase != nullptr;
    reflections = std::move(list);
    count = rows;
}

void read_reflection_file(std::string_view name, ReflectionList& reflections, int& count, std::string_view kind,
                          bool& sigma_found, bool& phase_found, errormod::ERROR_TYPE& err) {
    // Only the CIF branch writes sigma_found and phase_found; for other kinds they keep the
    // caller's values.
    if (kind == "cif")
        read_cif_reflections(name, reflections, count, sigma_found, phase_found, err);
    else
        read_hkl_file(name, reflections, count, kind, err);
}

void read_reflection_file(fileutil::TEXT_SOURCE& source, ReflectionList& reflections, int& count,
                          std::string_view kind, bool& sigma_found, bool& phase_found, errormod::ERROR_TYPE& err) {
    if (kind == "cif")
        read_cif_reflections(source, reflections, count, sigma_found, phase_found, err);
    else
        read_hkl_file(source, reflections, count, kind, err);
}

}  // namespace reflfile
