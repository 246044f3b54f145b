// Regrouping moves fragments by symmetry operators; the crystal it describes,
// and so every structure factor of the card, must stay the same.
#include <gtest/gtest.h>

#include <cmath>

#include "core/calc/strfac.hpp"
#include "core/crystal/chemtables.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/symop.hpp"
#include "core/fragments/bond_search.hpp"
#include "core/fragments/install.hpp"
#include "tests/core/fragments/fixture.hpp"

namespace {

atom_basic::ATOM_TYPE typed(const char* symbol, int species, float x, float y, float z) {
    atom_basic::ATOM_TYPE a = fragment_tests::atom(symbol, x, y, z);
    a.type_code = 100 * species;
    a.b_iso = 0.5f;
    return a;
}

reflection_type_util::ReflectionList reflections(float a, float b, float c) {
    reflection_type_util::ReflectionList list;
    for (int h = -3; h <= 3; ++h)
        for (int k = -3; k <= 3; ++k)
            for (int l = -3; l <= 3; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                reflection_type_util::REFLECTION_TYPE r;
                r.h = h;
                r.k = k;
                r.l = l;
                r.stl2 = (h * h / (a * a) + k * k / (b * b) + l * l / (c * c)) / 4.0f;
                list.push_back(r);
            }
    return list;
}

}  // namespace

TEST(RegroupInvariance, StructureFactorsDoNotChange) {
    fragmentmod::install_connectivity_tables();
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());

    elements::ElementList species;
    for (const char* s : {"Si", "O"}) {
        elements::ELEMENT_TYPE e = elements::element_get_by_symbol(s);
        elements::element_select_coefficients(e);
        species.push_back(e);
    }
    spginfom::SPACEG_TYPE g;
    for (const char* t : {"x,y,z", "-x,-y,z", "-x+1/2,y+1/2,-z", "x+1/2,-y+1/2,-z"})
        spginfom::parse_symop(t, g.operators[static_cast<std::size_t>(g.n_operators++)]);
    g.n_symops = g.n_independent = g.n_operators;  // primitive, acentric
    g.n_centring = 1;
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {9.0f, 10.0f, 11.0f, 90.0f, 90.0f, 90.0f});

    // an SiO unit with its second O written at the 2-fold image, anisotropic
    atom_basic::AtomList atoms{typed("Si", 1, 0.30f, 0.30f, 0.10f), typed("O", 2, 0.30f, 0.46f, 0.10f),
                               typed("O", 2, -0.30f, -0.15f, 0.10f)};
    atoms[2].beta = {0.004f, 0.003f, 0.002f, 0.0008f, 0.0005f, -0.0003f};
    atoms[1].beta = {0.003f, 0.004f, 0.002f, -0.0004f, 0.0002f, 0.0001f};

    auto before = reflections(9.0f, 10.0f, 11.0f);
    strfacmod::calc_structure_factors(before, atoms, g, species, 0, false, true);

    bondsearch::FindBondsOptions o;
    o.regroup = true;
    const atom_basic::AtomList read = atoms;
    connect_mod::BondList bonds;
    bondsearch::find_bonds(atoms, &bonds, cell, g, o);
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_NE(atoms[2].beta, read[2].beta);  // the moved O carries a turned tensor

    auto after = reflections(9.0f, 10.0f, 11.0f);
    strfacmod::calc_structure_factors(after, atoms, g, species, 0, false, true);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i].fc, before[i].fc, 1e-3f * (1.0f + before[i].fc))
            << before[i].h << ' ' << before[i].k << ' ' << before[i].l;
}
