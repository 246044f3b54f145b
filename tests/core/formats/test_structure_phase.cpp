// A crystal phase from a CIF file on the card road.
#include "core/formats/structure_phase.hpp"

#include "core/crystal/atomprops.hpp"
#include "core/crystal/elements.hpp"

#include "tests/core/chemical_tables.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace cif_frm;
using namespace structure_files;
using namespace structure_phase;

namespace {

const std::string kRef = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/reference/";

}  // namespace

TEST(StructurePhase, CellContentOfReferencePhases) {
    testtables::load_chemical_tables();
    // The counts are atoms per formula unit times units in the cell. Calcite has six CaCO3, so 6
    // Ca, 6 C and 18 O. Corundum has two Al2O3 in its rhombohedral cell, so 4 Al and 6 O, a third
    // of the hexagonal cell.
    struct Case {
        const char* file;
        std::map<int, float> content;  // atomic number -> atoms in the cell
    } cases[] = {
        {"NaCl_halite_9008678.cif", {{11, 4}, {17, 4}}},
        {"CaCO3_calcite_9009668.cif", {{20, 6}, {6, 6}, {8, 18}}},
        {"Al2O3_corundum_1010914.cif", {{13, 4}, {8, 6}}},  // rhombohedral cell
        {"SiO2_quartz-alpha_5000035.cif", {{14, 3}, {8, 6}}},
    };
    for (const auto& c : cases) {
        StructureReadRequest req;
        req.card_mode = true;
        req.quiet = true;
        crystal_phase::CRYSTAL_PHASE_T phase;
        PhaseReadNames names;
        StructureReadResult r;
        errormod::ERROR_TYPE err;
        ASSERT_EQ(read_structure_phase(kRef + c.file, req, 1.54056f, 0, phase, &names, r, err), 0)
            << c.file << ": " << err.message;
        // With the sizes equal, a missing or extra element fails here. In the loop below, at()
        // throws for an atomic number the case does not list.
        ASSERT_EQ(phase.content.size(), c.content.size()) << c.file;
        for (const auto& e : phase.content)
            EXPECT_NEAR(e.number_in_cell, c.content.at(e.atomic_number), 1e-3) << c.file << " Z=" << e.atomic_number;
        for (const auto& a : phase.atoms) EXPECT_GT(a.type_code, 0) << c.file;
        EXPECT_EQ(phase.spacegroup.number, r.structure.spacegroup.number);
        EXPECT_FLOAT_EQ(phase.cell.a, r.structure.cell[0]);
        // The phase is named after the CIF data block; the formula goes into names instead.
        EXPECT_EQ(phase.name, r.structure.block_name);
        EXPECT_EQ(names.formula, r.structure.formula_sum);
    }
}

TEST(StructurePhase, FailureLeavesThePhaseAlone) {
    testtables::load_chemical_tables();
    crystal_phase::CRYSTAL_PHASE_T phase;
    // A mark to show that a failed read has not touched the phase. The names argument is null in
    // the call below, so a caller that wants no names must be served on the error path too.
    phase.name = "before";
    StructureReadRequest req;
    req.card_mode = true;
    req.quiet = true;
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    EXPECT_EQ(read_structure_phase(std::string(VELMO_SOURCE_DIR) +
                                       "/tests/data/formats/cif/variants/edge_duplicate_loop_tag.cif",
                                   req, 1.54056f, 0, phase, nullptr, r, err),
              1);
    EXPECT_EQ(err.code, 1004);
    EXPECT_EQ(phase.name, "before");
}
