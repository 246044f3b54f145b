/*
 * Reads and writes atomic structures in many file formats, picking the reader or writer from one
 * table by format code or file extension. Every read passes through one dispatcher: CIF input is
 * parsed into blocks and one of them is chosen, other formats go to a reader of their own, and
 * both paths end in a shared step that settles symmetry, content, labels and bonds. A write builds
 * the whole text in memory before committing it, or merely records the cell. A process-wide
 * exchange store, filled piece by piece by a host, feeds back into this: its cell replaces the one
 * of a MOL2 file.
 */
#include "core/formats/structure_files.hpp"

#include <array>
#include <functional>

#include "core/crystal/cell_content.hpp"
#include "core/formats/povray_scene.hpp"
#include "core/formats/cif_writer.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/molecule_assembly.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace structure_files {

using namespace cif_frm;
using povray_scene::PovraySceneOptions;
using povray_scene::povray_scene_text;
using povray_scene::run_povray_renderer;
using namespace structure_formats;
using structure_text::commit_text_file;
using structure_text::load_structure_text;
using structure_text::trimmed;

namespace {

// One row ties a code to its name, its extensions and what can be done with it. A row without
// extensions, such as code 12, can be reached only through an explicit request.format. The
// readable and writer fields are checked before any file is opened, so a wrong value here turns a
// format away or sends it down the wrong branch.
struct FormatEntry {
    int code;
    const char* name;
    std::array<const char*, 4> extensions;  // upper case; unused slots empty
    bool readable;                          // a reader exists for the code
    int writer;                             // 0 none, 1 a file writer, 2 the exchange store only
};

// The one table of structure formats, by code.
constexpr FormatEntry kFormats[] = {
    {kStructureCIF, "CIF", {"CIF"}, true, 1},
    {kStructurePDB, "PDB", {"PDB", "ENT"}, true, 1},
    {kStructureSHELX, "SHELX", {"RES", "INS"}, true, 1},
    {kStructureFRA, "FRA", {"FRA", "FRAC"}, true, 1},
    {kStructureXYZ, "XYZ", {"XYZ"}, true, 1},
    {kStructureZMatrix, "z-matrix", {"ZMT", "FH", "FHZ"}, true, 1},
    {kStructureMDL, "MDL/SDF", {"MOL", "MDL", "SDF", "SD"}, true, 2},
    {kStructureMOL2, "MOL2", {"MOL2", "ML2"}, true, 2},
    {kStructureMOPAC, "MOPAC", {"MOP"}, true, 1},
    {kStructurePOVRay, "POV-Ray", {"POV"}, false, 1},
    {kStructureOutput, "program output", {"OUT", "LOG"}, true, 0},
    {12, "program output", {}, true, 0},
    {13, "program output", {}, true, 0},
    {kStructureGAMESS, "GAMESS", {"INP", "GAMIN"}, false, 1},
    {kStructureNWChem, "NWChem", {"NW"}, false, 1},
    {kStructureGaussian, "Gaussian", {"COM", "GAU"}, false, 2},
    {kStructureGaussianZMatrix, "Gaussian z-matrix", {"GZMAT"}, false, 2},
    {kStructureNWChemCrystal, "NWChem", {}, false, 1},
    {kStructureABINIT, "ABINIT", {"IN"}, false, 1},
    {kStructureCRYSTAL, "CRYSTAL", {"D12"}, false, 1},
    {21, "program output", {}, true, 0},
    {kStructureQEInput, "Quantum ESPRESSO", {}, false, 1},
    {23, "program output", {}, true, 0},
};

// Linear search by code. Null means an unknown code, and both the read and the write path must
// test for it before looking at the entry.
const FormatEntry* entry_of(int code) {
    for (const FormatEntry& e : kFormats)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

// Takes what follows the last dot, in upper case, and compares it with the table: "model.Ent"
// gives "ENT" and so the PDB code, while "a.res.bak" is looked up as "BAK" and stays unknown. A
// name without a dot, or ending in one, is unknown as well.
int structure_format_from_extension(std::string_view file_name) {
    std::string name(textutil::trim_right(file_name, textutil::kSpaceOrNul));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) return kStructureUnknown;
    std::string ext = name.substr(dot + 1);
    // trim_right drops just the trailing blanks and NULs. A NUL inside the extension, as from a
    // fixed-size buffer, needs this cut: "pdb", NUL, "xy" becomes "pdb".
    if (const std::size_t nul = ext.find('\0'); nul != std::string::npos) ext.resize(nul);
    textutil::to_upper_in_place(ext);
    for (const FormatEntry& e : kFormats)
        for (const char* x : e.extensions)
            if (x && ext == x) return e.code;
    return kStructureUnknown;
}

std::string unknown_format_message(const std::string& file_name) {
    return "Unknown file format. File " + std::string(textutil::trim_right(file_name, textutil::kSpaceOrNul));
}

namespace {

// The exchange store.
struct ExchangeStore {
    // Atoms and bonds are sized independently, each by the call that sends its item number 1.
    atom_basic::AtomList atoms;
    connect_mod::BondList bonds;
    std::array<float, 6> cell{};
    // Tells a cell that was set from the initial zeros. The space group number has a flag of its
    // own, but the symbol has none and reads as 16 blanks until it is set.
    bool cell_given = false;
    int spacegroup_number = 0;
    bool spacegroup_given = false;
    std::string spacegroup_symbol = std::string(16, ' ');
    // The cell of the latest write to a format that has no file writer; all zeros until such a
    // write happens.
    std::array<float, 6> last_written{};
};

// The single instance for the whole process, created on first use. What one caller leaves in it
// stays in force for later reads until exchange_clear.
ExchangeStore& store() {
    static ExchangeStore s;
    return s;
}

std::string& program_text_store() {
    static std::string text;
    return text;
}

// Drops the folders but keeps the extension: "/data/x.pdb" gives "x.pdb". Used as the block name
// of formats that have no named blocks.
std::string name_only(const std::string& file_name) {
    const std::string t = trimmed(file_name);
    const std::size_t slash = t.find_last_of('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

// What a reader leaves for the completion steps.
struct Route {
    // Each flag switches one step of complete. The defaults suit a plain list of atoms: search for
    // bonds and fill in default displacement values, but leave positions, labels and occupancies
    // as read.
    bool centre = false, relabel = false, reset_occupancy = false, bond_search = true, displacements_given = false;
    bool disorder_aware = false;
    bool file_bonds = false;  // the bonds of the file replace the search
};

// The reader of a format other than CIF; false when it failed (err set).
bool read_other(int code, fileutil::TEXT_SOURCE& source, bool exists, const StructureReadRequest& request,
                StructureReadResult& result, Route& route, errormod::ERROR_TYPE& err) {
    const bool keep = request.keep_cell != nullptr;
    unit_cell::CELL_TYPE& cell = result.cell;
    // A kept cell is in place before the reader runs, and the keep flag goes along to the readers
    // that could otherwise take a cell from the file.
    if (keep) cell = *request.keep_cell;
    else unit_cell::cell_init_default(cell);
    spginfom::SPACEG_TYPE& group = result.structure.spacegroup;
    // Starts from the default group, P 1, so that formats which name no group still leave a usable
    // one for the site symmetry and the bond search.
    spginfom::set_spacegroup(group);
    atom_basic::AtomList& atoms = result.atoms;
    switch (code) {
        case kStructurePDB: {
            std::string symbol;
            bool from_file = false;
            // When the file brings its own bonds, from_file turns the search off. That matters
            // because search_read_bonds begins by clearing the list and would throw them away.
            read_pdb(source, cell, keep, atoms, result.bonds, from_file, symbol, err);
            if (err.error) return false;
            spginfom::set_spacegroup(group, symbol);
            route.centre = true;
            route.displacements_given = true;
            route.disorder_aware = true;
            route.file_bonds = from_file;
            route.bond_search = !from_file;
            return true;
        }
        case kStructureSHELX:
            read_shelx_ins(source, atoms, cell, keep, group, err);
            route.displacements_given = true;
            return !err.error;
        // Two layouts share this code. The simple one is tried first; if it fails, the atoms it
        // may have left are dropped and the source is rewound, since the second reader has to
        // start from the top of the text.
        case kStructureFRA: {
            bool b_all = false, occ_all = false;
            read_fra_simple(source, atoms, b_all, occ_all, err);
            if (err.error) {
                atoms.clear();
                source.rewind();
                read_fra_file(source, cell, keep, atoms, b_all, occ_all, err);
                if (err.error) return false;
            }
            route.relabel = true;
            // Works on the whole list: unless occ_all is set, complete overwrites every occupancy
            // with 1, including any that were read. In the same way b_all decides whether all
            // atoms get the default displacement value.
            route.reset_occupancy = !occ_all;
            route.displacements_given = b_all;
            return true;
        }
        // Three steps are switched on and displacements_given stays off, so complete replaces
        // labels, occupancies and displacement values alike.
        case kStructureXYZ:
            read_coord_list(source, cell, atoms, err);
            route.centre = route.relabel = route.reset_occupancy = true;
            return !err.error;
        case kStructureZMatrix:
            read_zmt(source, cell, atoms, err);
            route.relabel = route.reset_occupancy = true;
            return !err.error;
        case kStructureMOL2: {
            unit_cell::CELL_TYPE read_cell;
            read_mol2_file(source, atoms, result.bonds, group, read_cell, err);
            if (err.error) return false;
            // Order of preference for the cell: the one in the exchange store, then the kept cell,
            // then the cell of the file. A cell set by a host therefore wins even over
            // request.keep_cell.
            std::array<float, 6> given{};
            if (exchange_cell_given(&given)) unit_cell::cell_init_from_parameters(cell, given);
            else if (!keep) cell = read_cell;
            // Uses the matrix of the cell settled just above, so this step cannot move ahead of
            // that choice: the coordinates would end up in the frame of another cell.
            atomlist::atoms_apply_matrix(atoms, cell.deorth);
            route.centre = route.reset_occupancy = true;
            route.bond_search = false;
            route.file_bonds = true;
            return true;
        }
        // As with FRA, two readers are tried in turn, with the list emptied and the source rewound
        // between them.
        case kStructureMOPAC:
            read_zmt_file(source, cell, atoms, err);
            if (err.error) {
                atoms.clear();
                source.rewind();
                read_mopac_file(source, cell, atoms, err);
                if (err.error) return false;
            }
            route.centre = route.relabel = route.reset_occupancy = true;
            return true;
        default: break;
    }
    // The program output listings.
    unit_cell::CELL_TYPE read_cell;
    if (exists && is_qe_output(source)) {
        read_qe_output(source, atoms, read_cell, group, err);
    } else if (exists && is_crystal_output(source) >= 1) {
        read_crystal_output(source, atoms, read_cell, group, err);
    } else {
        if (!exists) {
            errormod::error_set(err, "File " + trimmed(source.name()) + " does not exist.");
            return false;
        }
        // The text is at hand, so the file exists: it is no known listing.
        atoms.clear();
        errormod::error_set(err, "Not a recognised output listing: " + trimmed(source.name()));
        return false;
    }
    if (err.error) return false;
    if (!keep) cell = read_cell;
    else atomlist::atoms_to_cell_frame(atoms, read_cell, cell);
    route.relabel = route.reset_occupancy = true;
    return true;
}

// The completion every reader leaves open, in the reader's space group and
// the cell the coordinates are in.
void complete(const StructureReadRequest& request, const Route& route, const spginfom::SPACEG_TYPE& group,
              const unit_cell::CELL_TYPE& cell, StructureReadResult& result) {
    atom_basic::AtomList& atoms = result.atoms;
    // Nothing to complete without atoms. Bonds are cleared too, because they could only refer to
    // atoms that are not there.
    if (atoms.empty()) {
        result.bonds.clear();
        return;
    }
    // Comes first because it moves the atoms: the site symmetry and the bond search below must see
    // the final positions.
    if (route.centre) atomlist::move_centroid_into_cell(atoms);
    atomlist::atoms_site_symmetry(atoms, group, cell, false, 0.6f);
    // Must precede the weights below. An atom read with occupancy 0.5 and doc_factor 0.25 counts
    // as 1.0 * 0.25 = 0.25 after the reset, but would count as 0.125 before it.
    if (route.reset_occupancy)
        for (auto& a : atoms) a.occupancy = 1.0f;
    std::vector<int> indices;
    std::vector<float> weights;
    // Builds two parallel lists: entry i of both belongs to atom i, so nothing may be skipped in
    // this loop.
    for (const auto& a : atoms) {
        indices.push_back(a.element_index);
        weights.push_back(a.occupancy * a.doc_factor);
    }
    // The content has to be merged before the atoms get their types and new labels, as both steps
    // look up the species in it. A group without operators counts as having one, which keeps the
    // multiplier from being zero.
    elements::cell_content_merge(result.content, indices, request.wavelength, request.radiation_kind, false,
                                 std::max(group.n_operators, 1), &weights);
    atomlist::atoms_set_type_all(atoms, result.content);
    if (route.relabel) atomlist::atoms_relabel_by_species(atoms, result.content);
    if (route.bond_search) {
        const BondSearchRoute bonds{true, route.disorder_aware};
        // A deferred search leaves the list empty and hands the route to the caller, who later
        // passes it to search_read_bonds with the same atoms, cell and group. Until then the atoms
        // keep their disorder codes, which that search needs.
        if (request.defer_bonds) {
            result.bonds.clear();
            result.deferred_bonds = bonds;
        } else {
            search_read_bonds(bonds, atoms, result.bonds, cell, group);
        }
    }
    if (!route.displacements_given)
        for (auto& a : atoms) atomlist::atom_set_default_b(a);
    for (auto& a : atoms) atom_basic::atom_code_from_element(a);
}

}  // namespace

// Rebuilds the bond list from the positions, either within complete or later for a deferred read.
// The list is emptied even when no search is due, so a caller must not call this to keep bonds it
// already has. The atoms may be changed too: their disorder codes are used up by the search.
void search_read_bonds(const BondSearchRoute& route, atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                       const unit_cell::CELL_TYPE& cell, const spginfom::SPACEG_TYPE& group) {
    bonds.clear();
    if (!route.due) return;
    bondsearch::FindBondsOptions options;
    // The angle check and the regrouping run for small structures only: 500 atoms still get both,
    // 501 get neither.
    const bool small = atoms.size() <= 500;
    options.angle_check = small;
    options.regroup = small;
    bool disorder = false;
    for (const auto& a : atoms) disorder = disorder || a.codes[0] != 0;
    // Disordered input turns both options off whatever the size, and passes the code of each atom
    // as its group, in atom order. A single atom with a non-zero code is enough to take this path.
    if (route.disorder_aware && disorder) {
        options.angle_check = options.regroup = false;
        std::vector<int> groups;
        for (const auto& a : atoms) groups.push_back(a.codes[0]);
        options.groups = std::move(groups);
        options.group_mode = 3;
    }
    bondsearch::find_bonds(atoms, &bonds, cell, group, options);
    // Reset only after the search, and only when the codes served as disorder groups. Clearing
    // them earlier would put every atom in group 0.
    if (route.disorder_aware && disorder)
        for (auto& a : atoms) a.codes[0] = 0;
}

namespace {

// Positions thousands of cells away (or not finite) come from a damaged
// file: the bond search cannot place them.
bool coordinates_in_range(const atom_basic::AtomList& atoms) {
    for (const auto& a : atoms)
        for (float v : atom_basic::atom_position(a))
            if (!std::isfinite(v) || std::fabs(v) > 1.0e4f) return false;
    return true;
}

// The dispatcher of read_structure_file and read_structure_source: the
// format from the request or the name; `cif_blocks` reads the CIF blocks
// (resolved) only when the format is CIF; `text` gives the text of the
// other formats (false when the file cannot be read, with err set).
int read_structure(const std::string& file_name, const StructureReadRequest& request,
                   StructureReadResult& result, errormod::ERROR_TYPE& err,
                   const std::function<std::vector<CIF_STRUCTURE_T>(const CifReadOptions&)>& cif_blocks,
                   const std::function<bool(fileutil::TEXT_SOURCE&, errormod::ERROR_TYPE&)>& text) {
    errormod::error_clear(err);
    err.code = 0;
    // The result is emptied before anything can fail, so its old contents are lost on every
    // outcome. For the same reason request.keep_cell must not point into this result: it is read
    // again further down.
    result = StructureReadResult{};
    // A non-zero format in the request wins over the extension, which allows files with odd names
    // and formats that have no extension.
    const int code = request.format != 0 ? request.format : structure_format_from_extension(file_name);
    result.format = code;
    const FormatEntry* entry = entry_of(code);
    // Unlike the errors further down, this one is reported even when the request is quiet.
    if (!entry || !entry->readable) {
        errormod::error_set(err, unknown_format_message(file_name));
        errormod::error_report(err);
        return 1;
    }
    if (code != kStructureCIF) {
        fileutil::TEXT_SOURCE source;
        const bool exists = text(source, err);
        // For these codes a missing file is not final yet. The load error is cleared and an empty
        // source carrying the file name goes on to read_other, which words its own message from
        // that name.
        const bool output = entry->writer == 0 || code == kStructureMDL;
        if (!exists && !output) {
            if (!request.quiet) errormod::error_report(err);
            return 1;
        }
        if (!exists) {
            errormod::error_clear(err);
            source = fileutil::TEXT_SOURCE::own({}, trimmed(file_name));
        }
        Route route;
        // Reads into a local result and moves it out only at the end. After a failure the caller
        // sees the format code and no half-read atoms.
        StructureReadResult read;
        read.format = code;
        if (!read_other(code, source, exists, request, read, route, err)) {
            if (!request.quiet) errormod::error_report(err);
            return 1;
        }
        // Checked before complete, as the bond search there cannot cope with such positions. Here
        // the file is refused, whereas a CIF block with the same fault keeps its atoms and goes
        // without bonds.
        if (!coordinates_in_range(read.atoms)) {
            errormod::error_set(err, "Atom coordinates out of range in file " + trimmed(file_name));
            if (!request.quiet) errormod::error_report(err);
            return 1;
        }
        read.structure.has_spacegroup = true;
        complete(request, route, read.structure.spacegroup, read.cell, read);
        read.completed = true;
        read.structure.block_name = name_only(file_name);
        result = std::move(read);
        if (err.warning && !request.quiet) errormod::error_report(err);
        return 0;
    }

    CifReadOptions options;
    // The same strictness has to be used in each status call below, or a block could be chosen
    // under one rule and judged under another.
    options.strict = request.card_mode;
    options.dummy_atoms = request.card_mode;
    options.displacement_scheme = request.card_mode ? 2 : 1;
    std::vector<CIF_STRUCTURE_T> blocks = cif_blocks(options);
    bool any_good = false;
    for (const CIF_STRUCTURE_T& b : blocks) any_good = any_good || !b.status(options.strict).error;
    // The chooser is consulted only if at least one block is usable. Otherwise block 0 is taken,
    // so that its error becomes the error of the read. A negative answer means that the choice was
    // cancelled, which returns 0 and is told apart only by result.cancelled.
    const int k = any_good ? cif_choose_block(blocks, options.strict, request.choose,
                                                 request.chooser ? request.chooser : default_table_chooser()) : 0;
    if (k < 0) {
        result.cancelled = true;  // nothing replaced, nothing reported
        return 0;
    }
    result.block = k;
    result.block_count = static_cast<int>(blocks.size());
    // Collects the blocks that failed, also when the read itself fails afterwards. A block with no
    // atoms and the "no structure" code is passed over, as it never claimed to hold a structure.
    // Unnamed blocks are numbered from 1: index 2 becomes "block 3".
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const errormod::ERROR_TYPE e = blocks[i].status(options.strict);
        if (!e.error || (blocks[i].atoms.empty() && e.code == kCodeNoStructure)) continue;
        const std::string name = blocks[i].block_name.empty() ? "block " + std::to_string(i + 1) : blocks[i].block_name;
        result.refused_blocks.emplace_back(name, std::string(textutil::trim_right(e.message, textutil::kWhiteSpace)));
    }
    // Taken before the block is moved from below. A warning in it survives the error test, gathers
    // the atom warnings and is reported at the end.
    err = blocks[static_cast<std::size_t>(k)].status(options.strict);
    if (err.error) {
        // A folder build reads thousands of files: its errors go to its log.
        if (!request.quiet) errormod::error_report(err);
        return 1;
    }
    result.structure = std::move(blocks[static_cast<std::size_t>(k)]);
    for (const auto& warning : result.structure.warnings) {
        const std::string_view message = warning.first;
        // Splits a message into lines and drops the blank ones. For "a\n\nb" (size 4) from runs 0,
        // 2, 3 and gives "a", nothing, "b"; the last step sets from to 5, past the size, which
        // ends the loop even though no newline was found.
        for (std::size_t from = 0; from <= message.size();) {
            const std::size_t to = std::min(message.find('\n', from), message.size());
            const std::string_view line = textutil::trim_right(message.substr(from, to - from), textutil::kWhiteSpace);
            if (!line.empty()) result.warnings.emplace_back(line);
            from = to + 1;
        }
    }
    CifAtomOptions atom_options;
    atom_options.tensor_test = request.card_mode;
    // Must match the scheme the blocks were read with, so it is copied from the options and not
    // worked out again.
    atom_options.displacement_scheme = options.displacement_scheme;
    atom_options.keep_cell = request.keep_cell;
    std::vector<std::string> atom_warnings;
    cif_structure_atoms(result.structure, atom_options, result.atoms, result.cell, &atom_warnings);
    for (const std::string& w : atom_warnings) {
        // The first warning has to set the warning state; later ones are appended on lines of
        // their own, so that earlier text is not overwritten.
        if (err.warning) errormod::error_append_message(err, "\n" + w);
        else errormod::error_set_warning(err, w);
        result.warnings.push_back(w);
    }
    // The block's group, or P 1 when it names none (has_spacegroup tells);
    // the coordinates are in the kept cell when one was asked for.
    spginfom::SPACEG_TYPE group;
    if (result.structure.has_spacegroup) group = result.structure.spacegroup;
    else spginfom::set_spacegroup(group);
    Route route;
    route.disorder_aware = true;
    route.displacements_given = true;
    // A block whose positions are wild still gives its atoms (the card
    // build judges them), only without bonds.
    route.bond_search = coordinates_in_range(result.atoms);
    complete(request, route, group, request.keep_cell ? *request.keep_cell : result.cell, result);
    result.completed = true;
    if (err.warning && !request.quiet) errormod::error_report(err);
    return 0;
}

}  // namespace

// The name is trimmed once for opening the file. Both callbacks capture by reference, which is
// fine because they run only while read_structure is running.
int read_structure_file(const std::string& file_name, const StructureReadRequest& request,
                        StructureReadResult& result, errormod::ERROR_TYPE& err) {
    const std::string name = trimmed(file_name);
    return read_structure(
        file_name, request, result, err,
        [&](const CifReadOptions& options) { return read_cif_structure(name, options); },
        [&](fileutil::TEXT_SOURCE& source, errormod::ERROR_TYPE& e) { return load_structure_text(name, source, e); });
}

// Takes the source by value and gives it away. Both callbacks move from it, but the format selects
// just one of them and it is called once. The name is copied out first, since the format may have
// to be found from it.
int read_structure_source(fileutil::TEXT_SOURCE source, const StructureReadRequest& request,
                          StructureReadResult& result, errormod::ERROR_TYPE& err) {
    const std::string name = source.name();
    return read_structure(
        name, request, result, err,
        [&](const CifReadOptions& options) { return read_cif_structure(std::move(source), options); },
        [&](fileutil::TEXT_SOURCE& out, errormod::ERROR_TYPE&) {
            out = std::move(source);
            return true;
        });
}

std::array<float, 6> exchange_last_cell() { return store().last_written; }

// Kept apart from the exchange store, so exchange_clear does not touch it. The CIF and SHELX
// writers put this text into their output, so it should be set before writing.
void set_program_text(std::string text) { program_text_store() = std::move(text); }
const std::string& program_text() { return program_text_store(); }

// Returns 0 on success and 1 on failure, with the error already reported. Parts the request leaves
// null are replaced by empty or default ones, so a writer always gets valid references.
int write_structure_file(const std::string& file_name, const StructureWriteRequest& request,
                         errormod::ERROR_TYPE& err) {
    errormod::error_clear(err);
    err.code = 0;
    const int code = request.format != 0 ? request.format : structure_format_from_extension(file_name);
    const FormatEntry* entry = entry_of(code);
    if (!entry || entry->writer == 0) {
        errormod::error_set(err, unknown_format_message(file_name));
        errormod::error_report(err);
        return 1;
    }
    if (entry->writer == 2) {
        // These formats have no writer: only the cell is recorded for a host.
        // The molecular ones assemble their molecules first, on copies: the
        // caller's structure stays as it was.
        if ((code == kStructureMDL || code == kStructureMOL2) && request.atoms && request.cell) {
            atom_basic::AtomList atoms = *request.atoms;
            connect_mod::BondList bonds = request.bonds ? *request.bonds : connect_mod::BondList{};
            atomlist::assemble_molecule_c(atoms, bonds, *request.cell);
        }
        // Success here means that the cell was noted, not that a file exists. A host picks it up
        // with exchange_last_cell; without a cell in the request the previous one stays.
        if (request.cell) store().last_written = unit_cell::cell_get_parameters(*request.cell);
        return 0;
    }
    // Shared empty values that outlive the references bound to them below. The default cell and
    // group are locals declared outside the conditional expressions for the same reason.
    static const atom_basic::AtomList kNoAtoms;
    static const connect_mod::BondList kNoBonds;
    static const elements::ElementList kNoContent;
    unit_cell::CELL_TYPE default_cell;
    spginfom::SPACEG_TYPE default_group;
    if (!request.spacegroup) spginfom::set_spacegroup(default_group);
    const atom_basic::AtomList& atoms = request.atoms ? *request.atoms : kNoAtoms;
    const unit_cell::CELL_TYPE& cell = request.cell ? *request.cell : default_cell;
    const spginfom::SPACEG_TYPE& group = request.spacegroup ? *request.spacegroup : default_group;
    const connect_mod::BondList& bonds = request.bonds ? *request.bonds : kNoBonds;
    const elements::ElementList& content = request.content ? *request.content : kNoContent;
    const std::string structure_title = "Structure " + trimmed(request.title);
    std::string text;
    switch (code) {
        case kStructureCIF: {
            CifWriteOptions options;
            options.creation_method = program_text();
            options.title = request.cif_title;
            options.bonds = request.bonds;
            text = cif_structure_text(atoms, cell, group, content, options);
            break;
        }
        case kStructurePDB: text = pdb_text(atoms, cell, bonds, group); break;
        case kStructureSHELX:
            text = shelx_text(atoms, bonds, cell, group, request.wavelength, content, request.title, program_text());
            break;
        case kStructureFRA: text = fra_text(atoms, cell, structure_title); break;
        case kStructureXYZ: text = coord_list_text(atoms, cell, structure_title); break;
        case kStructureZMatrix: text = zmt_text(atoms, bonds, cell); break;
        case kStructureMOPAC: text = mopac_text(atoms, cell, request.title); break;
        case kStructureCRYSTAL: text = crystal_input_text(atoms, cell, group, request.title); break;
        case kStructureQEInput: text = qe_input_text(atoms, cell, group, request.title, false); break;
        case kStructureGAMESS: text = gamess_text(atoms, cell, request.title); break;
        case kStructureNWChem: text = nwchem_text(atoms, cell, group, request.title, 1); break;
        case kStructureNWChemCrystal: text = nwchem_text(atoms, cell, group, request.title, 2); break;
        case kStructureABINIT: text = abinit_text(atoms, cell, group); break;
        case kStructurePOVRay: {
            PovraySceneOptions options;
            options.draw_cell = request.povray_cell;
            text = povray_scene_text(atoms, bonds, cell, content, options);
            break;
        }
        // The table entries with writer 1 all have a case above. This catches an entry that is
        // given writer 1 without one, and names the format.
        default:
            errormod::error_set(err, std::string("Writing ") + entry->name +
                                         " files is not available in this build. File " + trimmed(file_name));
            errormod::error_report(err);
            return 1;
    }
    // By now the text is complete, so the refusals above have left the disk untouched.
    if (commit_text_file(file_name, text, err) != 0) {
        errormod::error_report(err);
        return 1;
    }
    // ABINIT gets a second file next to the input, written only once the input itself is in place.
    // If this one fails the call returns 1, but the first file remains.
    if (code == kStructureABINIT) {
        const std::string files = abinit_base_name(file_name) + ".files";
        std::cerr << "FNAME=" << abinit_base_name(file_name) << "\nWrite file files: " << files << '\n';
        if (commit_text_file(files, abinit_files_text(file_name, atoms), err) != 0) {
            errormod::error_report(err);
            return 1;
        }
    }
    if (code == kStructurePOVRay && run_povray_renderer(file_name, err) != 0) {
        // The scene stands written; a missing renderer is a warning only.
        errormod::error_report(err);
        return err.error ? 1 : 0;
    }
    return 0;
}

// Numbers start at 1, and i == 1 also starts a new list: it drops the old atoms and makes room for
// n. So atom 1 has to be sent first. With n = 3, i = 3 fills index 2 and i = 4 is ignored; a
// negative n leaves an empty list.
void exchange_set_atom(int i, int n, const atom_basic::ATOM_TYPE& atom) {
    auto& s = store();
    if (i == 1) s.atoms.assign(static_cast<std::size_t>(std::max(n, 0)), atom_basic::ATOM_TYPE{});
    if (i >= 1 && i <= static_cast<int>(s.atoms.size())) s.atoms[static_cast<std::size_t>(i - 1)] = atom;
}

// Follows the same protocol as the atoms: bond 1 resizes the list to n, and numbers outside it are
// ignored.
void exchange_set_bond(int i, int n, const connect_mod::BOND_TYPE& bond) {
    auto& s = store();
    if (i == 1) s.bonds.assign(static_cast<std::size_t>(std::max(n, 0)), connect_mod::BOND_TYPE{});
    if (i >= 1 && i <= static_cast<int>(s.bonds.size())) s.bonds[static_cast<std::size_t>(i - 1)] = bond;
}

// From here on MOL2 reads use this cell instead of the one in the file, until exchange_clear
// resets the flag.
void exchange_set_cell_parameters(const std::array<float, 6>& parameters) {
    store().cell = parameters;
    store().cell_given = true;
}

void exchange_set_spacegroup_number(int number) {
    store().spacegroup_number = number;
    store().spacegroup_given = true;
}

// Stores exactly 16 characters, cut or padded with blanks: "P 21/c" has 6 and gets 10 blanks. A
// NUL ends the symbol early. It does not mark a space group as given; only setting the number does
// that.
void exchange_set_spacegroup_symbol(std::string_view symbol) {
    if (symbol.size() > 16) symbol = symbol.substr(0, 16);
    if (const std::size_t nul = symbol.find('\0'); nul != std::string_view::npos) symbol = symbol.substr(0, nul);
    std::string s(textutil::trim_right(symbol));
    s.resize(16, ' ');
    store().spacegroup_symbol = s;
}

int exchange_atom_z(const atom_basic::ATOM_TYPE& atom) { return atom_basic::atom_element_number(atom); }
// Refers to the live store, so later exchange_set_atom or exchange_clear calls change what the
// caller sees. Copy the list to keep it.
const atom_basic::AtomList& exchange_atoms() { return store().atoms; }
const connect_mod::BondList& exchange_bonds() { return store().bonds; }

// The return value says whether a cell was set. If none was, the array is left untouched, so a
// caller may fill it with a default beforehand; null asks for the flag alone.
bool exchange_cell_given(std::array<float, 6>* parameters) {
    if (parameters && store().cell_given) *parameters = store().cell;
    return store().cell_given;
}

bool exchange_spacegroup_given(int* number) {
    if (number && store().spacegroup_given) *number = store().spacegroup_number;
    return store().spacegroup_given;
}

std::string exchange_spacegroup_symbol() { return store().spacegroup_symbol; }
// Resets everything at once, including the flags and the cell recorded by the last write.
void exchange_clear() { store() = ExchangeStore{}; }

// Always fails and always empties both lists. Checking for the file only decides which of the two
// messages the caller gets.
int check_file_exists(const std::string& file_name, atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                      errormod::ERROR_TYPE& err) {
    atoms.clear();
    bonds.clear();
    errormod::error_clear(err);
    const std::string name = trimmed(file_name);
    if (std::filesystem::exists(name)) errormod::error_set(err, "Not a recognised output listing: " + name);
    else errormod::error_set(err, "File " + name + " does not exist.");
    return 1;
}

int read_fragment_unavailable(const std::string&, atom_basic::AtomList& atoms, connect_mod::BondList& bonds,
                              errormod::ERROR_TYPE& err) {
    atoms.clear();
    bonds.clear();
    errormod::error_clear(err);
    errormod::error_set(err, "Fragment files are not supported");
    return 1;
}

// Reports that the update is unsupported, yet still takes the atoms to Cartesian coordinates and
// back in the given cell. Callers should not expect the fractional values to be bit for bit the
// same afterwards.
int update_atoms_unavailable(atom_basic::AtomList& atoms, const connect_mod::BondList&,
                             const unit_cell::CELL_TYPE& cell, errormod::ERROR_TYPE& err, const std::vector<int>*) {
    errormod::error_clear(err);
    atomlist::atoms_frac_to_cart(atoms, cell);
    atomlist::atoms_cart_to_frac(atoms, cell);
    errormod::error_set(err, "Updating atoms from a host program is not supported");
    return 1;
}

}  // namespace structure_files
