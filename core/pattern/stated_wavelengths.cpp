// The rules of stated wavelengths (stated_wavelengths.hpp).
#include "core/pattern/stated_wavelengths.hpp"

#include <cmath>

#include "core/pattern/anode_lines.hpp"
#include "core/pattern/reader_blocks.hpp"
#include "core/pattern/result_checks.hpp"
#include "core/util/getnum.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

using numfmt::short_real;

namespace {

// A second wavelength that does not hold beside the first, `pair` saying
// why: refused where the reader uses it or the first is no K-alpha1 of an
// anode, else said.
bool second_refused(float alpha1, const std::string& pair, int line2, const std::string& second, bool second_used,
                    std::string_view name, errormod::ERROR_TYPE& err) {
    // line.anode is null when alpha1 is no known K-alpha1. The warning below is therefore reached
    // only with an anode to name, and with a second wavelength the reader does not use.
    const KnownLine line = known_kalpha1(alpha1);
    if (second_used || !line.anode) {
        errormod::error_set(err, header_line_error(line2, pair + "; the wavelengths are damaged", name));
        return false;
    }
    // Trimming blanks and "=" turns a name such as "_WL2=" into "_WL2" for the sentence.
    add_warning(err, textutil::line_text(line2) + ": " + pair + "; " + std::string(textutil::trim_both(second, " =")) +
                         " is not read: " + short_real(alpha1) + " A, " + known_line_name(line) + ", is used (" +
                         std::string(textutil::trim_both(name)) + ")");
    return true;
}

}  // namespace

StatedSecond stated_second(std::string_view value) {
    StatedSecond out;
    const std::string_view t = textutil::trim_both(value, textutil::kWhiteSpace);
    // Set before any return, so a message can quote the value whichever kind comes out.
    out.written = textutil::quote_cut(t);
    if (t.empty()) return out;
    // One number word, read as the header values are (header_real).
    float v = 0.0f;
    // The word's form is tested before it is parsed, and the parsed value is then checked for a
    // fault; failing either leaves number false.
    bool number = getnum::is_number_word(t);
    if (number) {
        textutil::parse_real(t, v);
        number = getnum::number_word_fault(t, v) == 0;
    }
    // The test of number matters: v is still 0 for a word that was never parsed, and without it
    // such text would pass as none given instead of NotAWavelength.
    if (number && v == 0.0f) return out;
    out.kind =
        number && std::isfinite(v) && v > 0.0f ? StatedSecond::Kind::Wavelength : StatedSecond::Kind::NotAWavelength;
    // Stays 0 unless the kind is Wavelength, so a negative or infinite number never reaches a
    // caller through value.
    out.value = out.kind == StatedSecond::Kind::Wavelength ? v : 0.0f;
    return out;
}

bool kalpha_pair_holds(float alpha1, int line1, const std::string& first, float alpha2, int line2,
                       const std::string& second, bool second_used, std::string_view name, errormod::ERROR_TYPE& err) {
    // An empty reason means the pair holds. Otherwise the reason ends the sentence built below,
    // where the numbers follow first and second directly, so those names must bring their own "="
    // or blank.
    const std::string why = kalpha2_mismatch(alpha1, alpha2);
    if (why.empty()) return true;
    return second_refused(alpha1,
                          second + short_real(alpha2) + " is no K-alpha2 of " + first + short_real(alpha1) +
                              textutil::line_note(line1) + ": it " + why,
                          line2, second, second_used, name, err);
}

bool second_wavelength_holds(float alpha1, int line1, const std::string& first, std::string_view value, int line2,
                             const std::string& second, std::string_view name, errormod::ERROR_TYPE& err) {
    // The quotes are added here, so value comes without them: "_WL2=" and "nan" give "_WL2='nan'
    // is not a wavelength".
    const std::string none = second + "'" + std::string(value) + "' is not a wavelength";
    // With no first wavelength stated there is nothing to judge the file by, so alpha1 is not
    // looked at and the bad second is only warned about.
    if (line1 <= 0) {
        add_warning(err, textutil::line_text(line2) + ": " + none + "; it is not read (" +
                             std::string(textutil::trim_both(name)) + ")");
        return true;
    }
    // Passing false for second_used leaves the decision to alpha1 alone: the file is refused only
    // if that is no known K-alpha1.
    return second_refused(alpha1, none + ", beside " + first + short_real(alpha1) + textutil::line_note(line1), line2,
                          second, false, name, err);
}

std::string no_kalpha2_note(int line2, const std::string& stated, const std::string& first, float alpha1,
                            std::string_view name) {
    const std::string file(textutil::trim_both(name));
    const std::string where = line2 > 0 ? textutil::line_text(line2) + ": " : std::string();
    // alpha1 has no meaning when first is empty, so this sentence leaves it out.
    if (first.empty()) return where + stated + " gives no K-alpha2 (" + file + ")";
    return where + stated + " gives no K-alpha2: " + file + " is read at " + first + short_real(alpha1) + " A alone";
}

bool stated_wavelength_holds(float wavelength, int line, std::string_view key, std::string_view name,
                             errormod::ERROR_TYPE& err) {
    // Both limits are accepted. A NaN fails both comparisons and so is refused, which the opposite
    // test (below the minimum or above the maximum) would let through.
    if (wavelength >= kMinWavelength && wavelength <= kMaxWavelength) return true;
    errormod::error_set(
        err, header_line_error(line,
                               "the wavelength " + short_real(wavelength) + " A" +
                                   (key.empty() ? "" : " that " + std::string(key) + " states") + " is outside " +
                                   short_real(kMinWavelength) + " to " + short_real(kMaxWavelength) + " A",
                               name));
    return false;
}

void warn_other_anode(float wavelength, int line, std::string_view anode, const std::string& named, int anodeLine,
                      std::string_view name, errormod::ERROR_TYPE& err) {
    const std::string file = std::string(textutil::trim_both(name));
    // At most one warning is given: the second lookup runs only when the first finds nothing, and
    // when both find nothing the wavelength passes in silence. Neither case sets an error or
    // changes the wavelength, since the file's own value is used either way.
    if (const AnodeLines* a = other_anode(anode, wavelength))
        add_warning(err, textutil::line_text(line) + " gives the wavelength " + short_real(wavelength) + " A with " +
                             named + textutil::line_note_if_known(anodeLine) + ", whose K-alpha1 is " +
                             short_real(a->alpha1) + " A: " + short_real(wavelength) + " A is used (" + file + ")");
    else if (const KnownLine other = other_line_of_anode(anode, wavelength); other.anode)
        add_warning(err, textutil::line_text(line) + " gives the wavelength " + short_real(wavelength) + " A with " +
                             named + textutil::line_note_if_known(anodeLine) + ": it is " + known_line_name(other) +
                             ", whose K-alpha1 is " + short_real(other.anode->alpha1) +
                             " A: " + short_real(wavelength) + " A is used (" + file + ")");
}

}  // namespace patternio
