// Tokenizer of CIF 1.1: quoting, text fields, comments and reserved words.
#include "core/cif/cif_lexer.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace cif_lex;

namespace {

// Tokens of a text written as kind letters and texts: "T:_a V:x L B:data_b".
std::string tokens(const std::string& text) {
    CifLexer lx(text, "test");
    std::string out;
    for (CifToken t = lx.next(); t.kind != CifTokenKind::End; t = lx.next()) {
        if (!out.empty()) out += ' ';
        switch (t.kind) {
        case CifTokenKind::BlockHeader: out += "B:" + t.text; break;
        case CifTokenKind::Loop: out += "L"; break;
        case CifTokenKind::Tag: out += "T:" + t.text; break;
        case CifTokenKind::Value: out += (t.text_field ? "F:[" : t.quoted ? "Q:[" : "V:[") + t.text + "]"; break;
        case CifTokenKind::Global: out += "G"; break;
        case CifTokenKind::Save: out += "S"; break;
        case CifTokenKind::Stop: out += "E"; break;
        default: break;
        }
    }
    return out;
}

}  // namespace

TEST(CifLexer, TokensOfCif11) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        // A quote closes only when white space follows it.
        {"_a 'O'Brien, J.'", "T:_a Q:[O'Brien, J.]"},
        {"_a \"x, y, z\" 'P 21/c'", "T:_a Q:[x, y, z] Q:[P 21/c]"},
        {"_a \"it's\"", "T:_a Q:[it's]"},
        {"_a 'a\"b' c", "T:_a Q:[a\"b] V:[c]"},
        // Quotes inside a bare value are ordinary characters.
        {"_a O'Brien", "T:_a V:[O'Brien]"},
        // Comments only at the start of a token, anywhere on a line.
        {"_a 1 # note\n_b 2#3", "T:_a V:[1] T:_b V:[2#3]"},
        {"loop_ _x _y 1 # c\n 2", "L T:_x T:_y V:[1] V:[2]"},
        {"_a 'P 21/c' # a remark", "T:_a Q:[P 21/c]"},
        // Reserved words as whole bare tokens in any case; not inside quotes.
        {"LOOP_ _x 1", "L T:_x V:[1]"},
        {"_title 'a loop_ of data_ things'", "T:_title Q:[a loop_ of data_ things]"},
        {"Data_X global_ save_fr stop_ loop_x", "B:Data_X G S E V:[loop_x]"},
        // A text field opens only with a semicolon in column 1.
        {"_a\n;line one\n  line two\n;\n_b ;x", "T:_a F:[line one\n  line two] T:_b V:[;x]"},
        {"_a\n;\n;", "T:_a F:[]"},
        // Tabs, CR LF line ends and control bytes separate; a BOM is skipped.
        {"\xEF\xBB\xBF" "data_x\r\n_a\t1\r\n_b\x0c" "2", "B:data_x T:_a V:[1] T:_b V:[2]"},
        // Bytes of 128 and above belong to the token.
        {"_a SiT2\xB4 0.3", "T:_a V:[SiT2\xB4] V:[0.3]"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(CifLexer, LongLinesAreReadWhole) {
    std::string row = "loop_ _x _y\n";
    for (int i = 0; i < 300; ++i) row += " " + std::to_string(i);
    row += "\n";
    CifLexer lx(row, "t");
    int values = 0;
    std::string last;
    for (CifToken t = lx.next(); t.kind != CifTokenKind::End; t = lx.next())
        if (t.kind == CifTokenKind::Value) {
            ++values;
            last = t.text;
        }
    EXPECT_EQ(values, 300);
    EXPECT_EQ(last, "299");
}

// Lines are counted alike whatever ends them (CR LF lines once counted as
// none outside text fields, so every message named line 1).
TEST(CifLexer, LineNumbersAndUnclosedDelimiters) {
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        std::string text = "data_a\n_t\n;one\ntwo\n;\n_u 'open\n_v 1\n";
        for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + eol.size()))
            text.replace(p, 1, eol);
        CifLexer lx(text, "f.cif");
        EXPECT_EQ(lx.next().line, 1);
        EXPECT_EQ(lx.next().line, 2) << text;
        CifToken field = lx.next();
        EXPECT_EQ(field.line, 3) << text;
        EXPECT_EQ(field.text, "one\ntwo");
        EXPECT_EQ(lx.next().line, 6) << text;
        CifToken open = lx.next();  // rest of the line, reported
        EXPECT_EQ(open.text, "open");
        ASSERT_EQ(lx.problems().size(), 1u);
        EXPECT_NE(lx.problems()[0].find("line 6"), std::string::npos) << lx.problems()[0];
        CifToken v = lx.next();
        EXPECT_EQ(v.text, "_v");
        EXPECT_EQ(v.line, 7) << text;
    }

    CifLexer unclosed("_t\n;never closed\nmore", "g.cif");
    unclosed.next();
    CifToken f = unclosed.next();
    EXPECT_EQ(f.text, "never closed\nmore");
    EXPECT_EQ(unclosed.next().kind, CifTokenKind::End);
    EXPECT_EQ(unclosed.problems().size(), 1u);
}

TEST(CifLexer, NullValuesOnlyUnquoted) {
    CifLexer lx("? . '?' \".\"", "t");
    EXPECT_TRUE(cif_is_null(lx.next()));
    EXPECT_TRUE(cif_is_null(lx.next()));
    EXPECT_FALSE(cif_is_null(lx.next()));
    EXPECT_FALSE(cif_is_null(lx.next()));
}

TEST(CifNumbers, ValuesWithUncertaintiesAndForms) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"5.4307(2)", true, 5.4307}, {"0.25(3)", true, 0.25},  {"-.5", true, -0.5},
        {"5.", true, 5.0},           {"1e-3", true, 1e-3},     {"1.0D+02", true, 100.0},
        {"+2", true, 2.0},           {" 7 ", true, 7.0},       {"1/3", true, 1.0 / 3.0},
        {"1E", false, 0},            {"?", false, 0},          {".", false, 0},
        {"-", false, 0},             {"abc", false, 0},        {"1.2.3", false, 0},
        {"1.5(", false, 0},          {"0.3x", false, 0},       {"1/0", false, 0},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(cif_parse_number(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-12) << c.text;
        }
    }
}

// One byte policy for loop rows and values: a byte damages only a value
// that is read.  A line of NULs in place of a loop row was passed over as
// blank, and the card lost that atom (NaCl gave the card of Na) or that
// operator.  A line of form feeds (a page break of a printed listing or of
// concatenated files) is a blank line wherever it stands, and letters
// beyond ASCII in a word of text are letters: both refused sound files.
TEST(CifLexer, DamagedBytesInLoopsAndPageBreaks) {
    using namespace std::string_literals;
    const std::string head = "data_x\n_cell_length_a 5.64\n"s;
    const std::string atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"s;
    const std::string na = "Na 0 0 0\n", cl = "Cl 0.5 0.5 0.5\n";
    const std::string ops = "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"s;
    const std::string next = "loop_\n_cod_related_entry_id\n1\n"s;
    const std::string authors = "loop_\n_publ_author_name\n"s;
    const std::string nuls(12, '\0');
    struct Case {
        std::string text;
        const char* damage;  // the message, nullptr: read
    } cases[] = {
        // A row replaced by a line of padding with a NUL, wherever it stood in its loop.
        {head + atoms + na + nuls + "\n" + next, "the control code 0x00 fills line 9, column 1 where a row of a loop stands"},
        {head + atoms + na + nuls + "\n", "the control code 0x00 fills line 9, column 1 where a row of a loop stands"},
        {head + atoms + na + "  \0\0\0\0\n"s + cl, "the control code 0x00 fills line 9, column 3 where a row of a loop stands"},
        {head + atoms + na + "\f\0\f\n"s + cl, "the control code 0x00 fills line 9, column 2 where a row of a loop stands"},
        {head + "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n"s + nuls + "\n" + atoms + na + cl,
         "the control code 0x00 fills line 6, column 1 where a row of a loop stands"},
        {head + "loop_\n_atom_site_label\n"s + nuls + "\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n" +
             na + cl,
         "the control code 0x00 fills line 5, column 1 among the data names of a loop"},
        // A SUB, or a NUL, against a value of a row.
        {head + atoms + na + "Cl 0.5 0.5 0.\x1A\n" + next, "the control code 0x1A stands inside line 9, column 14"},
        {head + atoms + na + "Cl 0.5 0.5 0.5\0\n"s + next, "the control code 0x00 stands inside line 9, column 15"},
        // A NUL at the start of the file, also after a byte-order mark (column 4 was named).
        {"\0"s + head + atoms + na + cl, "the control code 0x00 stands inside line 1, column 1"},
        {"\xEF\xBB\xBF\0"s + head + atoms + na + cl, "the control code 0x00 stands inside line 1, column 1"},
        {"\xEF\xBB\xBF" + head.substr(0, 6) + "\0\n"s + head.substr(7) + atoms + na + cl,
         "the control code 0x00 stands inside line 1, column 7"},
        // A byte beyond ASCII in place of a digit.
        {head + atoms + na + "Cl 0.5 0.\xB0 0.5\n" + next, "the byte 0xB0 stands in a value of a loop row, line 9, column 10"},
        {head + atoms + na + "Cl 0.5 0.5 '0.5\xC3\x85'\n", "the byte 0xC3 stands in a value of a loop row, line 9, column 16"},
        // A last row lost at the end of the file, a SUB in place of its last digit.
        {head + atoms + na + "Cl 0.5 0.5 0.\x1A\n", "the control code 0x1A stands inside line 9, column 14"},
        {head + atoms + na + cl + "\f", nullptr},
        {head + atoms + na + "Cl 0.5 0.5 0.5\x1A", nullptr},
        {head + atoms + na + "\x1A\n", "the control code 0x1A stands inside line 9, column 1"},
        {head + atoms + na + cl + "\x1A\0\0"s, nullptr},
        {head + atoms + na + cl + next + "_cell_length_b 5.64\n\x1A\n", nullptr},
        // A form feed or a vertical tab against a character of a value stands where a character of it was.
        {head + atoms + na + "\f0.5 0.5 0.5\n", "the control code 0x0C stands inside line 9, column 1"},
        {head + "_cell_length_b\n\f5.64\n", "the control code 0x0C stands inside line 4, column 1"},
        {head + atoms + na + "Cl 0.5\v 0.5 0.5\n", "the control code 0x0B stands inside line 9, column 7"},
        {head + atoms + na + "Cl 0.5 \f0.5 0.5\n", "the control code 0x0C stands inside line 9, column 8"},
        // Page breaks: lines of form feeds and vertical tabs between rows, after
        // the last loop, between two loops, before the next block and at the end
        // of the file; between blanks inside a row; before a data name and in a
        // text field.
        {head + atoms + na + "\f\f\f\n" + next, nullptr},
        {head + atoms + na + "\f\n" + cl, nullptr},
        {head + atoms + "\v\n" + na + cl, nullptr},
        {head + atoms + na + cl + "\f\n", nullptr},
        {head + atoms + na + cl + " \f \n" + ops, nullptr},
        {head + "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n\f\n" + atoms + na + cl, nullptr},
        {head + atoms + na + "Cl 0.5 \f 0.5\t\v\t0.5\n", nullptr},
        {head + atoms + na + cl + "\f#------\ndata_y\n" + head.substr(7) + atoms + na, nullptr},
        {head + atoms + na + cl + "\f\n#------\n\fdata_y\n" + head.substr(7), nullptr},
        {head + "_publ_section_title\n;\nPage one\n\fPage two\n\f\n\v\n;\n" + atoms + na + cl, nullptr},
        {head + "\f_cell_length_b 5.64\n\f" + ops, nullptr},
        // Padding outside loops, after the last row and after the last blank; comments.
        {head + nuls + "\n" + atoms + na + cl, nullptr},
        {head + atoms + na + cl + nuls, nullptr},
        {head + atoms + na + cl + "\n" + nuls + "\x1A", nullptr},
        {head + atoms + na + "Cl 0.5 0.5 0.5 \0\0\0\n"s + next, nullptr},
        {head + atoms + na + "# \x01\x7F\f note\n" + cl, nullptr},
        // Letters beyond ASCII in names, labels and words of text are letters,
        // a word of them alone too.
        {head + authors + "'M\xC3\xBCller, K.'\n\xC3\x85str\xC3\xB6m\n" + atoms + "Na\xC2\xB9 0 0 0\n" + cl, nullptr},
        {head + authors + "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\n\xE7\x8E\x8B\n" + atoms + na + cl, nullptr},
        {head + "loop_\n_geom_bond_atom_site_label_1\n_geom_bond_publ_flag\nNa \xC3\x85\nCl \xC2\xB0\n" + atoms + na,
         nullptr},
        {head + atoms + na + "\xFF\xFF\xFF\xFF\n" + cl, nullptr},
    };
    for (const Case& c : cases) {
        const CifDamage damage = cif_find_damage(c.text);
        if (!c.damage) {
            EXPECT_FALSE(damage) << c.text << "\n" << (damage ? cif_damage_text(c.text, damage) : "");
            continue;
        }
        ASSERT_TRUE(damage) << c.text;
        EXPECT_EQ(cif_damage_text(c.text, damage), c.damage) << c.text;
    }
}

// With a rule that tells how each data name is read, a byte damages only a
// value that is read: not one of a data name nothing reads, not a word of a
// column read as text; a code that splits a value of a loop that reads
// some column shifts the columns after it and is damage.
TEST(CifLexer, DamageOnlyWhereAValueIsRead) {
    using namespace std::string_literals;
    const auto rule = [](std::string_view tag) {
        if (tag == "_x" || tag == "_y") return CifValueUse::Number;
        if (tag == "_label") return CifValueUse::Text;
        return CifValueUse::Unread;
    };
    struct Case {
        std::string text;
        const char* damage;  // nullptr: none
    } cases[] = {
        {"_title 'A\fB'\n_x 1\n", nullptr},
        {"_title\n;\nA\x01" "B\n;\n_x 1\n", nullptr},
        {"_title A\x01" "B\n_x 1\n", nullptr},
        {"_x 1\x01" "5\n", "the control code 0x01 stands inside line 1, column 5"},
        {"_label 'A\fB'\n", "the control code 0x0C stands inside line 1, column 10"},
        {"loop_\n_note\n_other\n100\xC2\xB0 5\xC3\x85\n"s + std::string(6, '\0') + "\n", nullptr},
        {"loop_\n_label\n_x\nNa\xC2\xB0 0.5\n", nullptr},
        {"loop_\n_label\n_x\nNa 0.5\xC2\xB0\n", "the byte 0xC2 stands in a value of a loop row, line 4, column 7"},
        {"loop_\n_label\n_note\n_x\nNa 4\x01" "a 0.5\n", "the control code 0x01 stands inside line 5, column 5"},
        {"loop_\n_label\n_x\nNa 0.5\n"s + std::string(6, '\0') + "\nCl 0.5\n",
         "the control code 0x00 fills line 5, column 1 where a row of a loop stands"},
    };
    for (const Case& c : cases) {
        const CifDamage damage = cif_find_damage(c.text, rule);
        if (!c.damage) {
            EXPECT_FALSE(damage) << c.text << "\n" << (damage ? cif_damage_text(c.text, damage) : "");
            continue;
        }
        ASSERT_TRUE(damage) << c.text;
        EXPECT_EQ(cif_damage_text(c.text, damage), c.damage) << c.text;
        // Without a rule every value is read.
        EXPECT_TRUE(cif_find_damage(c.text)) << c.text;
    }
    EXPECT_TRUE(cif_find_damage("_title 'A\fB'\n"));
}
