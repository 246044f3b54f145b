// Parts of a structure model for structure solution: structure files read
// into a phase or added to a model, atoms of a formula placed at random,
// ideal coordination polyhedra, and the model-part lines that name them.
//
// A model-part text is one of
//
//     tetra Si O [1.62]     octa, square, cube, trigonal, prism_tetra,
//                           prism_trig, icosa likewise: centre, ligand, distance
//     atoms C6 O2           the formula's atoms at random positions
//     smiles CCO            a line notation (no reader: always refused)
//     any/other/file.cif    anything else is a structure file name
//
// Atom numbers in bond lists are 1-based.  Wavelengths are in Å; the first
// one serves the species' scattering data.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/pattern/dataset.hpp"
#include "core/structure/crystal_phase.hpp"
#include "core/util/errormod.hpp"

namespace model_parts {

using atom_basic::AtomList;
using connect_mod::BondList;
using elements::ElementList;

inline constexpr int kMaxPartAtoms = 100000;       // atoms one "atoms" part places
inline constexpr int kMaxFragmentCopies = 1000;    // copies of one fragment line (numfrag)
inline constexpr float kMaxPartDistance = 10.0f;   // A, centre to ligand of a polyhedron

inline constexpr int kPartFile = 0;
inline constexpr int kPartAtoms = 9;
inline constexpr int kPartSmiles = 10;

// ------------------------------------------------------------ STRUCTURE FILES
/// Reads a structure file into the phase (atoms, bonds, cell content; cell
/// and space group unless keep_cell) and names the phase after the file.
/// On failure the phase is unchanged and keeps its name.
void load_model_structure(crystal_phase::CRYSTAL_PHASE_T& phase, const std::string& file,
                          std::span<const float> wavelengths, int radiation, bool keep_cell, bool quiet,
                          errormod::ERROR_TYPE& error);
/// Writes the phase to a structure file, the format chosen by the
/// extension unless given; the phase's name is the structure's title and
/// `text` the CIF heading.  The writer reports its own failures; returns 0,
/// or 1 when nothing was written (an earlier file of that name is kept).
int save_model_structure(const crystal_phase::CRYSTAL_PHASE_T& phase, const std::string& file,
                         errormod::ERROR_TYPE& error, int format = 0,
                         float wavelength = datasetmod::kDefaultWavelength<float>,
                         std::string_view text = {});
/// The file's atoms and bonds replace the lists or follow them (append; the
/// labels of the whole list are then made unique).  The file's species join
/// the content; cell and group are the file's unless keep_cell.  On failure
/// the lists are unchanged.
void add_structure_file(const std::string& file, AtomList& atoms, BondList& bonds, ElementList& content,
                        unit_cell::CELL_TYPE& cell, spginfom::SPACEG_TYPE& group, bool append, bool keep_cell,
                        std::span<const float> wavelengths, int radiation, errormod::ERROR_TYPE& error);

// ------------------------------------------------------------ MODEL-PART LINES
struct ModelPartLine {
    int kind = 0;            // 0 not a part line, 1..8 polyhedra, 9 atoms, 10 smiles
    ElementList content;     // centre and ligand, or the formula's species
    float distance = 0.0f;   // Å, polyhedra
    std::string notation;    // smiles
};
/// Keywords compare whole, in any case.  Errors: "Error reading directive: '<line>'",
/// followed by ": <reason>" for a value beyond its limits (a distance
/// outside 0..kMaxPartDistance, a count not finite or above kMaxPartAtoms).
void parse_model_part_line(std::string_view line, ModelPartLine& part, std::span<const float> wavelengths,
                           int radiation, errormod::ERROR_TYPE& error);
/// This build has no reader of line notations: the refusal of a "smiles" part.
void refuse_line_notation(std::string_view notation, errormod::ERROR_TYPE& error);
/// Copies of fragment line k (1-based) from the "numfrag k copies" lines; 1 without one.
/// Copies outside 0..kMaxFragmentCopies are refused.
void parse_structure_directive(const std::vector<std::string>& lines, int k, int& copies,
                               errormod::ERROR_TYPE& error);

// ------------------------------------------------------------ PLACEMENT
/// n atoms of one species at random positions: species_code < 0 is minus
/// the atomic number (added to the content, n x multiplicity atoms), > 0 a
/// position (1-based) in the content.  With append false the lists are
/// replaced (bonds dropped).
void random_model_part(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
                       const spginfom::SPACEG_TYPE& group, ElementList& content, int species_code, bool append,
                       std::span<const float> wavelengths, int radiation, int n);
/// One polyhedron of the kind (1..8) at a random centre; central and ligand
/// are minus the atomic numbers.
void build_polyhedra_model(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
                           const spginfom::SPACEG_TYPE& group, ElementList& content, int kind, int central,
                           int ligand, bool append, float distance, std::span<const float> wavelengths,
                           int radiation);

/// One model-part text into the model's lists.  name (when given) receives
/// a structure file's name less its extension.
void build_model_part(std::string_view text, AtomList& atoms, BondList& bonds, unit_cell::CELL_TYPE& cell,
                      spginfom::SPACEG_TYPE& group, ElementList& content, std::span<const float> wavelengths,
                      int radiation, errormod::ERROR_TYPE& error, bool append, bool keep_cell,
                      std::string* name = nullptr);
/// One model part into a phase: the first part of an empty phase fixes its
/// cell and group (the file's, or the defaults); later parts keep them.
void setup_model_from_directives(crystal_phase::CRYSTAL_PHASE_T& phase, std::string_view text,
                                 std::span<const float> wavelengths, int radiation, errormod::ERROR_TYPE& error);

}  // namespace model_parts
