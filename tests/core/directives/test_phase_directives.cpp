// Model directives of degrees of freedom, rigid bodies, restraints,
// anti-bump and bond-valence input, run from command files through the
// driver; the contacts directive; structure files of formats other than CIF.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "core/crystal/cell_content.hpp"
#include "core/directives/directive_driver.hpp"
#include "core/directives/model_directives.hpp"
#include "core/directives/model_parts.hpp"
#include "core/directives/structure_directives.hpp"
#include "core/fragments/fragments.hpp"
#include "core/restraints/constraint_record.hpp"
#include "core/restraints/bv_pairs.hpp"
#include "test_support.hpp"

using crystal_phase::CRYSTAL_PHASE_T;

namespace {

// A zig-zag butane skeleton (one rotatable bond, C2-C3) and, 6 A away, a
// water molecule: two fragments.
const char* kButaneWaterXyz = R"(7
butane and water
C  0.0000 0.0000 0.0000
C  1.2574 0.8890 0.0000
C  2.5148 0.0000 0.0000
C  3.7722 0.8890 0.0000
O  1.5000 6.0000 0.0000
H  2.4600 6.0000 0.0000
H  1.2600 6.9300 0.0000
)";

struct Job {
    testfiles::TempFolder dir;
    crystal_phase::PhaseArray phases;
    errormod::ERROR_TYPE error;
    int status = 0;
    std::string file;

    // Runs "%structure <structure file>" followed by the lines.
    Job(const std::string& name, const char* structure, const std::vector<std::string>& lines) {
        directive_test::load_tables();
        const std::string model = dir.file(name, structure);
        std::string text = "%structure " + model + "\n";
        for (const std::string& l : lines) text += l + "\n";
        file = dir.file("job.inp", text);
        status = directive_driver::run_command_file(file, phases, error);
    }
    const CRYSTAL_PHASE_T& phase() const { return phases.at(0); }
    // The message less the "<file>, line n ('word'): " prefix.
    std::string message() const {
        const std::size_t p = error.message.find("): ");
        return p == std::string::npos ? error.message : error.message.substr(p + 3);
    }
};

// Two water molecules joined by one hydrogen bond O1-H1...O2 (1.94 A).
const char* kWaterDimerXyz =
    "6\nwater dimer\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\nO 2.9 0 0\nH 3.14 -0.93 0\nH 3.14 0.465 0.805\n";

// Atom number (1-based) of a label.
int atom(const CRYSTAL_PHASE_T& p, const std::string& label) {
    for (std::size_t i = 0; i < p.atoms.size(); ++i)
        if (p.atoms[i].label == label) return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

TEST(PhaseDirectives, XyzFileGivesBondsFragmentsAndRotations) {
    Job j("bw.xyz", kButaneWaterXyz, {"FIXED"});
    ASSERT_EQ(j.status, 0) << j.error.message;
    const CRYSTAL_PHASE_T& p = j.phase();
    EXPECT_EQ(p.name, "bw");
    ASSERT_EQ(p.atoms.size(), 7u);
    EXPECT_EQ(p.bonds.size(), 5u);  // the reader's bond search
    EXPECT_EQ(p.fragments.size(), 2u);
    ASSERT_EQ(p.rotations.size(), 1u);
    const auto& r = p.rotations[0];
    EXPECT_EQ(std::min(r.axis_atom1, r.axis_atom2), atom(p, "C2"));
    EXPECT_EQ(std::max(r.axis_atom1, r.axis_atom2), atom(p, "C3"));
    EXPECT_EQ(r.refine, 0);  // FIXED
}

TEST(PhaseDirectives, RotationsAndTorsionWindows) {
    Job j("bw.xyz", kButaneWaterXyz,
          {"INTDOF_DISP C1 C2 C3 C4 10 3", "ROTATE_AROUND_ATOM C2 C3 C4 15", "ROTATE_AROUND_ATOM C1 C2",
           "CENTRE_OF_ROTATION C2", "CENTRE_OF_ROTATION @com O1"});
    ASSERT_EQ(j.status, 0) << j.error.message;
    const CRYSTAL_PHASE_T& p = j.phase();
    ASSERT_EQ(p.rotations.size(), 2u);  // the axis alone turns nothing and adds none
    const auto& torsion = p.rotations[0];
    EXPECT_EQ(torsion.kind, 3);
    EXPECT_EQ(torsion.torsion_atoms, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_NEAR(std::fabs(torsion.angle), 180.0f, 0.1f);
    EXPECT_NEAR(torsion.window_upper - torsion.window_lower, 20.0f, 1e-3f);
    EXPECT_NEAR(torsion.window2_upper - torsion.window2_lower, 20.0f, 1e-3f);  // the three-fold rotor's others
    EXPECT_NEAR(std::remainder(torsion.window2_lower - torsion.window_lower, 360.0f), 120.0f, 1e-3f);

    const auto& added = p.rotations[1];
    EXPECT_EQ(added.axis_atom1, 2);
    EXPECT_EQ(added.axis_atom2, 3);
    EXPECT_EQ(added.atoms, (std::vector<int>{4}));
    EXPECT_EQ(added.refine, 1);
    EXPECT_NEAR(added.window_upper - added.window_lower, 30.0f, 1e-3f);

    const int butane = fragmentmod::fragment_of_atom(p.fragments, 2);
    const int water = fragmentmod::fragment_of_atom(p.fragments, atom(p, "O1"));
    ASSERT_GT(butane, 0);
    ASSERT_GT(water, 0);
    EXPECT_EQ(p.fragments[static_cast<std::size_t>(butane - 1)].rotation_origin_atom, 2);
    EXPECT_EQ(p.fragments[static_cast<std::size_t>(water - 1)].rotation_origin_atom, 0);
}

TEST(PhaseDirectives, RigidBodies) {
    Job j("bw.xyz", kButaneWaterXyz,
          {"RIGID_BODY C1 C2 C3 rot(C2)", "RIGID_BODY C4 0.2", "SHIFT_ATOM O1 H1 0.3", "SHIFT_ATOM O1 H1"});
    ASSERT_EQ(j.status, 0) << j.error.message;
    const auto& bodies = j.phase().rigid_bodies;
    ASSERT_EQ(bodies.size(), 4u);  // the repeated SHIFT_ATOM adds nothing
    EXPECT_EQ(bodies[0].atoms, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bodies[0].centre_atom, 2);
    EXPECT_EQ(bodies[0].refine_flags, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(bodies[0].shift[0], 0.5f);
    EXPECT_FLOAT_EQ(bodies[0].angle[0], 30.0f);
    EXPECT_EQ(bodies[1].atoms, (std::vector<int>{4}));
    EXPECT_EQ(bodies[1].refine_flags, (std::array<int, 6>{1, 1, 1, 0, 0, 0}));
    EXPECT_FLOAT_EQ(bodies[1].shift[0], 0.2f);
    EXPECT_EQ(bodies[2].atoms, (std::vector<int>{5}));
    EXPECT_FLOAT_EQ(bodies[3].shift[0], 0.3f);

    // SHIFT_ATOM without atoms: one body per atom.
    Job all("bw.xyz", kButaneWaterXyz, {"SHIFT_ATOM 0.3"});
    ASSERT_EQ(all.status, 0) << all.error.message;
    EXPECT_EQ(all.phase().rigid_bodies.size(), 7u);
}

TEST(PhaseDirectives, RestraintsAntiBumpAndWeights) {
    Job j("bw.xyz", kButaneWaterXyz,
          {"REST C1 C2 C3 112 2", "REST C1 C4 3.9", "BUMP C1 O1 2.9 4", "BUMP frag 1 frag 2", "NOBUMP C4 H2",
           "NOBUMP C1 X9", "BWEIGHT 50", "BWEIGHT", "BSCALE 0.8 0.9", "RES_TARGET_TYPE 2"});
    ASSERT_EQ(j.status, 0) << j.error.message;
    const CRYSTAL_PHASE_T& p = j.phase();
    ASSERT_EQ(p.restraints.size(), 2u);
    EXPECT_EQ(p.restraints[0].kind, rrestr::kDistance);  // kept in order of kind
    EXPECT_EQ(p.restraints[0].atoms, (std::vector<int>{1, 4}));
    EXPECT_FLOAT_EQ(p.restraints[0].target, 3.9f);
    EXPECT_FLOAT_EQ(p.restraints[0].sigma, 0.1f);
    EXPECT_FLOAT_EQ(p.restraints[0].weight, 100.0f);
    EXPECT_EQ(p.restraints[1].kind, rrestr::kAngle);
    EXPECT_FLOAT_EQ(p.restraints[1].target, 112.0f);
    EXPECT_FLOAT_EQ(p.restraints[1].sigma, 2.0f);

    // 4 x 3 pairs between the fragments (C1-O1 among them, kept once), less C4-H2;
    // a selection naming no atom removes nothing, a BWEIGHT without a number changes nothing.
    ASSERT_EQ(p.bump_restraints.size(), 11u);
    for (const auto& r : p.bump_restraints) {
        EXPECT_EQ(r.kind, rrestr::kAntiBump);
        EXPECT_FLOAT_EQ(r.weight, 50.0f);
        EXPECT_FALSE(std::abs(r.atoms[0]) == 4 && r.atoms[1] == atom(p, "H2"));
    }
    EXPECT_FLOAT_EQ(p.restraint_reals[0], 50.0f);
    EXPECT_FLOAT_EQ(p.restraint_reals[1], 0.8f);
    EXPECT_EQ(p.restraint_int, 2);
}

TEST(PhaseDirectives, BondValenceInput) {
    Job j("nacl.cif", directive_test::kRockSaltCif, {"BVPAR Na Cl 2.2 0.4", "BVRES Na1 1", "BVRES Cl1 -1 0.2 5"});
    ASSERT_EQ(j.status, 0) << j.error.message;
    const CRYSTAL_PHASE_T& p = j.phase();
    ASSERT_EQ(p.restraints.size(), 2u);
    EXPECT_EQ(p.restraints[0].kind, rrestr::kBondValence);
    EXPECT_EQ(p.restraints[0].atoms, (std::vector<int>{1}));
    EXPECT_FLOAT_EQ(p.restraints[0].target, 1.0f);
    EXPECT_FLOAT_EQ(p.restraints[0].sigma, 0.3f);
    EXPECT_FLOAT_EQ(p.restraints[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(p.restraints[1].target, -1.0f);
    EXPECT_FLOAT_EQ(p.restraints[1].weight, 5.0f);
    const int n = bond_valence::pair_matrix_order(p.bval_table);
    ASSERT_EQ(n, 2);
    const int na = elements::cell_content_find_symbol(p.content, "Na");
    const int cl = elements::cell_content_find_symbol(p.content, "Cl");
    EXPECT_FLOAT_EQ(bond_valence::pair_cell(p.bval_table, n, na, cl).r0, 2.2f);
    EXPECT_FLOAT_EQ(bond_valence::pair_cell(p.bval_table, n, cl, na).b, 0.4f);
}

// Every refusal names the file, the line and the word; no phase is kept.
TEST(PhaseDirectives, RefusalsGiveTheExactTexts) {
    struct Case {
        const char* structure;  // "bw.xyz" or "nacl.cif"
        std::string directive;
        std::string message;
    } cases[] = {
        {"bw.xyz", "INTDOF_DISP C1 C2 C3 C4 20 4", "Error in directive \"INTDOF_DISP C1 C2 C3 C4 20 4\""},
        {"bw.xyz", "INTDOF_DISP C1 C2 C3", "Error in directive \"INTDOF_DISP C1 C2 C3\""},
        {"bw.xyz", "INTDOF_DISP C1 C2 C4 C3", "Invalid torsion in directive INTDOF_DISP C1 C2 C4 C3"},
        {"bw.xyz", "INTDOF_DISP C1 C2 X9 C4", "Undefined atom(s) X9 in directive INTDOF_DISP C1 C2 X9 C4"},
        {"bw.xyz", "FIXROTATION C1 C2", "Error in directive FIXROTATION C1 C2:\nRotation cannot be found!"},
        {"bw.xyz", "CENTRE_OF_ROTATION X9", "Undefined atom(s) X9"},
        {"bw.xyz", "SHIFT_ATOM X9", "Undefined atom(s) X9 in directive shift_atom"},
        {"bw.xyz", "RIGID_BODY C1 C2 rot(X9)", "Undefined atom(s) X9 in directive C1 C2 rot(X9)"},
        {"bw.xyz", "RIGID_BODY C1 C2 ROT(C2)", "Undefined atom(s) ROT(C2) in directive C1 C2 ROT(C2)"},
        {"bw.xyz", "RIGID_BODY 0.5", "Error in directive \"RIGID_BODY 0.5\""},
        {"bw.xyz", "ROTATE_AROUND_ATOM C2", "Error in directive \"ROTATE_AROUND_ATOM C2\""},
        {"bw.xyz", "ROTATE_AROUND_ATOM C2 X9", "Undefined atom(s) X9 in directive rotate_around_axis"},
        {"bw.xyz", "REST C1 X9 2.5", "Error reading X9 in directive \"REST C1 X9 2.5\""},
        {"bw.xyz", "REST C1", "Error in directive \"REST C1\""},
        {"bw.xyz", "BUMP frag 1 frag 9", "Error in directive \"BUMP frag 1 frag 9\""},
        {"bw.xyz", "BUMP C1 X9", "Error in directive \"BUMP C1 X9\""},
        {"bw.xyz", "NOBUMP C1", "Error in directive \"NOBUMP C1\""},
        // Group kinds are whole words with their case; a selection must name atoms.
        {"bw.xyz", "REFINETF", "Error in directive \"REFINETF\""},
        {"bw.xyz", "REFINETF atom C1", "Error in directive \"REFINETF atom C1\""},
        {"bw.xyz", "OPTIMADP Overall", "Error in directive \"OPTIMADP Overall\""},
        {"bw.xyz", "REFINETF atoms", "Error in directive \"REFINETF atoms\""},
        {"bw.xyz", "REFINETF atoms C1 X9", "Error in directive \"REFINETF atoms C1 X9\""},
        {"bw.xyz", "OPTIMADP groups C1 X9", "Error in directive \"OPTIMADP groups C1 X9\""},
        {"bw.xyz", "constr b(C1) = b(X9)", "Error reading parameter b(X9) in: b(C1) = b(X9)"},
        {"bw.xyz", "constr b(C1) = occ(C2)", "Constraint b(C1) = occ(C2) was not accepted"},
        {"nacl.cif", "BVRES Na1", "Undefined valence in directive \"BVRES Na1\""},
        {"nacl.cif", "BVPAR Xx Cl 2.2 0.4", "Error reading Xx in directive \"BVPAR Xx Cl 2.2 0.4\""},
        {"nacl.cif", "BVPAR Na Cl 2.2", "Error in directive \"BVPAR Na Cl 2.2\""},
    };
    for (const Case& c : cases) {
        const bool xyz = std::string(c.structure) == "bw.xyz";
        Job j(c.structure, xyz ? kButaneWaterXyz : directive_test::kRockSaltCif, {"name first", c.directive});
        EXPECT_EQ(j.status, 1) << c.directive;
        EXPECT_EQ(j.message(), c.message);
        const std::string word = c.directive.substr(0, c.directive.find(' '));
        EXPECT_EQ(j.error.message.rfind(j.file + ", line 3 ('" + word + "'): ", 0), 0u) << j.error.message;
        EXPECT_TRUE(j.phases.empty()) << c.directive;
    }
}

// Constraint groups and equations: the records they add to the phase's
// constraint list and the B refinement codes they leave.
TEST(PhaseDirectives, ConstraintGroupsAndEquationsTieParameters) {
    using constraints::CONSTRAINT_TYPE;
    struct Expected {
        int kind;
        std::vector<int> atoms;  // atom numbers of the entries in order
        std::vector<float> coef;
    };
    struct Case {
        std::vector<std::string> lines;
        std::vector<Expected> records;
        std::vector<int> b_codes;  // B refinement code of atoms 1..7
    } cases[] = {
        // butane: no hydrogen, equal shifts; water: its hydrogens first, 1.2 times as far
        {{"REFINETF molecules"},
         {{1, {1, 2, 3, 4}, {1, 1, 1, 1}}, {1, {6, 7, 5}, {1.2f, 1.2f, 1}}},
         {0, 0, 0, 0, 0, 0, 0}},
        {{"OPTIMADP species"},
         {{1, {1, 2, 3, 4}, {1, 1, 1, 1}}, {1, {6, 7, 5}, {1.2f, 1.2f, 1}}},
         {0, 0, 0, 0, 0, 0, 0}},
        {{"REFINETF overall"}, {{1, {6, 7, 1, 2, 3, 4, 5}, {1.2f, 1.2f, 1, 1, 1, 1, 1}}}, {0, 0, 0, 0, 0, 0, 0}},
        {{"OPTIMADP atoms C1 O"}, {}, {1, 0, 0, 0, 1, 0, 0}},
        {{"REFINETF groups C1 C4"}, {{1, {1, 4}, {1, 1}}}, {0, 0, 0, 0, 0, 0, 0}},
        // A selection of one atom refines it on its own.
        {{"REFINETF groups C2"}, {}, {0, 1, 0, 0, 0, 0, 0}},
        // Equations act in line order, before the model directives of the command.
        {{"REFINETF groups C1 C4", "constr b(C1) = b(C2) = b(C3)", "constr occ(O) + occ(H) = 1"},
         {{1, {1, 2, 3}, {1, 1, 1}}, {3, {5, 6, 7}, {1, 1, 1}}, {1, {1, 4}, {1, 1}}},
         {0, 0, 0, 0, 0, 0, 0}},
        {{"cons xyz(C1) = xyz(C2)"},
         {{2, {1, 2}, {1, 1}}, {2, {1, 2}, {1, 1}}, {2, {1, 2}, {1, 1}}},
         {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string what = c.lines.front();
        Job j("bw.xyz", kButaneWaterXyz, c.lines);
        ASSERT_EQ(j.status, 0) << what << ": " << j.error.message;
        const CRYSTAL_PHASE_T& p = j.phase();
        ASSERT_EQ(p.constraints.size(), c.records.size()) << what;
        for (std::size_t r = 0; r < c.records.size(); ++r) {
            const CONSTRAINT_TYPE& k = p.constraints[r];
            EXPECT_EQ(k.kind, c.records[r].kind) << what << " record " << r;
            EXPECT_EQ(k.atom, c.records[r].atoms) << what << " record " << r;
            EXPECT_EQ(k.coef, c.records[r].coef) << what << " record " << r;
            EXPECT_EQ(k.origin, constraints::kOriginInput) << what;
        }
        std::vector<int> b_codes;
        for (const auto& a : p.atoms) b_codes.push_back(a.codes[3]);
        EXPECT_EQ(b_codes, c.b_codes) << what;
    }

    // The occupancy equation sums to its known term; the coordinate form
    // ties x, y and z in one record each.
    Job occ("bw.xyz", kButaneWaterXyz, {"constr occ(O) + occ(H) = 1", "constr xyz(C1) = xyz(C2)"});
    ASSERT_EQ(occ.status, 0) << occ.error.message;
    ASSERT_EQ(occ.phase().constraints.size(), 4u);
    EXPECT_FLOAT_EQ(occ.phase().constraints[0].sumc, 1.0f);
    EXPECT_EQ(occ.phase().constraints[1].par, (std::vector<int>{1, 1}));
    EXPECT_EQ(occ.phase().constraints[3].par, (std::vector<int>{3, 3}));

    // Deleting the hydrogen atoms drops the records that name them and
    // renumbers the others.
    const char* kHydroxylFirst = "4\nwater and carbon\nH 0.96 0 0\nO 0 0 0\nH -0.24 0.93 0\nC 5 5 5\n";
    Job hydro("hc.xyz", kHydroxylFirst, {"constr b(O) = b(C)", "constr occ(O) + occ(H) = 1", "DELETEHYDRO"});
    ASSERT_EQ(hydro.status, 0) << hydro.error.message;
    ASSERT_EQ(hydro.phase().atoms.size(), 2u);
    ASSERT_EQ(hydro.phase().constraints.size(), 1u);
    EXPECT_EQ(hydro.phase().constraints[0].atom, (std::vector<int>{1, 2}));

    // A structure file read after an equation replaces the atoms it named.
    testfiles::TempFolder other;
    const std::string nacl = other.file("nacl.cif", directive_test::kRockSaltCif);
    Job reload("bw.xyz", kButaneWaterXyz, {"constr b(C1) = b(C2)", "file " + nacl});
    ASSERT_EQ(reload.status, 0) << reload.error.message;
    EXPECT_EQ(reload.phase().atoms.size(), 2u);
    EXPECT_TRUE(reload.phase().constraints.empty());

    // A non-zero option leaves the hydrogen atoms without their factor.
    Job plain("bw.xyz", kButaneWaterXyz, {});
    ASSERT_EQ(plain.status, 0) << plain.error.message;
    CRYSTAL_PHASE_T p = plain.phase();
    errormod::ERROR_TYPE err;
    bool recognised = false, changed = false;
    model_directives::process_model_directives("REFINETF overall", p, 1, err, recognised, changed);
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_TRUE(recognised);
    ASSERT_EQ(p.constraints.size(), 1u);
    EXPECT_EQ(p.constraints[0].atom, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(p.constraints[0].coef, std::vector<float>(7, 1.0f));
}

TEST(ContactsDirective, ReturnsOnlyTheListsAskedFor) {
    Job j("dimer.xyz", kWaterDimerXyz, {});
    ASSERT_EQ(j.status, 0) << j.error.message;
    const CRYSTAL_PHASE_T& p = j.phase();

    atom_basic::AtomList atoms;
    connect_mod::BondList bonds, hbonds, contacts;
    structure_directives::contacts_directive(p, atoms, bonds, false, 1, &hbonds, &contacts);
    ASSERT_EQ(hbonds.size(), 1u);
    EXPECT_EQ(hbonds[0].atom1, 1);
    EXPECT_NEAR(hbonds[0].length, 2.9f, 1e-3f);  // donor to acceptor
    ASSERT_FALSE(contacts.empty());
    EXPECT_NEAR(contacts[0].length, 1.94f, 1e-3f);  // H1...O2
    ASSERT_GT(atoms.size(), p.atoms.size());         // the structure, then the images in contact
    EXPECT_EQ(atoms[0].label, p.atoms[0].label);
    EXPECT_EQ(bonds.size(), p.bonds.size());

    connect_mod::BondList only_contacts, only_hbonds;
    structure_directives::contacts_directive(p, atoms, bonds, false, 1, nullptr, &only_contacts);
    // Without the hydrogen-bond search the donor-acceptor pair counts as a contact too.
    EXPECT_EQ(only_contacts.size(), contacts.size() + 1);
    structure_directives::contacts_directive(p, atoms, bonds, false, 1, &only_hbonds, nullptr);
    EXPECT_EQ(only_hbonds.size(), 1u);

    // Neither list: nothing is searched, the outputs keep what they held.
    atom_basic::AtomList kept(2);
    connect_mod::BondList kept_bonds(3);
    structure_directives::contacts_directive(p, kept, kept_bonds, false, 1, nullptr, nullptr);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept_bonds.size(), 3u);

    // A phase without atoms empties every output.
    structure_directives::contacts_directive(CRYSTAL_PHASE_T{}, kept, kept_bonds, false, 1, &only_hbonds,
                                             &only_contacts);
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(kept_bonds.empty());
    EXPECT_TRUE(only_hbonds.empty());
    EXPECT_TRUE(only_contacts.empty());
}

// A phase written by save_model_structure in a format other than CIF reads
// back through a "file" line; fragment lines add such files after the atoms
// already there.
TEST(StructureFiles, SaveLoadAndAddInOtherFormats) {
    Job j("nacl.cif", directive_test::kRockSaltCif, {"name rock salt"});
    ASSERT_EQ(j.status, 0) << j.error.message;
    errormod::ERROR_TYPE err;
    const std::string res = j.dir / "saved.res";
    ASSERT_EQ(model_parts::save_model_structure(j.phase(), res, err), 0) << err.message;

    crystal_phase::PhaseArray phases;
    const std::string job = j.dir.file("reload.inp", "%structure\nfile " + res + "\n");
    ASSERT_EQ(directive_driver::run_command_file(job, phases, err), 0) << err.message;
    const CRYSTAL_PHASE_T& back = phases.at(0);
    EXPECT_EQ(back.name, "saved");
    ASSERT_EQ(back.atoms.size(), 2u);
    EXPECT_NEAR(back.cell.a, 5.64056f, 1e-4f);
    EXPECT_EQ(back.spacegroup.number, 225);
    EXPECT_NEAR(back.atoms[1].x, 0.5f, 1e-4f);

    // No writer for the extension: refused, nothing written.
    const std::string bad = j.dir / "saved.unknown";
    EXPECT_EQ(model_parts::save_model_structure(j.phase(), bad, err), 1);
    EXPECT_EQ(err.message, "Unknown file format. File " + bad);
    EXPECT_FALSE(std::filesystem::exists(bad));

    // bw.xyz (7 atoms, 5 bonds), then the dimer (6 atoms, 4 bonds) in the cell it fixed.
    const std::string dimer = j.dir.file("dimer.xyz", kWaterDimerXyz);
    const std::string bw = j.dir.file("bw.xyz", kButaneWaterXyz);
    phases.clear();
    const std::string parts = j.dir.file("parts.inp", "%structure\nfragment " + bw + "\nfragment " + dimer + "\n");
    ASSERT_EQ(directive_driver::run_command_file(parts, phases, err), 0) << err.message;
    const CRYSTAL_PHASE_T& p = phases.at(0);
    EXPECT_EQ(p.name, "bw");
    ASSERT_EQ(p.atoms.size(), 13u);
    ASSERT_EQ(p.bonds.size(), 9u);
    for (std::size_t k = 5; k < 9; ++k) {
        EXPECT_GE(std::min(p.bonds[k].atom1, p.bonds[k].atom2), 8) << k;
        EXPECT_LE(std::max(p.bonds[k].atom1, p.bonds[k].atom2), 13) << k;
    }
    std::set<std::string> labels;
    for (const auto& a : p.atoms) labels.insert(a.label);
    EXPECT_EQ(labels.size(), p.atoms.size());  // labels made unique
}
