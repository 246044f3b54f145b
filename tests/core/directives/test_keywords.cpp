// How directive words select their keywords: abbreviations of at least four
// characters (seven for a few), never longer than the keyword, the first
// keyword of the table winning; model-part keywords whole; command words by
// their own prefix rule.
#include <gtest/gtest.h>

#include "core/directives/commands.hpp"
#include "core/directives/model_directives.hpp"
#include "core/directives/model_parts.hpp"
#include "core/directives/structure_directives.hpp"
#include "test_support.hpp"

// Letter case is ignored, and the result has the spelling of the table. "auto" is long enough for
// autoz and "aut" is not, while "cells" is longer than its keyword and counts as a model line.
// "trans" and "DELETE" fail where "transfo" and "DELETEH", with seven letters, succeed. Keywords
// shorter than four letters, such as po and abs, must be written in full.
TEST(DirectiveKeywords, StructureDirectives) {
    struct Case {
        const char* word;
        const char* keyword;  // "" for a model line
    } cases[] = {
        {"cell", "cell"},         {"Cell", "cell"},         {"CELL", "cell"},       {"cells", ""},
        {"cel", ""},              {"auto", "autoz"},        {"autoz", "autoz"},     {"aut", ""},
        {"autozz", ""},           {"po", "po"},             {"PO", "po"},           {"p", ""},
        {"pos", ""},              {"DELETEH", "DELETEHYDRO"}, {"deletehydro", "DELETEHYDRO"},
        {"DELETE", ""},           {"transfo", "transform"}, {"transform", "transform"},
        {"trans", ""},            {"noex", "noextraction"}, {"abs", "abs"},         {"spac", "spacegroup"},
        {"numf", "numfrag"},      {"frag", "fragment"},     {"wtru", "wtrue"},      {"cont", "content"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(structure_directives::structure_keyword_of(c.word), c.keyword) << c.word;
}

// "INTD" fits both INTDOF and INTDOF_DISP and gives the first; "INTDOF_" is too long for INTDOF,
// which leaves the other. Likewise "REST" is a keyword of its own, "RESTR" is longer than it, and
// "RES_" leads to RES_TARGET_TYPE. Reordering the keyword table can change such results.
TEST(DirectiveKeywords, ModelDirectives) {
    struct Case {
        const char* word;
        const char* keyword;
    } cases[] = {
        {"bvres", "BVRES"},  {"BvRes", "BVRES"},     {"BVRE", "BVRES"},          {"BVR", ""},
        {"BVRESTRAINT", ""}, {"RESTR", ""},          {"RES", ""},                {"REST", "REST"},
        {"RES_", "RES_TARGET_TYPE"},                 {"DELETEH", "DELETEHYDRO"}, {"DELETE", ""},
        {"P", ""},           {"PO", "PO"},           {"POS", ""},                {"FIXE", "FIXED"},
        {"FIXR", "FIXROTATION"},                     {"FIX", ""},                {"CENT", "CENTRE_OF_ROTATION"},
        {"INTD", "INTDOF"},  {"INTDOF", "INTDOF"},   {"INTDOF_", "INTDOF_DISP"}, {"cut", "CUT"},
        {"CU", ""},          {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(model_directives::model_keyword_of(c.word), c.keyword) << c.word;
}

// An unknown first word is no error: it gives kind 0, as "tetr" does. Once the word is known its
// kind stays set even if the rest of the line is refused, so callers need to check the error as
// well as the kind.
TEST(DirectiveKeywords, ModelPartsAreWholeWords) {
    directive_test::load_tables();
    struct Case {
        const char* line;
        int kind;
        bool error;
    } cases[] = {
        {"TETRA Si O", 1, false}, {"tetr Si O", 0, false},   {"octa Xx O", 2, true},
        {"square Pt Cl abc", 3, true}, {"smiles CCO", 10, false}, {"smiles", 10, false},
        {"", 0, false},           {"atoms C6 O2", 9, false}, {"icosa B B", 8, false},
    };
    for (const Case& c : cases) {
        model_parts::ModelPartLine part;
        errormod::ERROR_TYPE err;
        model_parts::parse_model_part_line(c.line, part, {}, 0, err);
        EXPECT_EQ(part.kind, c.kind) << c.line;
        EXPECT_EQ(err.error, c.error) << c.line;
        if (c.error) {
            EXPECT_EQ(err.message, std::string("Error reading directive: '") + c.line + "'");
        }
    }
    model_parts::ModelPartLine same;
    errormod::ERROR_TYPE err;
    model_parts::parse_model_part_line("tetra O O", same, {}, 0, err);
    // Naming the same element twice gives one content entry, not two.
    EXPECT_EQ(same.content.size(), 1u);
    model_parts::parse_model_part_line("tetra Si O 1.62", same, {}, 0, err);
    EXPECT_FLOAT_EQ(same.distance, 1.62f);
    model_parts::ModelPartLine table;
    // A distance of 0 is not kept as such: a value is filled in, checked here only to lie between
    // 1.0 and 2.5.
    model_parts::parse_model_part_line("tetra Si O 0", table, {}, 0, err);
    EXPECT_GT(table.distance, 1.0f);
    EXPECT_LT(table.distance, 2.5f);
}

// The second argument is compared with the first number on the line. For 2 the later "NUMF 2 5"
// overrides "numfrag 2 3"; for 1 no line fits and the result goes back to 1. "num" is too short to
// count as the keyword.
TEST(DirectiveKeywords, NumfragLines) {
    int copies = 0;
    errormod::ERROR_TYPE err;
    const std::vector<std::string> lines{"numfrag 2 3", "fragment x", "NUMF 2 5"};
    model_parts::parse_structure_directive(lines, 2, copies, err);
    EXPECT_EQ(copies, 5);
    model_parts::parse_structure_directive(lines, 1, copies, err);
    EXPECT_EQ(copies, 1);
    model_parts::parse_structure_directive({"num 2 9"}, 2, copies, err);
    EXPECT_EQ(copies, 1);
    // The line without a count is an error, and the valid line after it no longer takes effect:
    // the result is 1, not 7.
    model_parts::parse_structure_directive({"numfrag 2", "numfrag 2 7"}, 2, copies, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "Error reading directive 2");
    EXPECT_EQ(copies, 1);
}

// Command words in a file may be shortened, unlike those given to command_set_by_name. "%sann" has
// a code of its own and must not be taken for a short form of "%sannel".
TEST(DirectiveKeywords, CommandWordsByPrefix) {
    testfiles::TempFolder dir;
    struct Case {
        const char* word;
        int code;
    } cases[] = {{"%ext", 5}, {"%extraction", 5}, {"%PDF", 45}, {"%sann", 27}, {"%sannel", 39},
                 {"%normalization", 6}, {"%Structure", 28}, {"%calc", 42}};
    for (const Case& c : cases) {
        commandsmod::CommandList list;
        errormod::ERROR_TYPE err;
        commandsmod::read_command_file(dir.file("w.inp", std::string(c.word) + "\n"), list, err);
        ASSERT_EQ(list.size(), 1u) << c.word << ": " << err.message;
        EXPECT_EQ(list[0].code, c.code) << c.word;
    }
}
