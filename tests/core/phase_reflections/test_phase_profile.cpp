// The phase operations on the calculated pattern's periphery: the
// roughness factors of the phase's reflections and its isotropic structure
// factors.
#include <gtest/gtest.h>

#include "core/calc/reflgen.hpp"
#include "core/calc/roughness.hpp"
#include "core/calc/strfac.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/element_data.hpp"
#include "core/phase_reflections/phase_profile.hpp"
#include "tests/core/calc/calc_test_support.hpp"

using namespace reflection_type_util;
using atom_basic::ATOM_TYPE;

namespace {

// Only beta differs from 90, as the b-unique group P 1 21/c 1 used below requires.
const Cell6 kMono{5.0f, 6.0f, 7.0f, 90, 100, 90};

}  // namespace

TEST(PhaseProfileOperations, RoughnessFactorsAndIsotropicStructureFactors) {
    crystal_phase::CRYSTAL_PHASE_T p;
    p.reflections.resize(2);
    p.reflections[0].two_theta = {30.0f, 31.0f};
    p.reflections[1].two_theta = {180.0f, 180.0f};
    p.roughness_kind = 4;
    // The reference call below passes only 0.3 and 0.2, so the nines show that the unused
    // parameters do not reach the result.
    p.roughness_params = {0.3f, 0.2f, 9, 9, 9, 9};
    crystal_phase::phase_surface_roughness(p, 1);
    std::vector<float> f(1);
    profile_function::surface_roughness_correction(f, std::vector<float>{30.0f}, 4, {0.3f, 0.2f});
    EXPECT_EQ(p.reflections[0].corr[0], f[0]);
    EXPECT_EQ(p.reflections[0].corr[1], 1.0f);  // column 2 not asked for
    // At 180 degrees the expected factor is 1 whatever the two parameters are.
    EXPECT_FLOAT_EQ(p.reflections[1].corr[0], 1.0f);

    const auto alo = calc_species({"Al", "O"});
    crystal_phase::CRYSTAL_PHASE_T q;
    q.spacegroup = calc_group("P 1 21/c 1");
    q.reflections = calc_reflections(q.spacegroup, kMono);
    q.atoms = {calc_atom(1, 0.12f, 0.23f, 0.34f, 0.7f)};
    q.content = alo;
    crystal_phase::phase_structure_factors_b(q, 0, false);  // no cell yet: nothing
    EXPECT_EQ(q.reflections[0].fc, 0.0f);
    q.has_cell = true;
    // The anisotropic terms are set on purpose: the reference clears them in its own copy of the
    // atoms, so equal factors show that the phase operation leaves them out.
    q.atoms[0].beta = {0.004f, 0.003f, 0.002f, 0, 0, 0};
    crystal_phase::phase_structure_factors_b(q, 0, false);
    // Generated from the same group and cell as the phase's own list, so the two can be compared
    // index by index.
    ReflectionList expect = calc_reflections(q.spacegroup, kMono);
    atom_basic::AtomList iso = q.atoms;
    iso[0].beta = {};
    strfacmod::structure_factors_plain(expect, iso, q.spacegroup, alo, 0);
    for (std::size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(q.reflections[i].fc, expect[i].fc);
}
