// The rows of a pdCIF loop of wavelengths, read by what each says.
#include "core/pattern/pdcif_wavelengths.hpp"

#include "core/pattern/anode_lines.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace pdcif {

using namespace cif_words;

namespace {

// Words after the table's own.
enum WavelengthWord : int { kWavelengthId = kCifWordCount, kWavelengthWeight, kRadiationType, kWavelengthWordsEnd };

enum class RowLine { Unnamed, Alpha1, Alpha2, Alpha, Beta };

// The K line a text names: "K\a~1~", "CuK\a~2~", "Cu K-alpha1", "Ka2",
// "K\xCE\xB1" "1", "K\b", "K-beta"; a K-alpha without a number (or with
// both, "K\a~1,2~") is Alpha.  Unnamed for anything else ("1", "neutron").
RowLine named_line(std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != 'K' && text[k] != 'k') continue;
        const patternio::KLineName name = patternio::read_k_line_name(text, k + 1, patternio::KLineSpelling::Cif);
        if (!name.letter) continue;
        // The name ends there: "Kbar" or "Kappa" names no line.
        const std::size_t i = name.end;
        if (i < text.size() && text[i] != ' ' && text[i] != ')' && text[i] != '\'' && text[i] != '"') continue;
        if (name.beta) return RowLine::Beta;
        if (name.number == "1") return RowLine::Alpha1;
        if (name.number == "2") return RowLine::Alpha2;
        return RowLine::Alpha;
    }
    return RowLine::Unnamed;
}

}  // namespace

void add_wavelength_words(CifWordTable& table) {
    table.resize(kWavelengthWordsEnd);
    table[kWavelengthId].name = "_diffrn_radiation_wavelength_id";
    table[kWavelengthId].kind = kCifText;
    table[kWavelengthWeight].name = "_diffrn_radiation_wavelength_wt";
    table[kWavelengthWeight].kind = kCifNumeric;
    table[kRadiationType].name = "_diffrn_radiation_type";
    table[kRadiationType].kind = kCifText;
}

namespace {

// A row of the loop of wavelengths, as read.
struct WavelengthRow {
    float value;
    RowLine line;
    std::string said;  // what names the line: its data name and value
    int at;            // its line in the file, 0 when not known
};

std::string place(const WavelengthRow& r) { return textutil::line_note_if_known(r.at); }

// The rows of the loop of `wave` into `list`, each with the line its type,
// id or weight names; false with the error set for a value that is no
// wavelength ("0,709300", "0"), damage as it is in the single item: no
// other row stands in for it.
bool wavelength_rows(const CifWordTable& table, const CIFWORD_TYPE& wave, const std::string& source,
                     std::vector<WavelengthRow>& list, errormod::ERROR_TYPE& err) {
    const std::size_t rows = wave.count > 0 ? std::min<std::size_t>(wave.values.size(), std::size_t(wave.count)) : 1;
    // A column of the same loop holds a value for every row.
    const auto column = [&](int w) -> const CIFWORD_TYPE* {
        const CIFWORD_TYPE& c = table[static_cast<std::size_t>(w)];
        return wave.count > 0 && c.found && c.count == wave.count ? &c : nullptr;
    };
    const CIFWORD_TYPE* type = column(kRadiationType);
    const CIFWORD_TYPE* id = column(kWavelengthId);
    const CIFWORD_TYPE* weight = column(kWavelengthWeight);
    for (std::size_t i = 0; i < rows; ++i) {
        const CIFWORD_TYPE::NotNumber* bad = wave.count > 0 ? wave.not_number(i) : nullptr;
        if (bad || (wave.count > 0 && wave.values[i] != kCifUndefined && !(wave.values[i] > 0.0f))) {
            const std::string text = bad ? textutil::quote_cut(bad->text) : numfmt::short_real(wave.values[i]);
            errormod::error_set(err, (bad && bad->line > 0 ? textutil::line_text(bad->line) + ": the" : "The") +
                                         std::string(" wavelength '") + text + "' in row " + std::to_string(i + 1) +
                                         " of the loop of " + wave.name + " is not a wavelength\nFile: " + source);
            return false;
        }
        WavelengthRow row{wave.values[i], RowLine::Unnamed, {}, 0};
        for (const CIFWORD_TYPE* c : {type, id}) {
            if (!c || i >= c->texts.size()) continue;
            if (row.at == 0 && i < c->value_lines.size()) row.at = c->value_lines[i];
            if (row.line != RowLine::Unnamed) continue;
            row.line = named_line(c->texts[i]);
            if (row.line != RowLine::Unnamed) row.said = c->name + " '" + textutil::quote_cut(c->texts[i]) + "'";
        }
        if (row.line == RowLine::Unnamed && weight && i < weight->values.size() &&
            std::fabs(weight->values[i] - 0.5f) <= 0.05f) {
            row.line = RowLine::Alpha2;
            row.said = weight->name + " " + numfmt::short_real(weight->values[i]);
        }
        list.push_back(std::move(row));
    }
    return true;
}

// A row that states no value ("?", ".") is no wavelength: the rows that
// state one are kept in `list`, read as if it were not there, as a single
// row is.  When it is the row that would have been the wavelength, by the
// line it names, and no row that states a value names as much, the file
// does not say its wavelength: refused (false), naming the rows.  `none`
// is set when no row states a wavelength.
bool keep_stated_rows(const CIFWORD_TYPE& wave, const std::string& source, std::vector<WavelengthRow>& list, bool& none,
                      errormod::ERROR_TYPE& err) {
    const auto rank = [](RowLine l) {
        return l == RowLine::Alpha1 ? 3 : l == RowLine::Alpha ? 2 : l == RowLine::Unnamed ? 1 : 0;
    };
    std::vector<WavelengthRow> stated;
    std::vector<std::size_t> numbers;  // the 1-based row of each stated row
    std::size_t blank = list.size();   // the best-named row without a value
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].value != kCifUndefined) {
            stated.push_back(list[i]);
            numbers.push_back(i + 1);
        } else if (blank == list.size() || rank(list[i].line) > rank(list[blank].line)) {
            blank = i;
        }
    }
    none = stated.empty();
    if (none) return true;
    int best = 0;
    for (const WavelengthRow& r : stated) best = std::max(best, rank(r.line));
    if (blank < list.size() && rank(list[blank].line) > best) {
        const WavelengthRow& b = list[blank];
        const auto unknown = std::find_if(wave.unknowns.begin(), wave.unknowns.end(),
                                          [&](const CIFWORD_TYPE::Unknown& u) { return u.index == blank; });
        std::string others;
        for (std::size_t k = 0; k < stated.size(); ++k)
            others +=
                std::string(k ? "; " : "") + "row " + std::to_string(numbers[k]) + place(stated[k]) + ", " +
                numfmt::short_real(stated[k].value) + " A" +
                (stated[k].said.empty() ? std::string(", names no line") : ", as " + stated[k].said + " names it");
        errormod::error_set(err, "Row " + std::to_string(blank + 1) + place(b) + " of the loop of " + wave.name +
                                     (b.said.empty() ? std::string(" states") : ", named by " + b.said + ", states") +
                                     " no value ('" +
                                     (unknown != wave.unknowns.end() ? unknown->text : std::string("?")) +
                                     "'), and no row that states one stands for it (" + others +
                                     "): the file does not say its wavelength\nFile: " + source);
        return false;
    }
    if (stated.size() < list.size()) list = std::move(stated);
    return true;
}

// The row of the wavelength: the row named K-alpha1, else one named
// K-alpha, else the first that names nothing, else the first.  Rows that
// name nothing but are exact lines of one anode, its K-alpha2 before its
// K-alpha1: the K-alpha1 is the wavelength, and `alpha2` the row before.
std::size_t wavelength_row(const std::vector<WavelengthRow>& list, std::size_t& alpha2) {
    std::size_t used = list.size();
    for (RowLine wanted : {RowLine::Alpha1, RowLine::Alpha, RowLine::Unnamed})
        for (std::size_t i = 0; i < list.size() && used == list.size(); ++i)
            if (list[i].line == wanted) used = i;
    if (used == list.size()) used = 0;
    alpha2 = list.size();
    if (list[used].line == RowLine::Unnamed && used + 1 < list.size() && list[used + 1].line == RowLine::Unnamed)
        if (const patternio::KnownLine a = patternio::known_line(list[used].value);
            a.anode && a.line == patternio::AnodeLine::Alpha2)
            if (const patternio::KnownLine b = patternio::known_line(list[used + 1].value, a.anode->element);
                b.anode && b.line == patternio::AnodeLine::Alpha1)
                alpha2 = used++;
    return used;
}

// The K-alpha2 row beside the wavelength's (`alpha2`, the list's size for
// none), checked against it: a K-beta or a synchrotron's second line is
// said in a note, a pair that is none refuses the file (false) where the
// wavelength is no K-alpha1 of an anode and is said in `warning` where it
// is one.
bool second_row_holds(const std::vector<WavelengthRow>& list, std::size_t used, std::size_t alpha2,
                      const std::string& source, PDCIF_PATTERN& p, std::string& warning, errormod::ERROR_TYPE& err) {
    const WavelengthRow& alpha1 = list[used];
    const std::string where = " (" + source + ")";
    if (alpha2 == list.size()) return true;
    const WavelengthRow& second = list[alpha2];
    if (second.value == kCifUndefined || !(second.value > 0.0f)) return true;
    const std::string why = patternio::kalpha2_mismatch(alpha1.value, second.value);
    if (why.empty()) return true;
    const patternio::KnownLine line1 = patternio::known_kalpha1(alpha1.value);
    const bool named = second.line == RowLine::Alpha2;
    // A second row that names nothing and is the K-beta of the wavelength's anode.
    if (!named && line1.anode)
        if (const patternio::KnownLine beta = patternio::known_line(second.value, line1.anode->element);
            beta.anode && beta.line == patternio::AnodeLine::Beta) {
            p.notes.push_back("_diffrn_radiation_wavelength: the second row, " + numfmt::short_real(second.value) +
                              " A" + place(second) + ", is " + patternio::known_line_name(beta) + ": it is not used" +
                              where);
            return true;
        }
    // Two rows that name nothing and neither of which is a line of an
    // anode (a synchrotron's wavelengths): the first is the wavelength.
    if (!named && !line1.anode && !patternio::known_line(alpha1.value).anode &&
        !patternio::known_line(second.value).anode) {
        p.notes.push_back("_diffrn_radiation_wavelength: the second row, " + numfmt::short_real(second.value) + " A" +
                          place(second) + ", names no line and is no K-alpha2 of the first, " +
                          numfmt::short_real(alpha1.value) + " A: it is not used" + where);
        return true;
    }
    const std::string pair = "_diffrn_radiation_wavelength gives the lines " + numfmt::short_real(alpha1.value) +
                             " and " + numfmt::short_real(second.value) + " A: " +
                             (named ? "the K-alpha2" + place(second) + ", as " + second.said +
                                          " names it, is no K-alpha2 of the K-alpha1" + place(alpha1)
                                    : std::string("the second is no K-alpha2 of the first")) +
                             ": it " + why;
    if (!line1.anode) {
        errormod::error_set(err, pair + "; the wavelengths are damaged\nFile: " + source);
        return false;
    }
    warning += (warning.empty() ? "" : "\n") + pair +
               "; the K-alpha2 is not read: " + numfmt::short_real(alpha1.value) + " A, " +
               patternio::known_line_name(line1) + ", is used" + where;
    return true;
}

}  // namespace

bool read_wavelength_rows(const CifWordTable& table, const std::string& source, PDCIF_PATTERN& p, std::string& warning,
                          errormod::ERROR_TYPE& err) {
    const CIFWORD_TYPE& wave = table[kDiffrnRadiationWavelength];
    if (!wave.found || wave.values.empty()) return true;
    std::vector<WavelengthRow> list;
    bool none = false;
    if (!wavelength_rows(table, wave, source, list, err) || !keep_stated_rows(wave, source, list, none, err))
        return false;
    if (none) return true;  // no row states a wavelength
    std::size_t alpha2 = list.size();
    const std::size_t used = wavelength_row(list, alpha2);
    const WavelengthRow& alpha1 = list[used];
    p.nwave = 1;
    p.wavelength = alpha1.value;
    p.ratio = 1.0f;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (i != used && list[i].line == RowLine::Beta)
            p.notes.push_back("_diffrn_radiation_wavelength: the K-beta line " + numfmt::short_real(list[i].value) +
                              " A" + place(list[i]) + ", as " + list[i].said + " names it, is not used (" + source +
                              ")");
    // The K-alpha2: the row named so, else the row after the wavelength
    // when neither names a line.
    for (std::size_t i = 0; i < list.size() && alpha2 == list.size(); ++i)
        if (i != used && list[i].line == RowLine::Alpha2) alpha2 = i;
    if (alpha2 == list.size() && alpha1.line == RowLine::Unnamed && used + 1 < list.size() &&
        list[used + 1].line == RowLine::Unnamed)
        alpha2 = used + 1;
    return second_row_holds(list, used, alpha2, source, p, warning, err);
}

}  // namespace pdcif
