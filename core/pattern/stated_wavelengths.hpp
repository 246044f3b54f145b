// The rules a file's stated wavelengths are held to, beside the anodes'
// lines they are judged by (anode_lines.hpp): a header's K-alpha pair, its
// second wavelength, a wavelength within the range a diffractometer uses,
// and one that is no line of the anode the file names.  A shared piece of
// the readers: the readers use it; it uses the building blocks
// (reader_blocks.hpp), the anode lines, the range of wavelengths of the
// result checks (result_checks.hpp) and core/util.
#pragma once

#include <string>
#include <string_view>

#include "core/util/errormod.hpp"

namespace patternio {


// A second wavelength (K-alpha2) as a header writes it ("_WL2=",
// "LabdaAlpha2", an XRDML kAlpha2), in the one reading of every reader:
// empty or 0 is none given (a file written behind a K-alpha1
// monochromator); one finite number above 0 is a wavelength; anything else
// (a negative, "nan", "1.5x", 1e400) is no wavelength at all, which the
// readers check with second_wavelength_holds.
struct StatedSecond {
    enum class Kind { NoneGiven, Wavelength, NotAWavelength };
    Kind kind = Kind::NoneGiven;
    float value = 0.0f;   // the wavelength, for Kind::Wavelength
    std::string written;  // the value trimmed, as a message quotes it (textutil::quote_cut)
};
StatedSecond stated_second(std::string_view value);

// A header's two wavelengths that are no K-alpha pair.  `first` and
// `second` are how the file names them ("_WL1=", "LabdaAlpha1 ").  Where
// the reader uses the second (`second_used`), or the first is itself no
// K-alpha1 of an anode (a digit lost), the file is damaged: refused at the
// line of the second, and false.  A second that is not read, beside a
// first that is a K-alpha1, refuses nothing: it is said, and true.
bool kalpha_pair_holds(float alpha1, int line1, const std::string& first, float alpha2, int line2,
                       const std::string& second, bool second_used, std::string_view name, errormod::ERROR_TYPE& err);
// A second wavelength that a header line (`line2`) states as no wavelength
// at all (a negative, "nan", 1e400: `value` as written), beside the
// first of `line1` (0: none stated), checked as the first is: refused as
// above where the first is no K-alpha1 of an anode, else said, and true.
bool second_wavelength_holds(float alpha1, int line1, const std::string& first, std::string_view value, int line2,
                             const std::string& second, std::string_view name, errormod::ERROR_TYPE& err);

// A K-alpha2 that a header line (`line2`, 0: not known) states as 0 or
// leaves empty (`stated`: how the file writes it, "LabdaAlpha2 0", "an
// empty kAlpha2 under usedWavelength") is no second wavelength given, as a
// file written behind a K-alpha1 monochromator states it.  The one line
// that says so: the file is read at the first (`first`, as the file names
// it, and its value; empty: the file states none) alone.
std::string no_kalpha2_note(int line2, const std::string& stated, const std::string& first, float alpha1,
                            std::string_view name);

// A wavelength that a header line states, outside kMinWavelength to
// kMaxWavelength (no radiation a diffractometer uses): refused at its line,
// naming the key that states it ("_WL3", "LabdaAlpha1"; none: the line
// alone), and false.
bool stated_wavelength_holds(float wavelength, int line, std::string_view key, std::string_view name,
                             errormod::ERROR_TYPE& err);

// A wavelength that is no line of the anode the header names is used, and
// said; so is one that is a line of it no file means as the one used (its
// K-alpha2, its K-beta).  `named` is the anode as the file gives it
// ("_ANODE='Cu'"), on line `anodeLine` (0: the wavelength's own line, as a
// row "1.5406 Cu" before a column file's data).
void warn_other_anode(float wavelength, int line, std::string_view anode, const std::string& named, int anodeLine,
                      std::string_view name, errormod::ERROR_TYPE& err);

}  // namespace patternio
