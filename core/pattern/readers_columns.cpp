// Format choice, dispatch, and the plain formats: columns and counts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/pattern/pattern_io.hpp"
#include "core/pattern/pattern_pdcif.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"
#include "core/util/units.hpp"

namespace patternio {

namespace {

constexpr std::size_t kRowWidth = 200;   // a column row is read up to this width
constexpr int kValueChunk = 10000;       // value lists grow by this many

PdcifReader& pdcifSlot() {
    static PdcifReader reader = read_pdcif_pattern_source;
    return reader;
}

std::string trimmedName(std::string_view name) { return std::string(textutil::trim_both(name)); }

std::string realText(float v) { return textutil::real_text(v); }

// Numbers of a line; false when the line holds none or a word that is not a number.
bool lineNumbers(const std::string& line, std::vector<float>& out) {
    out.clear();
    int count = 0;
    textutil::getnum_alloc(line, &out, nullptr, count, 100);
    if (count <= 0 || textutil::getnum_failed) return false;
    out.resize(static_cast<std::size_t>(count));
    return true;
}

}  // namespace

std::string error_reading_file(std::string_view name) { return "Error reading file: \n" + trimmedName(name); }

int pattern_format_from_extension(std::string_view name) {
    const std::string ext = textutil::upper_case(textutil::trim_both(fileutil::file_extension(name)));
    if (ext.empty()) return kFormatUnknown;
    struct Entry { const char* ext; int code; };
    static const Entry table[] = {{"XY", 3},  {"CIF", 5},  {"RTV", 5},  {"GDA", 4},  {"POW", 14},
                                  {"DAT", 14}, {"TXT", 14}, {"XYE", 6},  {"UXD", 7},  {"CPI", 8},
                                  {"XDD", 9},  {"DBW", 10}, {"XDA", 11}, {"UDF", 12}, {"XRDML", 13}};
    for (const auto& e : table)
        if (ext == e.ext) return e.code;
    return kFormatUnknown;
}

int pattern_format_from_name(std::string_view name) {
    const std::string n = textutil::upper_case(textutil::trim_right(name));
    if (n == "COUNTS") return kFormatCounts;
    if (n == "XY") return kFormatXY;
    if (n == "DOUBLE") return kFormatDouble;
    if (n == "GSAS") return kFormatGSAS;
    if (n == "CIF") return kFormatCIF;
    return kFormatUnknown;
}

void set_pdcif_reader(PdcifReader reader) { pdcifSlot() = reader; }

float mean_step(const std::vector<float>& x) {
    if (x.size() < 2) return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) sum += x[i + 1] - x[i];
    return sum / static_cast<float>(x.size() - 1);
}

void read_observed_pattern(std::string_view name, int code, PatternReadResult& r, errormod::ERROR_TYPE& err,
                           bool equidistant) {
    const float stepIn = r.step;
    r = PatternReadResult{};
    r.step = stepIn;
    errormod::error_clear(err);
    const std::string file = trimmedName(name);
    if (const std::string fault = fileutil::input_file_fault(file, kMaxPatternFileBytes); !fault.empty()) {
        errormod::error_set(err, "Cannot read " + fault);
        return;
    }
    fileutil::FILE_HANDLE fh;
    fileutil::file_open(fh, file);
    if (!fileutil::file_ok(fh)) {
        errormod::error_set(err, "Cannot open " + file + "\n Message: " +
                                     std::string(textutil::trim_both(fileutil::file_message(fh))));
        return;
    }
    fileutil::TEXT_SOURCE source = fileutil::unit_text_source(fileutil::file_unit(fh), file);
    fileutil::file_close(fh);
    read_observed_pattern(source, code, r, err, equidistant);
}

void read_observed_pattern(fileutil::TEXT_SOURCE& source, int code, PatternReadResult& r,
                           errormod::ERROR_TYPE& err, bool equidistant) {
    const float stepIn = r.step;
    r = PatternReadResult{};
    r.step = stepIn;
    errormod::error_clear(err);
    const std::string file = trimmedName(source.name());
    if (textutil::trim_right(fileutil::detect_record_type(source)) == "STREAM_CR") {
        // Lines ended by a carriage return alone would read as one line and
        // give a pattern of one point.
        errormod::error_set(err, "The lines of this file end with carriage returns alone; save it with Unix or "
                                 "Windows line ends.\nFile: " + file);
        return;
    }
    switch (code) {
    case kFormatCounts:
    case kFormatDBW: read_counts_file(source, file, r, false, err); break;
    case kFormatDouble: read_counts_file(source, file, r, true, err); break;
    case kFormatXY:
    case kFormatXYE: read_xy_columns(source, file, r, equidistant, err); break;
    case kFormatColumnsOrCounts:
        read_xy_columns(source, file, r, equidistant, err);
        if (err.error) {
            // Not columns: try a range header with counts; only that outcome counts.
            source.rewind();
            r = PatternReadResult{};
            read_counts_file(source, file, r, false, err);
        }
        break;
    case kFormatGSAS: read_gsas_pattern(source, file, r, err); break;
    case kFormatCIF:
        if (pdcifSlot()) pdcifSlot()(source, file, r, err);
        else errormod::error_set(err, "Powder CIF files cannot be read in this build.\nFile: " + file);
        break;
    case kFormatUXD: read_uxd_pattern(source, file, r, err); break;
    case kFormatCPI: read_cpi_pattern(source, file, r, err); break;
    case kFormatXDD: read_xdd_pattern(source, file, r, err); break;
    case kFormatXDA: read_xda_pattern(source, file, r, err); break;
    case kFormatUDF: read_udf_pattern(source, file, r, err); break;
    case kFormatXRDML: read_xrdml_pattern(source, file, r, err); break;
    default: errormod::error_set(err, "Unknown File Type.\nFile: " + file); break;
    }
    if (!err.error && !check_pattern_result(r, file, err)) r.points.clear();
}

bool check_pattern_result(const PatternReadResult& r, std::string_view file, errormod::ERROR_TYPE& err) {
    const std::string name = trimmedName(file);
    auto realText = [](float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
        return std::string(buf);
    };
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        if (!std::isfinite(r.points[i].x) || !std::isfinite(r.points[i].y)) {
            errormod::error_set(err, "Point " + std::to_string(i + 1) + " of the pattern is not a number (" +
                                         realText(r.points[i].x) + ", " + realText(r.points[i].y) + ")\nFile: " + name);
            return false;
        }
    }
    // Some readers leave the step at 0 and give the abscissae alone: those
    // must rise from the first point to the last (d-spacings fall).
    const bool twotheta = r.abscissa_kind != 2;
    const float rise = twotheta ? r.points.empty() ? 0.0f : r.points.back().x - r.points.front().x
                                : r.points.empty() ? 0.0f : r.points.front().x - r.points.back().x;
    if (r.points.size() >= 2 && (!std::isfinite(r.step) || (twotheta && r.step < 0.0f) || !(rise > 0.0f))) {
        errormod::error_set(err, "The step of the pattern (" + realText(r.step) +
                                     ") is not positive\nFile: " + name);
        return false;
    }
    for (int i = 0; i < std::min(r.nwave, 3); ++i) {
        const float w = r.wavelengths[std::size_t(i)];
        if (!(w >= kMinWavelength && w <= kMaxWavelength)) {
            errormod::error_set(err, "The wavelength " + realText(w) + " A stated by the file is outside " +
                                         realText(kMinWavelength) + " to " + realText(kMaxWavelength) +
                                         " A\nFile: " + name);
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ building blocks

void skip_comment_lines(fileutil::TEXT_SOURCE& source) {
    std::string line;
    for (std::size_t here = source.offset(); fileutil::read_text_line(source, &line, false, true);
         here = source.offset()) {
        textutil::blank_nonprintable(line);
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;  // blank lines are passed over
        const char c = line[start];
        if (c == ',' || c == '/') {
            // An empty first word: not a comment mark.
        } else if (c == '#' || c == '>' || c == '!') {
            continue;
        }
        source.seek(here);  // that line is read next
        return;
    }
}

void read_range_header(errormod::ERROR_TYPE& err, fileutil::TEXT_SOURCE& source, int order, float& min, float& step, float& max,
                       int& npoints) {
    errormod::error_clear(err);
    npoints = 0;
    std::string line;
    if (!fileutil::read_text_line(source, &line, true)) {
        errormod::error_set(err, "Error reading 2theta min., 2theta step, 2theta max. before the countings");
        return;
    }
    std::vector<float> v;
    int count = 0;
    textutil::getnum_alloc(line, &v, nullptr, count, 100);
    if (count < 3) {
        errormod::error_set(err, "It expects 2theta min., 2theta step, 2theta max. before the countings");
        return;
    }
    min = v[0];
    if (order == 1) {
        step = v[1];
        max = v[2];
    } else {
        max = v[1];
        step = v[2];
    }
    // A scan must run upwards: a negative step would give a descending 2θ
    // that nothing downstream can use.  A range with no countable number of
    // points (a zero step, an infinite or not-a-number bound) is as wrong.
    const float points = std::floor((max - min) / step + 1.0f);
    npoints = (points >= 0.0f && points < 2147483648.0f) ? static_cast<int>(points) : 0;  // NaN fails both
    if (!(step > 0.0f) || npoints < 2) {
        errormod::error_set(err, "2theta min =" + realText(min) + "\n2theta max. =" + realText(max) +
                                     "\n2theta step =" + realText(step) +
                                     "\nPlease insert correct 2theta min., 2theta step, 2theta max. before the "
                                     "countings or select the correct format of file");
    }
}

void read_numbers_block(fileutil::TEXT_SOURCE& source, std::vector<float>& values, std::string_view separator, char closing) {
    values.clear();
    values.reserve(kValueChunk);
    std::string line;
    std::vector<float> nums;
    while (fileutil::read_text_line(source, &line, true)) {
        textutil::blank_nonprintable(line);
        if (textutil::trim_both(line).empty()) continue;
        if (!textutil::trim_both(separator).empty()) line = textutil::replace_with_blank(line, separator);
        bool last = false;
        if (closing != '\0') {
            std::string_view t = textutil::trim_right(line);
            if (!t.empty() && t.back() == closing) {
                line = std::string(t.substr(0, t.size() - 1));
                last = true;
            }
        }
        if (!lineNumbers(line, nums)) break;
        if (values.capacity() < values.size() + nums.size()) values.reserve(values.capacity() + kValueChunk);
        values.insert(values.end(), nums.begin(), nums.end());
        if (last) break;
    }
    values.shrink_to_fit();
}

void build_equidistant_points(PatternReadResult& r, float first, float step, const std::vector<float>& y) {
    r.points.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        r.points[i].x = first + step * static_cast<float>(i);
        r.points[i].y = y[i];
    }
    r.first = first;
    r.step = step;
    if (!r.points.empty()) r.last = r.points.back().x;
}

// -------------------------------------------------------------- columns

void read_xy_columns(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, bool equidistant,
                     errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    const std::string file = trimmedName(name);
    skip_comment_lines(source);
    int n = 0;
    while (fileutil::read_text_line(source, nullptr)) ++n;
    if (n == 0) {
        errormod::error_set(err, "Error reading from file " + file);
        return;
    }
    source.rewind();
    skip_comment_lines(source);
    r.nwave = 0;
    std::vector<float> x, y;
    x.reserve(static_cast<std::size_t>(n));
    y.reserve(static_cast<std::size_t>(n));
    std::vector<float> nums(40);
    std::string row;
    for (int irow = 1; irow <= n; ++irow) {
        if (!fileutil::read_text_line(source, &row)) break;
        if (row.size() > kRowWidth) row.resize(kRowWidth);
        textutil::blank_nonprintable(row);
        if (textutil::trim_both(row).empty() || fileutil::is_comment_line(row)) continue;
        int count = 0;
        textutil::GETNUM(row, nums, nullptr, count);
        if (x.empty() && count == 1) {
            r.nwave = 1;
            r.wavelengths[0] = nums[0];
            r.ratios[0] = 1.0f;
            continue;
        }
        if (count < 2) {
            errormod::error_set(err, "Error reading row " + std::to_string(irow) + "\n" +
                                         std::string(textutil::trim_both(row)));
            return;
        }
        x.push_back(nums[0]);
        y.push_back(nums[1]);
    }
    if (x.empty()) {
        errormod::error_set(err, "Error reading from file " + file);
        return;
    }
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i] < x[i - 1]) {
            errormod::error_set(err, "Error reading column of 2theta");
            return;
        }
    r.first = x.front();
    r.last = x.back();
    if (equidistant) {
        const float step = r.step;
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = r.first + step * static_cast<float>(i);
        r.last = x.back();
    } else {
        r.step = mean_step(x);
    }
    r.points.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) r.points[i] = {x[i], y[i]};
}

// --------------------------------------------------------------- counts

void read_counts_file(fileutil::TEXT_SOURCE& source, std::string_view name, PatternReadResult& r, bool alternate_lines,
                      errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    const std::string file = trimmedName(name);
    if (fileutil::skip_to_numeric_line(source)) {
        errormod::error_set(err, "Unexpected end-of-file: file\n" + file);
        return;
    }
    float min = 0, step = 0, max = 0;
    int header = 0;
    read_range_header(err, source, 1, min, step, max, header);
    if (err.error) return;
    std::vector<float> counts;
    if (!alternate_lines) {
        read_numbers_block(source, counts);
    } else {
        std::string line;
        std::vector<float> nums;
        while (fileutil::read_text_line(source, &line, true)) {
            textutil::blank_nonprintable(line);
            if (textutil::trim_both(line).empty()) continue;
            if (!lineNumbers(line, nums)) break;
            counts.insert(counts.end(), nums.begin(), nums.end());
            if (!fileutil::read_text_line(source, nullptr)) break;
        }
    }
    if (counts.empty()) {
        errormod::error_set(err, "Error reading file: \n" + file);
        return;
    }
    if (static_cast<int>(counts.size()) > header) counts.resize(static_cast<std::size_t>(header));
    build_equidistant_points(r, min, step, counts);
}

// ------------------------------------------------------------ on a unit

void skip_comment_lines(int unit) {
    fileutil::with_unit_source(unit, {}, [&](fileutil::TEXT_SOURCE& s) { skip_comment_lines(s); });
}

void read_range_header(errormod::ERROR_TYPE& err, int unit, int order, float& min, float& step, float& max,
                       int& npoints) {
    fileutil::with_unit_source(unit, {}, [&](fileutil::TEXT_SOURCE& s) {
        read_range_header(err, s, order, min, step, max, npoints);
    });
}

void read_numbers_block(int unit, std::vector<float>& values, std::string_view separator, char closing) {
    fileutil::with_unit_source(unit, {}, [&](fileutil::TEXT_SOURCE& s) {
        read_numbers_block(s, values, separator, closing);
    });
}

void read_xy_columns(int unit, std::string_view name, PatternReadResult& r, bool equidistant,
                     errormod::ERROR_TYPE& err) {
    fileutil::with_unit_source(unit, std::string(name), [&](fileutil::TEXT_SOURCE& s) {
        read_xy_columns(s, name, r, equidistant, err);
    });
}

void read_counts_file(int unit, std::string_view name, PatternReadResult& r, bool alternate_lines,
                      errormod::ERROR_TYPE& err) {
    fileutil::with_unit_source(unit, std::string(name), [&](fileutil::TEXT_SOURCE& s) {
        read_counts_file(s, name, r, alternate_lines, err);
    });
}

}  // namespace patternio
