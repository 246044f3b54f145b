// Readers and writers of the structure formats other than CIF.
//
// Every reader takes its text as a fileutil::TEXT_SOURCE (a test or a fuzzer
// hands it a string; the dispatcher loads the file first), clears `err` and
// leaves any failure in it; no reader shows a message itself, the read
// dispatcher reports once.  Readers return fractional coordinates in the
// cell they are given or fill (MOL2 excepted: Cartesian, in Angstrom).
//
// Every writer has two forms: `..._text` builds the file's text, and the
// file form commits that text to the named file (a temporary file renamed
// over the target) and returns 0, or 1 with the reason in `err`.  Writers
// change nothing of what they are given.
#pragma once

#include <array>
#include <string>

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

namespace structure_formats {

using atom_basic::AtomList;
using connect_mod::BondList;
using elements::ElementList;
using errormod::ERROR_TYPE;
using fileutil::TEXT_SOURCE;
using spginfom::SPACEG_TYPE;
using unit_cell::CELL_TYPE;

// ---- XYZ coordinate list (code 5) ------------------------------------------
// An atom count, a comment line, then "symbol x y z" lines in Angstrom,
// converted to fractional coordinates of `cell`.
void read_coord_list(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err);
std::string coord_list_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title);

// ---- FRA fractional coordinates (code 4) -----------------------------------
// The simple form: atom lines "label x y z [B [occupancy]]" and comments
// ("!" or ">"); the cell-header form: a title, the six cell parameters, atom
// lines (parenthesised uncertainties dropped).  The flags tell whether every
// atom line gave a B and an occupancy.
void read_fra_simple(TEXT_SOURCE& source, AtomList& atoms, bool& b_on_every_line,
                     bool& occupancy_on_every_line, ERROR_TYPE& err);
void read_fra_file(TEXT_SOURCE& source, CELL_TYPE& cell, bool keep_cell, AtomList& atoms,
                   bool& b_on_every_line, bool& occupancy_on_every_line, ERROR_TYPE& err);
std::string fra_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title);

// ---- z-matrix files (code 6) and MOPAC input (code 9) ----------------------
void read_zmt(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err);
// The bonds place each atom on its references; an atom without a bond is
// first bonded to its nearest neighbour.
std::string zmt_text(const AtomList& atoms, const BondList& bonds, const CELL_TYPE& cell);
// MOPAC geometry as a z-matrix (nine numbers per atom) or as Cartesian
// coordinates (six numbers per atom).
void read_zmt_file(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err);
void read_mopac_file(TEXT_SOURCE& source, const CELL_TYPE& cell, AtomList& atoms, ERROR_TYPE& err);
std::string mopac_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title);

// ---- MOL2 (code 8) ----------------------------------------------------------
// Cartesian atoms, the file's bonds (with their lengths), and the cell and
// group of a CRYSIN record.  Bonds naming atoms outside the list are dropped.
void read_mol2_file(TEXT_SOURCE& source, AtomList& atoms, BondList& bonds, SPACEG_TYPE& group,
                    CELL_TYPE& cell, ERROR_TYPE& err);

// ---- PDB (code 2) -----------------------------------------------------------
// Atoms of the first model, the CRYST1 cell (unless keep_cell) and symbol
// ("P 1" without CRYST1), and the CONECT bonds when they cover more than half
// of the atoms (bonds_from_file).  Each atom's residue field holds its
// residue tag (ALA_12_A, /B_SER_7_AH, HEM_150_BL).
void read_pdb(TEXT_SOURCE& source, CELL_TYPE& cell, bool keep_cell, AtomList& atoms, BondList& bonds,
              bool& bonds_from_file, std::string& symbol, ERROR_TYPE& err);
std::string pdb_text(const AtomList& atoms, const CELL_TYPE& cell, const BondList& bonds,
                     const SPACEG_TYPE& group);

// ---- SHELX RES / INS (code 3) -----------------------------------------------
void read_shelx_ins(TEXT_SOURCE& source, AtomList& atoms, CELL_TYPE& cell, bool keep_cell,
                    SPACEG_TYPE& group, ERROR_TYPE& err);
// `date` stands in the REM line (the moment of writing when empty).
std::string shelx_text(const AtomList& atoms, const BondList& bonds, const CELL_TYPE& cell,
                       const SPACEG_TYPE& group, float wavelength, const ElementList& content,
                       const std::string& title, const std::string& program, const std::string& date = {});

// ---- CRYSTAL (output listing; D12 input, code 20) ---------------------------
// 0 not a CRYSTAL listing, 1 CRYSTAL23, 2 CRYSTAL14, 3 CRYSTAL17, 4 CRYSTAL06.
int is_crystal_output(TEXT_SOURCE& source);
void read_crystal_output(TEXT_SOURCE& source, AtomList& atoms, CELL_TYPE& cell, SPACEG_TYPE& group,
                         ERROR_TYPE& err);
std::string crystal_input_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                               const std::string& title);

// ---- Quantum ESPRESSO (output listing; pw.x input, code 22) ------------------
bool is_qe_output(TEXT_SOURCE& source);
void read_qe_output(TEXT_SOURCE& source, AtomList& atoms, CELL_TYPE& cell, SPACEG_TYPE& group,
                    ERROR_TYPE& err);
// `working_folder` names the folder of the pseudopotentials' parent (the
// current folder when empty); the scratch folder lies in the home folder.
std::string qe_input_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                          const std::string& title, bool hydrogen_only, const std::string& working_folder = {});
// 1-based row of the element in the pseudopotential table, 0 when none.
int pseudo_table_index(int element_index);

// ---- ABINIT (code 19), GAMESS (14) and NWChem (15 molecule, 18 crystal) ----
std::string abinit_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group);
// The ABINIT file of file names (input, output, pseudopotentials), named
// abinit_base_name(input) + ".files".
std::string abinit_files_text(const std::string& input_name, const AtomList& atoms);
std::string abinit_base_name(const std::string& input_name);  // a short extension dropped
std::string gamess_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title);
std::string nwchem_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group, const std::string& title,
                        int mode);
// The group's symbol in NWChem's notation: P 1 21/c 1 -> P2_1/c.
std::string nwchem_spacegroup_name(const SPACEG_TYPE& group);

}  // namespace structure_formats
