// The rows of a pdCIF loop of _diffrn_radiation_wavelength, each read by
// what it says: a _diffrn_radiation_type (or, failing that, a
// _diffrn_radiation_wavelength_id) naming K-alpha1, K-alpha2 or K-beta
// ("K\a~1~", "CuK\a~2~", "Ka2", "K-beta"), a _diffrn_radiation_wavelength_wt
// of 0.5 for a K-alpha2.  The K-alpha1 is the pattern's wavelength; a
// K-beta is passed over with a note.  Rows that name nothing are taken in
// their order: the first is the wavelength, the second its K-alpha2 (or its
// anode's K-beta).
#pragma once

#include <string>

#include "core/pattern/pdcif_pattern.hpp"
#include "core/cif/cif_words.hpp"
#include "core/util/errormod.hpp"

namespace pdcif {

// Adds to a structure-and-powder table the data names that say what each
// row of the loop is, after the table's own words.
void add_wavelength_words(cif_words::CifWordTable& table);

// The wavelength of a block read into such a table, into p (one
// wavelength, ratio 1; a K-beta passed over is said in p.notes).  A K-alpha2
// that is no K-alpha2 of the wavelength refuses the file when the
// wavelength is itself no K-alpha1 of an anode (a digit lost); beside one
// that is, the K-alpha2, which is not read, is said in `warning` (a line
// added).  False with the error set; `source` names the file.
bool read_wavelength_rows(const cif_words::CifWordTable& table, const std::string& source, PDCIF_PATTERN& p,
                          std::string& warning, errormod::ERROR_TYPE& err);

}  // namespace pdcif
