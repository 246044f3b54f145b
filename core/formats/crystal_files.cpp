// CRYSTAL: the structure of an output listing, and a D12 input file.
#include <algorithm>
#include <cmath>

#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/util/textutil.hpp"

namespace structure_formats {

// Every word of a text that reads whole as a number, in order.
static std::vector<float> number_words(std::string_view text) {
    // A word counts only if the parser uses it to its last character, so "C1" or "12abc" is passed
    // over, as are infinities and NaN. Positions in the result therefore count numbers, not words,
    // and the callers' indices rely on this.
    std::vector<float> out;
    for (const std::string& w : words_of(text)) {
        float v = 0.0f;
        int used = 0;
        if (textutil::parse_real(w, v, &used) == 0 && used == static_cast<int>(w.size()) && std::isfinite(v))
            out.push_back(v);
    }
    return out;
}

namespace {

constexpr std::size_t kListingWidth = 200;

// A cursor over the listing that goes forward only. A search that fails has read to the end of the
// source, so the searches have to be made in the order in which the headings appear.
struct Listing {
    TEXT_SOURCE& source;
    std::string line;
    bool find(std::string_view text) {
        while (next_line(source, line, kListingWidth))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool next(std::size_t width = kListingWidth) { return next_line(source, line, width); }
    // Takes what follows the first colon of the current line; without a colon the result is empty,
    // which callers read as no number.
    std::string after_colon() const {
        const std::size_t c = line.find(':');
        return c == std::string::npos ? std::string() : trimmed(std::string_view(line).substr(c + 1));
    }
};

// A listing's count or atomic number as an integer; -1 beyond any listing.
int whole(float v) { return std::fabs(v) < 1.0e7f ? static_cast<int>(std::lround(v)) : -1; }

int element_of_z(int z) {
    // A number outside the table gives entry 0 instead of reading beyond it. Entry 0 is also what
    // crystal_input_text leaves out of its element list.
    if (z < 0 || z > 111 || z >= static_cast<int>(elements::z_index.size())) return 0;
    return elements::z_index[static_cast<std::size_t>(z)];
}

// Called with the heading as the current line: one line is skipped and the next must hold exactly
// six numbers. The cell is reset first, so after a failure it is the default one and not the
// earlier cell.
bool read_cell_block(Listing& l, CELL_TYPE& cell) {
    unit_cell::cell_init_default(cell);
    if (!l.next(100) || !l.next(100)) return false;
    const std::vector<float> v = number_words(l.line);
    if (v.size() != 6) return false;
    unit_cell::cell_init_from_parameters(cell, {v[0], v[1], v[2], v[3], v[4], v[5]});
    return true;
}

bool read_atom_table(Listing& l, AtomList& atoms, int lines, int kind) {
    // Counts the rows stored, which may be fewer than the rows read. The caller has sized atoms
    // beforehand; rows beyond that size are still checked but not kept.
    std::size_t filled = 0;
    for (int k = 0; k < lines; ++k) {
        if (!l.next(100)) return false;
        const std::vector<std::string> w = words_of(l.line);
        if (w.size() < 2) return false;
        // For a crystal the table lists the atoms of the whole cell, and an F in the second column
        // marks one that is not in the asymmetric unit. Such rows use up a line but fill no atom.
        if (kind == 1 && (w[1] == "F" || w[1] == "f")) continue;
        // The status starts as a failure, so a row too short to hold an atomic number is refused.
        int z = 0, status = 1;
        if (w.size() >= 3) textutil::parse_integer(w[2], z, status);
        if (status != 0) return false;
        std::string rest;
        // The first four words are the number, the flag, the atomic number and the symbol. In "1 T
        // 6 C 0.1 0.2 0.3" the coordinates are thus the words from index 4 on.
        for (std::size_t i = 4; i < w.size(); ++i) rest += " " + w[i];
        const std::vector<float> v = number_words(rest);
        if (v.size() < 3) return false;
        if (filled < atoms.size()) {
            auto& a = atoms[filled++];
            a.element_index = element_of_z(z);
            atom_basic::atom_set_position(a, {v[0], v[1], v[2]});
        }
    }
    return true;
}

}  // namespace

// The result is the place in the list of names plus 1, or 0 if none occurs, so the order of the
// list is part of the meaning: CRYSTAL17 gives 3. The source is rewound before and after, which
// leaves it ready for the reader.
int is_crystal_output(TEXT_SOURCE& source) {
    std::string line;
    source.rewind();
    int code = 0;
    while (code == 0 && next_line(source, line, kListingWidth)) {
        static constexpr const char* kReleases[] = {"CRYSTAL23", "CRYSTAL14", "CRYSTAL17", "CRYSTAL06"};
        for (int i = 0; i < 4 && code == 0; ++i)
            if (line.find(kReleases[i]) != std::string::npos) code = i + 1;
    }
    source.rewind();
    return code;
}

// The starting geometry is read first, then replaced by the optimised one if the listing has it.
// Kind 1 is a periodic crystal and kind 2 a molecule; they differ in their tables, in the group
// and in the coordinates.
void read_crystal_output(TEXT_SOURCE& source, AtomList& atoms, CELL_TYPE& cell, SPACEG_TYPE& group, ERROR_TYPE& err) {
    atoms.clear();
    errormod::error_clear(err);
    group = SPACEG_TYPE{};
    unit_cell::cell_init_default(cell);
    source.rewind();
    Listing l{source, {}};
    auto fail = [&] { errormod::error_set(err, "Error reading CRYSTAL file: " + trimmed(source.name())); };
    int kind = 0;
    while (kind == 0 && l.next()) {
        if (l.line.find("CRYSTAL CALCULATION") != std::string::npos) kind = 1;
        else if (l.line.find("MOLECULAR CALCULATION") != std::string::npos) kind = 2;
    }
    if (kind == 0) return fail();
    // The number of symmetry operators of a molecule's group; it serves to bound the number of
    // atoms read for it.
    int general = 1;
    if (kind == 1) {
        if (!l.find("SPACE GROUP")) return fail();
        spginfom::set_spacegroup(group, l.after_colon());
        if (!l.find("LATTICE PARAMETERS") || !l.next() || !l.next()) return fail();
        const std::vector<float> v = number_words(l.line);
        if (v.size() != 6) return fail();
        unit_cell::cell_init_from_parameters(cell, {v[0], v[1], v[2], v[3], v[4], v[5]});
    } else {
        if (l.find("CORRESPONDING SPACE GROUP")) {
            // The group goes into a scratch variable for its operator count alone. The molecule
            // itself gets P1, since its table lists the equivalent atoms too and symmetry would
            // generate them a second time.
            SPACEG_TYPE scratch;
            spginfom::set_spacegroup(scratch, l.after_colon());
            general = std::max(1, scratch.n_operators);
        }
        spginfom::spaceg_set_p1(group);
    }
    if (!l.find("NUMBER OF IRREDUCIBLE ATOMS")) return fail();
    const std::vector<float> nv = number_words(l.after_colon());
    // The size is tested before the conversion, because turning a float too large for an int into
    // one is undefined. A count that cannot be read becomes 0, one out of range -1.
    const int n = nv.empty() ? 0 : (std::fabs(nv[0]) < 1.0e7f ? static_cast<int>(nv[0]) : -1);
    // A count beyond any listing: taken as a damaged file.
    if (n < 0 || n > 100000) return fail();
    if (kind == 1 && n >= 1) {
        atoms.assign(static_cast<std::size_t>(n), atom_basic::ATOM_TYPE{});
        if (!l.find("ATOM AT. N.              COORDINATES")) return fail();
        for (int k = 0; k < n; ++k) {
            if (!l.next()) return fail();
            // The symbol is no number and drops out, so "1 6 C 0.1 0.2 0.3" leaves five values:
            // the atomic number is v[1] and the coordinates start at v[2].
            const std::vector<float> v = number_words(l.line);
            if (v.size() < 5) return fail();
            auto& a = atoms[static_cast<std::size_t>(k)];
            a.element_index = element_of_z(whole(v[1]));
            atom_basic::atom_set_position(a, {v[2], v[3], v[4]});
        }
    } else if (kind == 2) {
        // An irreducible atom yields at most one atom per operator, and no space group has more
        // than 192 general positions. With the limit on n this bounds the memory whatever the
        // listing holds.
        const std::size_t room = static_cast<std::size_t>(n) * static_cast<std::size_t>(std::min(general, 192));
        if (!l.find("N. ATOM EQUIV AT. N.")) return fail();
        AtomList read;
        while (true) {
            if (!l.next()) return fail();
            if (blank(l.line)) continue;
            // This heading is the regular end of the table; running out of lines before it is an
            // error.
            if (l.line.find("NUMBER OF SYMMETRY") != std::string::npos) break;
            const std::vector<std::string> w = words_of(l.line);
            int z = 0, status = 0;
            if (w.size() >= 4) textutil::parse_integer(w[3], z, status);
            // An unreadable atomic number does not stop the reading here, in contrast to
            // read_atom_table; the atom is kept with the entry for 0.
            if (status != 0) z = 0;
            std::string rest;
            for (std::size_t i = 5; i < w.size(); ++i) rest += " " + w[i];
            const std::vector<float> v = number_words(rest);
            if (v.size() < 3) return fail();
            if (read.size() < room) {
                atom_basic::ATOM_TYPE a;
                a.element_index = element_of_z(z);
                atom_basic::atom_set_position(a, {v[0], v[1], v[2]});
                read.push_back(a);
            }
        }
        atoms = std::move(read);
    }
    // Optional: without this heading the starting geometry read above stands as the result.
    if (l.find("FINAL OPTIMIZED GEOMETRY")) {
        if (kind == 1 && l.find("PRIMITIVE CELL") && !read_cell_block(l, cell)) return fail();
        if (l.find("ATOMS IN THE ASYMMETRIC UNIT")) {
            // The line holds two counts: the asymmetric unit's between the first UNIT and the
            // dash, and the whole cell's after the colon. The dash must follow UNIT, or the length
            // of the piece would wrap below zero.
            const std::size_t u = l.line.find("UNIT"), dash = l.line.find('-');
            const std::vector<float> nav = u != std::string::npos && dash != std::string::npos && dash > u
                                               ? number_words(l.line.substr(u + 4, dash - u - 4)) : std::vector<float>{};
            const std::vector<float> ncv = number_words(l.after_colon());
            const int na = nav.empty() ? 0 : (std::fabs(nav[0]) < 1.0e7f ? static_cast<int>(nav[0]) : -1);
            const int nc = ncv.empty() ? 0 : whole(ncv[0]);
            if (na < 0 || nc < 0 || na > 100000 || nc > 100000) return fail();
            // A crystal keeps the asymmetric unit, a molecule all its atoms. The table has nc rows
            // in both cases, so nc is what read_atom_table is told to read.
            atoms.assign(static_cast<std::size_t>(kind == 1 ? na : nc), atom_basic::ATOM_TYPE{});
            if (!l.next() || !l.next() || !read_atom_table(l, atoms, nc, kind)) return fail();
            if (l.find("CRYSTALLOGRAPHIC CELL (VOLUME=")) {
                // If the listing goes on to the crystallographic cell, that cell replaces the
                // primitive one, and its coordinates then overwrite the same atoms. Cell and
                // coordinates have to be taken together, since fractional values hold for one cell
                // only.
                if (!read_cell_block(l, cell)) return fail();
                if (l.find("COORDINATES IN THE CRYSTALLOGRAPHIC CELL")) {
                    if (!l.next() || !l.next() || !read_atom_table(l, atoms, nc, kind)) return fail();
                }
            }
        }
    }
    // A molecule's coordinates are Cartesian. They are made fractional once, at the end, after the
    // last table and cell that could replace them have been read.
    if (kind == 2) atomlist::atoms_apply_matrix(atoms, cell.deorth);
}

std::string crystal_input_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group,
                               const std::string& title) {
    const auto p = unit_cell::cell_get_parameters(cell);
    std::string out = trimmed(title) + "\nCRYSTAL\n";
    // Three flags on one line: the first is fixed, the second is 1 for crystal system 7 and the
    // third is 1 when centrosymmetry is 2.
    out += "1  " + std::string(spginfom::crystal_system_of_group(group, p) == 7 ? "1" : "0") + "  " +
           (group.centrosymmetry == 2 ? "1" : "0") + "\n";
    out += trimmed(group.hm_symbol) + "\n";
    // Only parameters with code 0 are written, in the order a, b, c and the angles; the others
    // follow from the symmetry. If the first code alone is 0, the line holds just a.
    const auto codes = unit_cell::system_refine_codes(group);
    std::string free;
    for (int i = 0; i < 6; ++i) {
        if (codes[static_cast<std::size_t>(i)] != 0) continue;
        if (!free.empty()) free += "  ";
        free += fmt_f0(p[static_cast<std::size_t>(i)], i < 3 ? 5 : 3);
    }
    out += free + "\n" + std::to_string(atoms.size()) + "\n";
    std::vector<int> entries;
    for (const auto& a : atoms) {
        out += fmt_i(atom_basic::atom_element_number(a), 3) + " " + fmt_f(a.x, 12, 6) + " " + fmt_f(a.y, 12, 6) + " " +
               fmt_f(a.z, 12, 6) + "\n";
        if (a.element_index > 0) entries.push_back(a.element_index);
    }
    // Sorting has to come first, because unique removes only neighbouring repeats: 8, 6, 8 becomes
    // 6, 8, 8 and then 6, 8. The list names the elements for the basis-set note.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::string symbols;
    for (int e : entries) symbols += (symbols.empty() ? "" : ",") + elements::element_symbol(e);
    // The remaining text is a fixed template. It holds no basis sets, only a note naming the
    // elements that need them, so the user has to paste them in before the input can be run.
    out += "OPTGEOM\nATOMONLY\nENDOPT\nEND\n";
    out += "!Copy basis sets of " + symbols + "\n";
    out += "!from https://www.crystal.unito.it/basis-sets.php\n";
    out += "!and paste in this section\n99 0\nEND\nDFT\nPBE0-D3\nENDDFT\nSHRINK\n8 8\nMAXCYCLE\n200\nTOLDEE\n8\n"
           "FMIXING\n60\nTOLINTEG\n7 7 7 7 20\nEND\n";
    return out;
}

}  // namespace structure_formats
