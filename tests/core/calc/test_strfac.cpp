// Structure factors: the kernels against a direct summation over every
// operator of the group (centring included) in double precision, the
// screening of atoms the kernels cannot evaluate, and the phase rounding.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

#include "calc_test_support.hpp"
#include "core/calc/reflgen.hpp"
#include "core/calc/strfac.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/element_data.hpp"
#include "tests/core/util/width_limit.hpp"

using namespace reflection_type_util;
using atom_basic::ATOM_TYPE;

namespace {

ATOM_TYPE atom(int species, float x, float y, float z, float b, float site = 1.0f) {
    ATOM_TYPE a;
    a.x = x;
    a.y = y;
    a.z = z;
    a.b_iso = b;
    // Species count from 1. direct_sum gets the list entry back as type_code / 100 - 1, so species
    // 2 is stored as 200 and reads entry 1 of the form factors.
    a.type_code = 100 * species;
    a.element_index = species;  // any non-zero entry
    a.doc_factor = site;
    return a;
}

// F = Σ atoms Σ all operators f·occ·site·T·exp(2πi h·(R x + t)), double precision.
std::complex<double> direct_sum(const REFLECTION_TYPE& r, const atom_basic::AtomList& atoms,
                                const spginfom::SPACEG_TYPE& g, const elements::ElementList& species) {
    const std::vector<float> f = elements::scattering_factor(species, r.stl2, 0);
    std::complex<double> F = 0;
    for (const ATOM_TYPE& a : atoms) {
        for (int j = 0; j < g.n_operators; ++j) {
            const auto& op = g.operators[std::size_t(j)];
            const double x[3] = {a.x, a.y, a.z};
            double phase = 0;
            double hp[3];
            for (int m = 0; m < 3; ++m) {
                // The index is multiplied from the left, because h·(R x) = (h·R)·x. The rotated
                // index hp is kept since the anisotropic factor below needs it with the atom's
                // own, unrotated beta.
                hp[m] = r.h * op.r(0, m) + r.k * op.r(1, m) + r.l * op.r(2, m);
                phase += hp[m] * x[m];
            }
            // The translation goes with the unrotated index; hp here would give wrong phases for
            // screw axes and glide planes.
            phase += r.h * op.translation[0] + r.k * op.translation[1] + r.l * op.translation[2];
            double t = std::exp(-double(a.b_iso) * r.stl2);
            // A positive beta11 replaces the isotropic factor instead of multiplying it. Beta is
            // stored as 11, 22, 33, 12, 13, 23, and each off-diagonal term counts twice because
            // the tensor is symmetric.
            if (a.beta[0] > 0) {
                const auto& b = a.beta;
                t = std::exp(-(b[0] * hp[0] * hp[0] + b[1] * hp[1] * hp[1] + b[2] * hp[2] * hp[2] +
                               2 * b[3] * hp[0] * hp[1] + 2 * b[4] * hp[0] * hp[2] + 2 * b[5] * hp[1] * hp[2]));
            }
            // Operators that leave an atom in place are summed too, and doc_factor takes the
            // repeats out: aluminium in corundum has 36 operators times 1/3, which is 12 atoms per
            // cell.
            F += double(f[std::size_t(a.type_code / 100 - 1)]) * a.occupancy * a.doc_factor * t *
                 std::polar(1.0, 2 * M_PI * phase);
        }
    }
    return F;
}

void expect_matches_direct_sum(const char* symbol, const Cell6& cell, const atom_basic::AtomList& atoms,
                               const elements::ElementList& species) {
    const spginfom::SPACEG_TYPE g = calc_group(symbol);
    ReflectionList list;
    generate_reflections_for_phase(1.0f, 120.0f, cell, g, std::vector<float>{1.54056f}, list);
    ASSERT_GT(list.size(), 10u) << symbol;
    strfacmod::calc_structure_factors(list, atoms, g, species, 0, false, true);
    for (const REFLECTION_TYPE& r : list) {
        const std::complex<double> F = direct_sum(r, atoms, g, species);
        // The fixed 2e-3 carries extinct and weak reflections, where a relative bound shrinks to
        // nothing; at |F| = 100 the total is 0.012.
        EXPECT_NEAR(r.fc, std::abs(F), 1e-4 * std::abs(F) + 2e-3) << symbol << " " << r.h << r.k << r.l;
        // The phase of a nearly vanishing sum is decided by rounding errors, so it is compared
        // only above 1.
        if (std::abs(F) > 1.0) {
            double deg = std::arg(F) * 180 / M_PI;
            // Wraps the difference into -180..180: std::arg gives -90 where the list holds 270,
            // and the resulting -360 becomes 0.
            double diff = std::remainder(deg - r.ph, 360.0);
            EXPECT_LE(std::fabs(diff), 1.0) << symbol << " " << r.h << r.k << r.l;
        }
        // With the inversion at the origin the sine parts cancel in pairs and F is real, so the
        // phase must be exactly 0 or 180, even for reflections too weak for the check above.
        if (g.centrosymmetry == 1) { EXPECT_TRUE(r.ph == 0 || r.ph == 180); }
    }
}

}  // namespace

TEST(StructureFactors, KernelsMatchDirectSummation) {
    // alpha-quartz (no inversion), corundum on hexagonal axes (inversion at the
    // origin, R centring), a group with the inversion centre off the origin,
    // and an anisotropic atom.
    const auto sio = calc_species({"Si", "O"});
    expect_matches_direct_sum("P 32 2 1", {4.9134f, 4.9134f, 5.4052f, 90, 90, 120},
                              {atom(1, 0.4697f, 0, 2.0f / 3, 0.5f, 0.5f), atom(2, 0.4135f, 0.2669f, 0.7858f, 1.0f)}, sio);
    const auto alo = calc_species({"Al", "O"});
    expect_matches_direct_sum("R -3 c :H", {4.7589f, 4.7589f, 12.991f, 90, 90, 120},
                              {atom(1, 0, 0, 0.35216f, 0.3f, 1.0f / 3), atom(2, 0.30624f, 0, 0.25f, 0.4f, 0.5f)}, alo);
    atom_basic::AtomList off{atom(1, 0.1f, 0.2f, 0.3f, 0.8f), atom(2, 0.6f, 0.15f, 0.05f, 1.2f)};
    const spginfom::SPACEG_TYPE p4n = calc_group("P 4/n :1");
    ASSERT_EQ(p4n.centrosymmetry, 2);
    expect_matches_direct_sum("P 4/n :1", {6.1f, 6.1f, 4.3f, 90, 90, 90}, off, alo);
    ATOM_TYPE aniso = atom(1, 0.12f, 0.23f, 0.34f, 50.0f);  // Biso ignored when beta11 > 0
    // The off-diagonal values differ in size and sign, so terms taken in the wrong order change F.
    // Were Biso = 50 applied as well, stl2 = 0.1 would already scale F by exp(-5), about 0.007.
    aniso.beta = {0.004f, 0.003f, 0.002f, 0.0005f, -0.0004f, 0.0003f};
    expect_matches_direct_sum("P 1 21/c 1", {5.0f, 6.0f, 7.0f, 90, 100, 90}, {aniso}, alo);
}

// An atom at the origin with B = 0 in P 1 has phase 0 and temperature factor 1, so F must equal
// the form factor itself.
TEST(StructureFactors, SingleAtomGivesItsScatteringFactor) {
    const auto si = calc_species({"Si"});
    const spginfom::SPACEG_TYPE p1 = calc_group("P 1");
    ReflectionList list(3);
    for (int i = 0; i < 3; ++i) {
        list[std::size_t(i)].h = i + 1;
        list[std::size_t(i)].stl2 = 0.01f * float(i + 1);
    }
    strfacmod::calc_structure_factors(list, {atom(1, 0, 0, 0, 0)}, p1, si, 0, false, true);
    for (const auto& r : list) {
        EXPECT_FLOAT_EQ(r.fc, elements::scattering_factor3(si[0], r.stl2, 0));
        EXPECT_EQ(r.ph, 0);
    }
}

TEST(StructureFactors, AtomsWithoutUsableSpeciesAreLeftOut) {
    const auto alo = calc_species({"Al", "O"});
    const spginfom::SPACEG_TYPE g = calc_group("P 1 21/c 1");
    ReflectionList base;
    generate_reflections_for_phase(1.0f, 80.0f, {5.0f, 6.0f, 7.0f, 90, 100, 90}, g, std::vector<float>{1.54056f}, base);
    const atom_basic::AtomList typed{atom(1, 0.1f, 0.2f, 0.3f, 0.5f), atom(2, 0.3f, 0.1f, 0.4f, 0.9f)};
    ReflectionList expected = base;
    strfacmod::calc_structure_factors(expected, typed, g, alo, 0, false, true);

    atom_basic::AtomList mixed = typed;
    ATOM_TYPE untyped = atom(1, 0.5f, 0.5f, 0.5f, 1.0f);
    untyped.type_code = 0;
    untyped.element_index = 0;
    ATOM_TYPE undefined = atom(1, 0.7f, 0.5f, 0.2f, 1.0f);
    atom_basic::atom_set_undefined(undefined);
    // Its type_code of 700 asks for entry 6 of a list with two entries, so a non-zero code alone
    // does not make an atom usable.
    ATOM_TYPE stale = atom(7, 0.2f, 0.6f, 0.1f, 1.0f);  // species 7 of a list of 2
    // Inserted between the two typed atoms, so the screening has to work in the middle of the
    // list. The typed atoms keep their order, and with it the order of summation that exact
    // equality relies on.
    mixed.insert(mixed.begin() + 1, {untyped, undefined, stale});
    const atom_basic::AtomList before = mixed;
    ReflectionList got = base;
    strfacmod::calc_structure_factors(got, mixed, g, alo, 0, false, true);
    ASSERT_EQ(mixed.size(), before.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].fc, expected[i].fc);
        EXPECT_EQ(got[i].ph, expected[i].ph);
    }
    got = base;
    // Non-zero values in the first reflection show that zeros are written even when no atom is
    // usable, rather than old results left standing.
    got[0].fc = 5;
    got[0].ph = 90;
    strfacmod::calc_structure_factors(got, {untyped, undefined}, g, alo, 0, false, true);
    for (const auto& r : got) {
        EXPECT_EQ(r.fc, 0.0f);
        EXPECT_EQ(r.ph, 0);
    }
}

TEST(StructureFactors, PhaseRoundingAndDispersionTwins) {
    const struct {
        float deg;
        int want;
    } cases[] = {{-0.4f, 0}, {-0.6f, 359}, {0.5f, 1}, {179.6f, 180}, {180.0f, 180}, {-90.0f, 270}};
    // The result is a whole degree in 0..359: -0.6 goes to -1 and so to 359, while -0.4 goes to 0
    // and not to 360.
    for (const auto& c : cases) {
        const float rad = c.deg / 57.295776f;
        EXPECT_EQ(strfacmod::phase_degrees(std::cos(rad), std::sin(rad)), c.want) << c.deg;
    }
    EXPECT_EQ(strfacmod::phase_degrees(0, 0), 0);

    // With f' = f'' = 0 the dispersion kernels give their real twins.
    auto alo = calc_species({"Al", "O"});
    for (auto& s : alo) s.f_prime = s.f_double_prime = 0;
    const spginfom::SPACEG_TYPE g = calc_group("R -3 c :H");
    ReflectionList a;
    generate_reflections_for_phase(1.0f, 90.0f, {4.7589f, 4.7589f, 12.991f, 90, 90, 120}, g,
                                   std::vector<float>{1.54056f}, a);
    ReflectionList b = a;
    const atom_basic::AtomList atoms{atom(1, 0, 0, 0.35216f, 0.3f, 1.0f / 3), atom(2, 0.30624f, 0, 0.25f, 0.4f, 0.5f)};
    strfacmod::calc_structure_factors(a, atoms, g, alo, 0, false, false);
    strfacmod::calc_structure_factors(b, atoms, g, alo, 0, true, false);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].fc, b[i].fc, 1e-4f * a[i].fc + 1e-4f);
        // Phases in this group are 0 or 180, far from a rounding edge, so both kernels must agree
        // exactly once the amplitude is more than noise.
        if (a[i].fc > 1e-3f) { EXPECT_EQ(a[i].ph, b[i].ph); }
    }
}

TEST(StructureFactors, EveryKernelWidthGivesTheSameBits) {
    // Random atoms (isotropic and anisotropic, partial occupancies and site
    // fractions, coordinates far outside the cell so that some reflections
    // leave the shift rounding's range), in groups with and without an
    // inversion centre, a centring, a lone reflection and one lane short of
    // a block: the reflection-lane forms against the atom-lane form.
    const auto species = calc_species({"Si", "O", "Fe"});
    std::uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result starts at 0 and never reaches 1;
        // the largest is 16777215/16777216.
        return float(seed >> 8) / 16777216.0f;
    };
    const struct {
        const char* group;
        Cell6 cell;
        std::size_t atoms;
        bool aniso;
        float far;
    } cases[] = {{"P 31 2 1", {11.3f, 11.3f, 13.7f, 90, 90, 120}, 37, false, 1.0f},
                 {"P 1 21/c 1", {9.1f, 10.2f, 8.7f, 90, 104, 90}, 29, true, 1.0f},
                 {"F m -3 m", {8.4f, 8.4f, 8.4f, 90, 90, 90}, 5, false, 1.0f},
                 {"P 1", {40.0f, 41.0f, 43.0f, 88, 92, 95}, 53, true, 6.0e4f}};
    for (const auto& c : cases) {
        const spginfom::SPACEG_TYPE g = calc_group(c.group);
        atom_basic::AtomList atoms;
        for (std::size_t i = 0; i < c.atoms; ++i) {
            // No expected values are stored: the reference and the wide runs share this one list,
            // so it does not matter which draw lands in which coordinate.
            ATOM_TYPE a = atom(1 + int(i % 3), c.far * (next() - 0.5f), next(), next(), 0.2f + 3.0f * next(),
                               i % 5 == 0 ? 0.5f : 1.0f);
            a.occupancy = i % 4 == 0 ? 0.25f + 0.75f * next() : 1.0f;
            // Anisotropic and isotropic atoms alternate in one list. The diagonal is at least
            // 0.002, which keeps beta11 positive and so selects the anisotropic factor.
            if (c.aniso && i % 2 == 0)
                a.beta = {0.002f + 0.01f * next(), 0.002f + 0.01f * next(), 0.002f + 0.01f * next(),
                          0.001f * (next() - 0.5f), 0.001f * (next() - 0.5f), 0.001f * (next() - 0.5f)};
            atoms.push_back(a);
        }
        ReflectionList base;
        generate_reflections_for_phase(1.0f, 150.0f, c.cell, g, std::vector<float>{1.54056f}, base);
        ASSERT_GT(base.size(), 40u) << c.group;
        // 15 is one short of a 16-lane block; 33 is two such blocks, or four of 8 lanes, plus one
        // left over. The size check above keeps the slice of 33 inside the list.
        for (const std::size_t n : {base.size(), std::size_t(1), std::size_t(15), std::size_t(33)}) {
            const ReflectionList part(base.begin(), base.begin() + std::ptrdiff_t(n));
            ReflectionList reference = part;
            {
                // 16 bytes are four lanes of floats. The limit ends with this block, before the
                // wider ones are set.
                const testwidths::WidthLimit atomLanes(16);
                ASSERT_EQ(strfacmod::kernel_lanes(), 4);
                strfacmod::calc_structure_factors(reference, atoms, g, species, 0, false, c.aniso);
            }
            for (const int lanes : {8, 16}) {
                // This is an upper limit only: a processor with narrower vectors runs fewer lanes,
                // which is why the failure message prints the lanes in use.
                const testwidths::WidthLimit reflectionLanes(4 * lanes);  // four bytes a lane
                ReflectionList got = part;
                strfacmod::calc_structure_factors(got, atoms, g, species, 0, false, c.aniso);
                for (std::size_t i = 0; i < got.size(); ++i) {
                    // Comparing the bit patterns also tells 0 from -0, which == on floats would
                    // not.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i].fc), std::bit_cast<std::uint32_t>(reference[i].fc))
                        << c.group << " " << strfacmod::kernel_lanes() << " lanes, reflection " << i;
                    ASSERT_EQ(got[i].ph, reference[i].ph) << c.group << " reflection " << i;
                }
            }
        }
    }
}
