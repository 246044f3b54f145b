// Powder CIF (pdCIF): writing a powder pattern as a CIF block, and reading
// the pattern of a pdCIF file back.
//
// The writer takes the parts of an observed pattern it needs as a
// POWDER_PROFILE_T, so the pattern module fills it and this module does not
// depend on the pattern record.  Layout of the observed-pattern block:
//
//   # POWDER PROFILE
//
//   _pd_meas_2theta_range_min     10.000
//   _pd_meas_2theta_range_max     80.000
//   _pd_proc_number_of_points       3501
//
//   _diffrn_radiation_wavelength     1.540560
//   _diffrn_radiation_type          'Cu K\a~1~'
//
//   loop_
//        _pd_meas_2theta_scan
//        _pd_proc_d_spacing
//        _pd_meas_counts_total
//        _pd_proc_intensity_net        (with a background only)
//        _pd_proc_intensity_bkg_calc   (with a background only)
//          10.000000        8.838880      123.000000 ...
//
// Values are written 15 wide with 6 decimals after one blank.  The
// background curve covers the active range only: background value k belongs
// to point background_first + k, and points outside it get "?" in the net
// and background columns.
//
// The reader picks from one data block, by preference, an abscissa column
// (2theta or d-spacing) or a 2theta range, an intensity column and the
// wavelength; a file with several blocks is read block by block until one
// holds a pattern.  Point indices are 0-based.
#pragma once

#include "core/cif/cif_lexer.hpp"
#include "core/pattern/pdcif_pattern.hpp"
#include "core/crystal/elements.hpp"
#include "core/util/errormod.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace pdcif {

struct POWDER_PROFILE_T {
    int data_kind = 1;                // 1 = a 2theta scan; nothing else is written
    std::vector<float> twotheta;      // stored 2theta (degrees), one per point
    std::vector<float> twotheta_work; // working (corrected) 2theta
    std::vector<float> intensity;
    std::vector<float> calc;          // calculated profile over the active range
    std::vector<float> background;    // background curve over the active range
    int background_first = 0;         // point of calc[0] and background[0]
    bool has_background = false;      // a background has been set up for the pattern
    std::vector<float> wavelengths;   // A; the first gives the d-spacings
    int radiation_kind = elements::kXray;  // an elements::RadiationKind
};

// Agreement figures of a profile fit (percentages as stored by the fit).
struct PROFILE_FIT_FIGURES {
    float r_profile = 0, wr_profile = 0, wr_expected = 0, chi_squared = 0, restrained_gof = 0,
          r_intensity = 0;
    int parameters = 0, reflections = 0;
    bool hydrogens_constrained = false;
};

enum PowderProfileKind { kProfileFitted = 1, kProfileObserved = 2 };

// The text of a file of the observed-pattern block, under the heading
// data_<file name without folder and extension>; empty with the reason in
// err for a pattern that is not a 2theta scan ("Pattern is not a 2theta
// scan: <name>").
std::string pattern_cif_text(const std::string& file_name, const POWDER_PROFILE_T& pattern,
                             errormod::ERROR_TYPE& err);

// The block of the given kind on an open stream; nothing for a pattern that
// is not a 2theta scan or another kind.  Figures are used with kind 1 only.
void write_cif_powder_profile(std::ostream& out, const POWDER_PROFILE_T& pattern, int kind,
                              const PROFILE_FIT_FIGURES* figures = nullptr);
void write_cif_refine(std::ostream& out, const PROFILE_FIT_FIGURES& figures);
void write_cif_radiation(std::ostream& out, const std::vector<float>& wavelengths, int radiation_kind);
// "neutron", "electron", the X-ray line ('Cu K\a~1~' ...) or "?".
std::string cif_radiation_type(int radiation_kind, float wavelength);

// The 1-based line of the intensity of point `point` (0-based) in the text
// the pattern was read from, whose intensity column's data name stands on
// line `intensity_line` (a PDCIF_PATTERN's); 0 when it is not found.
int pdcif_intensity_line(std::string_view text, const std::string& source, int intensity_line, std::size_t point);

void read_pdcif_pattern(cif_lex::CifLexer& lexer, PDCIF_PATTERN& out, errormod::ERROR_TYPE& err);
// The pattern of a text in memory, named in messages by the source's name.
void read_pdcif_pattern(fileutil::TEXT_SOURCE source, PDCIF_PATTERN& out, errormod::ERROR_TYPE& err);
void read_pdcif_pattern_file(const std::string& file_name, PDCIF_PATTERN& out,
                             errormod::ERROR_TYPE& err);

}  // namespace pdcif
