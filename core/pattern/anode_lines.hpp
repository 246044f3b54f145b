// The K lines of the anodes of X-ray tubes, and what a file's stated
// wavelengths must be to be those lines: a K-alpha2 lies a few thousandths
// of an Å above its K-alpha1 (0.17 % of it for Cr, 0.8 % for Ag, 2.3 % for
// W), and a named anode gives its own lines.  Wavelengths in Å.  One of
// the pieces the readers share, at the bottom with the building blocks
// (reader_blocks.hpp): the stated-wavelength rules (stated_wavelengths.hpp),
// the readers and the result checks use it; it includes no file of
// core/pattern.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace patternio {

struct AnodeLines {
    std::string_view element;
    float alpha1, alpha2, beta;  // K-alpha1, K-alpha2, K-beta1
};

// The anode named (its symbol, "Cu") whose lines the wavelength is none of
// (nor their weighted mean); nullptr when it is one of them or no anode of
// the table is named.
const AnodeLines* other_anode(std::string_view element, float wavelength);

// A line of the table: which of an anode's lines a wavelength is.
enum class AnodeLine { Alpha1, Alpha2, AlphaMean, Beta };
struct KnownLine {
    const AnodeLines* anode = nullptr;  // nullptr: the wavelength is no line of the table
    AnodeLine line = AnodeLine::Alpha1;
};

// The line of the table (of the anode named, when `element` is not empty)
// that the wavelength is: the nearest within `tolerance` A.  The default
// holds a line written with three decimals (1.541 for 1.540598) and the
// older values of the tables (1.54056, 1.54439), not a line that lost or
// changed a digit (1.5486, 1.0406).
KnownLine known_line(float wavelength, std::string_view element = {}, float tolerance = 0.001f);
// The K-alpha1 or the mean K-alpha of an anode that the wavelength is (by
// known_line): the lines a file gives as the one it was measured with.  No
// line (anode nullptr) for any other wavelength, a K-alpha2 or a K-beta too.
KnownLine known_kalpha1(float wavelength);
// "the K-alpha2 of Cu", "the K-alpha1 of Mo", "the mean K-alpha of Co",
// "the K-beta of Fe"; empty for no line.
std::string known_line_name(const KnownLine& line);

// The line of the anode named that the wavelength is, when it is one that
// no file means as its K-alpha1: its K-alpha2 or its K-beta; no line (anode
// nullptr) for the K-alpha1, the mean K-alpha and a wavelength that is no
// line of that anode.
KnownLine other_line_of_anode(std::string_view element, float wavelength);

// The symbol of an anode as a file writes it ("'Cu'", "CU", " cu "), in
// the table's spelling; empty when it names none of the table.
std::string anode_symbol(std::string_view text);

// Empty when `alpha2` may be the K-alpha2 line of `alpha1`, or is the same
// line again; otherwise how
// it differs, to follow "it": "is 0.00421 A shorter, where a K-alpha2 is
// 0.0027 to 0.005 A longer than its K-alpha1".
// The band is the separation of the real lines near `alpha1`, widened for
// values written with three decimals.
std::string kalpha2_mismatch(float alpha1, float alpha2);

// The name of a K line as a file writes it, read from `at` of `text`, just
// after its "K" (or where a name without one begins, "alpha2"): the Greek
// letter ("alpha", "Alpha", "ALPHA", "\xCE\xB1" or "a" for K-alpha; "beta",
// "Beta", "BETA", "\xCE\xB2" or "b" for K-beta), then the line's number.
// Two spellings:
//  - Cif, pdCIF's markup ("K\a~1~", "K-alpha1", "K \b"): blanks, '-', '_'
//    and '\' before the letter, which the name must have, then digits, ','
//    and '+', between '~' or not ("K\a~1,2~");
//  - Word, one word of a header ("Ka1", "K-alpha2", "KA1", "K2"): one '-'
//    before the letter, which may be the capital "A" or "B" too, or be
//    left out, then the number 1 or 2 or none.
enum class KLineSpelling { Cif, Word };
struct KLineName {
    bool letter = false;      // a Greek letter names the line
    bool beta = false;        // the letter names K-beta, else K-alpha
    std::string_view number;  // the line's number as written ("1", "2", "1,2"); empty: none
    std::size_t end = 0;      // where the name ends in `text`
};
KLineName read_k_line_name(std::string_view text, std::size_t at, KLineSpelling spelling);

// The factor to Å of a unit of length written after a wavelength ("A",
// "Å", "Angstrom", "(nm)"), 0 when the text is no such unit.
float length_unit_factor(std::string_view text);

}  // namespace patternio
