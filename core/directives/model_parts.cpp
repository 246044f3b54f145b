/*
 * Turns one line of text into atoms, bonds and species of a crystal phase: a coordination
 * polyhedron, loose atoms at random positions, or the contents of a structure file.
 * setup_model_from_directives hands the phase's lists to build_model_part, which has
 * parse_model_part_line classify the line and then calls the matching builder. Builders work on
 * the caller's atom, bond and content lists; an atom's type code points into the content list, so
 * the two must change together. New atoms of polyhedra and random parts end in finish_new_atoms,
 * while atoms from files keep what the reader gave them. Whole-phase loading and saving, and the
 * copy count of a fragment, stand beside this path.
 */
#include "core/directives/model_parts.hpp"

#include <algorithm>
#include <cmath>

#include "core/crystal/cell_content.hpp"
#include "core/crystal/formula.hpp"
#include "core/crystal/geometry.hpp"
#include "core/util/getnum.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/structure/atom_bonds.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_lists.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/pattern/dataset.hpp"
#include "core/structure/polyhedra.hpp"
#include "core/util/fileutil.hpp"
#include "core/util/keywords.hpp"
#include "core/util/randoms.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

namespace model_parts {

namespace {

// Splits at the first space only, after trimming, so a tab does not end the word. The rest is
// trimmed too, which lets callers chain the calls: "octa Ti O 1.9" gives "octa" and "Ti O 1.9",
// and the rest then gives "Ti" and "O 1.9". A single word leaves the rest empty.
std::pair<std::string, std::string> split_first(std::string_view line) {
    const std::string_view t = textutil::trim_both(line);
    const std::size_t b = t.find(' ');
    if (b == std::string_view::npos) return {std::string(t), std::string()};
    return {std::string(t.substr(0, b)), std::string(textutil::trim_both(t.substr(b)))};
}

// Never below 1, so that a group without operators still counts each placed atom once when cell
// contents are worked out.
int group_multiplicity(const spginfom::SPACEG_TYPE& group) { return std::max(group.n_operators, 1); }

// Site fractions of the listed atoms (0-based from..to) without moving them.
void site_fractions(AtomList& atoms, std::size_t from, const unit_cell::CELL_TYPE& cell,
                    const spginfom::SPACEG_TYPE& group) {
    if (from >= atoms.size()) return;
    // Without operators there is no symmetry to share a site with, so the factor is plainly 1.
    if (group.n_operators < 1) {
        for (std::size_t i = from; i < atoms.size(); ++i) atoms[i].doc_factor = 1.0f;
        return;
    }
    // Works on a copy of the tail, so the symmetry search sees the new atoms alone and the atoms
    // before `from` keep their values.
    AtomList part(atoms.begin() + static_cast<std::ptrdiff_t>(from), atoms.end());
    atomlist::atoms_site_symmetry(part, group, cell, false, 0.6f);
    std::copy(part.begin(), part.end(), atoms.begin() + static_cast<std::ptrdiff_t>(from));
}

// Symbol and running number per element, after the numbers the other atoms carry.
void label_new_atoms(AtomList& atoms, std::size_t from) {
    // Each atom takes one more than the highest number in use for its symbol; gaps are not filled.
    // With O1 and O3 present, the next two oxygens become O4 and O5.
    for (std::size_t i = from; i < atoms.size(); ++i) {
        std::string symbol = atom_basic::atom_element_symbol_trim(atoms[i]);
        // An atom without an element still needs a label, and gets the symbol Q.
        if (textutil::trim_both(symbol).empty() || atoms[i].element_index <= 0) symbol = "Q";
        int highest = 0;
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            // Skips the atom itself and the new atoms after it, whose labels are not assigned yet.
            // New atoms before it do count, which keeps numbers within one batch distinct.
            if (j >= from && j >= i) continue;
            const std::string& l = atoms[j].label;
            // A matching prefix is not enough: for symbol C the label Cl1 passes here, but its
            // remainder "l1" is no integer and is dropped below.
            if (l.size() <= symbol.size() || !textutil::equal_ignore_case(l.substr(0, symbol.size()), symbol)) continue;
            int v = 0;
            if (textutil::is_integer_text(std::string_view(l).substr(symbol.size()), v)) highest = std::max(highest, v);
        }
        atoms[i].label = symbol + std::to_string(highest + 1);
    }
}

// Occupancy, default B, height and label of the atoms from `from` on.
void finish_new_atoms(AtomList& atoms, std::size_t from, const unit_cell::CELL_TYPE& cell,
                      const spginfom::SPACEG_TYPE& group) {
    // Touches atoms from `from` on only. The site fraction is kept apart from the occupancy, which
    // is why the occupancy can be set to a full 1 here, whatever the site.
    site_fractions(atoms, from, cell, group);
    for (std::size_t i = from; i < atoms.size(); ++i) {
        atoms[i].occupancy = 1.0f;
        atomlist::atom_set_default_b(atoms[i]);
        atom_basic::atom_code_from_element(atoms[i]);
    }
    label_new_atoms(atoms, from);
}

// The species position (1-based) of element z in the content, added when missing.
int species_of(ElementList& content, int z, int count, std::span<const float> wavelengths, int radiation) {
    // `count` is the number of atoms in the whole cell, so callers pass the atoms placed times the
    // group's multiplicity.
    elements::cell_content_add(content, z, datasetmod::primary_wavelength(wavelengths), radiation, count);
    return elements::cell_content_find(content, z) + 1;  // 1-based, 0 when not added
}

// Moves the type codes of atoms typed against `from` onto the species of `to`.
void retype(AtomList& atoms, std::size_t first, const ElementList& from, ElementList& to,
            std::span<const float> wavelengths, int radiation) {
    // A type code is 100 times the 1-based species position, so it means something only together
    // with its own content list. With `from` = Si, O and `to` = O, Na, an oxygen goes from 200 to
    // 100, while a silicon finds no entry, has Si appended as the third and becomes 300.
    for (std::size_t i = first; i < atoms.size(); ++i) {
        const int s = atom_basic::atom_z(atoms[i]);
        // An untyped atom, or one whose species lies outside the list, keeps its code; this also
        // guards the index below.
        if (s < 1 || s > static_cast<int>(from.size())) continue;
        const int z = from[static_cast<std::size_t>(s - 1)].atomic_number;
        int p = elements::cell_content_find(to, z) + 1;
        if (p == 0) {
            // The entry is copied whole, so the species brings along its count and other data from
            // the list it was read with.
            to.push_back(from[static_cast<std::size_t>(s - 1)]);
            p = static_cast<int>(to.size());
        }
        atoms[i].type_code = 100 * p;
    }
    (void)wavelengths;
    (void)radiation;
}

void parse_error(errormod::ERROR_TYPE& error, std::string_view line) {
    errormod::error_set(error, "Error reading directive: '" + std::string(textutil::trim_right(line)) + "'");
}

// Like parse_error, but tells the reason as well: for lines that can be read but hold a value out
// of range.
void refuse_value(errormod::ERROR_TYPE& error, std::string_view line, const std::string& reason) {
    errormod::error_set(error, "Error reading directive: '" + std::string(textutil::trim_right(line)) + "': " + reason);
}

}  // namespace

// ------------------------------------------------------------ STRUCTURE FILES

void load_model_structure(crystal_phase::CRYSTAL_PHASE_T& phase, const std::string& file,
                          std::span<const float> wavelengths, int radiation, bool keep_cell, bool quiet,
                          errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    const std::string path(textutil::trim_both(file));
    structure_files::StructureReadRequest request;
    request.quiet = quiet;
    request.keep_cell = keep_cell ? &phase.cell : nullptr;
    // The file is read into a copy, so a failed read leaves the phase as it was. Starting from the
    // phase instead of an empty one also carries over whatever the reader does not set.
    crystal_phase::CRYSTAL_PHASE_T read = phase;
    structure_files::StructureReadResult result;
    // Failure is reported by the return value or by the error flag, and either one ends the load.
    if (structure_phase::read_structure_phase(path, request, datasetmod::primary_wavelength(wavelengths), radiation, read,
                                      nullptr, result, error) != 0 ||
        error.error)
        return;
    // Puts back the phase's own cell and group together with their flags, whatever the reader
    // stored in the copy.
    if (keep_cell) {
        read.cell = phase.cell;
        read.spacegroup = phase.spacegroup;
        read.has_cell = phase.has_cell;
        read.has_spacegroup = phase.has_spacegroup;
    }
    phase = std::move(read);
    phase.bonds_valid = false;  // the neighbour lists follow the new bonds when next asked for
    crystal_phase::phase_set_name(phase, fileutil::file_base_name(path));
}

int save_model_structure(const crystal_phase::CRYSTAL_PHASE_T& phase, const std::string& file,
                         errormod::ERROR_TYPE& error, int format, float wavelength, std::string_view text) {
    // The request holds pointers into the phase instead of copies, so the phase must stay alive
    // and unchanged until the write returns. The writer's result is passed on to the caller.
    structure_files::StructureWriteRequest request;
    request.format = format;
    request.atoms = &phase.atoms;
    request.cell = &phase.cell;
    request.spacegroup = &phase.spacegroup;
    request.content = &phase.content;
    request.bonds = &phase.bonds;
    request.title = phase.name;
    request.cif_title = std::string(text);
    request.wavelength = wavelength;
    return structure_files::write_structure_file(std::string(textutil::trim_both(file)), request, error);
}

void add_structure_file(const std::string& file, AtomList& atoms, BondList& bonds, ElementList& content,
                        unit_cell::CELL_TYPE& cell, spginfom::SPACEG_TYPE& group, bool append, bool keep_cell,
                        std::span<const float> wavelengths, int radiation, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    // A scratch phase takes the file's contents; the caller's lists, cell and group are first
    // touched once the read has succeeded.
    crystal_phase::CRYSTAL_PHASE_T read;
    // The kept cell and group are given to the scratch phase before reading, so the reader starts
    // from them.
    if (keep_cell) {
        read.cell = cell;
        read.spacegroup = group;
    }
    structure_files::StructureReadRequest request;
    request.keep_cell = keep_cell ? &cell : nullptr;
    structure_files::StructureReadResult result;
    const std::string path(textutil::trim_both(file));
    if (structure_phase::read_structure_phase(path, request, datasetmod::primary_wavelength(wavelengths), radiation, read,
                                      nullptr, result, error) != 0 ||
        error.error)
        return;
    // The file's cell and group replace the caller's even when the atoms are appended, so a caller
    // that must hold on to its cell has to pass keep_cell.
    if (!keep_cell) {
        cell = read.cell;
        group = read.spacegroup;
    }
    if (append) {
        // The old size is taken before appending, because retype must see the added atoms only:
        // their codes still refer to read.content, while those of the older atoms already refer to
        // `content`.
        const std::size_t first = atoms.size();
        atomlist::atoms_append(atoms, read.atoms, &bonds, &read.bonds);
        retype(atoms, first, read.content, content, wavelengths, radiation);
        // The file and the model may both hold an O1, so labels are made unique over the joined
        // list.
        atomlist::make_labels_unique(atoms);
    } else {
        // Atoms, bonds and content are replaced together, so type codes and bond indices stay
        // valid without retyping.
        atoms = read.atoms;
        bonds = read.bonds;
        content = read.content;
    }
}

// ------------------------------------------------------------ MODEL-PART LINES

void parse_model_part_line(std::string_view line, ModelPartLine& part, std::span<const float> wavelengths,
                           int radiation, errormod::ERROR_TYPE& error) {
    // The order matters: position plus 1 is the kind, and kinds 1 to 8 select the builder in
    // build_polyhedra_model's switch.
    static constexpr std::array<std::string_view, 10> kKeywords{
        "tetra", "octa", "square", "cube", "trigonal", "prism_tetra", "prism_trig", "icosa", "atoms", "smiles"};
    errormod::error_clear(error);
    part = ModelPartLine{};
    const auto [word, rest] = split_first(line);
    if (word.empty()) return;
    const std::string lower = textutil::lower_case(word);
    int kind = 0;
    // The whole word must match, in any case; abbreviations are not accepted, so "tetrahedron" is
    // no keyword.
    for (std::size_t i = 0; i < kKeywords.size() && kind == 0; ++i)
        if (lower == kKeywords[i]) kind = static_cast<int>(i) + 1;
    // A blank line or an unknown first word is no error here: `part` stays as constructed and
    // build_model_part decides by its kind.
    if (kind == 0) return;
    part.kind = kind;
    if (kind <= 8) {
        auto [centre, after_centre] = split_first(rest);
        auto [ligand, after_ligand] = split_first(after_centre);
        const int zc = elements::atomic_number_of_symbol(centre);
        if (zc == 0) return parse_error(error, line);
        // The central element goes in first, so content[0] is the centre. A ligand of the same
        // element need not give a second entry, which build_model_part allows for.
        elements::cell_content_add(part.content, zc, datasetmod::primary_wavelength(wavelengths), radiation);
        const int zl = elements::atomic_number_of_symbol(ligand);
        if (zl == 0) return parse_error(error, line);
        elements::cell_content_add(part.content, zl, datasetmod::primary_wavelength(wavelengths), radiation);
        // The table value serves both when no distance is given and when it is given as 0.
        const float table = atomlist::typical_bond_length_z(zc, zl);
        if (after_ligand.empty()) {
            part.distance = table;
            return;
        }
        float d = 0.0f;
        if (textutil::parse_real(after_ligand, d) != 0) return parse_error(error, line);
        // The finite test comes first because a NaN would pass both range comparisons.
        if (!std::isfinite(d) || d < 0.0f || d > kMaxPartDistance)
            return refuse_value(error, line, "a distance must lie between 0 and 10 Angstrom (0: the table's)");
        part.distance = d == 0.0f ? table : d;
        return;
    }
    if (kind == kPartAtoms) {
        if (elements::parse_formula(rest, &part.content) != 0) return parse_error(error, line);
        double total = 0.0;
        for (const elements::ELEMENT_TYPE& e : part.content) {
            // One bad count refuses the line before it can enter the total.
            if (!std::isfinite(e.number_in_cell) || e.number_in_cell < 0.0f)
                return refuse_value(error, line, "an atom count must be a number of 0 or more");
            // Counts are rounded one by one, just as build_model_part rounds them, so the total is
            // the number of atoms that would be placed: counts of 2.5 and 0.4 give 3 + 0 = 3.
            total += std::lround(e.number_in_cell);
        }
        if (total > kMaxPartAtoms)
            return refuse_value(error, line, "a model part places at most " + std::to_string(kMaxPartAtoms) + " atoms");
        return;
    }
    // The notation is only stored; the refusal comes when the part is to be built.
    part.notation = rest;
}

void refuse_line_notation(std::string_view notation, errormod::ERROR_TYPE& error) {
    errormod::error_set(error, "Reading a molecule from a line notation (\"smiles " + std::string(notation) +
                                   "\") is not available in this build");
}

void parse_structure_directive(const std::vector<std::string>& lines, int k, int& copies,
                               errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    // A fragment that no line mentions is placed once. Lines are read in order and the last one
    // for fragment k wins: with "numfrag 1 3" and "numfrag 2 0", k = 1 gives 3, k = 2 gives 0 and
    // k = 3 gives 1.
    copies = 1;
    for (const std::string& line : lines) {
        const auto [word, rest] = split_first(line);
        if (!keywordmod::abbreviation_of(word, "numfrag", 4)) continue;
        std::vector<float> reals(100);
        std::vector<int> ints(100);
        int n = 0;
        getnum::GETNUM(rest, reals, &ints, n);
        // Exactly two numbers are wanted, the fragment and its copies.
        if (n != 2) {
            errormod::error_set(error, "Error reading directive " + rest);
            return;
        }
        // The range is checked before the fragment number is compared, so a bad count for another
        // fragment also stops the reading.
        if (ints[1] < 0 || ints[1] > kMaxFragmentCopies) {
            errormod::error_set(error, "Error reading directive " + std::string(textutil::trim_both(line)) +
                                           ": a fragment is placed 0 to " + std::to_string(kMaxFragmentCopies) +
                                           " times");
            return;
        }
        if (ints[0] == k) copies = ints[1];
    }
}

// ------------------------------------------------------------ PLACEMENT

void random_model_part(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
                       const spginfom::SPACEG_TYPE& group, ElementList& content, int species_code, bool append,
                       std::span<const float> wavelengths, int radiation, int n) {
    n = std::max(n, 0);
    // The sign of species_code carries its meaning: a positive value is a position in `content`, a
    // negative one an atomic number to look up or add, and 0 leaves the atoms untyped. For -14 and
    // n = 2 in a group of 8 operators, element 14 is passed on with a count of 16.
    int s = species_code;
    if (species_code < 0) s = species_of(content, -species_code, n * group_multiplicity(group), wavelengths, radiation);
    std::size_t first = atoms.size();
    if (append) {
        atoms.resize(first + static_cast<std::size_t>(n));
    } else {
        // Bonds refer to atoms by index, so they go when the atoms they point to are replaced.
        // This happens for n = 0 too, which then leaves an empty model.
        bonds.clear();
        first = 0;
        atoms.assign(static_cast<std::size_t>(n), atom_basic::ATOM_TYPE{});
    }
    for (std::size_t i = first; i < atoms.size(); ++i) {
        atoms[i].x = randoms::random_draw();
        atoms[i].y = randoms::random_draw();
        atoms[i].z = randoms::random_draw();
        // `s` is also 0 when the element could not be added, and such atoms stay untyped as well.
        if (s >= 1)
            atom_basic::atom_set_type_from_z(atoms[i], s, content);
        else
            atoms[i].type_code = 0;  // no species chosen: an untyped atom
    }
    finish_new_atoms(atoms, first, cell, group);
}

void build_polyhedra_model(AtomList& atoms, BondList& bonds, const unit_cell::CELL_TYPE& cell,
                           const spginfom::SPACEG_TYPE& group, ElementList& content, int kind, int central,
                           int ligand, bool append, float distance, std::span<const float> wavelengths,
                           int radiation) {
    if (kind < 1 || kind > 8) return;
    const std::size_t c0 = append ? atoms.size() : 0;
    const int k = group_multiplicity(group);
    // The first atom of a polyhedron is its centre, so v is the number of ligands.
    const int v = atomlist::polyhedron_atom_count(kind) - 1;
    // `central` and `ligand` arrive as negated atomic numbers and are turned back here. One centre
    // and v ligands are placed, each repeated by the k operators: an octahedron with k = 4 counts
    // 4 centres and 24 ligands.
    const int sc = species_of(content, -central, k, wavelengths, radiation);
    const int sl = species_of(content, -ligand, v * k, wavelengths, radiation);
    // Braces evaluate from left to right, so the three draws go to x, y and z in that order and a
    // given random sequence gives the same centre.
    const unit_cell::Vec3 centre{randoms::random_draw(), randoms::random_draw(), randoms::random_draw()};
    AtomList poly;
    atomlist::PolyhedronOptions options;
    options.cell = &cell;
    options.origin = centre;
    switch (kind) {
        case 1: atomlist::build_tetrahedron(poly, distance, options); break;
        case 2: atomlist::build_octahedron(poly, distance, options); break;
        case 3: atomlist::build_square_planar(poly, distance, options); break;
        case 4: atomlist::build_cube(poly, distance, cell, centre); break;
        case 5: atomlist::build_trigonal_planar(poly, distance, cell, centre); break;
        case 6: atomlist::build_square_antiprism(poly, distance, cell, centre); break;
        case 7: atomlist::build_trigonal_prism(poly, distance, cell, centre); break;
        default: atomlist::build_icosahedron(poly, distance, cell, centre); break;
    }
    // Must run before the atoms are joined to the model, while index 0 still means the centre.
    for (std::size_t i = 0; i < poly.size(); ++i) atom_basic::atom_set_type_from_z(poly[i], i == 0 ? sc : sl, content);
    if (append) {
        atomlist::atoms_append(atoms, poly);
    } else {
        atoms = poly;
        bonds.clear();
    }
    // Bond indices are 1-based and the polyhedron occupies the last v + 1 atoms. Five older atoms
    // and an octahedron (v = 6) give c = 12, so the centre is atom 6 and the ligands are 7 to 12.
    const int c = static_cast<int>(atoms.size());
    const unit_cell::Mat3 g = unit_cell::cell_metric_tensor(cell);
    for (int m = 1; m <= v; ++m) {
        const int a = c - v, b = c - v + m;
        // A bond may be stored in either direction, so both are compared before a new one is
        // added.
        const bool known = std::any_of(bonds.begin(), bonds.end(), [&](const connect_mod::BOND_TYPE& x) {
            return (x.atom1 == a && x.atom2 == b) || (x.atom1 == b && x.atom2 == a);
        });
        if (known) continue;
        const atom_basic::ATOM_TYPE& p = atoms[static_cast<std::size_t>(a - 1)];
        const atom_basic::ATOM_TYPE& q = atoms[static_cast<std::size_t>(b - 1)];
        connect_mod::BOND_TYPE bond;
        bond.atom1 = a;
        bond.atom2 = b;
        // Positions are fractional, so the length in Angstrom needs the metric tensor of the cell.
        bond.length = geometry::dist_metric(atom_basic::atom_position(p), atom_basic::atom_position(q), g);
        bonds.push_back(bond);
    }
    finish_new_atoms(atoms, c0, cell, group);
}

void build_model_part(std::string_view text, AtomList& atoms, BondList& bonds, unit_cell::CELL_TYPE& cell,
                      spginfom::SPACEG_TYPE& group, ElementList& content, std::span<const float> wavelengths,
                      int radiation, errormod::ERROR_TYPE& error, bool append, bool keep_cell, std::string* name) {
    errormod::error_clear(error);
    // A blank name tells the caller that the part offers none; only a structure file that was read
    // replaces it.
    if (name) *name = " ";
    ModelPartLine part;
    parse_model_part_line(text, part, wavelengths, radiation, error);
    if (error.error) return;
    if (part.kind >= 1 && part.kind <= 8) {
        const int zc = part.content[0].atomic_number;
        // With centre and ligand of one element the content may hold a single entry, which then
        // serves for both.
        const int zl = part.content.size() > 1 ? part.content[1].atomic_number : zc;
        build_polyhedra_model(atoms, bonds, cell, group, content, part.kind, -zc, -zl, append, part.distance,
                              wavelengths, radiation);
    } else if (part.kind == kPartFile) {
        // The whole line is the path here, not just its first word, so a file name may contain
        // spaces.
        add_structure_file(std::string(textutil::trim_both(text)), atoms, bonds, content, cell, group, append,
                           keep_cell, wavelengths, radiation, error);
        if (name && !error.error) *name = fileutil::strip_extension(textutil::trim_both(text));
    } else if (part.kind == kPartAtoms) {
        for (std::size_t i = 0; i < part.content.size(); ++i) {
            const int n = static_cast<int>(std::lround(part.content[i].number_in_cell));
            // Only the first element follows the caller's `append`; later ones must append, or
            // each would wipe out the atoms placed just before it. For Si and O with append false,
            // Si replaces the old model and O joins it.
            random_model_part(atoms, bonds, cell, group, content, -part.content[i].atomic_number, i == 0 ? append : true,
                              wavelengths, radiation, n);
        }
    } else if (part.kind == kPartSmiles) {
        refuse_line_notation(part.notation, error);
    }
}

void setup_model_from_directives(crystal_phase::CRYSTAL_PHASE_T& phase, std::string_view text,
                                 std::span<const float> wavelengths, int radiation, errormod::ERROR_TYPE& error) {
    errormod::error_clear(error);
    // The part is built against local copies, so the phase's own cell and group are not written
    // during the build. Without a cell they start as constructed, and a structure file can fill
    // them.
    unit_cell::CELL_TYPE cell;
    spginfom::SPACEG_TYPE group;
    const bool had_cell = crystal_phase::phase_has_cell(phase);
    if (had_cell) {
        cell = phase.cell;
        group = phase.spacegroup;
    }
    // A phase that already has atoms is extended; an empty one takes the part as its whole model.
    const bool append = crystal_phase::phase_atom_count(phase) > 0;
    std::string name;
    // had_cell is passed as keep_cell: a file's atoms are then placed in the phase's cell, and the
    // file's own cell is used only when the phase had none.
    build_model_part(text, phase.atoms, phase.bonds, cell, group, phase.content, wavelengths, radiation, error, append,
                     had_cell, &name);
    // Atoms and bonds were edited directly in the phase, so the lists derived from the bonds no
    // longer match.
    phase.bonds_valid = false;
    if (!had_cell) crystal_phase::phase_set_symmetry_and_cell(phase, group, cell);
    // A name already set is kept. Polyhedra and random atoms return a blank name and so leave the
    // phase unnamed.
    if (textutil::is_blank(phase.name) && !textutil::is_blank(name))
        crystal_phase::phase_set_name(phase, fileutil::file_base_name(name));
}

}  // namespace model_parts
