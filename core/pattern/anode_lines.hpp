// The K lines of the anodes of X-ray tubes, and what a file's stated
// wavelengths must be to be those lines: a K-alpha2 lies a few thousandths
// of an Å above its K-alpha1 (0.17 % of it for Cr, 0.8 % for Ag, 2.3 % for
// W), and a named anode gives its own lines.  Wavelengths in Å.
#pragma once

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

// The factor to Å of a unit of length written after a wavelength ("A",
// "Å", "Angstrom", "(nm)"), 0 when the text is no such unit.
float length_unit_factor(std::string_view text);

}  // namespace patternio
