// Changes of setting of real COD structures, read from their CIFs, against
// cctbx (tests/data/structure/setting_changes.txt, made by
// scripts/setting_change_oracle.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/crystal/chemtables.hpp"
#include "core/crystal/mat3.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/fragments/install.hpp"
#include "core/structure/phase_settings.hpp"
#include "tests/core/structure/structure_test_support.hpp"

using namespace crystal_phase;
using structure_test::group_of;

namespace {

// An empty line gives an empty list, and a separator at the very end adds no empty last field;
// empty fields between two separators are kept.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string item; std::getline(ss, item, sep);) out.push_back(item);
    return out;
}

// beta holds the terms 11, 22, 33, 12, 13, 23, the order tensor_transform works in.
struct OracleSite {
    std::string label;
    unit_cell::Vec3 x;
    std::array<float, 6> beta;
};
struct OracleCase {
    std::string file, kind, target;
    std::array<float, 6> cell;
    std::vector<OracleSite> sites;
};

// A CASE line holds file, kind and target in fields 1 to 3 and the six cell parameters in 4 to 9.
// The SITE lines after it belong to it: label, x, y, z, then six tensor terms in fields 5 to 10.
// Because a site is added to the last case, a CASE line has to come before the first SITE line.
// Lines with another first field are passed over.
std::vector<OracleCase> oracle_cases() {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/structure/setting_changes.txt");
    std::vector<OracleCase> cases;
    for (std::string line; std::getline(in, line);) {
        const auto f = split(line, '|');
        if (f[0] == "CASE") {
            OracleCase c{f[1], f[2], f[3], {}, {}};
            for (int i = 0; i < 6; ++i) c.cell[std::size_t(i)] = std::stof(f[std::size_t(4 + i)]);
            cases.push_back(c);
        } else if (f[0] == "SITE") {
            OracleSite s{f[1], {std::stof(f[2]), std::stof(f[3]), std::stof(f[4])}, {}};
            for (int i = 0; i < 6; ++i) s.beta[std::size_t(i)] = std::stof(f[std::size_t(5 + i)]);
            cases.back().sites.push_back(s);
        }
    }
    return cases;
}

// Failures are thrown, since the fatal assertions of the test library can be used only in
// functions that return nothing; an exception still fails the test that called.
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
    // The tables are loaded once and the outcome is kept, so after a failed load every later call
    // stops here too.
    if (!tables) throw std::runtime_error("chemical tables not loaded");
    CRYSTAL_PHASE_T phase = default_phase();
    structure_files::StructureReadRequest request;
    request.quiet = true;
    structure_files::StructureReadResult result;
    errormod::ERROR_TYPE err;
    const int status = structure_phase::read_structure_phase(std::string(VELMO_SOURCE_DIR) + "/samples/cif/" + file, request,
                                                     1.54056f, 0, phase, nullptr, result, err);
    if (status != 0) throw std::runtime_error(file + ": " + err.message);
    return phase;
}

// The result is the largest difference along any one axis, in fractions of the cell and not in
// Angstrom. Whole cells are dropped first: 0.98 against 0.01 gives 0.97, less 1 is -0.03, so the
// distance is 0.03.
float frac_distance(const unit_cell::Vec3& a, const unit_cell::Vec3& b) {
    float worst = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float d = a[std::size_t(i)] - b[std::size_t(i)];
        d -= std::round(d);
        worst = std::max(worst, std::fabs(d));
    }
    return worst;
}

using unit_cell::at;
using unit_cell::Mat3;
using unit_cell::Vec3;

// The image is not brought back into the cell; frac_distance takes care of whole cells.
Vec3 apply_op(const spginfom::symmetry_operator& op, const Vec3& p) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        r[std::size_t(i)] = float(op.r(i, 0)) * p[0] + float(op.r(i, 1)) * p[1] + float(op.r(i, 2)) * p[2] +
                            op.translation[std::size_t(i)];
    return r;
}

// m a m^T for a symmetric tensor of six terms (11, 22, 33, 12, 13, 23).
std::array<float, 6> tensor_transform(const Mat3& m, const std::array<float, 6>& t) {
    // The six terms are spread over the full symmetric matrix, and index leads back from each term
    // to its row and column: term 3 is element 12, so it sums m(0,i) t(i,j) m(1,j).
    const float full[3][3] = {{t[0], t[3], t[4]}, {t[3], t[1], t[5]}, {t[4], t[5], t[2]}};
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

// The translation is left out on purpose: moving an atom does not change its displacement tensor,
// only the rotation part does.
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
    // The reason is replaced once a basis fits the metric but an atom does not, so it tells how
    // far the search came. It has no meaning when the result is true.
    why = "no basis of our lattice has the expected metric";
    std::array<int, 9> e{};
    for (int code = 0; code < 1953125; ++code) {  // entries -2 .. 2
        int c = code;
        // The code is read as nine digits to base 5, each lowered by 2, which runs through all 5^9
        // = 1953125 matrices. Code 0 gives -2 everywhere, code 976562 the zero matrix.
        for (int k = 0; k < 9; ++k, c /= 5) e[std::size_t(k)] = c % 5 - 2;
        Mat3 p{};
        for (int k = 0; k < 9; ++k) p[std::size_t(k)] = float(e[std::size_t(k)]);
        const float det = at(p, 0, 0) * (at(p, 1, 1) * at(p, 2, 2) - at(p, 1, 2) * at(p, 2, 1)) -
                          at(p, 0, 1) * (at(p, 1, 0) * at(p, 2, 2) - at(p, 1, 2) * at(p, 2, 0)) +
                          at(p, 0, 2) * (at(p, 1, 0) * at(p, 2, 1) - at(p, 1, 1) * at(p, 2, 0));
        // The entries are small integers, so the float products are exact and the comparison with
        // 1 is too. A determinant of 1 keeps the volume and the hand of the axes.
        if (det != 1.0f) continue;
        // The columns of p are the new basis vectors in terms of the old ones, so the metric
        // becomes p^T g p.
        const Mat3 gp = unit_cell::mat_mul(unit_cell::transpose3(p), unit_cell::mat_mul(g, p));
        bool metric_ok = true;
        // The tolerance applies to products of lengths. For an axis of 5 A the diagonal term is
        // 25, and 0.05 allows about 0.005 A in the length.
        for (int k = 0; k < 9; ++k) metric_ok = metric_ok && std::fabs(gp[std::size_t(k)] - gt[std::size_t(k)]) < 0.05f;
        if (!metric_ok) continue;
        // Coordinates change with the inverse of the basis matrix, since the point itself stays
        // where it is.
        const Mat3 q = unit_cell::inverse3(p);
        for (int shift = 0; shift < 8; ++shift) {
            // Each bit of the number moves one axis by half a cell: shift 5 has bits 0 and 2 set
            // and gives (0.5, 0, 0.5).
            const Vec3 s{0.5f * float(shift & 1), 0.5f * float((shift >> 1) & 1), 0.5f * float((shift >> 2) & 1)};
            bool all = true;
            for (std::size_t j = 0; j < expected.sites.size() && all; ++j) {
                // Atoms are paired by position in the list, so ours must have at least as many
                // atoms as there are expected sites, in the same order.
                const auto& a = ours.atoms[j];
                Vec3 x = unit_cell::mat_vec(q, {a.x, a.y, a.z});
                for (int i = 0; i < 3; ++i) x[std::size_t(i)] += s[std::size_t(i)];
                bool matched = false;
                for (int k = 0; k < group.n_operators && !matched; ++k) {
                    const auto& op = group.operators[std::size_t(k)];
                    // On a special position several operators carry the atom onto the site. The
                    // loop goes on to the next operator when the tensor does not agree, and does
                    // not give up at the first one that fits the position.
                    if (frac_distance(apply_op(op, x), expected.sites[j].x) > 2e-4f) continue;
                    // Without a positive first term there is no tensor to compare, and the
                    // position alone decides.
                    if (!(a.beta[0] > 0.0f)) {
                        matched = true;
                        break;
                    }
                    // The tensor takes the same road as the position: first q into the new basis,
                    // then the rotation of the operator that was just found to fit.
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

// The expected volume is worked out from the cell parameters by the same routine that sets up the
// target cell of same_crystal.
float target_volume(const std::array<float, 6>& cell) {
    unit_cell::CELL_TYPE c;
    unit_cell::cell_init_from_parameters(c, cell);
    return c.volume;
}

}  // namespace


TEST(PhaseSettings, ChangesOfSettingAgreeWithCctbx) {
    const auto cases = oracle_cases();
    ASSERT_EQ(cases.size(), 10u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " -> " + c.target);
        CRYSTAL_PHASE_T p = read_phase(c.file);
        const auto target = group_of(c.target);
        if (c.kind == "standard") {
            // The status starts at -1, so a call that leaves it untouched cannot pass for a
            // success.
            int status = -1;
            phase_to_standard_setting(p, status);
            EXPECT_EQ(status, 0);
        } else {
            phase_change_setting(p, target);
        }
        EXPECT_EQ(p.spacegroup.number, target.number);
        EXPECT_EQ(p.spacegroup.hm_symbol, target.hm_symbol);
        EXPECT_NEAR(p.cell.volume, target_volume(c.cell), 0.01f);
        // The sizes must agree before same_crystal runs, because it indexes our atoms by the
        // number of the expected site.
        ASSERT_EQ(p.atoms.size(), c.sites.size());
        std::string why;
        EXPECT_TRUE(same_crystal(p, c, target, why)) << why;
        // The comparison tells a wrong origin apart.
        CRYSTAL_PHASE_T shifted = p;
        // The identity matrix leaves the cell as it is, so the metric still fits and the atoms
        // alone must cause the refusal. An eighth of a cell is not among the shifts of 0 or 1/2
        // that same_crystal tries.
        atoms_transform_setting(shifted.atoms, unit_cell::identity3(), {0.125f, 0.125f, 0.125f});
        EXPECT_FALSE(same_crystal(shifted, c, target, why));
    }
}
