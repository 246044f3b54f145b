/*
 * Pins the exact text and numbers that the space group routines give for well-known groups. Output
 * functions write into string streams, which are compared as whole strings, by their opening text
 * or by counting lines, so a change of padding or wording fails here. Further tests write a record
 * in binary and read it back, check derived properties such as polar axes and alternate origins,
 * rebuild a group from bare operators, and complete or classify unit cells. Most groups come from
 * group_of, which takes a symbol. Each test makes its own groups and streams, though several calls
 * in a test may reuse one record or error object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "tests/core/crystal/crystal_test_support.hpp"

using namespace spginfom;

namespace {
std::string shelx(const char* symbol) {
    std::ostringstream s;
    write_shelx_symm(group_of(symbol), s);
    return s.str();
}
}  // namespace

// In a SHELX file the size of the LATT number gives the lattice (1 is P, 2 is I, 7 is C) and a
// minus sign means no inversion centre at the origin. SYMM lines leave out the identity and
// whatever inversion and centring generate: C 1 2/m 1 has 8 operators, 2 by centring times 2 by
// inversion times 2, so a single SYMM line is enough.
TEST(SpaceGroupOutput, ShelxLines) {
    EXPECT_EQ(shelx("P 1"), "LATT -1\n");
    EXPECT_EQ(shelx("C 1 2/m 1"), "LATT 7\nSYMM -X, Y, -Z\n");
    std::string i = shelx("I 2 2 2");
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the opening text; the SYMM lines after it are left open.
    EXPECT_EQ(i.rfind("LATT -2\n", 0), 0u);
    EXPECT_EQ(shelx("P21/c"), "LATT 1\nSYMM -X, Y+1/2, -Z+1/2\n");
    // inversion centre off the origin: written as non-centrosymmetric
    SPACEG_TYPE g = group_of("P n n n :1");
    // The case rests on this value: 2 marks a centre that is not at the origin. LATT 1 would make
    // SHELX add an inversion at the origin, which this setting lacks, so the inversion-related
    // operators have to be spelled out instead.
    ASSERT_EQ(g.centrosymmetry, 2);
    std::ostringstream s;
    write_shelx_symm(g, s);
    EXPECT_EQ(s.str().rfind("LATT -1\n", 0), 0u);
    int symm = 0;
    // The ++p steps off the match just counted; without it the same SYMM would be found for ever.
    for (std::size_t p = 0; (p = s.str().find("SYMM", p)) != std::string::npos; ++p) ++symm;
    EXPECT_EQ(symm, g.n_symops - 1);
}

TEST(SpaceGroupOutput, CifBlockAndListings) {
    std::ostringstream cif;
    write_cif_symmetry(group_of("P 1"), cif);
    EXPECT_EQ(cif.str(),
              "_symmetry_Int_Tables_number         1\n"
              "_symmetry_cell_setting              triclinic   \n"
              "_symmetry_space_group_name_H-M      'P 1'\n"
              "_symmetry_space_group_name_hall     'P 1'\n"
              "\nloop_\n    _symmetry_equiv_pos_site_id\n    _symmetry_equiv_pos_as_xyz\n"
              "    1   'x, y, z'\n");
    // An initialised but unidentified record has no number and no operators to report: its names
    // become the CIF mark for unknown, and the number line and the operator loop are left out.
    SPACEG_TYPE unknown;
    spaceg_init(unknown);
    std::ostringstream none;
    write_cif_symmetry(unknown, none);
    EXPECT_EQ(none.str(),
              "_symmetry_cell_setting              ?\n"
              "_symmetry_space_group_name_H-M      ?\n"
              "_symmetry_space_group_name_hall     ?\n");

    std::ostringstream two, three;
    print_symmetry_operators(group_of("P m m m"), 1, two);  // 8 operators: two to a line
    const std::string t2 = two.str();
    EXPECT_EQ(t2.substr(0, 36), "\n List of all symmetry operators: \n\n");
    // The heading holds 3 line ends, and 8 operators at two to a line need 4 lines. For the 16 of
    // P 4/m m m at three to a line the last line is part filled: 16 / 3 rounds up to 6.
    EXPECT_EQ(std::count(t2.begin(), t2.end(), '\n'), 3 + 4);
    print_symmetry_operators(group_of("P 4/m m m"), 1, three);  // 16: three to a line
    const std::string t3 = three.str();
    EXPECT_EQ(std::count(t3.begin(), t3.end(), '\n'), 3 + 6);
    std::ostringstream cols;
    print_symops_columns(group_of("P21/c"), cols);
    // Three columns of 14 characters and a line end make the 43 compared.
    EXPECT_EQ(cols.str().substr(0, 43), "             x             y             z\n");
}

TEST(SpaceGroupOutput, Report) {
    SPACEG_TYPE undefined;
    std::ostringstream u;
    print_spacegroup_info(undefined, u);
    EXPECT_EQ(u.str(), " Undefined space group!\n");

    std::ostringstream head;
    // The last argument sets how much is printed: 0 stops after these four lines, 1 goes on to
    // centring, operators and origins, and at 2 the SHELX and CIF blocks are there too.
    print_spacegroup_info(group_of("P 1"), head, 0);
    EXPECT_EQ(head.str(),
              "\n Space Group Number:     1\n Crystal System:         Triclinic   \n"
              " Hall Symbol:            P 1\n Hermann-Mauguin Symbol: P 1\n");

    std::ostringstream p1;
    print_spacegroup_info(group_of("P 1"), p1, 1);
    const std::string r = p1.str();
    for (const char* part : {" Centrosymmetry:         Acentric", " Lattice Symbol:         tP",
                             " List of centering operators:  (0,0,0)+", "  1) x, y, z",
                             " Number of Alternate origins is infinite.", " This is P1: origin anywhere",
                             " Origins:  (x,y,z)", " Extinction Symbol:      P -"})
        EXPECT_NE(r.find(part), std::string::npos) << part;

    std::ostringstream c2m;
    print_spacegroup_info(group_of("C 1 2/m 1"), c2m, 2);
    for (const char* part : {" List of centering operators:  (0,0,0)+ (1/2,1/2,0)+", "LATT 7",
                             "_symmetry_space_group_name_H-M      'C 1 2/m 1'", " Non-equivalent origins: "})
        EXPECT_NE(c2m.str().find(part), std::string::npos) << part;

    std::ostringstream nonstd;
    // P 1 1 21/a is a setting of group 14 with c as unique axis, so the report has to point to the
    // standard setting.
    print_spacegroup_info(group_of("P 1 1 21/a"), nonstd, 1);
    EXPECT_NE(nonstd.str().find(" The standard setting of the space group 14 is P 1 21/c 1"), std::string::npos);

    std::ostringstream all;
    print_all_spacegroups(all);
    std::size_t separators = 0;
    const std::string text = all.str();
    // Skipping 100 characters after a match keeps a further match close by from being counted, so
    // that each record counts once.
    for (std::size_t p = 0; (p = text.find(" =====", p)) != std::string::npos; p += 100) ++separators;
    EXPECT_EQ(separators, spacegroup_table.size());
}

TEST(SpaceGroupOutput, UnformattedRecordRoundTrip) {
    SPACEG_TYPE g = group_of("F d -3 m :1");
    std::stringstream file;
    write_spacegroup(file, g);
    // The payload of 17764 bytes stands between two 4-byte markers, hence the extra 8 and the 4
    // added to the offsets below. The symbol starts at payload byte 44, and the table position
    // fills the last four bytes, 17760 to 17763. Moving or resizing a field breaks files already
    // written.
    EXPECT_EQ(file.str().size(), 17764u + 8u);
    EXPECT_EQ(file.str().compare(4 + 44, 11, "F d -3 m :1"), 0);
    EXPECT_EQ(std::memcmp(file.str().data() + 4 + 17760, &g.table_position, 4), 0);
    SPACEG_TYPE back;
    errormod::ERROR_TYPE err;
    read_spacegroup(file, back, err);
    ASSERT_FALSE(err.error);
    EXPECT_EQ(back.hm_symbol, g.hm_symbol);
    // 48 operators of m-3m times 4 for F centring.
    EXPECT_EQ(back.n_operators, 192);
    EXPECT_TRUE(spaceg_same_operators(back, g));
    EXPECT_EQ(back.operator_texts, g.operator_texts);
    EXPECT_EQ(back.origin_shifts, g.origin_shifts);
    EXPECT_EQ(back.polar, g.polar);
    EXPECT_EQ(back.basis_to_standard, g.basis_to_standard);
    EXPECT_EQ(back.standard_index, g.standard_index);
    // The stream held one record, so a second read meets its end and must report that through err.
    read_spacegroup(file, back, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "Error on reading space group");
}

TEST(SpaceGroupProperties, SymbolsSystemsAndSurvey) {
    EXPECT_STREQ(laue_symbol(6), "-3m");
    EXPECT_STREQ(laue_symbol(7), "-3");
    EXPECT_STREQ(point_group_symbol(41), "Unknown");
    // Case is ignored when a Laue symbol is looked up.
    EXPECT_EQ(laue_code_of_symbol("M-3M"), 13);
    // The system is judged from the metric alone. Lengths are compared with a tolerance: 5 and
    // 5.0005 count as equal, which makes that cell tetragonal (4) and not orthorhombic (3).
    struct CellCase {
        float p[6];
        int system;
    } cells[] = {
        {{5, 5, 5, 60, 60, 60}, 5}, {{5, 5, 5, 90, 90, 90}, 7},   {{5, 5, 8, 90, 90, 120}, 6},
        {{5, 5, 8, 90, 90, 90}, 4}, {{5, 6, 8, 90, 100, 90}, 2}, {{5, 5.0005f, 8, 90, 90, 90}, 4},
        {{5, 6, 8, 90, 90, 90}, 3}, {{5, 6, 8, 80, 100, 95}, 1},
    };
    for (const CellCase& c : cells)
        EXPECT_EQ(crystal_system_of_cell(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]), c.system) << c.p[0];
    const Cell6 hex{5, 5, 8, 90, 90, 120}, rh{5, 5, 5, 60, 60, 60};
    // These codes do not follow the numbering of crystal_system_of_cell: hexagonal P6/mmm gives 5
    // and cubic Fm-3m gives 6, where the cells above gave 6 and 7. Do not compare results of the
    // two functions.
    EXPECT_EQ(crystal_system_of_group(group_of("R 3 :R"), hex), 7);
    EXPECT_EQ(crystal_system_of_group(group_of("R 3"), hex), 5);
    EXPECT_EQ(crystal_system_of_group(group_of("P6/mmm"), hex), 5);
    EXPECT_EQ(crystal_system_of_group(group_of("Fm-3m"), rh), 6);
    EXPECT_EQ(crystal_system_of_number(231), 2);
    EXPECT_EQ(unique_axis_letter(group_of("P 1 2 1")), 'b');
    EXPECT_EQ(unique_axis_letter(group_of("P 1 1 2")), 'c');
    // A Sohncke group has only rotations and screw axes; the inversion and glide of P21/c rule it
    // out.
    EXPECT_TRUE(spaceg_is_sohncke(group_of("P212121")));
    EXPECT_FALSE(spaceg_is_sohncke(group_of("P21/c")));
    // Counted on hexagonal axes: 12 operators of -3m times 3 for R centring make 36.
    EXPECT_EQ(general_multiplicity_of_number(166), 36);
    EXPECT_EQ(general_multiplicity_of_number(225), 192);
    EXPECT_EQ(bravais_type_text(group_of("P 1")), "tP");
    SPACEG_TYPE none;
    none.csd_count = 7;
    spaceg_set_csd_frequency(none);
    EXPECT_EQ(none.csd_count, 7);
    EXPECT_EQ(spaceg_extinction_symbol(group_of("P21/c")), "P 1 21/c 1");
    EXPECT_EQ(spaceg_extinction_symbol(group_of("P212121")), "P 21 21 21");
    EXPECT_EQ(spaceg_extinction_symbol(group_of("Fddd")), "F d d d");
    // A setting without an extinction symbol gives one space, not an empty string, and so does an
    // empty record.
    EXPECT_EQ(spaceg_extinction_symbol(group_of("Fddd:1")), " ");
    EXPECT_EQ(spaceg_extinction_symbol(group_of("R -3 m :R")), "R - - -");
    EXPECT_EQ(spaceg_extinction_symbol(group_of("R -3 m")), " ");
    EXPECT_EQ(spaceg_extinction_symbol(SPACEG_TYPE{}), " ");
    int without = 0;
    // Settings are counted from 1 here, and a lookup result of 0 means that the setting has no
    // symbol.
    for (int k = 1; k <= kBuiltinSettings; ++k) without += extinction_symbol_lookup(k) == 0;
    EXPECT_EQ(without, 59);  // origin choice 1, hexagonal R axes, reversed unique axes, Icab
    EXPECT_EQ(spaceg_extinction_symbol(group_of("I a -3 d")), "I a - d");
    EXPECT_EQ(spaceg_extinction_symbol(group_of("P 61 2 2")), "P 61 - -");
    EXPECT_EQ(spaceg_extinction_symbol(group_of("P 31 2 1")), "P 31 - -");
    std::ostringstream ext;
    write_extinction_symbols(ext);
    EXPECT_EQ(ext.str().rfind("#;Extinction Symbol;Space Groups\nMonoclinic\n1;P - 1 1;P211(3), Pm11(6), P2/m11(10)\n", 0), 0u);
    EXPECT_NE(ext.str().find("Triclinic\n217;P -;P1(1), P-1(2)\n"), std::string::npos);
}

TEST(SpaceGroupProperties, PolarAxesAndOrigins) {
    SPACEG_TYPE p1 = group_of("P 1");
    EXPECT_EQ(p1.polar, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(p1.n_origin_shifts, 1);
    SPACEG_TYPE p2 = group_of("P 1 2 1");
    EXPECT_EQ(p2.polar, (std::array<bool, 3>{false, true, false}));
    // Along a polar axis the origin may slide freely, so only the other axes offer discrete shifts
    // of 0 or 1/2. P 1 2 1 is polar along b, which leaves 2 x 2 = 4; P 1 has just the zero shift,
    // and P -1 has 2 x 2 x 2 = 8. The z shift varies fastest, so entry 4 of P -1 is the first with
    // x = 1/2.
    ASSERT_EQ(p2.n_origin_shifts, 4);
    EXPECT_EQ(p2.origin_shifts[1], (Vec3{0, 0, 0.5f}));
    EXPECT_EQ(p2.origin_shifts[2], (Vec3{0.5f, 0, 0}));
    EXPECT_EQ(p2.origin_shifts[3], (Vec3{0.5f, 0, 0.5f}));
    SPACEG_TYPE pm1 = group_of("P -1");
    EXPECT_FALSE(spaceg_is_polar(pm1));
    ASSERT_EQ(pm1.n_origin_shifts, 8);
    EXPECT_EQ(pm1.origin_shifts[1], (Vec3{0, 0, 0.5f}));
    EXPECT_EQ(pm1.origin_shifts[4], (Vec3{0.5f, 0, 0}));
    EXPECT_EQ(pm1.n_alternate_origins, 8);
    EXPECT_EQ(group_of("P m m 2").polar, (std::array<bool, 3>{false, false, true}));
    EXPECT_TRUE(spaceg_is_polar_axis(group_of("P m m 2"), 3));
    // Axes are numbered from 1 to 3; a number outside that range answers false.
    EXPECT_FALSE(spaceg_is_polar_axis(group_of("P m m 2"), 4));
    SPACEG_TYPE immm = group_of("I m m m");
    // Body centring makes origins that differ by (1/2,1/2,1/2) equivalent, so the alternate
    // origins are fewer than the shifts. The loop adds that vector to each one, wraps it back into
    // the cell and checks that the result is not also listed.
    EXPECT_LT(immm.n_alternate_origins, immm.n_origin_shifts);
    for (int i = 0; i < immm.n_alternate_origins; ++i)
        for (int j = 0; j < immm.n_alternate_origins; ++j) {
            if (i == j) continue;
            Vec3 s{};
            for (int k = 0; k < 3; ++k) s[std::size_t(k)] = reduce_translation(immm.alternate_origins[std::size_t(i)][std::size_t(k)] + 0.5f);
            EXPECT_NE(s, immm.alternate_origins[std::size_t(j)]);
        }
    Vec3 x{0.3f, 0.4f, 0.5f};
    // The coordinate along the polar axis is set to 0, here y from 0.4, and the others stay.
    spaceg_fix_polar_coordinates(p2, x);
    EXPECT_EQ(x, (Vec3{0.3f, 0, 0.5f}));

    // The same analysis from bare matrices: a twofold axis along y must give the result found for
    // P 1 2 1.
    std::vector<Mat3> m = {unit_cell::identity3(), {-1, 0, 0, 0, 1, 0, 0, 0, -1}};
    int count = 0;
    std::vector<Vec3> shifts;
    bool px, py, pz;
    polar_origins_of_matrices(2, m, count, shifts, px, py, pz);
    EXPECT_TRUE(py);
    EXPECT_FALSE(px || pz);
    EXPECT_EQ(count, 4);
}

TEST(SpaceGroupProperties, GroupFromOperatorsAndSymbolCheck) {
    SPACEG_TYPE p21c = group_of("P21/c");
    std::vector<symmetry_operator> ops = p21c.operators.leading(4);
    SPACEG_TYPE g;
    spaceg_from_operators(g, ops, "", "-P 2ybc", 0, "");
    EXPECT_EQ(g.number, 14);
    EXPECT_EQ(g.crystal_system, 2);
    EXPECT_EQ(g.lattice_letter, 'P');
    EXPECT_EQ(g.laue_code, 1);
    EXPECT_EQ(g.n_operators, 4);
    EXPECT_EQ(g.operator_texts[3], "x, -y+1/2, z+1/2");
    // Without a Hall symbol or number the same operators are not identified: the record falls back
    // to number 1, triclinic and Unknown.
    spaceg_from_operators(g, ops, "", "", 0, "");
    EXPECT_EQ(g.number, 1);
    EXPECT_EQ(g.crystal_system, 1);
    EXPECT_EQ(g.hm_symbol, "Unknown");
    // A given number is stored without a range check. In the next call a system given by name
    // decides the crystal system.
    spaceg_from_operators(g, ops, "", "", 300, "");
    EXPECT_EQ(g.number, 300);
    EXPECT_EQ(g.crystal_system, 2);
    spaceg_from_operators(g, ops, "", "", 0, "orthorhombic");
    EXPECT_EQ(g.crystal_system, 3);

    errormod::ERROR_TYPE err;
    SPACEG_TYPE given = group_of("Pnnn:2");
    // The stored names are overwritten so that the check must rest on the operators.
    given.hm_symbol = "from a file";
    given.hall_symbol = "from a file";
    check_hall_symbol(err, given, "", "P n n n");  // finds :2 directly
    EXPECT_FALSE(err.warning);
    SPACEG_TYPE origin2 = group_of("Pnnn:2");
    origin2.hm_symbol = origin2.hall_symbol = "x";
    // Same group, other origin: the operators differ by a shift, and that alone must raise the
    // warning.
    check_hall_symbol(err, origin2, "", "P n n n :1");
    EXPECT_TRUE(err.warning);
    EXPECT_EQ(err.message, "Symbol 'P n n n :1' and symmetry operators are inconsistent");
    check_hall_symbol(err, origin2, "-P 2ybc", "");
    EXPECT_EQ(err.message, "Hall symbol '-P 2ybc' and symmetry operators are inconsistent");
    // A symbol that names no group leaves nothing to compare, so no warning is given. As err is
    // reused, the call must also clear what earlier calls left in it.
    check_hall_symbol(err, origin2, "", "no such group");
    EXPECT_FALSE(err.warning);
}

TEST(SpaceGroupRecord, InitP1AndCellChecks) {
    SPACEG_TYPE g;
    EXPECT_EQ(g.table_position, -1);
    EXPECT_EQ(g.hm_symbol, "");
    spaceg_init(g);
    EXPECT_EQ(g.hm_symbol, "Unknown");
    EXPECT_EQ(g.asu_text, "Unknown");
    EXPECT_EQ(g.asu_upper, (Vec3{1, 1, 1}));
    spaceg_set_p1(g);
    EXPECT_TRUE(g.defined);
    EXPECT_TRUE(spaceg_is_polar_axis(g, 1) && spaceg_is_polar_axis(g, 2) && spaceg_is_polar_axis(g, 3));
    EXPECT_EQ(g.operator_texts[0], "x, y, z");

    // Zeros stand for values not given. A cubic cell is filled from a alone, a hexagonal one from
    // a and c, and a rhombohedral one, system 5 below, from a and alpha.
    Cell6 cubic{5.43f, 0, 0, 0, 0, 0};
    cell_fill_system_angles(group_of("Fm-3m"), cubic);
    EXPECT_EQ(cubic, (Cell6{5.43f, 5.43f, 5.43f, 90, 90, 90}));
    Cell6 hex{3, 0, 5, 0, 0, 0};
    cell_fill_system_angles(group_of("P6/mmm"), hex);
    EXPECT_EQ(hex, (Cell6{3, 3, 5, 90, 90, 120}));
    Cell6 rh{5, 0, 0, 60, 0, 0};
    complete_cell_for_system(5, rh);
    EXPECT_EQ(rh, (Cell6{5, 5, 5, 60, 60, 60}));

    std::array<int, 6> codes{};
    int flag = -1;
    SPACEG_TYPE r3 = group_of("R 3");
    cell_angles_for_system(r3, {5, 5, 5, 60, 60, 60}, codes, flag);
    // A code of 0 leaves a parameter free, -1 ties it to the first length or first angle, and -90
    // or -120 fixes an angle at that value. R 3 takes rhombohedral or hexagonal ties according to
    // the cell; with a = 5 and b = 6 neither fits, so all stay free and the flag becomes 1.
    EXPECT_EQ(codes, (std::array<int, 6>{0, -1, -1, 0, -1, -1}));
    cell_angles_for_system(r3, {5, 5, 12, 90, 90, 120}, codes, flag);
    EXPECT_EQ(codes, (std::array<int, 6>{0, -1, 0, -90, -90, -120}));
    cell_angles_for_system(r3, {5, 6, 12, 90, 90, 120}, codes, flag);
    EXPECT_EQ(codes, (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(cell_fits_trigonal_setting(group_of("P 3"), {5, 6, 7, 80, 80, 80}));
    EXPECT_FALSE(cell_fits_trigonal_setting(group_of("R 3"), {5, 5, 7, 90, 90, 90}));

    Mat3 m{};
    Vec3 s{};
    parse_basis_transform("2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c", m, s);
    const float t = 1 / 3.0f;
    // Each part between commas fills three successive entries with its factors of a, b and c:
    // 2/3a+1/3b+1/3c gives 2t, t, t. The cyclic c,a,b further down would expose a transposed
    // result, which the identity cannot.
    EXPECT_EQ(m, (Mat3{2 * t, t, t, -t, t, t, -t, -2 * t, t}));
    EXPECT_EQ(s, Vec3{});
    parse_basis_transform("a-3/8,b+1/4,c", m, s);
    EXPECT_EQ(m, unit_cell::identity3());
    // Bare constants go to the shift with their sign kept: -3/8 stays -0.375 and is not wrapped to
    // 0.625.
    EXPECT_EQ(s, (Vec3{-0.375f, 0.25f, 0}));
    parse_basis_transform("c,a,b", m, s);
    EXPECT_EQ(m, (Mat3{0, 0, 1, 1, 0, 0, 0, 1, 0}));
}
