// Shared set-up of the structure tests: the element table and space-group
// library, loaded once, and the fixture phases built from the published
// cells and atoms of the reference COD files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/crystal/atomprops.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/crystal/unitcell.hpp"
#include "core/structure/crystal_phase.hpp"

namespace structure_test {

// The whole content of a file the test wrote.
inline std::string text_of(const std::filesystem::path& path) {
    // Binary mode keeps the line ends as written, so a comparison sees CR and LF bytes unchanged
    // on every platform.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void load_tables() {
    // Set only after all three reads succeed. A failed read throws with the flag still false, and
    // the next call starts over instead of working with half the tables.
    static bool loaded = false;
    if (loaded) return;
    errormod::ERROR_TYPE err;
    elements::read_atom_properties(std::string(VELMO_SOURCE_DIR) + "/data/AtomProperties.xen", err);
    if (err.error) throw std::runtime_error(err.message);
    // The library must be opened before it is read. It comes from the data directory, the element
    // table from the source tree.
    spginfom::open_syminfo(std::string(VELMO_DATA_DIR) + "/syminfo.lib", err);
    if (err.error) throw std::runtime_error(err.message);
    spginfom::read_syminfo_library(err);
    if (err.error) throw std::runtime_error(err.message);
    loaded = true;
}

inline spginfom::SPACEG_TYPE group_of(const std::string& symbol) {
    // The symbol is looked up in the library, so that has to be loaded first. Callers need no
    // set-up of their own.
    load_tables();
    spginfom::SPACEG_TYPE g;
    bool found = false;
    // Only the symbol selects the group; the optional argument before it is left empty. A symbol
    // may carry a setting, as in "R -3 c :H".
    spginfom::get_spacegroup(g, found, std::nullopt, std::string_view(symbol));
    if (!found) throw std::runtime_error("no space group " + symbol);
    return g;
}

// Takes the three edges in Å and then the three angles in degrees.
inline unit_cell::CELL_TYPE cell_of(const unit_cell::Cell6& p) {
    unit_cell::CELL_TYPE c;
    unit_cell::cell_init_from_parameters(c, p);
    return c;
}

inline atom_basic::ATOM_TYPE atom_of(const std::string& label, const std::string& symbol, float x, float y, float z,
                                     float occupancy = 1.0f) {
    // The symbol lookup below needs the element table, so a test that builds its atoms here has
    // the tables loaded as a side effect.
    load_tables();
    atom_basic::ATOM_TYPE a;
    a.label = label;
    a.x = x;
    a.y = y;
    a.z = z;
    a.occupancy = occupancy;
    a.element_index = elements::element_index_of_symbol_text(symbol);
    // Index 0 means no element was found. Throwing here keeps a mistyped symbol from passing as an
    // atom without an element.
    if (a.element_index == 0) throw std::runtime_error("no element " + symbol);
    return a;
}

// The multiplicity is the number of atoms the site puts into the whole cell, as the 4 of Na in
// halite.
struct FixtureSite {
    std::string label, symbol;
    float x, y, z;
    int wyckoff_multiplicity;
};

// The multiplicities of an element's sites add up to z times its count in the formula. For quartz,
// with z = 3, Si has 3 = 3 × 1 and O has 6 = 3 × 2. A new entry has to keep this balance.
struct Fixture {
    std::string name, group;
    unit_cell::Cell6 cell;
    std::vector<FixtureSite> sites;
    int z;
    std::map<std::string, float> formula;  // counts per formula unit
};

// Published cells, groups and sites of the reference files
// Si_silicon_9008566, NaCl_halite_9008678, Al2O3_corundum_1010914,
// SiO2_quartz-alpha_5000035 and CaCO3_calcite_9009668.
inline const std::vector<Fixture>& fixtures() {
    // Built once and kept for the whole run, so references to its entries stay valid between
    // tests.
    static const std::vector<Fixture> list = {
        {"silicon", "F d -3 m :1", {5.43070f, 5.43070f, 5.43070f, 90, 90, 90},
         {{"Si", "Si", 0, 0, 0, 8}}, 8, {{"Si", 1}}},
        {"halite", "F m -3 m", {5.64056f, 5.64056f, 5.64056f, 90, 90, 90},
         {{"Na", "Na", 0, 0, 0, 4}, {"Cl", "Cl", 0.5f, 0.5f, 0.5f, 4}}, 4, {{"Na", 1}, {"Cl", 1}}},
        {"corundum", "R -3 c :R", {5.12f, 5.12f, 5.12f, 55.28f, 55.28f, 55.28f},
         {{"Al1", "Al3+", 0.355f, 0.355f, 0.355f, 4}, {"O1", "O2-", 0.553f, -0.053f, 0.25f, 6}}, 2,
         {{"Al", 2}, {"O", 3}}},
        {"quartz", "P 32 2 1", {4.91239f, 4.91239f, 5.40385f, 90, 90, 120},
         {{"Si1", "Si4+", 0.4701f, 0.0f, 0.6667f, 3}, {"O1", "O2-", 0.4139f, 0.2674f, 0.7856f, 6}}, 3,
         {{"Si", 1}, {"O", 2}}},
        {"calcite", "R -3 c :H", {4.9920f, 4.9920f, 17.069f, 90, 90, 120},
         {{"Ca", "Ca", 0, 0, 0, 6}, {"C", "C", 0, 0, 0.25f, 6}, {"O", "O", 0.25f, 0, 0.25f, 18}}, 6,
         {{"Ca", 1}, {"C", 1}, {"O", 3}}},
    };
    return list;
}

inline crystal_phase::CRYSTAL_PHASE_T phase_of(const Fixture& f) {
    crystal_phase::CRYSTAL_PHASE_T p = crystal_phase::default_phase();
    atom_basic::AtomList atoms;
    // The table symbol may be an ion such as Al3+, while the formula counts use the plain element,
    // Al.
    for (const auto& s : f.sites) atoms.push_back(atom_of(s.label, s.symbol, s.x, s.y, s.z));
    const auto group = group_of(f.group);
    const auto cell = cell_of(f.cell);
    // Atoms and name go in first, then the group and cell. The phase starts from the default one,
    // so whatever is not set here keeps its default.
    crystal_phase::phase_set_properties(p, &atoms, nullptr, f.name);
    crystal_phase::phase_set_symmetry_and_cell(p, group, cell);
    return p;
}

// Expected values for one phase, found by its name in the map that oracle_rows returns.
struct OracleRow {
    int z = 0;
    double density = 0, mu = 0;
};

// tests/data/structure/card_quantities.csv (scripts/structure_card_oracle.py).
inline std::map<std::string, OracleRow> oracle_rows() {
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/structure/card_quantities.csv");
    std::map<std::string, OracleRow> rows;
    std::string line;
    // Drops the header line, whose column names would make stoi throw.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string name, z, rho, mu;
        std::getline(ss, name, ',');
        std::getline(ss, z, ',');
        std::getline(ss, rho, ',');
        std::getline(ss, mu, ',');
        // The columns are name, z, density and mu, in that order; further ones are ignored. An
        // empty or non-numeric field makes stoi or stod throw, so a damaged row stops the test
        // instead of giving zeros.
        rows[name] = {std::stoi(z), std::stod(rho), std::stod(mu)};
    }
    return rows;
}

}  // namespace structure_test
