// Input files of ABINIT (with its file of file names), GAMESS and NWChem.
#include <algorithm>
#include <cmath>

#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text_names.hpp"
#include "core/structure/atom_frames.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/util/textutil.hpp"

namespace structure_formats {

namespace {

// The distinct elements of the atoms in element-table order.
std::vector<int> species_of(const AtomList& atoms) {
    // Entries of 0 or below stand for no known element and are left out, so such an atom adds no
    // type to the lists built from this result.
    std::vector<int> entries;
    for (const auto& a : atoms)
        if (a.element_index > 0) entries.push_back(a.element_index);
    // Sorting has to come first, because unique only drops equal neighbours: 8, 6, 8, 1 becomes 1,
    // 6, 8, 8 and then 1, 6, 8.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

// Entry 0 and anything outside the table give 0, so callers may pass an unchecked index.
int z_of_entry(int entry) {
    return entry > 0 && entry < static_cast<int>(elements::element_table.size())
               ? elements::element_table[static_cast<std::size_t>(entry)].atomic_number : 0;
}

// Uses the same bounds as z_of_entry, with "?" in place of a symbol when the entry names no
// element.
std::string symbol_of_entry(int entry) {
    return entry > 0 && entry < static_cast<int>(elements::element_table.size())
               ? trimmed(elements::element_table[static_cast<std::size_t>(entry)].symbol) : std::string("?");
}

// The result is exactly n characters long, cut or padded with blanks on the right, which keeps the
// number columns after it aligned: "Fe" with n = 3 becomes "Fe" and one blank.
std::string first_chars(std::string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    else s.resize(n, ' ');
    return s;
}

// The search resumes behind the inserted text, so a replacement that contains the search text
// cannot loop. The search text must not be empty, since it would then match at every position.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

}  // namespace

// Builds the ABINIT input from the asymmetric unit: the cell, the space group number and the
// fractional positions are written, and ABINIT generates the other atoms by symmetry. The type
// numbers rest on the order from species_of, which abinit_files_text uses too; the two texts must
// be made from the same atoms.
std::string abinit_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group) {
    std::string out =
        "#Geometrical optimization\n"
        "ionmov 3               # Use the modified Broyden algorithm\n"
        "ntime   10             # Maximum number of Broyden \"timesteps\"\n"
        "tolmxf  5.0d-4         # Stopping criterion for the geometry optimization : when\n"
        "                       # the residual forces are less than tolmxf, the Broyden\n"
        "                       # algorithm can stop\n"
        "toldff  5.0d-5         # Will stop the SCF cycle when, twice in a row,\n"
        "                       # the difference between two consecutive evaluations o\n"
        "                       # forces differ by less than toldff (in Hartree/Bohr)\n\n"
        "#unit cell and symmetry\n";
    // The first three parameters are the cell edges in angstroms, the last three the angles in
    // degrees.
    const auto p = unit_cell::cell_get_parameters(cell);
    out += "acell " + fmt_f(p[0], 15, 6) + fmt_f(p[1], 15, 6) + fmt_f(p[2], 15, 6) + " Angstr\n";
    out += "angdeg " + fmt_f(p[3], 15, 3) + fmt_f(p[4], 15, 3) + fmt_f(p[5], 15, 3) + "\n";
    out += "spgroup " + std::to_string(group.number) + "\n\n#Atomic positions, atom types\n";
    // At least one operator is assumed, so a group without operators still gives the count of the
    // listed atoms instead of zero.
    const int general = std::max(1, group.n_operators);
    float in_cell = 0.0f;
    // Each atom adds its share of a full set of symmetry copies, and the operator count turns the
    // sum into atoms per cell: occupancy 1 and factor 0.5 under 8 operators count as 4 atoms.
    // Rounding, not truncation, absorbs float error such as 3.9999998.
    for (const auto& a : atoms) in_cell += a.occupancy * a.doc_factor;
    out += "natom " + std::to_string(std::lround(in_cell * static_cast<float>(general))) + "\n";
    out += "natrd " + std::to_string(atoms.size()) + "\nxred\n";
    for (const auto& a : atoms)
        if (atom_basic::atom_element_number(a) >= 1) out += fmt_f(a.x, 15, 5) + fmt_f(a.y, 15, 5) + fmt_f(a.z, 15, 5) + "\n";
    // znucl lists one atomic number per type, and typat gives each atom the 1-based place of its
    // type in that list. With carbon before oxygen in the element table, the atoms O, C, O give
    // znucl 6 8 and typat 2 1 2.
    const std::vector<int> species = species_of(atoms);
    if (!species.empty()) {
        out += "ntypat " + std::to_string(species.size()) + "\nznucl";
        for (int e : species) out += " " + std::to_string(z_of_entry(e));
        out += "\ntypat";
        for (const auto& a : atoms) {
            const auto it = std::find(species.begin(), species.end(), a.element_index);
            out += " " + std::to_string(it == species.end() ? 0 : static_cast<int>(it - species.begin()) + 1);
        }
        out += "\n";
    }
    out += "\n#For automatic optimisation of the lattice parameters use:\n#optcell 1\n#ionmov  3\n#ntime  10\n"
           "#dilatmx 1.05\n#ecutsm  0.5\n\n#Basis set, k-point grid\necut 40.0  # Plane Wave cutoff (Ha)\nkptopt 1\n";
    // nwchem_text passes the same 0.15 in its periodic mode, so both programs get the same mesh
    // for a cell.
    const auto k = unit_cell::cell_kpoint_grid(cell, 0.15f);
    out += "ngkpt " + std::to_string(k[0]) + " " + std::to_string(k[1]) + " " + std::to_string(k[2]) + "\n";
    out += "nshiftk 1\nshiftk 0.5 0.5 0.5\nixc 11\n\n#Van der Waals DFT-D2\nvdw_xc 5\nvdw_tol 1.e-8\n";
    return out;
}

std::string abinit_base_name(const std::string& input_name) {
    // Trailing blanks go first, or they would count towards the length of the extension.
    std::string base(textutil::trim_right(input_name));
    const std::size_t dot = base.rfind('.');
    // The tail is dropped only if it looks like an extension: at most four characters after the
    // last dot and no slash among them. "run.in" gives "run", while "quartz.final2" and "dir.d/x"
    // stay whole.
    if (dot != std::string::npos && base.size() - dot - 1 <= 4 && base.find('/', dot) == std::string::npos) base.resize(dot);
    return base;
}

std::string abinit_files_text(const std::string& input_name, const AtomList& atoms) {
    const std::string base = abinit_base_name(input_name);
    // ABINIT reads this file by position: input, output, the roots for input, output and temporary
    // files, then the pseudopotentials. For "run.in" the first lines are run.in, run.out, runi,
    // runo and tmp.
    std::string out = input_name + "\n" + base + ".out\n" + base + "i\n" + base + "o\ntmp\n";
    // One pseudopotential per type, in the order of znucl in abinit_text; another order would pair
    // an element with the wrong file.
    for (int e : species_of(atoms)) {
        const int z = z_of_entry(e);
        // Atomic numbers below 10 get a leading zero, as in 06-C.GGA.fhi beside 14-Si.GGA.fhi.
        out += (z < 10 ? "0" : "") + std::to_string(z) + "-" + symbol_of_entry(e) + ".GGA.fhi\n";
    }
    return out;
}

// The point group is written as C1, so GAMESS adds no symmetry copies and the molecule consists of
// just the atoms listed here.
std::string gamess_text(const AtomList& atoms, const CELL_TYPE& cell, const std::string& title) {
    std::string out = "! File created for GAMESS\n $SYSTEM MWORDS=20 $END\n $CONTRL RUNTYP=Optimize $END\n"
                      " $STATPT  OptTol=1e-5 NStep=500 $END\n $CONTRL SCFTYP=RHF $END\n $DFT  DFTTYP=B3LYP $END\n"
                      " $CONTRL ICHARG=0  MULT=1 $END\n $BASIS GBASIS=N31 NGAUSS=6 $END\n\n $DATA\n" +
                      trimmed(title) + "\nC1\n";
    for (const auto& a : atoms) {
        const int z = atom_basic::atom_element_number(a);
        // Without an atomic number there is no nuclear charge to write, so the atom is left out.
        if (z < 1) continue;
        // The atoms are stored as fractions of the cell, but this $DATA block carries no cell and
        // needs Cartesian values.
        const auto c = atomlist::coords_frac_to_cart(atom_basic::atom_position(a), cell);
        out += first_chars(a.label, 10) + " " + fmt_f(z, 5, 1) + fmt_f(c[0], 15, 5) + fmt_f(c[1], 15, 5) + fmt_f(c[2], 15, 5) + "\n";
    }
    return out + " $END\n";
}

// Screw axes get an underscore and blanks are removed. In case 2 the " 1" placeholders go first:
// "P 1 21 1" becomes "P 21", then "P 2_1" and at last "P2_1".
std::string nwchem_spacegroup_name(const SPACEG_TYPE& group) {
    std::string s = group.hm_symbol;
    using R = std::pair<const char*, const char*>;
    std::vector<R> changes;
    switch (group.crystal_system) {
        case 2: replace_all(s, " 1", ""); changes = {{"21", "2_1"}}; break;
        case 3: changes = {{"21", "2_1"}}; break;
        case 4: changes = {{"41", "4_1"}, {"42", "4_2"}, {"43", "4_3"}, {"21", "2_1"}}; break;
        case 5: changes = {{"31", "3_1"}, {"32", "3_2"}}; break;
        case 6: changes = {{"61", "6_1"}, {"62", "6_2"}, {"63", "6_3"}, {"64", "6_4"}}; break;
        case 7: changes = {{"21", "2_1"}, {"41", "4_1"}, {"42", "4_2"}, {"43", "4_3"}}; break;
        default: break;
    }
    // The blanks must still be there at this point, as they separate the axes: "P 3 2 1" without
    // them would be "P321", and the rule for "32" would turn it into "P3_21", another group.
    for (const auto& [from, to] : changes) replace_all(s, from, to);
    std::erase(s, ' ');
    return s;
}

// Mode 1 writes a molecule in Cartesian coordinates for a DFT run with a Gaussian basis, mode 2 a
// crystal for a plane-wave run. Another mode yields only the common header.
std::string nwchem_text(const AtomList& atoms, const CELL_TYPE& cell, const SPACEG_TYPE& group, const std::string& title,
                        int mode) {
    std::string out = "start molecule\n\n\ntitle " + trimmed(title) + "\necho\ncharge 0\n\n\n";
    auto symbol3 = [](const atom_basic::ATOM_TYPE& a) { return first_chars(trimmed(atom_basic::atom_element_symbol(a)), 3); };
    if (mode == 1) {
        out += "geometry units angstroms print xyz autosym\n";
        for (const auto& a : atoms) {
            if (atom_basic::atom_element_number(a) < 1) continue;
            // Mode 1 writes no lattice, so the fractions must be resolved with the cell here.
            const auto c = atomlist::coords_frac_to_cart(atom_basic::atom_position(a), cell);
            out += symbol3(a) + fmt_f(c[0], 15, 5) + fmt_f(c[1], 15, 5) + fmt_f(c[2], 15, 5) + "\n";
        }
        out += "end\n\nbasis\n  * library 6-31G*\nend\n\ndft\n  xc b3lyp\n  mult 1\n  maxiter 100\nend\n\n"
               "driver\n  maxiter 1000\nend\n\ntask dft optimize\n";
    } else if (mode == 2) {
        const auto p = unit_cell::cell_get_parameters(cell);
        out += "#**** Enter the geometry using fractional coordinates ****\ngeometry center noautosym noautoz print\n"
               "  system crystal\n";
        out += "    lat_a " + fmt_f(p[0], 15, 5) + "\n    lat_b " + fmt_f(p[1], 15, 5) + "\n    lat_c " + fmt_f(p[2], 15, 5) + "\n";
        out += "    alpha " + fmt_f(p[3], 15, 3) + "\n    beta  " + fmt_f(p[4], 15, 3) + "\n    gamma " + fmt_f(p[5], 15, 3) + "\n";
        out += "  end\n  symmetry " + nwchem_spacegroup_name(group) + "\n";
        // Positions stay fractional because the lattice is given above, and the symmetry line
        // makes NWChem generate the remaining atoms.
        for (const auto& a : atoms)
            if (atom_basic::atom_element_number(a) >= 1)
                out += "  " + symbol3(a) + fmt_f(a.x, 15, 5) + fmt_f(a.y, 15, 5) + fmt_f(a.z, 15, 5) + "\n";
        const auto k = unit_cell::cell_kpoint_grid(cell, 0.15f);
        out += "end\n\nmemory 3500 mb\n\nnwpw\n  ewald_rcut 3.0\n  ewald_ncut 8\n  cutoff 60\n  lmbfgs\n  xc pbe96-grimme3\n";
        out += "  monkhorst-pack " + std::to_string(k[0]) + " " + std::to_string(k[1]) + " " + std::to_string(k[2]) + "\n";
        out += "end\n\ndriver\n  maxiter 1000\nend\n\n#This option optimize the unit cell\n#set includestress .true.\n\n"
               "task pspw optimize\n";
    }
    return out;
}

}  // namespace structure_formats
