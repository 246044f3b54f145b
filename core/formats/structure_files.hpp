// Structure-file formats: the format codes with their extensions, and the
// read and write dispatchers.
//
// Format codes: 0 decide from the extension, 1 CIF, 2 PDB, 3 SHELX, 4 FRA,
// 5 XYZ coordinate list, 6 z-matrix, 7 MDL/SDF, 8 MOL2, 9 MOPAC, 10 POV-Ray,
// 11 program output, 14 GAMESS, 15 and 18 NWChem, 16 Gaussian, 17 Gaussian
// z-matrix, 19 ABINIT, 20 CRYSTAL input, 22 Quantum ESPRESSO input; 12, 13,
// 21 and 23 are program outputs without an extension of their own.
//
// Read: CIF, PDB, SHELX, FRA, XYZ, z-matrix, MOL2, MOPAC and the program
// output listings of CRYSTAL and Quantum ESPRESSO (codes 7, 11, 12, 13, 21
// and 23).  Written: CIF, PDB, SHELX, FRA, XYZ, z-matrix, MOPAC, CRYSTAL D12
// and pw.x input, ABINIT input (with its file of file names), GAMESS and
// NWChem input, and POV-Ray scenes (then the renderer set with
// set_povray_renderer runs on them); codes 7, 8, 16 and 17 only record the
// cell in the exchange store.
#pragma once

#include "core/connect/bond_record.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/formats/cif_atoms.hpp"
#include "core/formats/cif_structure.hpp"
#include "core/pattern/dataset.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace structure_files {

enum StructureFormat : int {
    kStructureUnknown = 0, kStructureCIF = 1, kStructurePDB = 2, kStructureSHELX = 3,
    kStructureFRA = 4, kStructureXYZ = 5, kStructureZMatrix = 6, kStructureMDL = 7,
    kStructureMOL2 = 8, kStructureMOPAC = 9, kStructurePOVRay = 10, kStructureOutput = 11,
    kStructureGAMESS = 14, kStructureNWChem = 15, kStructureGaussian = 16,
    kStructureGaussianZMatrix = 17, kStructureNWChemCrystal = 18, kStructureABINIT = 19,
    kStructureCRYSTAL = 20, kStructureQEInput = 22,
};

// The format code of a file name from its extension (the text after the
// last "."; case ignored; "ab.cif2", "ab" and "ab." give 0).
int structure_format_from_extension(std::string_view file_name);

// What the caller of the read dispatcher asks for.
struct StructureReadRequest {
    int format = 0;              // 0: from the extension
    bool choose = false;         // let the user choose among several CIF structures
    bool quiet = false;          // warnings and errors are returned, not shown
    bool card_mode = false;      // the database build: strict, dummy atoms, scheme 2
    // The bond search is left to the caller (search_read_bonds with the
    // result's deferred_bonds), who may refuse the structure first: the
    // database build, whose site checks refuse structures that no search
    // should be paid for.  The disorder groups stay on the atoms until then.
    bool defer_bonds = false;
    cif_frm::TableChooser chooser;  // the table chooser (none: cif_frm::default_table_chooser, else the first)
    // When given, the coordinates are expressed in this cell (keep flag).
    const unit_cell::CELL_TYPE* keep_cell = nullptr;
    // The scattering data of the cell content built for the formats other
    // than CIF.
    float wavelength = datasetmod::kDefaultWavelength<float>;
    int radiation_kind = 0;
};

// Result of a read: the structure of the chosen block (or of the file) and
// its names, completed as a crystal phase takes it: atoms centred (where the
// format asks for it), site fractions in doc_factor, occupancies, the cell
// content, type codes, labels by species (where the format asks for it),
// bonds (the file's, or the bond search's), default B values and element
// codes.
//
// CIF: the atoms (fractional, B and beta terms) and the cell of the block,
// the block's space group (structure.spacegroup when structure.has_spacegroup;
// the completion takes P 1 when the block names none), its name
// (structure.block_name) and its card names (structure.compound_name(),
// structure.name_mineral, structure.formula_sum).  Bonds between atoms of two
// different disorder groups are not made; the disorder groups are cleared
// afterwards.  With a kept cell the coordinates are expressed in it, while
// `cell` stays the block's.
// The other formats: structure.spacegroup holds their group (has_spacegroup
// true), structure.block_name the file's name, `cell` the cell of the
// coordinates.
// The bond search of a read's completion: due unless the file gives the
// bonds (or a CIF block's positions are wild); the disorder groups of a CIF
// or PDB file keep atoms of two groups apart.
struct BondSearchRoute {
    bool due = false;
    bool disorder_aware = false;
};

// The bond search of the completion on atoms in `cell` (fractional) and
// `group`: find_bonds with the angle check and the gathering of fragments
// up to 500 atoms, neither above; with disorder groups on the atoms
// (ATOM_TYPE::codes[0]) and a disorder-aware route, neither, atoms of two
// different groups never bonded, and the groups cleared afterwards.
// `bonds` is replaced (emptied when the search is not due).
void search_read_bonds(const BondSearchRoute& route, atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                       const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group);

struct StructureReadResult {
    bool cancelled = false;      // the user cancelled the block choice; nothing was read
    int format = 0;              // the format code read
    bool completed = false;      // true after every successful read
    cif_frm::CIF_STRUCTURE_T structure;
    // CIF: the 0-based data block read, the file's number of blocks, and
    // every block refused, in file order, as its name (or "block N") and
    // the reason; blocks that hold nothing at all are not counted refused.
    int block = 0;
    int block_count = 1;
    std::vector<std::pair<std::string, std::string>> refused_blocks;
    // CIF: the warnings of the block read, one line each and whole (the
    // error record holds them too, joined and cut to its length).
    std::vector<std::string> warnings;
    atom_basic::AtomList atoms;
    unit_cell::CELL_TYPE cell;
    connect_mod::BondList bonds;
    elements::ElementList content;
    // The bond search a request with defer_bonds left to its caller.
    BondSearchRoute deferred_bonds;
};

// Reads the structure of a file.  On failure `err` holds the error; a
// warning is left in it too.  Both are reported (error_report) unless the
// request is quiet, except an unknown format, which is always reported.
// Returns 0, or 1 on failure.
int read_structure_file(const std::string& file_name, const StructureReadRequest& request,
                        StructureReadResult& result, errormod::ERROR_TYPE& err);
// The same for a text in memory: the source's name stands for the file name
// (its extension gives the format unless the request names one).
int read_structure_source(fileutil::TEXT_SOURCE source, const StructureReadRequest& request,
                          StructureReadResult& result, errormod::ERROR_TYPE& err);

// What the write dispatcher is given (the parts of a crystal phase).
struct StructureWriteRequest {
    int format = 0;  // 0: from the extension
    const atom_basic::AtomList* atoms = nullptr;
    const unit_cell::CELL_TYPE* cell = nullptr;
    const spginfom::SPACEG_TYPE* spacegroup = nullptr;
    const elements::ElementList* content = nullptr;
    const connect_mod::BondList* bonds = nullptr;
    std::string title;
    std::string cif_title;       // the CIF heading
    float wavelength = datasetmod::kDefaultWavelength<float>;  // the SHELX CELL line
    bool povray_cell = false;    // POV-Ray: draw the cell edges
};

// The program's name and version, written into CIF and SHELX files as their
// creation method (empty until the front end sets it).
void set_program_text(std::string text);
const std::string& program_text();

// Writes a structure file.  Codes 7, 8, 16 and 17 write no file: the cell
// parameters are recorded (exchange_last_cell).  A code without a writer,
// or a writer not built, is reported ("Unknown file format. File ...",
// "Writing ... files is not available in this build. File ..."), as is a
// file that cannot be written ("Cannot open: ...", "Cannot write: ...");
// a failed write leaves any earlier file of that name as it was.  Returns
// 0, or 1 on failure.
int write_structure_file(const std::string& file_name, const StructureWriteRequest& request,
                         errormod::ERROR_TYPE& err);
// Cell parameters recorded by the last write of a code without a writer.
std::array<float, 6> exchange_last_cell();

// Error texts of the dispatchers.
std::string unknown_format_message(const std::string& file_name);

// ---- The structure exchange store ------------------------------------------
// State for a host that embeds the core: a structure and cell handed in, and
// the cell parameters of the last write of a format without a writer.  The
// MOL2 route keeps a cell handed in (exchange_cell_given) instead of the
// file's.
void exchange_set_atom(int i, int n, const atom_basic::ATOM_TYPE& atom);  // i 1-based; i = 1 resizes to n
void exchange_set_bond(int i, int n, const connect_mod::BOND_TYPE& bond);
void exchange_set_cell_parameters(const std::array<float, 6>& parameters);
void exchange_set_spacegroup_number(int number);
void exchange_set_spacegroup_symbol(std::string_view symbol);  // up to a NUL, trailing blanks dropped
int exchange_atom_z(const atom_basic::ATOM_TYPE& atom);
const atom_basic::AtomList& exchange_atoms();
const connect_mod::BondList& exchange_bonds();
bool exchange_cell_given(std::array<float, 6>* parameters = nullptr);
bool exchange_spacegroup_given(int* number = nullptr);
std::string exchange_spacegroup_symbol();
void exchange_clear();

// Output listings of no known program: "File <name> does not exist." when
// the file is missing, else "Not a recognised output listing: <name>".
// Always fails (1); both lists are emptied.
int check_file_exists(const std::string& file_name, atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                      errormod::ERROR_TYPE& err);
// Fragment files are not read by this build: "Fragment files are not supported".
int read_fragment_unavailable(const std::string& file_name, atom_basic::AtomList& atoms,
                              connect_mod::BondList& bonds, errormod::ERROR_TYPE& err);
// Atoms are not updated from a host program in this build: the atoms go to
// Cartesian coordinates and back (as a host's update would hand them over),
// then the error "Updating atoms from a host program is not supported".
// `atom_numbers` (1-based), when given, would name the atoms to update.
int update_atoms_unavailable(atom_basic::AtomList& atoms, const connect_mod::BondList& bonds,
                             const unit_cell::CELL_TYPE& cell, errormod::ERROR_TYPE& err,
                             const std::vector<int>* atom_numbers = nullptr);

}  // namespace structure_files
