// Structure-file formats: the format codes with their extensions, and the
// read and write dispatchers.
//
// Format codes: 0 decide from the extension, 1 CIF, 2 PDB, 3 SHELX, 4 FRA,
// 5 XYZ coordinate list, 6 z-matrix, 7 MDL/SDF, 8 MOL2, 9 MOPAC, 10 POV-Ray,
// 11 program output, 14 GAMESS, 15 and 18 NWChem, 16 Gaussian, 17 Gaussian
// z-matrix, 19 ABINIT, 20 CRYSTAL input, 22 Quantum ESPRESSO input; 12, 13,
// 21 and 23 are program outputs without an extension of their own.
//
// This build reads CIF (code 1); the other readers and the writers report
// that the format is not available.  Codes 7 (MOL, MDL, SDF, SD) and 11
// (OUT, LOG) are read as program output listings.
#pragma once

#include "core/crystal/atoms.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/formats/cif_atoms.hpp"
#include "core/formats/cif_structure.hpp"
#include "core/util/errormod.hpp"
#include "core/util/text_source.hpp"

#include <string>
#include <string_view>

namespace cif_frm {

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
    TableChooser chooser;        // the front end's table chooser (none: first candidate)
    // When given, the coordinates are expressed in this cell (keep flag).
    const unit_cell::CELL_TYPE* keep_cell = nullptr;
};

// Result of a read: the structure of the chosen block and its names.
// The atoms (fractional, B and beta terms) and the cell of the block are
// ready for a crystal phase, with the block's space group
// (structure.spacegroup when structure.has_spacegroup), its name
// (structure.block_name) and its card names (structure.compound_name(),
// structure.name_mineral, structure.formula_sum).
struct StructureReadResult {
    bool cancelled = false;      // the user cancelled the block choice; nothing was read
    CIF_STRUCTURE_T structure;
    atom_basic::AtomList atoms;
    unit_cell::CELL_TYPE cell;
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
    std::string title;
};

// Writes a structure file.  Codes 7, 8, 16 and 17 write no file: the cell
// parameters are recorded (exchange_last_cell).  A code without a writer,
// or a writer not built yet, is reported ("Unknown file format. File ...",
// "Writing ... files is not available in this build. File ...").  Returns 0,
// or 1 on failure.
int write_structure_file(const std::string& file_name, const StructureWriteRequest& request,
                         errormod::ERROR_TYPE& err);
// Cell parameters recorded by the last write of a code without a writer.
std::array<float, 6> exchange_last_cell();

// Error texts of the dispatchers.
std::string unknown_format_message(const std::string& file_name);

}  // namespace cif_frm
