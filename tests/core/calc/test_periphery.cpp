// The calculated pattern's periphery: the isotropic and dispersion
// structure-factor kernels with their trace, |F|² derivatives, the
// March–Dollase factor and the other intensity corrections, the fast
// structure-factor tables and the roughness correction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc_test_support.hpp"
#include "core/calc/fastfcal.hpp"
#include "core/calc/fsq_derivs.hpp"
#include "core/calc/intensity_corr.hpp"
#include "core/calc/reflgen.hpp"
#include "core/calc/roughness.hpp"
#include "core/calc/strfac.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/element_data.hpp"
#include "core/util/units.hpp"
#include "tests/core/temp_folder.hpp"

using namespace reflection_type_util;
using atom_basic::ATOM_TYPE;

namespace {

// Sends the listing to a file of its own while run works and returns what was written. The listing
// is switched away before the file is read, so that the text is complete. The folder object must
// live until the end because the path lies inside it.
std::string listing_of(const std::function<void()>& run) {
    const testfiles::TempFolder folder("periphery");
    const auto path = folder.path() / "velmo_periphery_listing.out";
    EXPECT_TRUE(fileutil::set_listing_file(path.string()));
    run();
    fileutil::set_listing_file("");
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::remove(path);
    return s.str();
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
    return n;
}

// Only β differs from 90°, which fits the monoclinic groups with b as the unique axis used in
// these tests.
const Cell6 kMono{5.0f, 6.0f, 7.0f, 90, 100, 90};

}  // namespace

TEST(StructureFactorVariants, IsotropicKernelsAndTheTraceOfTheDispersionKernel) {
    const auto alo = calc_species({"Al", "O"});
    const spginfom::SPACEG_TYPE g = calc_group("P 1 21/c 1");
    // The REF lines are expected only with an inversion centre at the origin, so the test stops
    // here if the group is read differently.
    ASSERT_EQ(g.centrosymmetry, 1);
    ATOM_TYPE aniso = calc_atom(1, 0.12f, 0.23f, 0.34f, 0.7f);
    // Only this atom has β terms. The copy in iso has them cleared, and equal results from the two
    // lists then show that the isotropic kernel ignores them.
    aniso.beta = {0.004f, 0.003f, 0.002f, 0.0005f, -0.0004f, 0.0003f};
    const atom_basic::AtomList atoms{aniso, calc_atom(2, 0.3f, 0.1f, 0.4f, 0.9f)};
    atom_basic::AtomList iso = atoms;
    iso[0].beta = {};
    const ReflectionList base = calc_reflections(g, kMono);
    ReflectionList a = base, b = base, c = base;
    strfacmod::structure_factors_b(a, atoms, g, alo, 0, false);   // β terms never read
    strfacmod::structure_factors_plain(b, iso, g, alo, 0);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].fc, b[i].fc);
    // One "REF:" line per reflection and atom on the centrosymmetric path
    // of the anisotropic dispersion kernel, to the listing; none from the
    // isotropic one or on a group without an inversion centre.
    const std::string ext = listing_of([&] { strfacmod::structure_factors_ext(c, atoms, g, alo, 0); });
    EXPECT_EQ(count_of(ext, "REF:"), int(base.size() * atoms.size()));
    // The second REF line must begin with "1 2", which means that the second number runs fastest:
    // 1 1, 1 2, then 2 1.
    EXPECT_EQ(ext.find("REF: 1 2 "), ext.find("REF:", ext.find("REF:") + 1));
    const std::string bext = listing_of([&] { strfacmod::structure_factors_b(c, atoms, g, alo, 0, true); });
    EXPECT_EQ(count_of(bext, "REF:"), 0);
    ReflectionList p1 = calc_reflections(calc_group("P 1 21 1"), kMono);
    const std::string acentric =
        listing_of([&] { strfacmod::structure_factors_ext(p1, atoms, calc_group("P 1 21 1"), alo, 0); });
    EXPECT_EQ(count_of(acentric, "REF:"), 0);
    // Some f'' makes kind-1 phases general, Fc = 2·|A + iB|.
    ReflectionList d = base;
    strfacmod::structure_factors_b_ext(d, iso, g, alo, 0);
    bool general = false;
    // Weak reflections are left out because rounding alone can turn their phase. One clear
    // reflection with a phase other than 0 or 180 is enough.
    for (const auto& r : d) general = general || (r.fc > 1 && r.ph != 0 && r.ph != 180);
    EXPECT_TRUE(general);
    // A kernel given an atom of no species leaves it out instead of reading past the list.
    atom_basic::AtomList bad = iso;
    // The species list has two entries, so index 9 points outside it. The result must equal that
    // of the list without this atom, bit for bit.
    bad.push_back(calc_atom(9, 0.5f, 0.5f, 0.5f, 1.0f));
    ReflectionList e = base;
    strfacmod::structure_factors_b(e, bad, g, alo, 0, false);
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].fc, b[i].fc);
}

TEST(FsqDerivatives, AtomColumnsAgreeWithCentralDifferences) {
    const auto alo = calc_species({"Al", "O"});
    // The groups cover three cases: no inversion centre, a centre at the origin, and a centre away
    // from the origin, as origin choice 1 of P 4/n has it.
    for (const char* symbol : {"P 1 21 1", "P 1 21/c 1", "P 4/n :1"}) {
        const spginfom::SPACEG_TYPE g = calc_group(symbol);
        const Cell6 cell = std::string(symbol) == "P 4/n :1" ? Cell6{6.1f, 6.1f, 4.3f, 90, 90, 90} : kMono;
        const atom_basic::AtomList atoms{calc_atom(1, 0.12f, 0.23f, 0.34f, 0.7f, 0.8f), calc_atom(2, 0.31f, 0.11f, 0.42f, 0.9f)};
        const ReflectionList list = calc_reflections(g, cell, 50.0f);
        ASSERT_GT(list.size(), 10u) << symbol;
        for (bool anomalous : {false, true}) {
            // The derivatives lie in one flat array with the parameter fastest, then the
            // reflection, then the atom. With 20 reflections, parameter 3 of reflection 2 for atom
            // 1 stands at 3 + 5·(2 + 20·1) = 113.
            std::vector<float> d(5 * list.size() * atoms.size()), th(list.size());
            std::span<float> ths(th);
            strfacmod::fsq_derivatives_dispatch(list, atoms, g, alo, 1.54056f, 0, anomalous, d, &ths);
            // Works out |F|² from scratch for a changed atom list. It fills a copy of the
            // reflections, so the base list stays the same for each difference. The squares are
            // formed in double to lose less in the subtraction.
            auto fsq = [&](const atom_basic::AtomList& at) {
                ReflectionList l = list;
                strfacmod::structure_factors_b(l, at, g, alo, 0, anomalous);
                std::vector<double> v;
                for (const auto& r : l) v.push_back(double(r.fc) * r.fc);
                return v;
            };
            for (std::size_t a = 0; a < atoms.size(); ++a) {
                for (int p = 0; p < 5; ++p) {
                    // Fractional coordinates get the smaller step because they enter through the
                    // phase, multiplied by 2π and the index, and so act more strongly than B or
                    // occupancy.
                    const float h = p < 3 ? 1e-4f : 1e-3f;
                    atom_basic::AtomList up = atoms, dn = atoms;
                    // The order of the pointers must match the order of the derivative columns: x,
                    // y, z, B, occupancy. They point into the fresh copies of this pass, so they
                    // are built again each time.
                    float* fu[] = {&up[a].x, &up[a].y, &up[a].z, &up[a].b_iso, &up[a].occupancy};
                    float* fd[] = {&dn[a].x, &dn[a].y, &dn[a].z, &dn[a].b_iso, &dn[a].occupancy};
                    *fu[p] += h;
                    *fd[p] -= h;
                    const auto vu = fsq(up), vd = fsq(dn);
                    double big = 0, worst = 0;
                    for (std::size_t i = 0; i < list.size(); ++i) {
                        const double fdv = (vu[i] - vd[i]) / (2 * h);
                        // Errors are measured against the largest derivative of the column. For a
                        // weak reflection the difference is mostly rounding, and a tolerance
                        // relative to its own value would fail.
                        big = std::max(big, std::fabs(fdv));
                        worst = std::max(worst, std::fabs(fdv - d[std::size_t(p) + 5 * (i + list.size() * a)]));
                    }
                    // Without this a column of zeros on both sides would pass the next check with
                    // nothing tested.
                    EXPECT_GT(big, 0.0);
                    EXPECT_LE(worst, 1e-2 * big) << symbol << " atom " << a << " parameter " << p << " anomalous "
                                                 << anomalous;
                }
            }
        }
        // Atoms of Biso 0 do not move the θ derivatives.
        atom_basic::AtomList cold{calc_atom(1, 0.12f, 0.23f, 0.34f, 0.0f)};
        // The angles' array starts at 7, so zeros at the end show that the call clears it and does
        // not merely add to it.
        std::vector<float> d(5 * list.size()), th(list.size(), 7.0f);
        std::span<float> ths(th);
        strfacmod::fsq_derivatives(list, cold, g, alo, 1.54056f, 0, d, &ths);
        for (float v : th) EXPECT_EQ(v, 0.0f);
    }
}

TEST(IntensityCorrections, MarchDollaseLimitsAndDerivative) {
    const spginfom::SPACEG_TYPE g = calc_group("P 4/m m m");
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {4.0f, 4.0f, 6.0f, 90, 90, 90});
    // Three angles to the preferred direction: 0°, 90° and one in between. The first two have
    // closed results that can be checked without summing over equivalents.
    ReflectionList list(3);
    list[0].l = 1;             // every equivalent along the direction
    list[1].h = 1;             // every equivalent perpendicular
    list[2].h = list[2].l = 1;  // in between
    const std::array<int, 3> c_axis{0, 0, 1};
    march_dollase_factor(list, 1.0f, c_axis, cell, g);
    for (const auto& r : list) EXPECT_NEAR(r.po, 1.0f, 1e-6);
    const float rr = 0.8f;
    march_dollase_factor(list, rr, c_axis, cell, g);
    // With the angle α to the direction the factor is (r²cos²α + sin²α/r) to the power -3/2. Along
    // the axis this is r⁻³ = 1.953 for r = 0.8, and perpendicular to it r^1.5 = 0.716.
    EXPECT_NEAR(list[0].po, std::pow(rr, -3.0f), 1e-4);
    EXPECT_NEAR(list[1].po, std::pow(rr, 1.5f), 1e-4);
    std::vector<float> d(3, 9.0f);
    march_dollase_factor_derivative(list, rr, c_axis, cell, g, d);
    for (int i = 0; i < 3; ++i) {
        // The factor is written into the reflections themselves, so each side of the difference
        // needs its own copy of the list.
        ReflectionList up = list, dn = list;
        march_dollase_factor(up, rr + 1e-3f, c_axis, cell, g);
        march_dollase_factor(dn, rr - 1e-3f, c_axis, cell, g);
        EXPECT_NEAR(d[std::size_t(i)], (up[std::size_t(i)].po - dn[std::size_t(i)].po) / 2e-3f, 2e-3) << i;
    }
    // A group without operators, or every term negative: 1, derivative 0.
    spginfom::SPACEG_TYPE none = g;
    // With no operators there is no equivalent to average over. The factor must fall back to 1,
    // not become 0/0.
    none.n_independent = 0;
    march_dollase_factor_derivative(list, rr, c_axis, cell, none, d);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list[std::size_t(i)].po, 1.0f);
    EXPECT_EQ(d[0], 0.0f);
    // For a perpendicular reflection the term is 1/(-0.5) = -2, which has no real power of -3/2,
    // so it is left out and 1 remains. The reflection along the axis has the term 0.25 and is not
    // part of this check.
    march_dollase_factor(list, -0.5f, c_axis, cell, g);
    EXPECT_EQ(list[1].po, 1.0f);

    REFLECTION_TYPE w;
    w.mult = 4;
    w.po = 0.5f;
    w.lp = {2.0f, 3.0f};
    w.corr = {0.9f, 0.7f};
    // Index 1 takes the second entry of both lp and corr: 4·0.5·3·0.7 = 4.2. Index 0 would give
    // 3.6.
    EXPECT_FLOAT_EQ(reflection_weight(w, 1), 4 * 0.5f * 3.0f * 0.7f);
    ReflectionList t(1);
    t[0].h = 1;
    t[0].k = 2;
    t[0].l = 3;
    transform_reflection_indices(t, {0.5f, 0, 0, 0, 1, 0, 0, 0, -1});
    EXPECT_EQ(t[0].h, 1);  // 0.5 rounds away from zero
    EXPECT_EQ(t[0].k, 2);
    EXPECT_EQ(t[0].l, -3);
}

TEST(IntensityCorrections, NormalisedStructureFactorsHaveUnitMeanSquare) {
    auto alo = calc_species({"Al", "O"});
    alo[0].number_in_cell = 4;
    alo[1].number_in_cell = 6;
    const spginfom::SPACEG_TYPE g = calc_group("P 1 21/c 1");
    ReflectionList list = calc_reflections(g, kMono);
    strfacmod::structure_factors_b(list, {calc_atom(1, 0.12f, 0.23f, 0.34f, 0.7f), calc_atom(2, 0.31f, 0.11f, 0.42f, 0.9f)}, g,
                                   alo, 0, false);
    // Fo is an exact multiple of Fc, so the two sets of E can differ by one common factor only,
    // which the checks below rely on.
    for (auto& r : list) r.fo = 3.0f * r.fc;
    std::vector<float> eo(list.size()), ec(list.size());
    std::span<float> so(eo), sc(ec);
    normalised_structure_factors(list, g, alo, 0.5f, 0.0f, 0, &so, &sc);
    double num = 0, den = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Each entry stands for mult equivalent reflections, so both sums carry that weight. A
        // plain mean over the list would not come out as 1.
        num += list[i].mult * double(eo[i]) * eo[i];
        den += list[i].mult;
    }
    EXPECT_NEAR(num / den, 1.0, 1e-4);
    // The observed E are the calculated ones times one scale.
    const float k = eo[3] / ec[3];
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_NEAR(eo[i], k * ec[i], 1e-4f * (1 + eo[i]));
    // A scale given as 4 is used in place of the one found from the mean square: Fo = 3·Fc divided
    // by √4 gives 1.5 times ec, which is kept from the first call. The null pointer leaves out the
    // calculated values.
    normalised_structure_factors(list, g, alo, 0.5f, 4.0f, 0, &so, nullptr);
    EXPECT_NEAR(eo[3], 3.0f * ec[3] / 2.0f, 1e-4f * eo[3]);
}

TEST(FastTables, AgreeWithTheFullStructureFactorSumAndUndo) {
    const auto alo = calc_species({"Al", "O"});
    // Two atoms share a species, so the tables have to keep atoms of the same species apart by
    // their B and occupancy.
    const atom_basic::AtomList atoms{calc_atom(1, 0.12f, 0.23f, 0.34f, 0.7f), calc_atom(2, 0.31f, 0.11f, 0.42f, 0.9f),
                                     calc_atom(2, 0.71f, 0.61f, 0.02f, 0.4f, 0.5f)};
    for (const char* symbol : {"P 1 21 1", "P 1 21/c 1"}) {
        const spginfom::SPACEG_TYPE g = calc_group(symbol);
        ReflectionList list = calc_reflections(g, kMono), full = list;
        ASSERT_GT(list.size(), 10u);
        // The full sum serves as the reference. It works on its own copy, because the table build
        // writes its results into list.
        strfacmod::structure_factors_b(full, atoms, g, alo, 0, false);
        fastfcal::SfactorTables tables, saved;
        std::vector<int> sp;
        fastfcal::build_sfactor_tables(list, atoms, g, alo, 0, tables, saved, sp);
        // Exact cosines with the inversion at the origin; a 0.1° table otherwise.
        const float tol = g.centrosymmetry == 1 ? 1e-4f : 1e-2f;
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_NEAR(list[i].fc, full[i].fc * full[i].fc, tol * (full[i].fc * full[i].fc) + 0.05f)
                << symbol << " " << list[i].h << list[i].k << list[i].l;
        // Move atoms 0 and 2, recompute, then restore and re-form: the old |F|².
        const std::vector<int> moved{0, 2};
        // Sums and weights have to be saved before the new values overwrite them. Only the atoms
        // in moved are saved, so the restore below must get the same indices.
        fastfcal::sfactor_save_sums(moved, g, tables, saved);
        fastfcal::sfactor_save_weights(moved, tables, saved);
        const ReflectionList before = list;
        // This short list runs parallel to moved: entry 0 is atom 0 and entry 1 is atom 2. One
        // gets a new position and the other a new B, so both the sums and the weights have to
        // change.
        atom_basic::AtomList shifted{atoms[0], atoms[2]};
        shifted[0].x += 0.05f;
        shifted[1].b_iso = 3.0f;
        fastfcal::sfactor_atom_sums(list, shifted, moved, g, tables);
        fastfcal::sfactor_update_weights(list, shifted, moved, g, tables);
        // The reference needs the complete atom list, so the two changed atoms are put back at
        // their own places, 0 and 2.
        atom_basic::AtomList all = atoms;
        all[0] = shifted[0];
        all[2] = shifted[1];
        ReflectionList again = before;
        strfacmod::structure_factors_b(again, all, g, alo, 0, false);
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_NEAR(list[i].fc, again[i].fc * again[i].fc, tol * again[i].fc * again[i].fc + 0.05f);
        fastfcal::sfactor_restore_sums(moved, g, tables, saved);
        fastfcal::sfactor_restore_weights(moved, tables, saved);
        // No atom is handed over, so nothing is calculated anew and |F|² is formed from the
        // restored tables. The saved numbers come back as they were, which is why the next line
        // can ask for equality and not nearness.
        fastfcal::sfactor_atom_sums(list, {}, {}, g, tables);
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].fc, before[i].fc);
        fastfcal::free_sfactor_tables(tables, saved);
        EXPECT_TRUE(tables.empty());
        EXPECT_TRUE(saved.empty());
    }
    // These are the values of the approximation, not of the true cosine: it gives 0.9994 at 0
    // instead of 1, and 0.54061 at 1 instead of 0.54030.
    EXPECT_NEAR(fastfcal::fast_cos(0.0f), 0.99940306f, 1e-7);
    EXPECT_NEAR(fastfcal::fast_cos(1.0f), 0.54061401f, 1e-6);
    EXPECT_NEAR(fastfcal::fast_cos(5.5f), 0.70927f, 1e-4);
    // Entry 3599 is the cosine of 359.9° and entry 7199 the sine of the same angle, so the sines
    // follow the 3600 cosines in steps of 0.1°.
    EXPECT_NEAR(fastfcal::trig_table(3599), 0.99999845f, 1e-7);
    EXPECT_NEAR(fastfcal::trig_table(7199), -0.0017453f, 1e-6);
}

TEST(Roughness, WorkedValuesNeutralCasesAndListing) {
    using profile_function::surface_roughness_correction;
    using profile_function::surface_roughness_with_derivatives;
    // At 180° sin θ is 1 and the factor is normalised to 1 there, so the second angle tests the
    // normalisation.
    const std::vector<float> tt{30.0f, 180.0f};
    struct Case {
        int type;
        float pos, a1, a2;
    };
    // The type 3 position value can be traced: the factor is (a1 + (1 - a1)·exp(-a2/sin θ)) over
    // the same sum at sin θ = 1. At θ = 15° its slope is 1.0676 per radian of θ, and times π/360
    // this is 0.0093167 per degree of 2θ.
    for (const Case& c : {Case{3, 0.0093167f, 0.46829f, -0.96179f}, Case{4, -0.027095f, -0.13515f, 5.5101f}}) {
        // pd holds two derivatives for each of the two angles. Entries 0 and 1 are a1 and a2 at
        // 30°.
        std::vector<float> f(2), pd(4), xd(2);
        surface_roughness_correction(f, tt, c.type, {0.3f, 0.2f});
        surface_roughness_with_derivatives(tt, c.type, {0.3f, 0.2f}, pd, xd);
        EXPECT_NEAR(xd[0], c.pos, 2e-6) << c.type;
        EXPECT_NEAR(pd[0], c.a1, 2e-5) << c.type;
        EXPECT_NEAR(pd[1], c.a2, 2e-4) << c.type;
        EXPECT_FLOAT_EQ(f[1], 1.0f);
        // Position derivative against the factor itself (per degree).
        std::vector<float> up(1), dn(1);
        surface_roughness_correction(up, std::vector<float>{30.01f}, c.type, {0.3f, 0.2f});
        surface_roughness_correction(dn, std::vector<float>{29.99f}, c.type, {0.3f, 0.2f});
        EXPECT_NEAR(xd[0], (up[0] - dn[0]) / 0.02f, 2e-4) << c.type;
    }
    // In type 3 the exponentials drop out with a2 = 0 or a1 = 1, and in type 4 the amplitude a1 is
    // 0. Types 0 and 7 have no formula. The start value 5 shows that the call writes the 1 itself.
    for (auto [type, a1, a2] : {std::tuple{3, 0.3f, 0.0f}, {3, 1.0f, 0.4f}, {4, 0.0f, 0.4f}, {0, 0.3f, 0.2f},
                                {7, 0.3f, 0.2f}}) {
        std::vector<float> f(2, 5.0f);
        surface_roughness_correction(f, tt, type, {a1, a2});
        EXPECT_NEAR(f[0], 1.0f, 1e-6) << type;
    }
    std::vector<float> pd(4, 8.0f), xd(2, 8.0f);
    // Unlike the plain correction, which writes 1, the derivative form leaves its arrays alone for
    // an unknown type.
    surface_roughness_with_derivatives(tt, 7, {0.3f, 0.2f}, pd, xd);
    EXPECT_EQ(pd[0], 8.0f);
    const std::string text = listing_of([] {
        profile_function::print_surface_roughness(fileutil::kListingUnit, 3, {0.1f, 0.25f});
        profile_function::print_surface_roughness(fileutil::kListingUnit, 0, {0.1f, 0.25f});
        profile_function::print_surface_roughness(fileutil::kListingUnit, 7, {0.1f, 0.25f});
    });
    // Three calls give one heading and two pairs of parameters, so one of the types 0 and 7 prints
    // nothing and the other prints the pair without a heading.
    EXPECT_EQ(text, "Absorption correction, Suortti formula\na1             0.100\na2             0.250\n"
                    "a1             0.100\na2             0.250\n");
}
