// Shared set-up of the calculated-pattern tests: the space-group library
// and the element table of the build's data folder, loaded once.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/calc/reflgen.hpp"
#include "core/crystal/atomprops.hpp"
#include "core/crystal/atoms.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/crystal/element_data.hpp"
#include "core/crystal/spginfo.hpp"
#include "tests/core/chemical_tables.hpp"

inline const std::string kCalcDataDir = std::string(VELMO_DATA_DIR);
inline const std::string kCalcFixtureDir = std::string(VELMO_SOURCE_DIR) + "/tests/data/calc";

inline void load_calc_tables() { testtables::load_chemical_tables(); }

inline spginfom::SPACEG_TYPE calc_group(const char* symbol) {
    load_calc_tables();
    spginfom::SPACEG_TYPE g;
    bool found = false;
    spginfom::get_spacegroup(g, found, std::nullopt, std::string_view(symbol));
    EXPECT_TRUE(found) << symbol;
    return g;
}

// The elements of the symbols, in their order, with the coefficients of
// their scattering factors chosen.
inline elements::ElementList calc_species(std::initializer_list<const char*> symbols) {
    load_calc_tables();
    elements::ElementList list;
    for (const char* s : symbols) {
        elements::ELEMENT_TYPE e = elements::element_get_by_symbol(s);
        EXPECT_GT(e.atomic_number, 0) << s;
        elements::element_select_coefficients(e);
        list.push_back(e);
    }
    return list;
}

// An atom of the species' entry `sp` (any number above 0) with an isotropic B.
inline atom_basic::ATOM_TYPE calc_atom(int sp, float x, float y, float z, float b, float occ = 1.0f) {
    atom_basic::ATOM_TYPE a;
    a.x = x;
    a.y = y;
    a.z = z;
    a.b_iso = b;
    a.occupancy = occ;
    a.type_code = 100 * sp;
    a.element_index = sp;
    return a;
}

// The reflections of a phase from 5 degrees to max_tt degrees 2θ for Cu Kα1.
inline reflection_type_util::ReflectionList calc_reflections(const spginfom::SPACEG_TYPE& g, const reflection_type_util::Cell6& cell,
                                                             float max_tt = 70.0f) {
    reflection_type_util::ReflectionList list;
    generate_reflections_for_phase(5.0f, max_tt, cell, g, std::vector<float>{1.54056f}, list);
    return list;
}
