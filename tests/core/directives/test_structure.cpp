// Structure commands: a crystal phase built from files, model parts and
// settings, then edited by the model directives, with their error texts.
#include <gtest/gtest.h>

#include <cmath>

#include "core/directives/model_directives.hpp"
#include "core/directives/structure_directives.hpp"
#include "test_support.hpp"

using crystal_phase::CRYSTAL_PHASE_T;

namespace {

// Builds the command in memory, keeping the lines in list order, since that order decides the line
// numbers the tests expect in errors. Calls whose first line is a file path pass true for
// inline_file; those that start from settings or model parts leave it false.
commandsmod::COMMAND_TYPE structure_command(const std::vector<std::string>& lines, bool inline_file = false) {
    commandsmod::COMMAND_TYPE cmd;
    commandsmod::command_set_code(cmd, commandsmod::kCodeStructure);
    for (const std::string& l : lines) commandsmod::command_add_directive(cmd, l);
    cmd.inline_directive = inline_file;
    return cmd;
}

// Result of one run. failed_line starts at 0, so a 0 afterwards means that no single line was
// blamed, even when error is set.
struct Built {
    CRYSTAL_PHASE_T phase;
    errormod::ERROR_TYPE error;
    int failed_line = 0;
};

// Loads the tables before each run and starts from a new phase, so nothing carries over from one
// call to the next. The error is handed back unchecked, because many callers expect one; a test
// that goes on to use the phase has to assert on it first.
Built build(const std::vector<std::string>& lines, bool inline_file = false) {
    directive_test::load_tables();
    Built b;
    const float lambda[1] = {1.54056f};
    structure_directives::process_structure_directives(b.phase, structure_command(lines, inline_file), 0, 0.0f,
                                                       0.0f, lambda, false, b.error, &b.failed_line);
    return b;
}

// Counts the bonds joining two labels, whichever end comes first. Bonds hold atom numbers counted
// from 1, hence the subtraction before indexing; a stored 0 would wrap to a huge index.
int bonds_between(const CRYSTAL_PHASE_T& p, const std::string& a, const std::string& b) {
    int n = 0;
    for (const auto& bond : p.bonds) {
        const std::string& la = p.atoms[static_cast<std::size_t>(bond.atom1 - 1)].label;
        const std::string& lb = p.atoms[static_cast<std::size_t>(bond.atom2 - 1)].label;
        if ((la == a && lb == b) || (la == b && lb == a)) ++n;
    }
    return n;
}

}  // namespace

TEST(StructureDirectives, FileCellNameAndSettings) {
    testfiles::TempFolder dir;
    const std::string si = dir.file("start.cif", directive_test::kSiliconCif);
    Built b = build({si, "abs 4", "po 0 1 1", "radius 3.5", "standard 25%", "wtrue 0.3", "noex"}, true);
    ASSERT_FALSE(b.error.error) << b.error.message;
    // With no name line given, the phase takes the file's name without its extension: start.cif
    // gives start.
    EXPECT_EQ(b.phase.name, "start");
    EXPECT_EQ(b.phase.atoms.size(), 1u);
    EXPECT_FLOAT_EQ(b.phase.cell.a, 5.4307f);
    EXPECT_EQ(b.phase.roughness_kind, 4);
    EXPECT_EQ(b.phase.preferred_orientation, 1);
    EXPECT_EQ(b.phase.po_direction, (std::array<int, 3>{0, 1, 1}));
    EXPECT_TRUE(b.phase.radius_given);
    EXPECT_FLOAT_EQ(b.phase.radius, 3.5f);
    EXPECT_TRUE(b.phase.standard_given);
    // The percent sign scales the number, so 25% becomes 0.25, while the 0.3 of the wtrue line has
    // no sign and is kept as it stands.
    EXPECT_FLOAT_EQ(b.phase.standard_value, 0.25f);
    EXPECT_FLOAT_EQ(b.phase.wtrue_value, 0.3f);
    EXPECT_FALSE(b.phase.use_observed);

    // A later name line keeps its own name; a cell line keeps the Cartesian places.
    b = build({si, "name silicon", "cell 10.8614 5.4307 5.4307 90 90 90", "po 1 1"}, true);
    ASSERT_FALSE(b.error.error) << b.error.message;
    EXPECT_EQ(b.phase.name, "silicon");
    EXPECT_FLOAT_EQ(b.phase.cell.a, 10.8614f);
    // "po 1 1" has one index too few. It is passed over without an error, and the phase keeps
    // orientation 0 and direction 0 0 1, unlike the short cell line in the next test, which is
    // refused.
    EXPECT_EQ(b.phase.preferred_orientation, 0);
    EXPECT_EQ(b.phase.po_direction, (std::array<int, 3>{0, 0, 1}));
}

TEST(StructureDirectives, UnreadableLinesGiveTheExactMessage) {
    testfiles::TempFolder dir;
    const std::string si = dir.file("start.cif", directive_test::kSiliconCif);
    struct Case {
        std::vector<std::string> lines;
        const char* message;
        int line;
    } cases[] = {
        {{si, "cell 5 5 5"}, "Error reading directive cell 5 5 5", 2},
        {{si, "abs four"}, "Error reading directive abs four", 2},
        {{si, "radius x"}, "Error reading directive radius x", 2},
        {{si, "standard abc"}, "Error reading directive standard abc", 2},
        {{si, "pos 1 1 1"}, "Error reading directive pos 1 1 1", 2},
        {{si, "spacegroup Q 9 9"}, "Error reading space group: Q 9 9", 2},
        {{si, "fragment octa Xx O"}, "Error reading directive: 'octa Xx O'", 2},
        {{si, "constr b(Si1) = b(Si9)"}, "Error reading parameter b(Si9) in: b(Si1) = b(Si9)", 2},
    };
    for (const Case& c : cases) {
        Built b = build(c.lines, true);
        EXPECT_TRUE(b.error.error) << c.message;
        EXPECT_EQ(b.error.message, c.message);
        EXPECT_EQ(b.failed_line, c.line) << c.message;
    }
    // A content formula is read at the end, and only for a phase without content.
    Built content = build({"content Xx9"});
    EXPECT_EQ(content.error.message, "Error reading directive content Xx9");
    // No line is blamed, because the formula is looked at after the lines have been gone through.
    EXPECT_EQ(content.failed_line, 0);
    Built ignored = build({si, "content Xx9"}, true);
    EXPECT_FALSE(ignored.error.error) << ignored.error.message;
    // A model line on a phase without atoms fails at that line.
    Built none = build({"BVRES O1 2", "DELETEHYDRO"});
    // The report names the first of the two model lines, so the run ends there and DELETEHYDRO
    // does not replace the message.
    EXPECT_EQ(none.error.message, "Error reading directive BVRES O1 2");
    EXPECT_EQ(none.failed_line, 1);
    // A structure file that cannot be loaded stops the lines without a report.
    Built missing = build({dir / "absent.cif", "name kept"}, true);
    EXPECT_TRUE(missing.error.error);
    EXPECT_EQ(missing.failed_line, 1);
    EXPECT_TRUE(missing.phase.atoms.empty());
}

// Each refusal is tried by two routes, the check that takes the command without a phase and the
// full build, and both must give the same text and line.
TEST(StructureDirectives, ImpossibleValuesAreRefusedWithTheReason) {
    // These reasons start with a colon because they are appended directly to the quoted line. The
    // lower bound for an edge is exclusive and the upper one inclusive.
    const std::string edge = ": a cell edge must lie above 0 and at most 10000 Angstrom";
    const std::string angle = ": a cell angle must lie between 0 and 180 degrees";
    const std::string flat = ": the angles make no cell (each must be smaller than the sum of the other two, and "
                             "all three together smaller than 360 degrees)";
    const std::string fraction = ": a weight fraction must lie between 0 and 1 (0% and 100%)";
    // Some cases worked out: 30 + 40 = 70 is less than 100, so those angles close no cell; 1e39 is
    // beyond the largest float, about 3.4e38; 150% is 1.5, and a bare 25 means 25 and not 25%, so
    // both lie above 1.
    struct Case {
        std::string line;
        std::string reason;
    } cases[] = {
        {"cell 0 5.43 5.43 90 90 90", edge},
        {"cell 5 -5 5 90 90 90", edge},
        {"cell 5 5 20000 90 90 90", edge},
        {"cell 5 5 5 90 90 0", angle},
        {"cell 5 5 5 90 180 90", angle},
        {"cell 5 5 5 60 60 120", flat},        // gamma = alpha + beta: a flat cell
        {"cell 5 5 5 30 40 100", flat},
        {"cell 5 5 5 120 120 120", flat},      // 360 degrees together
        {"cell 1e39 5 5 90 90 90", ": the value is too large to be a number"},
        {"radius -1", ": a radius cannot be negative"},
        {"radi 1e39", ": the value is too large to be a number"},
        {"standard 150%", fraction},
        {"wtrue -5%", fraction},
        {"standard 25", fraction},
        {"po 0 0 0", ": 0 0 0 is no direction"},
        {"numfrag 1 5000", ": a fragment is placed 0 to 1000 times"},
        {"numfrag 1 -2", ": a fragment is placed 0 to 1000 times"},
    };
    for (const Case& c : cases) {
        // The harmless name line comes first so that the expected line number is 2, which a
        // constant 1 could not satisfy.
        const std::vector<std::string> lines{"name x", c.line};
        const std::string message = "Error reading directive " + c.line + c.reason;
        errormod::ERROR_TYPE err;
        int line = 0;
        EXPECT_FALSE(structure_directives::check_structure_directives(structure_command(lines), err, &line));
        EXPECT_EQ(err.message, message);
        EXPECT_EQ(line, 2) << c.line;
        // rfind with start position 0 can match only at the beginning of the text, so this is a
        // prefix test.
        if (c.line.rfind("numfrag", 0) == 0) continue;  // read by the fragment lines, not on its own
        Built b = build(lines);
        EXPECT_EQ(b.error.message, message);
        EXPECT_EQ(b.failed_line, 2) << c.line;
    }
    // The whole message is stored here, since it quotes the line without its fragment keyword and
    // cannot be put together from the line as above.
    const struct Part {
        const char* line;
        const char* message;
    } parts[] = {
        {"fragment atoms C1000000", "Error reading directive: 'atoms C1000000': a model part places at most 100000 atoms"},
        {"fragment tetra Si O -1.6",
         "Error reading directive: 'tetra Si O -1.6': a distance must lie between 0 and 10 Angstrom (0: the table's)"},
    };
    for (const Part& p : parts) {
        errormod::ERROR_TYPE err;
        int line = 0;
        EXPECT_FALSE(structure_directives::check_structure_directives(structure_command({p.line}), err, &line));
        EXPECT_EQ(err.message, p.message);
        EXPECT_EQ(line, 1);
        EXPECT_EQ(build({p.line}).error.message, p.message);
    }

    // Cells of every system, fractions at their ends, zero copies and radius: taken.
    for (const char* line : {"cell 5 5 5 60 60 60", "cell 3.2 3.2 5.2 90 90 120", "cell 5 6 7 100 110 120",
                             "cell 5 6 7 90 95.5 90", "standard 100%", "wtrue 0", "radius 0", "po 0 0 1"}) {
        // Values close to the limits must pass: 100, 110 and 120 add up to 330, below 360, and 120
        // is less than 100 + 110. 100% is exactly 1, and the upper end of the range is included.
        Built b = build({line});
        EXPECT_FALSE(b.error.error) << line << ": " << b.error.message;
    }
    errormod::ERROR_TYPE err;
    EXPECT_TRUE(structure_directives::check_structure_directives(structure_command({"numfrag 1 0"}), err))
        << err.message;
}

TEST(ModelDirectives, NumbersTooLargeToBeOneAreRefused) {
    testfiles::TempFolder dir;
    const std::string si = dir.file("start.cif", directive_test::kSiliconCif);
    // word is the number exactly as typed, sign included, because the message repeats that text
    // and not a converted value.
    struct Case {
        const char* line;
        const char* word;
    } cases[] = {{"BWEIGHT 1e39", "1e39"}, {"MOVE Si1 @(0.5 -1e40 0.5)", "-1e40"}, {"REST Si1 Si1 2.3 1e39", "1e39"}};
    for (const Case& c : cases) {
        const std::string message = std::string("Error in directive ") + c.line + ":\nthe number " + c.word +
                                    " is too large to be one";
        errormod::ERROR_TYPE err;
        // This check gets the text alone, without a phase, so it can refuse a number before any
        // atom exists. The build below must then give the same message.
        EXPECT_FALSE(model_directives::check_model_directive(c.line, err));
        EXPECT_EQ(err.message, message);
        Built b = build({si, c.line}, true);
        EXPECT_EQ(b.error.message, message);
        EXPECT_EQ(b.failed_line, 2) << c.line;
    }
    errormod::ERROR_TYPE err;
    // Large but still within float range, so it passes: the limit is what the type can hold, not
    // what is sensible.
    EXPECT_TRUE(model_directives::check_model_directive("BWEIGHT 1e30", err)) << err.message;
}

TEST(StructureDirectives, ModelPartsBuildAnEmptyPhase) {
    // One tetrahedron is 1 Si and 4 O with 4 bonds. Two copies give 10 atoms, 8 bonds and a
    // content of 2 Si and 8 O.
    Built b = build({"fragment tetra Si O 1.62", "numfrag 1 2", "name silica"});
    ASSERT_FALSE(b.error.error) << b.error.message;
    ASSERT_EQ(b.phase.atoms.size(), 10u);
    EXPECT_EQ(b.phase.bonds.size(), 8u);
    // No cell line was given, so this edge is the one an empty phase receives when parts are
    // placed in it.
    EXPECT_FLOAT_EQ(b.phase.cell.a, 10.0f);
    ASSERT_EQ(b.phase.content.size(), 2u);
    EXPECT_FLOAT_EQ(b.phase.content[0].number_in_cell, 2.0f);
    EXPECT_FLOAT_EQ(b.phase.content[1].number_in_cell, 8.0f);
    // Labels are numbered per element across the copies: index 0 is Si1, 1 to 4 are O1 to O4, 5 is
    // Si2, and 6 to 9 are O5 to O8.
    EXPECT_EQ(b.phase.atoms[0].label, "Si1");
    EXPECT_EQ(b.phase.atoms[5].label, "Si2");
    EXPECT_EQ(b.phase.atoms[9].label, "O8");
    for (const auto& bond : b.phase.bonds) EXPECT_NEAR(bond.length, 1.62f, 1e-3f);
    for (const auto& a : b.phase.atoms) {
        // Oxygen, atomic number 8, starts with 3 and silicon with 1.
        EXPECT_EQ(a.b_iso, atom_basic::atom_element_number(a) == 8 ? 3.0f : 1.0f);
    }

    Built atoms = build({"fragment atoms C6 O2"});
    ASSERT_FALSE(atoms.error.error) << atoms.error.message;
    ASSERT_EQ(atoms.phase.atoms.size(), 8u);
    EXPECT_EQ(atoms.phase.atoms[0].label, "C1");
    EXPECT_EQ(atoms.phase.atoms[7].label, "O2");
    for (const auto& a : atoms.phase.atoms) {
        // Positions are fractions of the cell, with 0 allowed and 1 excluded.
        EXPECT_GE(a.x, 0.0f);
        EXPECT_LT(a.x, 1.0f);
        EXPECT_FLOAT_EQ(a.occupancy, 1.0f);
    }

    Built smiles = build({"fragment smiles CCO"});
    EXPECT_TRUE(smiles.error.error);
    EXPECT_NE(smiles.error.message.find("not available"), std::string::npos);
    EXPECT_TRUE(smiles.phase.atoms.empty());
}

TEST(StructureDirectives, ModelDirectivesRunLastWithTheirTexts) {
    // CUT stands before the fragment that creates its atoms and still works, because model
    // directives wait until the structure lines are done. Of the 4 bonds, 3 remain.
    Built b = build({"CUT Si1 O1", "fragment tetra Si O 1.62", "DOC"});
    ASSERT_FALSE(b.error.error) << b.error.message;
    EXPECT_EQ(b.phase.bonds.size(), 3u);
    EXPECT_EQ(bonds_between(b.phase, "Si1", "O1"), 0);
    EXPECT_EQ(b.phase.doc_state, 1);

    // The wording is not uniform: some texts put the directive in quotes, FIXROTATION does not,
    // and the undefined atom text has two spaces before the name. All are compared exactly.
    struct Case {
        const char* directive;
        const char* message;
    } cases[] = {
        {"CUT Si1 O1 O2", "Error in directive \"CUT Si1 O1 O2\""},
        {"CUT Si1", "Error in directive \"CUT Si1\""},
        {"CUT Si1 X9", "Error in directive \"CUT Si1 X9\""},
        {"RES_TARGET_TYPE 4", "Error in directive \"RES_TARGET_TYPE 4\""},
        {"FIXROTATION Si1 O1 O2", "Error in directive FIXROTATION Si1 O1 O2"},
        {"MOVE Si1", "Error in directive \"MOVE Si1\""},
        {"MOVE @(0.5 0.5 0.5) Si1", "Error in directive \"MOVE @(0.5 0.5 0.5) Si1\". Undefined atom  Si1"},
        {"OPTIMADP atoms X9", "Error in directive \"OPTIMADP atoms X9\""},
    };
    for (const Case& c : cases) {
        Built e = build({"fragment tetra Si O 1.62", c.directive});
        EXPECT_TRUE(e.error.error) << c.directive;
        EXPECT_EQ(e.error.message, c.message);
        EXPECT_EQ(e.failed_line, 2) << c.directive;
    }
    Built twice = build({"fragment tetra Si O 1.62", "CUT Si1 O1", "CUT O1 Si1"});
    EXPECT_EQ(twice.error.message, "Error in directive CUT O1 Si1:\nBond cannot be found!");
    EXPECT_EQ(twice.failed_line, 3);
}

// The steps share one phase, one error and the same flags, so their order matters: each works on
// what the previous ones left behind.
TEST(ModelDirectives, EditThePhase) {
    Built b = build({"fragment tetra Si O 1.62", "fragment atoms H2"});
    ASSERT_FALSE(b.error.error) << b.error.message;
    CRYSTAL_PHASE_T& p = b.phase;
    ASSERT_EQ(p.atoms.size(), 7u);
    errormod::ERROR_TYPE err;
    bool recognised = false, changed = false;

    // Taken before the move, as the offset between the two atoms that the move has to preserve.
    const float dz0 = p.atoms[1].z - p.atoms[0].z;
    model_directives::process_model_directives("MOVE Si1 @(0.5 0.25 0.75)", p, 0, err, recognised, changed);
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(p.atoms[0].x, 0.5f);
    EXPECT_FLOAT_EQ(p.atoms[0].y, 0.25f);
    // remainder folds the difference to the nearest whole cell, so an atom wrapped across the cell
    // edge still counts as having followed. If the offset was 0.1 and is now -0.9, the difference
    // of -1 folds to 0.
    EXPECT_NEAR(std::remainder(p.atoms[1].z - p.atoms[0].z - dz0, 1.0f), 0.0f, 1e-4f);  // its fragment follows

    model_directives::process_model_directives("EXTDOF Si1 1", p, 0, err, recognised, changed);
    const int f = static_cast<int>(p.fragments.size());
    // Without at least one fragment, the loop after FIXED would pass without checking anything.
    ASSERT_GT(f, 0);
    bool freed = false;
    for (const auto& frag : p.fragments)
        if (frag.refine_translation == std::array<int, 3>{1, 1, 1} && frag.refine_rotation == std::array<int, 3>{0, 0, 0})
            freed = true;
    EXPECT_TRUE(freed);
    model_directives::process_model_directives("FIXED", p, 0, err, recognised, changed);
    for (const auto& frag : p.fragments) EXPECT_EQ(frag.refine_translation, (std::array<int, 3>{0, 0, 0}));

    // MOVE left the flag true, so it is cleared here to show that the deletion sets it by itself.
    changed = false;
    model_directives::process_model_directives("DELETEHYDRO", p, 0, err, recognised, changed);
    EXPECT_TRUE(changed);
    // The 2 hydrogens of the second part are gone from the 7 atoms, leaving the tetrahedron.
    EXPECT_EQ(p.atoms.size(), 5u);
    changed = false;
    model_directives::process_model_directives("DELETEH", p, 0, err, recognised, changed);
    // No hydrogen is left, so a deletion that finds nothing must not report a change.
    EXPECT_FALSE(changed);

    model_directives::process_model_directives("NODOC O1 O2", p, 0, err, recognised, changed);
    EXPECT_FALSE(err.error) << err.message;
    model_directives::process_model_directives("DOC Q7", p, 0, err, recognised, changed);
    EXPECT_TRUE(err.error);
    EXPECT_NE(err.message.find(" in directive DOC"), std::string::npos) << err.message;

    model_directives::process_model_directives("TORSION O1 Si1 O2 O3", p, 0, err, recognised, changed);
    // The error was still set from DOC Q7, so this also shows that a call clears the previous
    // error.
    EXPECT_FALSE(err.error) << err.message;
    model_directives::process_model_directives("BOGUS 1", p, 0, err, recognised, changed);
    // An unknown keyword is no error at this level, it only leaves recognised false.
    // process_directive_lines is what turns it into a message.
    EXPECT_FALSE(recognised);
    EXPECT_FALSE(err.error);
}

TEST(ModelDirectives, LinesStopAtTheFirstUnknownDirective) {
    Built b = build({"fragment tetra Si O 1.62"});
    commandsmod::COMMAND_TYPE cmd;
    for (const char* l : {"CUT Si1 O1", "HELLO there", "CUT Si1 O2"}) commandsmod::command_add_directive(cmd, l);
    errormod::ERROR_TYPE err;
    bool changed = false;
    int failed = 0;
    model_directives::process_directive_lines(cmd, 1, b.phase, 0, err, changed, &failed);
    EXPECT_EQ(err.message, "Error reading directive \"HELLO there\"");
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(changed);
    EXPECT_EQ(b.phase.bonds.size(), 3u);

    CRYSTAL_PHASE_T empty;
    model_directives::process_directive_lines(cmd, 1, empty, 0, err, changed, &failed);
    // On a phase without atoms the same lines, the unknown one included, give no error. Both err
    // and changed were set by the run before, so the call resets them as well.
    EXPECT_FALSE(err.error);
    EXPECT_FALSE(changed);
}
