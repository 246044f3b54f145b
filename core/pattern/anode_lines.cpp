/*
 * Matches wavelengths and written names against one constant table of anode K lines, and words the
 * result for messages. known_line is the central search, and known_kalpha1 and other_line_of_anode
 * narrow what it finds. Elements are compared there letter for letter, so free text goes through
 * anode_symbol first to get the table's spelling. read_k_line_name and length_unit_factor only
 * parse text and do not use the table. Failed lookups come back as null, a default KnownLine, an
 * empty string or 0.
 */
#include "core/pattern/anode_lines.hpp"

#include <cmath>
#include <iterator>
#include <tuple>
#include <utility>

#include "core/util/charclass.hpp"
#include "core/util/numfmt.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace patternio {

namespace {

// The K lines (Å) of the anodes, by falling K-alpha1; those of W from its
// K-alpha energies, 59.318 and 57.982 keV (hc = 12.398420 keV·Å).
constexpr AnodeLines kAnodes[] = {
    {"Cr", 2.289760f, 2.293663f, 2.084920f}, {"Mn", 2.101820f, 2.105780f, 1.910216f},
    {"Fe", 1.936042f, 1.939980f, 1.756610f}, {"Co", 1.788965f, 1.792850f, 1.620790f},
    {"Ni", 1.657910f, 1.661747f, 1.500135f}, {"Cu", 1.540598f, 1.544426f, 1.392250f},
    {"Mo", 0.709319f, 0.713609f, 0.632305f}, {"Ag", 0.559421f, 0.563813f, 0.497082f},
    {"W", 0.209013f, 0.213832f, 0.184379f},
};

// The K-alpha doublet's separation near `alpha1`: that of the real lines,
// linearly between two anodes, that of the nearest beyond them.
float doublet_separation(float alpha1) {
    const auto sep = [](const AnodeLines& a) { return a.alpha2 - a.alpha1; };
    if (alpha1 >= kAnodes[0].alpha1) return sep(kAnodes[0]);
    // Relies on the table falling by alpha1: the first entry not above the input is the lower
    // neighbour, and the one before it the upper.
    for (std::size_t i = 1; i < std::size(kAnodes); ++i) {
        const AnodeLines &hi = kAnodes[i - 1], &lo = kAnodes[i];
        if (alpha1 >= lo.alpha1) {
            const float t = (alpha1 - lo.alpha1) / (hi.alpha1 - lo.alpha1);
            // For alpha1 = 1.0, between Mo and Cu, t is about 0.35 and the separation about
            // 0.00413, between 0.00429 and 0.00383.
            return sep(lo) + t * (sep(hi) - sep(lo));
        }
    }
    return sep(kAnodes[std::size(kAnodes) - 1]);
}

}  // namespace

// Null has two meanings: the wavelength fits one of the element's lines, or the element is not in
// the table. A caller that must tell them apart has to check the element itself.
const AnodeLines* other_anode(std::string_view element, float wavelength) {
    for (const AnodeLines& a : kAnodes) {
        if (a.element != element) continue;
        // Alpha1 counts twice, as the stronger line of the unresolved doublet. For Cu this gives
        // 1.541874.
        const float mean = (2.0f * a.alpha1 + a.alpha2) / 3.0f;
        for (float line : {a.alpha1, a.alpha2, mean, a.beta})
            if (std::fabs(wavelength - line) <= 0.005f) return nullptr;
        return &a;
    }
    return nullptr;
}

KnownLine known_line(float wavelength, std::string_view element, float tolerance) {
    KnownLine best;
    // Starting at the tolerance makes it the acceptance limit as well, inclusive because of the <=
    // below. On equal distances the later candidate wins. 1.5418 is 0.0012 from the Cu alpha1 but
    // under 0.0001 from the Cu mean, so it is reported as AlphaMean.
    float nearest = tolerance;
    for (const AnodeLines& a : kAnodes) {
        if (!element.empty() && a.element != element) continue;
        const std::pair<AnodeLine, float> lines[] = {{AnodeLine::Alpha1, a.alpha1},
                                                     {AnodeLine::Alpha2, a.alpha2},
                                                     {AnodeLine::AlphaMean, (2.0f * a.alpha1 + a.alpha2) / 3.0f},
                                                     {AnodeLine::Beta, a.beta}};
        for (const auto& [line, value] : lines)
            if (const float d = std::fabs(wavelength - value); d <= nearest) {
                nearest = d;
                best = {&a, line};
            }
    }
    return best;
}

KnownLine known_kalpha1(float wavelength) {
    const KnownLine line = known_line(wavelength);
    // Only the nearest line is judged, so a wavelength closest to an alpha2 or beta gives the
    // default result even if an alpha1 also lies within the tolerance.
    return line.line == AnodeLine::Alpha1 || line.line == AnodeLine::AlphaMean ? line : KnownLine{};
}

std::string known_line_name(const KnownLine& line) {
    if (!line.anode) return {};
    const std::string of = " of " + std::string(line.anode->element);
    switch (line.line) {
    case AnodeLine::Alpha1: return "the K-alpha1" + of;
    case AnodeLine::Alpha2: return "the K-alpha2" + of;
    case AnodeLine::AlphaMean: return "the mean K-alpha" + of;
    case AnodeLine::Beta: return "the K-beta" + of;
    }
    return {};
}

KnownLine other_line_of_anode(std::string_view element, float wavelength) {
    // other_anode's tolerance: the wavelength is one of the anode's lines.
    if (element.empty() || other_anode(element, wavelength)) return {};
    // An element absent from the table also gets this far, because other_anode returns null for
    // it, but the search then matches nothing and the result stays default. A wavelength nearest
    // to the alpha1 or the mean is dropped below, being no other line.
    const KnownLine line = known_line(wavelength, element, 0.005f);
    if (line.line != AnodeLine::Alpha2 && line.line != AnodeLine::Beta) return {};
    return line;
}

std::string anode_symbol(std::string_view text) {
    // Blanks go first, then one pair of matching quotes, then the blanks inside them. The size
    // check keeps a lone quote from counting as its own partner. Case is ignored but the table's
    // spelling is returned, so a quoted "CU" gives Cu.
    std::string_view t = textutil::trim_both(text, charclass::kWordBlanks);
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front())
        t = textutil::trim_both(t.substr(1, t.size() - 2), charclass::kBlankOrTab);
    for (const AnodeLines& a : kAnodes)
        if (textutil::upper_case(t) == textutil::upper_case(a.element)) return std::string(a.element);
    return {};
}

// An empty result means that the pair is acceptable; otherwise the text is a sentence fragment
// that needs a subject in front of it.
std::string kalpha2_mismatch(float alpha1, float alpha2) {
    const float expected = doublet_separation(alpha1);
    // Each line written with three decimals moves the difference by up to
    // a thousandth of an Å: 1.541 and 1.544 for copper.
    const float lo = 0.7f * expected, hi = 1.3f * expected;
    // For 1.541 and 1.544 the difference is 0.003, inside the accepted range of about 0.0027 to
    // 0.0050.
    const float d = alpha2 - alpha1;
    // The same line twice is a source of one line (a monochromator, a
    // synchrotron), not a doublet.
    if ((d >= lo && d <= hi) || d == 0.0f) return {};
    // The word carries the direction, so the number printed is positive either way.
    const std::string is =
        d < 0.0f ? "is " + numfmt::short_real(-d, 3) + " A shorter" : "is " + numfmt::short_real(d, 3) + " A longer";
    return is + ", where a K-alpha2 is " + numfmt::short_real(lo, 2) + " to " + numfmt::short_real(hi, 2) +
           " A longer than its K-alpha1";
}

// at must not exceed the length of text, since substr throws beyond it. In the Cif spelling,
// \a~1,2~ read from 0 skips the backslash, takes the letter a, reads 1,2 between the tildes and
// ends at 7, just past the closing one.
KLineName read_k_line_name(std::string_view text, std::size_t at, KLineSpelling spelling) {
    const bool cif = spelling == KLineSpelling::Cif;
    KLineName name;
    std::size_t i = at;
    if (cif)
        while (i < text.size() && (text[i] == '-' || text[i] == '_' || text[i] == ' ' || text[i] == '\\')) ++i;
    else if (i < text.size() && text[i] == '-')
        ++i;
    // The Greek names in any of their three cases, the Greek letters, then
    // the Latin ones (the capitals only in a word).
    for (const auto& [greek, beta, capital, cased] :
         {std::tuple<std::string_view, bool, bool, bool>{"alpha", false, false, true},
          {"beta", true, false, true},
          {"\xCE\xB1", false, false, false},
          {"\xCE\xB2", true, false, false},
          {"a", false, false, false},
          {"A", false, true, false},
          {"b", true, false, false},
          {"B", true, true, false}})
        if ((!capital || !cif) &&
            (cased ? textutil::starts_with_cased(text.substr(i), greek) : text.substr(i, greek.size()) == greek)) {
            // The first match wins, so the whole words have to precede the single letters: with
            // "a" tried first, "alpha" would leave "lpha" unread.
            i += greek.size();
            name.letter = true;
            name.beta = beta;
            break;
        }
    // Without a letter the Cif spelling reads no number, and end lies after the skipped
    // separators. The other spelling goes on, so a bare 1 is still read as a number with letter
    // unset.
    if (cif && !name.letter) {
        name.end = i;
        return name;
    }
    const std::size_t number = cif && i < text.size() && text[i] == '~' ? i + 1 : i;
    std::size_t j = number;
    if (cif)
        while (j < text.size() && (textutil::is_digit(text[j]) || text[j] == ',' || text[j] == '+')) ++j;
    else if (j < text.size() && (text[j] == '1' || text[j] == '2'))
        ++j;
    // Empty when no digit follows. Outside Cif at most one digit is taken, so "a12" gives 1 and
    // end stops before the 2.
    name.number = text.substr(number, j - number);
    if (cif && j < text.size() && text[j] == '~') ++j;
    name.end = j;
    return name;
}

// Gives the factor that turns a length in the named unit into Å. 0 marks an unrecognised or empty
// unit, so it has to be tested before it is used to scale anything.
float length_unit_factor(std::string_view text) {
    std::string_view t = textutil::trim_both(text, charclass::kWordBlanks);
    if (t.size() >= 2 && ((t.front() == '(' && t.back() == ')') || (t.front() == '[' && t.back() == ']')))
        t = textutil::trim_both(t.substr(1, t.size() - 2), charclass::kBlankOrTab);
    if (textutil::upper_case(t) == "NM") return 10.0f;
    // An A or an Å (UTF-8 of U+00C5, U+00E5, U+212B; Latin-1), then the rest of the word.
    for (std::string_view a : {"\xC3\x85", "\xC3\xA5", "\xE2\x84\xAB", "\xC5", "\xE5", "A", "a"})
        if (t.substr(0, a.size()) == a) {
            // The whole remainder has to match, not just the first letter: "Angstrom" leaves
            // NGSTROM and gives 1, while "Amp" leaves MP and ends at 0.
            const std::string rest = textutil::upper_case(t.substr(a.size()));
            if (rest.empty() || rest == "NG" || rest == "NGSTROM" || rest == "NGSTROMS" || rest == "NGSTR\xC3\xB6M" ||
                rest == "NGSTR\xF6M")
                return 1.0f;
        }
    return 0.0f;
}

}  // namespace patternio
