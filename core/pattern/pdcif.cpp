#include "core/pattern/pdcif.hpp"
#include "core/pattern/pdcif_wavelengths.hpp"
#include "core/util/textedit.hpp"

#include "core/cif/cif_words.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/listing_format.hpp"
#include "core/numerics/angles.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pdcif {

using cif_lex::cif_read_file_text;
using cif_lex::CifLexer;
using cif_lex::CifToken;
using cif_lex::CifTokenKind;
using namespace cif_words;

namespace {

// A real right-aligned in `width` columns with `decimals` decimals; a value
// too wide for the field fills it with asterisks.
std::string real_field(float v, int width, int decimals) {
    std::string s = numfmt::fixed_text(v, decimals, width);
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return s;
}

std::string missing16() { return " " + std::string(14, ' ') + "?"; }
std::string value16(float v) { return std::isfinite(v) ? " " + real_field(v, 15, 6) : missing16(); }

// d = lambda / (2 sin(2theta pi/360)), single precision.
float dspacing(float twotheta, float lambda) { return numutil::d_from_2theta(twotheta, lambda); }

// The value of an active-range curve at point i, when the curve covers it.
const float* at_point(const std::vector<float>& curve, int first, std::size_t i) {
    const long k = static_cast<long>(i) - first;
    if (k < 0 || k >= static_cast<long>(curve.size())) return nullptr;
    return &curve[static_cast<std::size_t>(k)];
}

void range_lines(std::ostream& out, const POWDER_PROFILE_T& p) {
    const float first = p.twotheta.empty() ? 0.0f : p.twotheta.front();
    const float last = p.twotheta.empty() ? 0.0f : p.twotheta.back();
    out << "_pd_meas_2theta_range_min " << real_field(first, 10, 3) << '\n';
    out << "_pd_meas_2theta_range_max " << real_field(last, 10, 3) << '\n';
    out << "_pd_proc_number_of_points " << listfmt::int_field(static_cast<int>(p.twotheta.size()), 10) << '\n';
}

const char* const kLoopIndent = "     ";

}  // namespace

std::string cif_radiation_type(int radiation_kind, float wavelength) {
    if (radiation_kind == elements::kNeutron) return "neutron";
    if (radiation_kind == elements::kElectron) return "electron";
    if (radiation_kind != elements::kXray) return "?";
    static const char* const lines[] = {"Cu K\\a~1~", "Mo K\\a~1~", "Cr K\\a~1~", "Co K\\a~1~", "Fe K\\a~1~"};
    const int anode = elements::anode_from_wavelength(wavelength);
    if (anode < 1 || anode > 5) return "?";
    return std::string("'") + lines[anode - 1] + "'";
}

void write_cif_radiation(std::ostream& out, const std::vector<float>& wavelengths, int radiation_kind) {
    if (!wavelengths.empty())
        out << "_diffrn_radiation_wavelength   " << real_field(wavelengths[0], 10, 6) << '\n';
    else
        out << "_diffrn_radiation_wavelength    ?\n";
    // Without a wavelength no X-ray line can be named.
    const std::string type = wavelengths.empty() && radiation_kind == elements::kXray
                                 ? std::string("?")
                                 : cif_radiation_type(radiation_kind, wavelengths.empty() ? 0.0f : wavelengths[0]);
    out << "_diffrn_radiation_type          " << type << '\n';
}

void write_cif_refine(std::ostream& out, const PROFILE_FIT_FIGURES& f) {
    auto real = [&out](const char* tag, float v) { out << tag << ' ' << real_field(v, 12, 5) << '\n'; };
    real("_pd_proc_ls_prof_R_factor     ", f.r_profile * 0.01f);
    real("_pd_proc_ls_prof_wR_factor    ", f.wr_profile * 0.01f);
    real("_pd_proc_ls_prof_wR_expected  ", f.wr_expected * 0.01f);
    out << '\n';
    out << "_refine_ls_number_reflns      " << f.reflections << '\n';
    out << "_refine_ls_number_parameters  " << f.parameters << '\n';
    out << "_refine_ls_number_restraints  " << 0 << '\n';
    if (f.hydrogens_constrained) out << "_refine_ls_hydrogen_treatment  constr\n";
    real("_refine_ls_R_I_factor         ", f.r_intensity * 0.01f);
    real("_refine_ls_goodness_of_fit_all", std::sqrt(f.chi_squared));
    real("_refine_ls_restrained_S_all   ", f.restrained_gof);
}

void write_cif_powder_profile(std::ostream& out, const POWDER_PROFILE_T& p, int kind,
                              const PROFILE_FIT_FIGURES* figures) {
    if (p.data_kind != 1 || (kind != kProfileFitted && kind != kProfileObserved)) return;
    out << "# POWDER PROFILE\n\n";
    range_lines(out, p);
    const std::size_t n = p.twotheta.size();
    if (kind == kProfileObserved) {
        out << '\n';
        write_cif_radiation(out, p.wavelengths, p.radiation_kind);
        out << "\nloop_\n";
        for (const char* tag : {"_pd_meas_2theta_scan", "_pd_proc_d_spacing", "_pd_meas_counts_total"})
            out << kLoopIndent << tag << '\n';
        if (p.has_background)
            out << kLoopIndent << "_pd_proc_intensity_net\n" << kLoopIndent << "_pd_proc_intensity_bkg_calc\n";
        const float lambda = p.wavelengths.empty() ? 0.0f : p.wavelengths[0];
        for (std::size_t i = 0; i < n; ++i) {
            const float y = i < p.intensity.size() ? p.intensity[i] : 0.0f;
            std::string row = value16(p.twotheta[i]);
            row += lambda > 0 ? value16(dspacing(p.twotheta[i], lambda)) : missing16();
            row += value16(y);
            if (p.has_background) {
                if (const float* b = at_point(p.background, p.background_first, i))
                    row += value16(y - *b) + value16(*b);
                else
                    row += missing16() + missing16();
            }
            out << row << '\n';
        }
        return;
    }
    if (figures) {
        out << '\n';
        write_cif_refine(out, *figures);
    }
    out << "\nloop_\n";
    for (const char* tag :
         {"_pd_meas_2theta_scan", "_pd_meas_counts_total", "_pd_proc_2theta_corrected", "_pd_calc_intensity_total"})
        out << kLoopIndent << tag << '\n';
    out << kLoopIndent << "_pd_proc_intensity_bkg_calc\n\n";
    for (std::size_t k = 0; k < p.calc.size(); ++k) {
        const std::size_t i = static_cast<std::size_t>(p.background_first) + k;
        if (i >= n) break;
        std::string row = value16(p.twotheta[i]);
        row += i < p.intensity.size() ? value16(p.intensity[i]) : missing16();
        row += i < p.twotheta_work.size() ? value16(p.twotheta_work[i]) : missing16();
        row += value16(p.calc[k]);
        const float* b = at_point(p.background, p.background_first, i);
        row += b ? value16(*b) : missing16();
        out << row << '\n';
    }
}

std::string pattern_cif_text(const std::string& file_name, const POWDER_PROFILE_T& pattern, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    if (pattern.data_kind != 1) {
        errormod::error_set(err, "Pattern is not a 2theta scan: " + file_name);
        return {};
    }
    std::ostringstream out;
    // A CIF file needs a data block heading; the block takes the file's name.
    std::string block = std::filesystem::path(file_name).stem().string();
    for (char& c : block)
        if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127) c = '_';
    out << "data_" << (block.empty() ? "pattern" : block) << "\n\n";
    write_cif_powder_profile(out, pattern, kProfileObserved);
    return std::move(out).str();
}

// READING

namespace {

bool is_abscissa(int w) {
    return w == kPdMeas2ThetaScan || w == kPdMeas2ThetaFixed || w == kPdMeas2ThetaCorrected ||
           w == kPdProc2ThetaCorrected || w == kPdProc2ThetaFixed || w == kPdProcDSpacing;
}

bool is_intensity(int w) {
    return w == kPdMeasIntensityTotal || w == kPdMeasCountsTotal || w == kPdProcIntensityTotal ||
           w == kPdProcIntensityNet;
}

bool monotonic(const std::vector<float>& x, bool ascending) {
    for (std::size_t i = 1; i < x.size(); ++i)
        if (ascending ? x[i] < x[i - 1] : x[i] > x[i - 1]) return false;
    return true;
}

// A row of a loop written one row per line that holds another number of
// values than the loop has data names: every value after it lands in the
// wrong column.  The loop is the one whose data names stand on `tag_line`.
struct BadRow {
    int line = 0;
    int values = 0;
    int names = 0;
    std::string first_name;
};

bool find_bad_row(std::string_view text, const std::string& source, int tag_line, BadRow& bad) {
    CifLexer lexer(fileutil::TEXT_SOURCE::borrow(text, source));
    for (CifToken t = lexer.next(); t.kind != CifTokenKind::End;) {
        if (t.kind != CifTokenKind::Loop) {
            t = lexer.next();
            continue;
        }
        std::vector<CifToken> names;
        for (t = lexer.next(); t.kind == CifTokenKind::Tag; t = lexer.next()) names.push_back(t);
        const bool ours =
            std::any_of(names.begin(), names.end(), [&](const CifToken& n) { return n.line == tag_line; });
        std::vector<std::pair<int, int>> lines;  // (line, values on it)
        for (; t.kind == CifTokenKind::Value; t = lexer.next()) {
            if (!ours) continue;
            if (lines.empty() || lines.back().first != t.line) lines.emplace_back(t.line, 0);
            ++lines.back().second;
        }
        if (!ours) continue;
        const int n = static_cast<int>(names.size());
        const auto whole = std::count_if(lines.begin(), lines.end(), [n](const auto& l) { return l.second == n; });
        if (n == 0 || 2 * static_cast<std::size_t>(whole) < lines.size()) return false;  // rows span lines
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int values = lines[i].second;
            // A last row cut short is the end of a file cut short (read with a warning).
            if (values == n || (i + 1 == lines.size() && values < n)) continue;
            bad = {lines[i].first, values, n, names.front().text};
            return true;
        }
        return false;
    }
    return false;
}

// The message for the first such row among the loops of the block's
// pattern columns; empty when there is none.
std::string bad_row_message(std::string_view text, const std::string& source, const CifWordTable& table) {
    if (text.empty()) return {};
    std::vector<int> tag_lines;
    for (int w = 0; w <= kDiffrnRadiationWavelength; ++w) {
        const CIFWORD_TYPE& word = table[static_cast<std::size_t>(w)];
        if (word.found && word.count > 0 && (is_abscissa(w) || is_intensity(w))) tag_lines.push_back(word.line);
    }
    BadRow first;
    for (int line : tag_lines) {
        BadRow bad;
        if (find_bad_row(text, source, line, bad) && (first.line == 0 || bad.line < first.line)) first = bad;
    }
    if (first.line == 0) return {};
    const int d = first.values - first.names;
    return textutil::line_text(first.line) + ": the row holds " + std::to_string(first.values) + " values for the " +
           std::to_string(first.names) + " data names of the loop of " + first.first_name + " (" +
           std::to_string(d > 0 ? d : -d) + (d > 0 ? " too many" : " too few") + ")\nFile: " + source;
}

// The value of row `row` (0-based) of the loop column whose data name
// stands on line `tag_line`; false when there is none.
bool loop_value(std::string_view text, const std::string& source, int tag_line, std::size_t row, CifToken& out) {
    CifLexer lexer(fileutil::TEXT_SOURCE::borrow(text, source));
    for (CifToken t = lexer.next(); t.kind != CifTokenKind::End;) {
        if (t.kind != CifTokenKind::Loop) {
            t = lexer.next();
            continue;
        }
        std::size_t names = 0, column = 0;
        bool ours = false;
        for (t = lexer.next(); t.kind == CifTokenKind::Tag; t = lexer.next(), ++names)
            if (t.line == tag_line) {
                ours = true;
                column = names;
            }
        for (std::size_t k = 0; t.kind == CifTokenKind::Value; t = lexer.next(), ++k)
            if (ours && k == row * names + column) {
                out = std::move(t);
                return true;
            }
        if (ours) return false;
    }
    return false;
}

// The first value of a loop column that is no number ("?", "." or a word
// that is none), when there is one: its 1-based row, its text and its line
// (0 when the text is not at hand).
struct UndefinedValue {
    int row = 0;
    int line = 0;
    std::string text;  // as a message quotes it (textutil::quote_cut)
};

UndefinedValue first_undefined(std::string_view text, const std::string& source, const CIFWORD_TYPE& word) {
    UndefinedValue u;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(word.count, 0)), word.values.size());
    std::size_t i = 0;
    while (i < n && word.values[i] != kCifUndefined) ++i;
    if (i == n) return u;
    u.row = static_cast<int>(i) + 1;
    if (const CIFWORD_TYPE::NotNumber* bad = word.not_number(i)) {
        u.line = bad->line;
        u.text = bad->text;
        return u;
    }
    if (CifToken value; !text.empty() && loop_value(text, source, word.line, i, value)) {
        u.line = value.line;
        u.text = textutil::quote_cut(value.text);
    }
    return u;
}

// Where the preferred column of a role that the block gives is not usable,
// its first value that is no number; empty when no such column is given.
template <typename Role>
std::string unusable_column(std::string_view text, const std::string& source, const CifWordTable& table, Role role) {
    for (int w = kDiffrnRadiationWavelength; w >= 0; --w) {
        const CIFWORD_TYPE& word = table[static_cast<std::size_t>(w)];
        if (!word.found || word.count <= 0 || !role(w)) continue;
        const UndefinedValue u = first_undefined(text, source, word);
        if (u.row == 0) continue;
        const std::string where =
            u.line > 0 ? textutil::line_text(u.line) + ": the value '" + u.text + "' in row "
                       : std::string("Row ");
        return "\n" + where + std::to_string(u.row) + " of " + word.name +
               (u.line > 0 ? " is no number" : " holds no number") + "\nFile: " + source;
    }
    return {};
}

// Reads the blocks of the lexer's text until one yields a pattern; `text`
// is that text (for naming a broken loop row), or empty.
// The columns of a data block that the pattern is read from: the
// abscissa and intensity words (-1: none usable), and the range's start
// and increment (-1: not given).  The table is examined from the last word
// to the first: the first usable column of each role wins.
struct BlockColumns {
    int x_word = -1, y_word = -1;
    float start = -1.0f, inc = -1.0f;
};
BlockColumns block_columns(const CifWordTable& table) {
    BlockColumns c;
    for (int w = kDiffrnRadiationWavelength; w >= 0; --w) {
        const CIFWORD_TYPE& word = table[static_cast<std::size_t>(w)];
        if (!word.found) continue;
        if (is_abscissa(w) && c.x_word < 0 && cif_column_defined(word))
            c.x_word = w;
        else if (is_intensity(w) && c.y_word < 0 && cif_column_defined(word))
            c.y_word = w;
        else if (w == kPdMeas2ThetaRangeMin && !word.values.empty())
            c.start = word.values[0];
        else if (w == kPdMeas2ThetaRangeInc && !word.values.empty())
            c.inc = word.values[0];
    }
    return c;
}

// What `warning` says of a block's pattern `p` beyond its reading: a data
// name given again with other values (the first single item, or the last
// loop, is read), and a stated number of points other than the points
// held (a file that holds fewer was cut short; one that holds more says so
// too, and every point is read).
void warn_block_repeats_and_points(const CifWordTable& table, const BlockColumns& c, const std::string& name,
                                   const std::string& source, const PDCIF_PATTERN& p, std::string& warning) {
    const bool processed = c.y_word == kPdProcIntensityTotal || c.y_word == kPdProcIntensityNet;
    const CIFWORD_TYPE* stated = nullptr;
    for (int w : {processed ? kPdProcNumberOfPoints : kPdMeasNumberOfPoints,
                  processed ? kPdMeasNumberOfPoints : kPdProcNumberOfPoints}) {
        const CIFWORD_TYPE& word = table[static_cast<std::size_t>(w)];
        if (!stated && word.found && word.count == 0 && !word.values.empty() && word.values[0] != kCifUndefined)
            stated = &word;
    }
    for (const int w : {c.x_word, c.y_word, int(kPdMeas2ThetaRangeMin), int(kPdMeas2ThetaRangeInc),
                        int(kDiffrnRadiationWavelength)}) {
        if (w < 0 || (c.x_word >= 0 && w == kPdMeas2ThetaRangeMin)) continue;
        const std::string line = cif_repeat_text(table[static_cast<std::size_t>(w)], name.empty() ? "the file" : name);
        if (!line.empty()) warning += (warning.empty() ? "" : "\n") + line + " (" + source + ")";
    }
    const std::size_t n = p.x.size();
    if (stated && static_cast<double>(stated->values[0]) != static_cast<double>(n)) {
        const std::string line = "The file states " + numfmt::short_real(stated->values[0], 9) + " points (" +
                                 stated->name + ") and holds " + std::to_string(n) +
                                 (static_cast<double>(stated->values[0]) > static_cast<double>(n)
                                      ? ": the pattern ends at " + numfmt::short_real(p.last)
                                      : ": all are read") +
                                 " (" + source + ")";
        warning = warning.empty() ? line : warning + "\n" + line;
    }
}

void read_pattern_blocks(CifLexer& lexer, std::string_view text, PDCIF_PATTERN& out, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    CifWordTable table;
    cif_init_words(table);
    add_wavelength_words(table);
    out = PDCIF_PATTERN{};
    for (bool stop = true; stop;) {
        int lines = 0;
        std::string name;
        cif_read_loop(table, lexer, stop, lines, name, err);
        errormod::error_clear(err);  // syntax warnings do not stop a pattern
        PDCIF_PATTERN p;
        const BlockColumns columns = block_columns(table);
        const int x_word = columns.x_word, y_word = columns.y_word;
        const float start = columns.start, inc = columns.inc;
        std::string warning;
        if (!read_wavelength_rows(table, lexer.source(), p, warning, err)) return;
        // A loop row with a value too many or too few shifts every value
        // after it into the next column: that row is the reason.
        const auto refuse_bad_row = [&]() {
            const std::string why = bad_row_message(text, lexer.source(), table);
            if (!why.empty()) errormod::error_set(err, why);
            return !why.empty();
        };
        if (y_word < 0) {
            if (refuse_bad_row()) return;
            errormod::error_set(err, "Cannot find intensity measurements in pdCIF file" +
                                         unusable_column(text, lexer.source(), table, is_intensity));
            continue;
        }
        const CIFWORD_TYPE& yw = table[static_cast<std::size_t>(y_word)];
        if ((yw.ragged || (x_word >= 0 && table[static_cast<std::size_t>(x_word)].ragged)) && refuse_bad_row()) return;
        // A loop that ends inside a row was cut short: its last row, whose
        // last value may be cut too, is not read.
        std::string cut;
        auto used = [&cut, &lexer](const CIFWORD_TYPE& w) {
            if (!w.ragged) return w.count;
            cut = "The loop of " + w.name + " ends inside a row: the last, incomplete row is not read (" +
                  lexer.source() + ")";
            return std::min(w.count, w.rows);
        };
        const int ny = used(yw);
        p.y.assign(yw.values.begin(), yw.values.begin() + ny);
        p.intensity_line = yw.count > 0 ? yw.line : 0;
        if (x_word >= 0) {
            const CIFWORD_TYPE& xw = table[static_cast<std::size_t>(x_word)];
            const int nx = used(xw);
            if (nx != ny) {
                if (refuse_bad_row()) return;
                errormod::error_set(err, "Abscissa and intensity columns of pdCIF file differ in length (" +
                                             std::to_string(nx) + " and " + std::to_string(ny) + " values)");
                continue;
            }
            p.x.assign(xw.values.begin(), xw.values.begin() + nx);
            if (x_word == kPdProcDSpacing) p.abscissa_kind = 2;
            const std::size_t n = p.x.size();
            if (inc >= 0)
                p.step = inc;
            else
                p.step = n > 1 ? (p.x.back() - p.x.front()) / static_cast<float>(n - 1) : 0.0f;
            // 2theta must ascend; d-spacings descend so that their 2theta ascends.
            if (!monotonic(p.x, p.abscissa_kind == 1)) {
                if (refuse_bad_row()) return;
                errormod::error_set(err, p.abscissa_kind == 1 ? "2theta values of pdCIF file do not ascend"
                                                              : "d-spacings of pdCIF file do not descend");
                return;
            }
        } else {
            if (start < 0 || inc < 0) {
                if (refuse_bad_row()) return;
                errormod::error_set(
                    err, "Undefined range in pdCIF file" + unusable_column(text, lexer.source(), table, is_abscissa));
                return;
            }
            p.x.resize(p.y.size());
            for (std::size_t i = 0; i < p.x.size(); ++i) p.x[i] = start + inc * static_cast<float>(i);
            p.step = inc;
        }
        if (p.x.empty()) {
            errormod::error_set(err, "Cannot find intensity measurements in pdCIF file");
            continue;
        }
        if (!cut.empty()) warning += (warning.empty() ? "" : "\n") + cut;
        p.first = p.x.front();
        p.last = p.x.back();
        warn_block_repeats_and_points(table, columns, name, lexer.source(), p, warning);
        out = std::move(p);
        errormod::error_clear(err);
        if (!warning.empty()) errormod::error_set_warning(err, warning);
        return;
    }
}

}  // namespace

int pdcif_intensity_line(std::string_view text, const std::string& source, int intensity_line, std::size_t point) {
    CifToken value;
    if (intensity_line <= 0 || !loop_value(text, source, intensity_line, point, value)) return 0;
    return value.line;
}

void read_pdcif_pattern(CifLexer& lexer, PDCIF_PATTERN& out, errormod::ERROR_TYPE& err) {
    read_pattern_blocks(lexer, {}, out, err);
}

void read_pdcif_pattern_file(const std::string& file_name, PDCIF_PATTERN& out, errormod::ERROR_TYPE& err) {
    std::string text, message;
    errormod::error_clear(err);
    if (!cif_read_file_text(file_name, text, message)) {
        errormod::error_set(err, "Cannot open: " + file_name + "\nMessage: " + message);
        return;
    }
    read_pdcif_pattern(fileutil::TEXT_SOURCE::own(std::move(text), file_name), out, err);
}

void read_pdcif_pattern(fileutil::TEXT_SOURCE source, PDCIF_PATTERN& out, errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    out = PDCIF_PATTERN{};
    // A damaged byte where a value or a row of a loop is read: the same
    // policy as a structure's CIF.
    if (const cif_lex::CifDamage damage = cif_lex::cif_find_damage(source.text()); damage) {
        errormod::error_set(err, "The file is damaged: " + cif_lex::cif_damage_text(source.text(), damage) +
                                     "\nFile: " + std::string(textutil::trim_both(source.name())));
        return;
    }
    CifLexer lexer(fileutil::TEXT_SOURCE::borrow(source.text(), source.name()));
    read_pattern_blocks(lexer, source.text(), out, err);
}

}  // namespace pdcif
