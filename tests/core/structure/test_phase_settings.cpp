// Setting changes of a phase (checked against cctbx on real COD
// structures), the cell atoms, the occupancy-correction flags and the global
// instability index.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/crystal/mat3.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/fragments/install.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/structure/phase_settings.hpp"
#include "structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::atom_of;
using structure_test::cell_of;
using structure_test::group_of;

namespace {

// Empty fields between two separators are kept, so the fields after them keep their index.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string item; std::getline(ss, item, sep);) out.push_back(item);
    return out;
}

// One expected atom in the target setting: fractional coordinates and the six displacement terms
// in the order 11, 22, 33, 12, 13, 23.
struct OracleSite {
    std::string label;
    unit_cell::Vec3 x;
    std::array<float, 6> beta;
};
// One expected result. The cell is that of the target setting, the kind selects the function under
// test, and the sites stand in the order of the atoms read from the file.
struct OracleCase {
    std::string file, kind, target;
    std::array<float, 6> cell;
    std::vector<OracleSite> sites;
};

std::vector<OracleCase> oracle_cases() {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/structure/setting_changes.txt");
    std::vector<OracleCase> cases;
    for (std::string line; std::getline(in, line);) {
        const auto f = split(line, '|');
        if (f[0] == "CASE") {
            OracleCase c{f[1], f[2], f[3], {}, {}};
            // Four text fields come first (the tag, file, kind and target), so the cell begins at
            // field 4.
            for (int i = 0; i < 6; ++i) c.cell[std::size_t(i)] = std::stof(f[std::size_t(4 + i)]);
            cases.push_back(c);
        } else if (f[0] == "SITE") {
            OracleSite s{f[1], {std::stof(f[2]), std::stof(f[3]), std::stof(f[4])}, {}};
            // The tag, the label and three coordinates come before the displacement terms, which
            // therefore begin at field 5.
            for (int i = 0; i < 6; ++i) s.beta[std::size_t(i)] = std::stof(f[std::size_t(5 + i)]);
            // A site belongs to the case read last, so its line has to follow a CASE line.
            cases.back().sites.push_back(s);
        }
    }
    return cases;
}

CRYSTAL_PHASE_T read_phase(const std::string& file) {
    structure_test::load_tables();
    // The chemical and bond tables of the program: without them the read's
    // bond search finds no bond and gathers every atom onto the image next
    // to the first.
    static const bool tables = [] {
        fragmentmod::install_connectivity_tables();
        errormod::ERROR_TYPE err;
        chemtables::load_chemical_tables(VELMO_DATA_DIR "/", err);
        return !err.error;
    }();
    // The tables are loaded once and the outcome is remembered, so after a failed load every later
    // call throws too.
    if (!tables) throw std::runtime_error("chemical tables not loaded");
    CRYSTAL_PHASE_T phase = default_phase();
    structure_files::StructureReadRequest request;
    request.quiet = true;
    structure_files::StructureReadResult result;
    errormod::ERROR_TYPE err;
    const int status = structure_phase::read_structure_phase(std::string(VELMO_SOURCE_DIR) + "/samples/cif/" + file, request,
                                                     1.54056f, 0, phase, nullptr, result, err);
    // Throwing ends the test with the file's name; going on would compare an incomplete phase with
    // the expected one.
    if (status != 0) throw std::runtime_error(file + ": " + err.message);
    return phase;
}

// Largest difference along any axis, in fractions of a cell and not in angstroms, with whole cells
// ignored.
float frac_distance(const unit_cell::Vec3& a, const unit_cell::Vec3& b) {
    float worst = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float d = a[std::size_t(i)] - b[std::size_t(i)];
        // Takes off the nearest whole number: 0.98 against 0.01 differs by 0.97, which becomes
        // -0.03, so places on either side of a cell face count as close.
        d -= std::round(d);
        worst = std::max(worst, std::fabs(d));
    }
    return worst;
}

using unit_cell::at;
using unit_cell::Mat3;
using unit_cell::Vec3;

// Rotation first, then translation. The result is not brought back into the cell, which is why it
// is compared through frac_distance.
Vec3 apply_op(const spginfom::symmetry_operator& op, const Vec3& p) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        r[std::size_t(i)] = float(op.r(i, 0)) * p[0] + float(op.r(i, 1)) * p[1] + float(op.r(i, 2)) * p[2] +
                            op.translation[std::size_t(i)];
    return r;
}

// m a m^T for a symmetric tensor of six terms (11, 22, 33, 12, 13, 23).
std::array<float, 6> tensor_transform(const Mat3& m, const std::array<float, 6>& t) {
    // Terms 3, 4 and 5 are the 12, 13 and 23 elements and each appears twice, once on either side
    // of the diagonal.
    const float full[3][3] = {{t[0], t[3], t[4]}, {t[3], t[1], t[5]}, {t[4], t[5], t[2]}};
    // Row and column of each of the six terms, in the same order as the input, so that results can
    // be transformed again.
    const int index[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    std::array<float, 6> out{};
    for (int k = 0; k < 6; ++k) {
        float s = 0.0f;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += at(m, index[k][0], i) * full[i][j] * at(m, index[k][1], j);
        out[std::size_t(k)] = s;
    }
    return out;
}

// Rotation part only, since a displacement tensor does not change under a translation.
Mat3 op_matrix(const spginfom::symmetry_operator& op) {
    Mat3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) at(m, i, j) = float(op.r(i, j));
    return m;
}

// The two descriptions are one crystal in one group when some basis of the
// same lattice (P, integer entries of at most 2, det 1: the expected basis vectors in terms of
// ours) gives the expected metric, and, with an origin that differs at most
// by half a cell along each axis, carries every atom onto its expected site
// by an operator of the group, its displacement tensor with it.  Different
// conventions pick different but equivalent cells (a monoclinic angle and
// its supplement); a wrong matrix or origin shift gives no such basis.
bool same_crystal(const CRYSTAL_PHASE_T& ours, const OracleCase& expected, const spginfom::SPACEG_TYPE& group,
                  std::string& why) {
    const Mat3 g = ours.cell.metric;
    unit_cell::CELL_TYPE target_cell;
    unit_cell::cell_init_from_parameters(target_cell, expected.cell);
    const Mat3 gt = target_cell.metric;
    // Stays the reason unless some basis passes the metric test and an atom then fails, which
    // replaces it with that atom's label.
    why = "no basis of our lattice has the expected metric";
    std::array<int, 9> e{};
    // Nine entries of five values each give 5^9 = 1953125 matrices, one for each code.
    for (int code = 0; code < 1953125; ++code) {  // entries -2 .. 2
        int c = code;
        // Reads the code as nine base-5 digits and shifts each from 0..4 to -2..2. Code 0 gives
        // all entries -2, and code 976562, whose digits are all 2, gives the zero matrix.
        for (int k = 0; k < 9; ++k, c /= 5) e[std::size_t(k)] = c % 5 - 2;
        Mat3 p{};
        for (int k = 0; k < 9; ++k) p[std::size_t(k)] = float(e[std::size_t(k)]);
        // The entries are small integers, so the determinant is exact in float and can be compared
        // with 1 directly. A value of 1 keeps both the volume and the handedness of the cell.
        const float det = at(p, 0, 0) * (at(p, 1, 1) * at(p, 2, 2) - at(p, 1, 2) * at(p, 2, 1)) -
                          at(p, 0, 1) * (at(p, 1, 0) * at(p, 2, 2) - at(p, 1, 2) * at(p, 2, 0)) +
                          at(p, 0, 2) * (at(p, 1, 0) * at(p, 2, 1) - at(p, 1, 1) * at(p, 2, 0));
        if (det != 1.0f) continue;
        // The metric in the new basis is P^T G P. Comparing it tests lengths and angles together,
        // before the more costly search over the atoms.
        const Mat3 gp = unit_cell::mat_mul(unit_cell::transpose3(p), unit_cell::mat_mul(g, p));
        bool metric_ok = true;
        for (int k = 0; k < 9; ++k) metric_ok = metric_ok && std::fabs(gp[std::size_t(k)] - gt[std::size_t(k)]) < 0.05f;
        if (!metric_ok) continue;
        // Coordinates change with the inverse of the matrix that changes the basis vectors.
        const Mat3 q = unit_cell::inverse3(p);
        for (int shift = 0; shift < 8; ++shift) {
            // The three bits of the counter choose half a cell or nothing along each axis; 5, for
            // example, gives (0.5, 0, 0.5).
            const Vec3 s{0.5f * float(shift & 1), 0.5f * float((shift >> 1) & 1), 0.5f * float((shift >> 2) & 1)};
            bool all = true;
            for (std::size_t j = 0; j < expected.sites.size() && all; ++j) {
                // Atoms are paired with expected sites by index, so both lists need the same order
                // and length; the caller checks the length first.
                const auto& a = ours.atoms[j];
                Vec3 x = unit_cell::mat_vec(q, {a.x, a.y, a.z});
                for (int i = 0; i < 3; ++i) x[std::size_t(i)] += s[std::size_t(i)];
                bool matched = false;
                for (int k = 0; k < group.n_operators && !matched; ++k) {
                    const auto& op = group.operators[std::size_t(k)];
                    // The operators are tried in turn because the two descriptions may list
                    // different symmetry images of the same atom.
                    if (frac_distance(apply_op(op, x), expected.sites[j].x) > 2e-4f) continue;
                    // Without a positive first term the atom counts as isotropic, and its place
                    // alone decides.
                    if (!(a.beta[0] > 0.0f)) {
                        matched = true;
                        break;
                    }
                    // The tensor follows the same path as the position, first into the new basis
                    // and then through the operator. If it does not fit, the search goes on, since
                    // on a symmetry element several operators reach the same place with
                    // differently turned tensors.
                    const auto b = tensor_transform(op_matrix(op), tensor_transform(q, a.beta));
                    matched = true;
                    for (int t = 0; t < 6; ++t)
                        matched = matched && std::fabs(b[std::size_t(t)] - expected.sites[j].beta[std::size_t(t)]) < 2e-5f;
                }
                all = matched;
                if (!matched) why = "atom " + expected.sites[j].label + " has no equivalent expected site";
            }
            if (all) return true;
        }
    }
    return false;
}

float target_volume(const std::array<float, 6>& cell) {
    unit_cell::CELL_TYPE c;
    unit_cell::cell_init_from_parameters(c, cell);
    return c.volume;
}

}  // namespace

TEST(PhaseSettings, ChangesOfSettingAgreeWithCctbx) {
    const auto cases = oracle_cases();
    // A data file that is not found gives an empty list, and the loop below would then pass
    // without checking anything.
    ASSERT_EQ(cases.size(), 10u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " -> " + c.target);
        CRYSTAL_PHASE_T p = read_phase(c.file);
        const auto target = group_of(c.target);
        if (c.kind == "standard") {
            int status = -1;
            phase_to_standard_setting(p, status);
            EXPECT_EQ(status, 0);
        } else {
            phase_change_setting(p, target);
        }
        EXPECT_EQ(p.spacegroup.number, target.number);
        // Settings of one group share its number, so only the symbol shows that the wanted setting
        // was reached.
        EXPECT_EQ(p.spacegroup.hm_symbol, target.hm_symbol);
        EXPECT_NEAR(p.cell.volume, target_volume(c.cell), 0.01f);
        // Must hold before same_crystal runs, because it indexes our atoms by the number of the
        // expected site.
        ASSERT_EQ(p.atoms.size(), c.sites.size());
        std::string why;
        EXPECT_TRUE(same_crystal(p, c, target, why)) << why;
        // The comparison tells a wrong origin apart.
        CRYSTAL_PHASE_T shifted = p;
        // An eighth of a cell is not among the half-cell origin shifts that same_crystal tries.
        atoms_transform_setting(shifted.atoms, unit_cell::identity3(), {0.125f, 0.125f, 0.125f});
        EXPECT_FALSE(same_crystal(shifted, c, target, why));
    }
}

TEST(PhaseSettings, AtomTransformsAndMissingSymmetry) {
    AtomList atoms = {atom_of("A", "O", 0.1f, 0.2f, 0.3f), atom_of("B", "O", 0.6f, 0.7f, 0.8f)};
    atoms[0].beta = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    atoms[1].beta = {0.0f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};  // U11 = 0: kept as it is

    AtomList shifted = atoms;
    atoms_transform_setting(shifted, unit_cell::identity3(), {-0.5f, 0.0f, 0.0f});
    // 0.1 - 0.5 stays at -0.4: the transform does not bring atoms back into the cell.
    EXPECT_FLOAT_EQ(shifted[0].x, -0.4f);
    EXPECT_FLOAT_EQ(shifted[1].x, 0.1f);
    EXPECT_EQ(shifted[0].beta, atoms[0].beta);

    AtomList swapped = atoms;
    // Exchanges x and y and leaves z alone.
    const unit_cell::Mat3 swap = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    atoms_transform_setting(swapped, swap, {0, 0, 0});
    EXPECT_FLOAT_EQ(swapped[0].x, 0.2f);
    EXPECT_FLOAT_EQ(swapped[0].y, 0.1f);
    EXPECT_FLOAT_EQ(swapped[0].z, 0.3f);
    // Exchanging the first two axes swaps 11 with 22 and 13 with 23, while 33 and 12 keep their
    // values.
    EXPECT_EQ(swapped[0].beta, (std::array<float, 6>{0.02f, 0.01f, 0.03f, 0.004f, 0.006f, 0.005f}));
    EXPECT_EQ(swapped[1].beta, atoms[1].beta);

    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, atoms);
    // Only a cell is set and no space group, so neither change of setting below has anything to
    // start from.
    phase_set_cell(p, cell_of({5, 6, 7, 90, 100, 90}));
    int status = 0;
    phase_to_standard_setting(p, status);
    // Status 1 reports the missing group, and the atoms stay where they were.
    EXPECT_EQ(status, 1);
    EXPECT_FLOAT_EQ(p.atoms[0].x, 0.1f);
    phase_change_setting(p, group_of("P 1 21/n 1"));
    // A change of setting does not install the target group on a phase that had none, and the cell
    // keeps its angle of 100, the fifth parameter counted from 1.
    EXPECT_FALSE(phase_has_spacegroup(p));
    EXPECT_FLOAT_EQ(phase_cell_parameter(p, 4 + 1), 100.0f);
}

TEST(PhaseSettings, ChangeOfSettingGivesTheNewGroupsRefinementCodes) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0.1f, 0.2f, 0.3f)});
    phase_set_symmetry_and_cell(p, group_of("P 1 21/c 1"), cell_of({5, 6, 7, 90, 100, 90}));
    // All six codes are on, including those of the two right angles that a monoclinic group fixes,
    // so codes merely carried over can be noticed.
    p.cell.refine_code = {1, 1, 1, 1, 1, 1};
    const auto target = group_of("P 1 21/n 1");
    phase_change_setting(p, target);
    ASSERT_EQ(p.spacegroup.hm_symbol, target.hm_symbol);
    // Starts from the changed cell and has the codes set for the target group, so the comparison
    // does not repeat the rule here.
    unit_cell::CELL_TYPE expected = p.cell;
    unit_cell::cell_set_system_refine_codes(expected, target, 0);
    EXPECT_EQ(phase_cell_refine_codes(p), expected.refine_code);
}

TEST(PhaseCellAtoms, ImagesOperatorByOperatorInsideTheCell) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0.25f, 0.1f, 0.2f), atom_of("B", "O", 0.0f, 0.5f, 0.5f)});
    phase_set_symmetry_and_cell(p, group_of("P 1 2/m 1"), cell_of({5, 6, 7, 90, 100, 90}));  // 4 operators
    phase_expand_cell_atoms(p);
    // Two atoms under four operators give eight images.
    ASSERT_EQ(p.cell_atoms.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        const auto& a = p.cell_atoms[k];
        // The operator is the outer loop and the atom the inner one, both numbered from 1: entry 5
        // is atom 2 under operator 3.
        EXPECT_EQ(a.source_atom, int(k % 2) + 1);
        EXPECT_EQ(a.symop.op_number, int(k / 2) + 1);
        for (float v : {a.x, a.y, a.z}) {
            // Zero belongs to the cell and one does not, so an atom on a face is stored at 0. B,
            // with x = 0, tests this edge.
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
        // The wrapping shift brings the raw image back to the stored place.
        const auto& op = p.spacegroup.operators[std::size_t(a.symop.op_number - 1)];
        const auto& src = p.atoms[std::size_t(a.source_atom - 1)];
        const float raw_x = op.r(0, 0) * src.x + op.r(0, 1) * src.y + op.r(0, 2) * src.z + op.translation[0];
        EXPECT_NEAR(raw_x + float(a.symop.lattice_shift[0]), a.x, 1e-6f);
    }
    // Find the image of A at -x: 0.75 with a shift of +1.
    bool found = false;
    // Both the twofold axis and the inversion turn x into -x, so two images of A reach 0.75 and
    // each must carry the shift.
    for (const auto& a : p.cell_atoms)
        if (a.source_atom == 1 && std::fabs(a.x - 0.75f) < 1e-6f) {
            EXPECT_EQ(a.symop.lattice_shift[0], 1);
            found = true;
        }
    EXPECT_TRUE(found);
}

// The state is 0 for no atom, 1 for all and 2 for some, and it has to stay in step with the list
// of flagged atoms.
TEST(PhaseOccupancyCorrection, FlagsListAndState) {
    CRYSTAL_PHASE_T p = default_phase();
    phase_set_atoms(p, {atom_of("A", "O", 0, 0, 0), atom_of("B", "O", 0, 0, 0), atom_of("C", "O", 0, 0, 0)});
    phase_set_doc_all(p);
    EXPECT_EQ(p.doc_atoms, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(phase_doc_all(p));
    phase_set_doc_atom(p, 2, false);
    EXPECT_EQ(p.doc_atoms, (std::vector<int>{1, 3}));
    EXPECT_EQ(p.doc_state, 2);
    EXPECT_TRUE(phase_doc_active(p));
    const std::vector<int> both = {1, 3};
    phase_set_doc_atoms(p, both, false);
    EXPECT_EQ(p.doc_state, 0);
    // Naming every atom one by one, in any order, counts as all and gives state 1, not 2.
    phase_set_doc_atoms(p, std::vector<int>{3, 1, 2});
    EXPECT_EQ(p.doc_state, 1);
    phase_set_doc_all(p, false);
    EXPECT_EQ(p.doc_state, 0);
    EXPECT_TRUE(p.doc_atoms.empty());
    CRYSTAL_PHASE_T none = default_phase();
    phase_set_doc_all(none);
    // With no atoms the state still becomes 1 while the list is empty, so an empty list alone does
    // not mean that the correction is off.
    EXPECT_EQ(none.doc_state, 1);
    EXPECT_TRUE(none.doc_atoms.empty());
}

TEST(PhaseBondValence, GlobalInstabilityIndex) {
    // Halite with the valence sums of its six Na-Cl bonds at a/2 from
    // R0 = 2.15 A and b = 0.37 A: S = 6 exp((2.15 - 2.82028)/0.37) = 0.98039
    // for both ions, so GII = 1 - 0.98039.  The formal valences come from the
    // principal oxidation states of the neutral species (Na +1, Cl -1).
    CRYSTAL_PHASE_T p = structure_test::phase_of(structure_test::fixtures()[1]);
    ElementList content;
    atomlist::atoms_cell_content(p.atoms, content);
    phase_set_content(p, content);
    // Ties each atom to its species in the content, from which its valence is taken, so the
    // content has to be set first.
    for (auto& a : p.atoms) atom_basic::atom_set_type_from_element(a, p.content);
    const float s = 6.0f * std::exp((2.15f - 5.64056f / 2.0f) / 0.37f);
    const std::vector<float> sums = {s, s};
    EXPECT_NEAR(phase_global_instability_index(p, sums), 1.0f - 0.98039f, 2e-5f);

    // One atom of valence 2 with a sum of 1.8; two with deviations 0.3 and -0.4.
    CRYSTAL_PHASE_T q = default_phase();
    ElementList ions;
    atomlist::atoms_cell_content({atom_of("X", "Mg", 0, 0, 0)}, ions);
    // The charge set on the species serves as the formal valence of the atoms tied to it below.
    ions[0].charge = 2;
    phase_set_content(q, ions);
    phase_set_atoms(q, {atom_of("Mg1", "Mg", 0, 0, 0)});
    atom_basic::atom_set_type_from_element(q.atoms[0], q.content);
    EXPECT_NEAR(phase_global_instability_index(q, std::vector<float>{1.8f}), 0.2f, 1e-6f);
    phase_set_atoms(q, {q.atoms[0], q.atoms[0]});
    // The squares are averaged over the atoms before the root: (0.09 + 0.16) / 2 = 0.125, whose
    // root is about 0.354.
    EXPECT_NEAR(phase_global_instability_index(q, std::vector<float>{1.7f, 2.4f}), std::sqrt(0.25f / 2.0f), 1e-6f);
    // Oxygen without a valence uses -2.
    ElementList oxygen;
    atomlist::atoms_cell_content({atom_of("X", "O", 0, 0, 0)}, oxygen);
    phase_set_content(q, oxygen);
    phase_set_atoms(q, {atom_of("O1", "O", 0, 0, 0)});
    atom_basic::atom_set_type_from_element(q.atoms[0], q.content);
    // The sign of the valence is dropped before comparing: 2 - 1.5 = 0.5.
    EXPECT_NEAR(phase_global_instability_index(q, std::vector<float>{1.5f}), 0.5f, 1e-6f);
    // Without atoms the index is 0, not the result of dividing by a count of zero.
    EXPECT_EQ(phase_global_instability_index(default_phase(), {}), 0.0f);
    // A phase with no bond-valence table falls back to a search distance of 3.
    EXPECT_FLOAT_EQ(phase_bv_max_distance(default_phase()), 3.0f);
}
