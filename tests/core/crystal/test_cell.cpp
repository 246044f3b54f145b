/*
 * Tests the unit-cell routines: derived quantities, constraints by crystal system, uncertainties,
 * the binary record, changes of setting and listings. A cell holds its six parameters together
 * with the volume, metric tensors and orthogonalisation matrices derived from them, and much of
 * the testing concerns which calls renew which of these. Expected values come from hand
 * calculation, from a reference file, or from identities such as N.M = 1. Tests that need a space
 * group get it through group_of(), which loads the library on first use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/crystal/unitcell.hpp"
#include "tests/core/crystal/crystal_test_support.hpp"

using namespace unit_cell;

namespace {

// A tolerance of 0 asks for equal values.
void expect_mat_near(const Mat3& a, const Mat3& b, float tol, const std::string& what) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[std::size_t(i)], b[std::size_t(i)], tol) << what << " element " << i;
}

// Reads up to the first word that is not a number, and gives an empty vector for blank text.
std::vector<float> numbers(const std::string& text) {
    std::istringstream s(text);
    std::vector<float> v;
    float x;
    while (s >> x) v.push_back(x);
    return v;
}

// Takes the nine numbers in row order. The vector must hold at least nine, as nothing is checked
// here.
Mat3 mat_of(const std::vector<float>& v) {
    Mat3 m{};
    for (int i = 0; i < 9; ++i) m[std::size_t(i)] = v[std::size_t(i)];
    return m;
}

}  // namespace

TEST(UnitCell, DefaultAndOrthogonalCells) {
    CELL_TYPE cell;
    EXPECT_EQ(cell_get_parameters(cell), (Cell6{10, 10, 10, 90, 90, 90}));
    EXPECT_EQ(cell.volume, 1000.0f);
    expect_mat_near(cell.orth, diagonal3(10, 10, 10), 0, "orth");
    expect_mat_near(cell.recip_metric, diagonal3(0.01f, 0.01f, 0.01f), 0, "G*");

    // The uncertainties and refinement codes are set first to show that cell_set_parameters()
    // leaves them in place while it renews the derived quantities.
    cell.esd = {0.1f, 0, 0, 0, 0, 0};
    cell.refine_code = {1, 0, 0, 0, 0, 0};
    cell_set_parameters(cell, {5, 6, 7, 90, 90, 90});
    EXPECT_NEAR(cell.volume, 210.0f, 1e-3f);
    expect_mat_near(cell.metric, diagonal3(25, 36, 49), 1e-4f, "G");
    expect_mat_near(cell.recip_metric, diagonal3(1 / 25.0f, 1 / 36.0f, 1 / 49.0f), 1e-7f, "G*");
    expect_mat_near(cell.deorth, diagonal3(0.2f, 1 / 6.0f, 1 / 7.0f), 1e-7f, "N");
    EXPECT_EQ(cell.esd[0], 0.1f);
    EXPECT_EQ(cell.refine_code[0], 1);

    Cell6 hex{3, 3, 5, 90, 90, 120};
    Cell6 r = reciprocal_cell_parameters(hex);
    EXPECT_NEAR(cell_volume(hex), 45.0f * std::sin(120.0f * kDegToRadShortF), 1e-4f);
    // a* = 1 / (3 sin 120°) = 0.385, which is 2 / (3√3).
    EXPECT_NEAR(r[0], 2 / (3 * std::sqrt(3.0f)), 1e-6f);
    // The last three reciprocal parameters are cosines, not angles: γ* is 60°, so the entry is
    // 0.5.
    EXPECT_NEAR(r[5], 0.5f, 1e-6f);
    // The x component of b is b cos γ = 3 · (-0.5).
    EXPECT_NEAR(at(orth_matrix_from_parameters(hex), 0, 1), -1.5f, 1e-5f);
}

// Volume, metric tensors and orthogonalisation of real cells against cctbx.
TEST(UnitCell, RealCellsAgreeWithIndependentOracle) {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/crystal2/cells_oracle.txt");
    ASSERT_TRUE(in);
    std::string line;
    int cells = 0;
    while (std::getline(in, line)) {
        if (line.rfind("cell ", 0) != 0) continue;
        // The search from position 5 skips "cell " and finds the blank after the name. The six
        // parameters lie between it and the '|'.
        std::vector<float> p = numbers(line.substr(line.find(' ', 5), line.find('|') - line.find(' ', 5)));
        ASSERT_EQ(p.size(), 6u);
        // The line after a cell holds four parts separated by '|': volume, G, G* and M.
        std::getline(in, line);
        std::vector<std::string> parts;
        std::istringstream ps(line);
        for (std::string part; std::getline(ps, part, '|');) parts.push_back(part);
        ASSERT_EQ(parts.size(), 4u);
        CELL_TYPE cell;
        cell_init_from_parameters(cell, {p[0], p[1], p[2], p[3], p[4], p[5]});
        const float v = numbers(parts[0])[0];
        SCOPED_TRACE(line.substr(0, 20));
        EXPECT_NEAR(cell.volume, v, v * 2e-6f);
        expect_mat_near(cell.metric, mat_of(numbers(parts[1])), 1e-4f, "G");
        expect_mat_near(cell.recip_metric, mat_of(numbers(parts[2])), 1e-7f, "G*");
        expect_mat_near(cell.orth, mat_of(numbers(parts[3])), 2e-5f, "M");
        expect_mat_near(mat_mul(cell.deorth, cell.orth), identity3(), 1e-6f, "N.M");
        // The second convention, with c along z, has no reference values, so its two matrices are
        // checked as inverses of each other.
        Mat3 mz = orth_matrix_c_along_z(cell_get_parameters(cell));
        expect_mat_near(mat_mul(deorth_matrix_c_along_z(cell_get_parameters(cell)), mz), identity3(), 1e-6f, "M'^-1.M'");
        Cell6 back = parameters_from_metric(cell.metric);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[std::size_t(i)], p[std::size_t(i)], 2e-3f);
        ++cells;
    }
    // Without this count a file with no "cell " lines would pass.
    EXPECT_EQ(cells, 4);
}

TEST(UnitCell, RefinementCodesAndConstraints) {
    CELL_TYPE cell;
    cell_set_system_refine_codes(cell, group_of("Fm-3m"), 1);
    // A code of 0 or more belongs to a free parameter. On a length, -1 ties it to a, on an angle
    // it ties it to α, and -90 or -120 marks an angle fixed at that value.
    EXPECT_EQ(cell.refine_code, (Codes6{1, -1, -1, -90, -90, -90}));
    cell_set_system_refine_codes(cell, group_of("Fm-3m"), 0);
    EXPECT_EQ(cell.refine_code, (Codes6{0, -1, -1, -90, -90, -90}));
    EXPECT_EQ(system_refine_codes(group_of("P 1 1 21/b")), (Codes6{0, 0, 0, -90, -90, 0}));
    // With rhombohedral axes all lengths follow a and all angles follow α. The same lattice on
    // hexagonal axes, in the next check, has a and c free.
    EXPECT_EQ(system_refine_codes(group_of("R -3 :R")), (Codes6{0, -1, -1, 0, -1, -1}));
    EXPECT_EQ(system_refine_codes(group_of("R -3")), (Codes6{0, -1, 0, -90, -90, -120}));

    // b would be free in P21/c, but its code here is -1, and its uncertainty becomes 0. The cell's
    // own codes therefore decide which uncertainties are kept.
    cell.refine_code = {1, -1, 1, -90, 1, -90};
    cell.esd = {};
    cell_set_esds_constrained(cell, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, group_of("P21/c"));
    EXPECT_EQ(cell.esd, (Cell6{0.1f, 0, 0.3f, 0, 0.5f, 0}));

    cell_set_parameters(cell, {5.1f, 5.2f, 5.3f, 60, 61, 62});
    cell_apply_system_constraints(cell, group_of("R 3 :R"));
    EXPECT_EQ(cell_get_parameters(cell), (Cell6{5.1f, 5.1f, 5.1f, 60, 60, 60}));
    cell_set_parameters(cell, {5.1f, 5.2f, 5.3f, 60, 61, 62});
    cell_apply_system_constraints(cell, group_of("P6/mmm"));
    // Only b is made equal to a. The angles stay at 60, 61 and 62 although the system fixes them
    // at 90, 90 and 120, so a caller cannot rely on this function to set fixed angles.
    EXPECT_EQ(cell_get_parameters(cell), (Cell6{5.1f, 5.1f, 5.3f, 60, 61, 62}));

    // only the orthogonalisation matrices follow the parameters here
    CELL_TYPE c2;
    // Assigning the member directly updates nothing else, so the volume and metric still describe
    // the 10 Å cube after the call.
    c2.a = 5;
    cell_update_orth_matrices(c2);
    EXPECT_EQ(at(c2.orth, 0, 0), 5.0f);
    EXPECT_EQ(c2.volume, 1000.0f);
    EXPECT_EQ(at(c2.metric, 0, 0), 100.0f);

    // The 7 agrees with 2π / (10 · 0.1) = 6.28 rounded up.
    EXPECT_EQ(cell_kpoint_grid(CELL_TYPE{}, 0.1f), (std::array<int, 3>{7, 7, 7}));
}

TEST(UnitCell, UncertaintiesOfVolumeAndDistance) {
    Cell6 p{10, 10, 10, 90, 90, 90};
    const float v = cell_volume(p);
    EXPECT_EQ(cell_volume_esd(v, p, {}), 0.0f);
    // With a alone uncertain, the relative error of V is that of a: 1000 · 0.01 / 10 = 1. Three
    // equal contributions add as squares, which gives √3 in the next check.
    EXPECT_NEAR(cell_volume_esd(v, p, {0.01f, 0, 0, 0, 0, 0}), v * 0.01f / 10, 1e-4f);
    EXPECT_NEAR(cell_volume_esd(v, p, {0.01f, 0.01f, 0.01f, 0, 0, 0}), std::sqrt(3.0f), 1e-4f);

    auto d = orth_matrix_derivatives(p);
    DistanceEsd r = distance_with_esd({0.01f, 0, 0, 0, 0, 0}, orth_matrix_from_parameters(p), d, {0, 0, 0},
                                      {0.1f, 0, 0}, {}, {});
    // The distance is 0.1 · 10 = 1 Å, and the error of a scales with the same fraction: 0.1 · 0.01
    // = 0.001.
    EXPECT_NEAR(r.d, 1.0f, 1e-6f);
    EXPECT_NEAR(r.esd, 0.001f, 1e-7f);
    // For coinciding atoms the distance is 0 and its derivative undefined, so the uncertainty has
    // to come out as 0 and not as NaN.
    r = distance_with_esd({0.01f, 0, 0, 0, 0, 0}, orth_matrix_from_parameters(p), d, {0.2f, 0, 0}, {0.2f, 0, 0}, {}, {});
    EXPECT_EQ(r.d, 0.0f);
    EXPECT_EQ(r.esd, 0.0f);

    // derivatives of M against central differences of a triclinic cell
    Cell6 t{5, 6, 7, 80, 85, 95};
    auto dt = orth_matrix_derivatives(t);
    for (int k = 0; k < 6; ++k) {
        Cell6 hi = t, lo = t;
        // The steps are 0.01 Å for lengths and 0.5° for angles.
        float h = k < 3 ? 1e-2f : 0.5f;
        hi[std::size_t(k)] += h;
        lo[std::size_t(k)] -= h;
        Mat3 a = orth_matrix_from_parameters(hi), b = orth_matrix_from_parameters(lo);
        // The angle derivatives are per radian while h is in degrees, so the difference quotient
        // is converted before the comparison.
        float scale = k < 3 ? 1.0f : kDegToRadShortF;
        for (int e = 0; e < 9; ++e)
            EXPECT_NEAR(dt[std::size_t(k)][std::size_t(e)], (a[std::size_t(e)] - b[std::size_t(e)]) / (2 * h * scale), 2e-2f)
                << "parameter " << k << " element " << e;
    }
}

TEST(UnitCell, RecordRoundTripAndShortFile) {
    CELL_TYPE cell;
    cell_init_from_parameters(cell, {5.43f, 6, 7.5f, 88, 99, 101});
    cell.esd = {0.001f, 0.002f, 0.003f, 0.1f, 0.2f, 0.3f};
    cell.refine_code = {1, 1, 1, 1, 1, -90};
    cell_update_orth_matrices(cell);
    std::stringstream file;
    write_cell(file, cell);
    EXPECT_EQ(file.str().size(), 228u);
    CELL_TYPE back;
    errormod::ERROR_TYPE err;
    read_cell_parameters(file, back, err);
    ASSERT_FALSE(err.error);
    // Comparing the bytes covers the derived matrices, uncertainties and codes along with the
    // parameters, so all of them must come back bit for bit.
    EXPECT_EQ(std::memcmp(&back, &cell, sizeof cell), 0);

    read_cell_parameters(file, back, err);  // at the end of the file
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "Error on reading cell parameters");
    // 100 of the 228 bytes, so the record breaks off in the middle.
    std::stringstream shorter(file.str().substr(0, 100));
    read_cell_parameters(shorter, back, err);
    EXPECT_TRUE(err.error);
}

TEST(UnitCell, TransformationsBetweenSettings) {
    CELL_TYPE cell, out;
    cell_init_from_parameters(cell, {5, 6, 7, 80, 85, 95});
    cell.esd = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    // The rows of the matrix are the new axes in terms of the old: a' = b, b' = c, c' = a. So α'
    // lies between c and a and is the old β, 85. In the same way β' is the old γ, 95, and γ' the
    // old α, 80.
    cell_transform(cell, {0, 1, 0, 0, 0, 1, 1, 0, 0}, out);
    Cell6 p = cell_get_parameters(out);
    Cell6 want{6, 7, 5, 85, 95, 80};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[std::size_t(i)], want[std::size_t(i)], 1e-3f);
    // The uncertainties are cleared, not carried over to the new axes.
    EXPECT_EQ(out.esd, Cell6{});

    // c-unique P 1 1 21/a (number 14, basis to standard b,c,a) to P 1 21/c 1
    spginfom::SPACEG_TYPE g = group_of("P 1 1 21/a");
    cell_init_from_parameters(cell, {5, 6, 7, 90, 90, 100});
    cell.esd = {0.01f, 0.01f, 0.01f, 0, 0, 0.1f};
    Mat3 am{};
    Vec3 as{};
    int status = -1;
    std::ostringstream listing;
    // Both g and cell are changed in place: g becomes the standard setting, and the cell gets the
    // axes b, c, a. The unique angle of 100° moves from γ to β.
    transform_to_standard(g, cell, &listing, status, &am, &as);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g.hm_symbol, "P 1 21/c 1");
    EXPECT_TRUE(g.is_standard);
    p = cell_get_parameters(cell);
    want = {6, 7, 5, 90, 100, 90};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[std::size_t(i)], want[std::size_t(i)], 1e-3f);
    EXPECT_EQ(cell.esd, Cell6{});
    EXPECT_NE(listing.str().find(" Transformation to standard setting\n Input cell in P 1 1 21/a\n"), std::string::npos);
    EXPECT_NE(listing.str().find(" Output cell in P 1 21/c 1\n"), std::string::npos);

    // g is already standard after the first call, so there is nothing to transform and the status
    // is 1.
    transform_to_standard(g, cell, nullptr, status);
    EXPECT_EQ(status, 1);
    std::ostringstream to_std;
    // The cell was changed by the earlier transformation and has to be set again in the source
    // setting.
    cell_init_from_parameters(cell, {5, 6, 7, 90, 90, 100});
    transform_setting(group_of("P 1 1 21/a"), group_of("P21/c"), cell, &to_std, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(to_std.str().rfind(" Transformation to standard setting\n", 0), 0u);
    EXPECT_NEAR(cell.beta, 100.0f, 1e-3f);
    std::ostringstream other;
    // The way back: the cell is now in P 1 21/c 1, and its β of 100° returns to γ.
    transform_setting(group_of("P21/c"), group_of("P 1 1 21/a"), cell, &other, status);
    EXPECT_EQ(other.str().rfind(" Transformation to setting P 1 1 21/a\n Input cell in P 1 21/c 1\n", 0), 0u);
    EXPECT_NE(other.str().find("\nOutput cell in P 1 1 21/a\n"), std::string::npos);
    EXPECT_NEAR(cell.gamma, 100.0f, 1e-3f);
    // Status 1 also covers groups of different number, between which no change of setting exists,
    // and the next call, where source and target are the same.
    transform_setting(group_of("P21/c"), group_of("Pnma"), cell, nullptr, status);
    EXPECT_EQ(status, 1);
    transform_setting(group_of("P21/c"), group_of("P21/c"), cell, nullptr, status);
    EXPECT_EQ(status, 1);
}

// Between two non-standard settings the shift of the second change of basis
// is carried through the matrix of the first.
TEST(UnitCell, ComposedChangeOfBasisCarriesTheShift) {
    // Two settings of group 50 with different axes and origins, so both the matrix and the shift
    // matter.
    spginfom::SPACEG_TYPE src = group_of("Pcna:2"), dst = group_of("Pncb:1");
    ASSERT_EQ(src.number, 50);
    ASSERT_EQ(dst.number, 50);
    CELL_TYPE cell;
    cell_init_from_parameters(cell, {5, 6, 7, 90, 90, 90});
    Mat3 am{};
    Vec3 as{};
    int status = -1;
    transform_setting(src, dst, cell, nullptr, status, &am, &as);
    ASSERT_EQ(status, 0);
    // An atom of the source setting moved with (am, as) must be mapped by the
    // target's operators onto images of the moved atom.
    const Vec3 x{0.11f, 0.23f, 0.37f};
    Vec3 y = mat_vec(am, x);
    for (int i = 0; i < 3; ++i) y[std::size_t(i)] += as[std::size_t(i)];
    // For each source operator, the image of x is moved with (am, as). Some target operator
    // applied to y, the moved x, must give the same point.
    for (int k = 0; k < src.n_operators; ++k) {
        const auto& op = src.operators[std::size_t(k)];
        Vec3 img{};
        for (int i = 0; i < 3; ++i)
            img[std::size_t(i)] = float(op.r(i, 0)) * x[0] + float(op.r(i, 1)) * x[1] + float(op.r(i, 2)) * x[2] +
                                  op.translation[std::size_t(i)];
        Vec3 moved = mat_vec(am, img);
        for (int i = 0; i < 3; ++i) moved[std::size_t(i)] += as[std::size_t(i)];
        bool matched = false;
        for (int j = 0; j < dst.n_operators && !matched; ++j) {
            const auto& t = dst.operators[std::size_t(j)];
            bool all = true;
            for (int i = 0; i < 3 && all; ++i) {
                float v = float(t.r(i, 0)) * y[0] + float(t.r(i, 1)) * y[1] + float(t.r(i, 2)) * y[2] +
                          t.translation[std::size_t(i)] - moved[std::size_t(i)];
                // The points may differ by whole lattice translations, so only the distance to the
                // nearest integer counts.
                all = std::fabs(v - std::round(v)) < 1e-4f;
            }
            matched = all;
        }
        EXPECT_TRUE(matched) << "operator " << k + 1;
    }
}

TEST(UnitCell, Listings) {
    std::ostringstream plain;
    // Without uncertainties the plain listing with all six parameters is written, even for "CU".
    print_cell_parameters({10, 10, 10, 90, 90, 90}, nullptr, "CU", plain);
    EXPECT_EQ(plain.str(),
              " Cell parameters\n"
              "     a = 10.00000           b = 10.00000      c = 10.00000\n"
              " alpha = 90.000          beta = 90.000    gamma = 90.000\n"
              " Cell volume: 1000.00\n");
    // Only a has an uncertainty, so that of the volume is 160.18 · 0.0012 / 5.4309 = 0.035,
    // printed as (4).
    Cell6 esd{0.0012f, 0, 0, 0, 0, 0};
    std::ostringstream cu, all;
    print_cell_parameters({5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, &esd, "CU", cu);
    // columns: label 5-12, value from 13; label 30-37, value from 38
    EXPECT_EQ(cu.str(), "         a= 5.4309(12)       Volume= 160.18(4)\n");
    // Case matters: "CU" lists a and the volume alone, while "cu" lists all the parameters.
    print_cell_parameters({5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, &esd, "cu", all);
    EXPECT_EQ(all.str(),
              "         a= 5.4309(12)            b= 5.43090          c= 5.43090\n"
              "     alpha= 90.000             beta= 90.000       gamma= 90.000\n"
              "    Volume= 160.18(4)\n");

    std::ostringstream t;
    print_transformation(t, identity3(), {0, 0, 0}, "a,b,c");
    EXPECT_EQ(t.str(),
              " Transformation matrix (P,p): a,b,c; 0, 0, 0\n"
              "        [  1  0  0]  [  0]\n"
              " (P,p): [  0  1  0]  [  0]\n"
              "        [  0  0  1]  [  0]\n");
    std::ostringstream r;
    // Without the basis text the matrix and shift are printed as decimals.
    print_transformation(r, identity3(), {0.25f, 0, 0});
    EXPECT_NE(r.str().find("[     1.000     0.000     0.000]  [     0.250]"), std::string::npos);
}

TEST(UnitCell, FrameAlongPlaneNormal) {
    CELL_TYPE cell;
    cell_init_from_parameters(cell, {1, 1, 1, 90, 90, 90});
    Mat3 frame{};
    frame_along_direction({0, 0, 1}, cell, frame);
    expect_mat_near(frame, identity3(), 1e-6f, "frame");
    // any plane of a triclinic cell: a right-handed orthonormal frame, z along the normal
    cell_init_from_parameters(cell, {5, 6, 7, 80, 85, 95});
    // {0, 0, 3} shows that the length of the indices does not enter the frame.
    for (Vec3 h : {Vec3{1, 1, 1}, Vec3{1, 2, 0}, Vec3{2, 1, 2}, Vec3{1, 1, 2}, Vec3{0, 0, 3}}) {
        frame_along_direction(h, cell, frame);
        // The columns of frame are the new axes in fractional coordinates. Multiplying by M makes
        // them Cartesian, and then orthonormality can be tested as CᵀC = 1.
        Mat3 cart = mat_mul(cell.orth, frame);
        expect_mat_near(mat_mul(transpose3(cart), cart), identity3(), 1e-5f, "orthonormal");
        // Orthonormality alone would also admit a left-handed frame, whose determinant is -1.
        EXPECT_NEAR(det3(cart), 1.0f, 1e-5f);
        // Plane indices transform with the transposed inverse of M, not with M itself.
        Vec3 n = mat_vec(transpose3(cell.deorth), h);  // Cartesian plane normal
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(at(cart, i, 2), n[std::size_t(i)] / len, 1e-5f);
    }
    // Zero indices define no direction, and the caller's matrix must be left untouched.
    Mat3 keep = diagonal3(7, 7, 7);
    frame_along_direction({0, 0, 0}, cell, keep);
    EXPECT_EQ(keep, diagonal3(7, 7, 7));
}

// The double-precision G* is the inverse of G to double precision, exactly
// symmetric (equal reflections must get equal 2θ), and agrees with the
// single-precision one built from the reciprocal parameters.
TEST(UnitCell, DoubleReciprocalMetricInvertsTheMetric) {
    for (const Cell6& p :
         {Cell6{5.43f, 5.43f, 5.43f, 90, 90, 90}, Cell6{3.25f, 3.25f, 5.21f, 90, 90, 120},
          Cell6{7.1f, 8.3f, 9.7f, 71.3f, 103.9f, 117.2f}, Cell6{9.0f, 9.0f, 9.0f, 13.9f, 13.9f, 13.9f}}) {
        SCOPED_TRACE(p[3]);
        const Mat3d gs = reciprocal_metric_double(p);
        const double d = numutil::kDegToRad<double>;
        const double ca = std::cos(p[3] * d), cb = std::cos(p[4] * d), cg = std::cos(p[5] * d);
        const double a = p[0], b = p[1], c = p[2];
        // G is built here from the same float parameters widened to double, so rounding in the
        // input does not count as an error of the inverse.
        const Mat3d g{a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(at(gs, i, j), at(gs, j, i));
                double s = 0.0;
                for (int k = 0; k < 3; ++k) s += at(g, i, k) * at(gs, k, j);
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9);
            }
        // The narrow cell with angles of 13.9° is left out of the comparison with single
        // precision; its inverse is still checked above.
        if (p[3] > 20.0f) {
            const Mat3 gf = reciprocal_metric_from_parameters(p);
            for (int k = 0; k < 9; ++k) EXPECT_NEAR(gs[std::size_t(k)], gf[std::size_t(k)], 1e-5 * std::fabs(gs[0]));
        }
    }
}

// The two forms of uᵀGu: u·(Gu) and the nine-term sum; both give the squared
// length, and the vector helpers serve float and double alike.
TEST(UnitCell, MetricProductsAndVectorHelpers) {
    const Mat3 g = metric_from_parameters({7.1f, 8.3f, 9.7f, 71.3f, 103.9f, 117.2f});
    const Vec3 u{0.25f, -0.5f, 0.125f};
    const Mat3 o = orth_matrix_from_parameters({7.1f, 8.3f, 9.7f, 71.3f, 103.9f, 117.2f});
    const Vec3 x = mat_vec(o, u);
    // The reference length comes from Cartesian coordinates and does not use G.
    const float length2 = dot(x, x);
    EXPECT_NEAR(metric_product(u, g, u), length2, 1e-5f * length2);
    EXPECT_NEAR(metric_square(u, g), length2, 1e-5f * length2);
    // The unit vector along a picks out the first diagonal element, so the result must be exact.
    EXPECT_EQ(metric_square(Vec3{1, 0, 0}, g), at(g, 0, 0));
    // These values and their products are exact in binary, 6 - 1 - 2 = 3, which is why equality
    // can be asked for.
    const Vec3d a{1.5, -2.0, 0.25}, b{4.0, 0.5, -8.0};
    EXPECT_EQ(dot(a, b), 1.5 * 4.0 - 2.0 * 0.5 - 0.25 * 8.0);
    EXPECT_EQ(sub(a, b), (Vec3d{-2.5, -2.5, 8.25}));
    EXPECT_EQ(sub(Vec3{1, 2, 3}, Vec3{3, 2, 1}), (Vec3{-2, 0, 2}));
}
