// The readers of the structure formats other than CIF, on small texts: what
// each takes from a file, and the errors of malformed files.
#include "core/formats/structure_files.hpp"
#include "core/formats/structure_formats.hpp"
#include "structure_fixture.hpp"

using namespace cif_frm;
using namespace structure_formats;
using namespace format_tests;

namespace {

// The name is what the readers quote in their messages, which is why so many of the expected texts
// say "file t".
TEXT_SOURCE text(const std::string& s, const char* name = "t") { return TEXT_SOURCE::own(s, name); }

unit_cell::CELL_TYPE box() { return unit_cell::CELL_TYPE{}; }  // 10 A, right angles

}  // namespace

TEST(CoordinateReaders, XyzLists) {
    load_all_tables();
    const std::string water = "3\nwater\nO 0.0 0.0 0.0\nH 0.96 0.0 0.0\nH -0.24 0.93 0.0\n";
    AtomList atoms;
    errormod::ERROR_TYPE err;
    auto src = text(water);
    read_coord_list(src, box(), atoms, err);
    ASSERT_FALSE(err.error);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_FLOAT_EQ(atoms[1].x, 0.096f);
    EXPECT_EQ(atoms[0].element_index, elements::element_entry_of_symbol("O"));
    // Messages are compared whole, line numbers included. The atom count is looked at only where
    // the message is empty.
    struct Case {
        std::string file;
        std::string message;  // empty: read without error
        std::size_t atoms;
    } cases[] = {
        // The count must be the number of atom lines: no atoms lost or made up.
        {"5\nwater\nO 0 0 0\nH 1 0 0\nH 0 1 0\n", "Line 1 of file t gives 5 atoms, but the file ends after 3", 0},
        {"2000000000\nwater\nO 0 0 0\n", "Line 1 of file t gives 2000000000 atoms, but the file ends after 1", 0},
        {"10\nc\nO 0 0 0\nH 1 0 0\nH 0 1 0\nH 0 0 1\nH 1 1 0\n",
         "Line 1 of file t gives 10 atoms, but the file ends after 5", 0},
        {"3\nc\nO 0 0 0\nH 1 0 0\nH 0 1 0\nH 0 0 1\nH 1 1 0\n",
         "Error on reading line 6 in file t: more atom lines than the 3 given on line 1", 0},
        {"1\nc\nO 0 0 nan\n", "Error on reading line 3", 0},
        // Trailing blank lines, and a second frame after the first.
        {"2\nc\nO 0 0 0\nH 1 0 0\n\n\n", "", 2},
        {"2\nframe 1\nO 0 0 0\nH 1 0 0\n2\nframe 2\nO 0 0 0\nH 1 1 0\n", "", 2},
        {"2\nc\nCl 0 0 0\nC 1 2 3 ring\n", "", 2},
        {"1\nc\nC1 0 0 0\n", "Error on reading line 3", 0},
        {"1\nc\n6 0 0 0\n", "Error on reading line 3", 0},
        {"1\nc\nC 1 2 3 4\n", "Error on reading line 3", 0},
        {"1\nc\n\n", "Error on reading line 3", 0},
        {"0\nc\n", "Cannot read this file", 0},
        {"-2\nc\n", "Cannot read this file", 0},  // a negative count is no empty structure
        {"three\n", "Error on reading line 1", 0},
        {"1\n", "Error on reading line 2", 0},
    };
    // After the announced atoms, a further atom line is an error, but a new count starts another
    // frame, which is left out: the two-frame text gives 2 atoms. Text behind the coordinates is
    // allowed ("C 1 2 3 ring"), a fourth number is not. A symbol must be bare, so "C1" and "6" are
    // refused. The count of 2000000000 must end in the message, so memory cannot be set aside by
    // the count alone.
    for (const Case& c : cases) {
        auto s = text(c.file);
        read_coord_list(s, box(), atoms, err);
        EXPECT_EQ(err.error ? err.message : "", c.message) << c.file;
        if (c.message.empty()) {
            EXPECT_EQ(atoms.size(), c.atoms) << c.file;
        }
    }
}

TEST(CoordinateReaders, FraFiles) {
    load_all_tables();
    AtomList atoms;
    errormod::ERROR_TYPE err;
    bool b_all = false, occ_all = false;
    // Lines starting with "!" or ">", indented or not, and blank lines are passed over. After the
    // coordinates come an optional B and occupancy; the further numbers 7 and 8 are ignored.
    auto simple = text("! comment\n   > note\n\t\nFe 0.1 0.2 0.3\nC 0.1 0.2 0.3 2.5 0.5 7 8\n", "s.fra");
    read_fra_simple(simple, atoms, b_all, occ_all, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(atoms[0].element_index, elements::element_entry_of_symbol("Fe"));
    EXPECT_FLOAT_EQ(atoms[1].b_iso, 2.5f);
    EXPECT_FLOAT_EQ(atoms[1].occupancy, 0.5f);
    // Only the C atom gives a B and an occupancy. The flags speak for the whole list, so neither
    // may become true.
    EXPECT_FALSE(b_all);
    EXPECT_FALSE(occ_all);
    auto bad = text("C 0.1 0.2 abc 0.3\n", "s.fra");
    read_fra_simple(bad, atoms, b_all, occ_all, err);
    EXPECT_EQ(err.message, "Error on reading line 1 in file s.fra");
    auto header = text("title\n5 5 5 90 90 90\nO1 0.1234(5) 0.25 0.5(1)\n", "h.fra");
    unit_cell::CELL_TYPE cell;
    read_fra_file(header, cell, false, atoms, b_all, occ_all, err);
    ASSERT_FALSE(err.error) << err.message;
    EXPECT_FLOAT_EQ(atoms[0].x, 0.1234f);
    EXPECT_FLOAT_EQ(atoms[0].z, 0.5f);
    EXPECT_FLOAT_EQ(cell.a, 5.0f);
    // A kept cell twice as long halves x.
    unit_cell::cell_init_from_parameters(cell, {10, 5, 5, 90, 90, 90});
    header.rewind();
    read_fra_file(header, cell, true, atoms, b_all, occ_all, err);
    EXPECT_NEAR(atoms[0].x, 0.0617f, 1e-6f);
    EXPECT_FLOAT_EQ(cell.a, 10.0f);
    auto five = text("title\n5 5 5 90 90\nO1 0 0 0\n", "h.fra");
    read_fra_file(five, cell, false, atoms, b_all, occ_all, err);
    EXPECT_EQ(err.message, "Error on reading line 2 in file h.fra");
    auto empty = text("title\n5 5 5 90 90 90\n\n", "h.fra");
    read_fra_file(empty, cell, false, atoms, b_all, occ_all, err);
    EXPECT_EQ(err.message, "Cannot read this file");
    // Six numbers that make no cell are refused, whether the cell is kept or not.
    const std::pair<const char*, const char*> cells[] = {
        {"0 5 5 90 90 90", "the length a = 0 is not a positive number"},
        {"-5 5 5 90 90 90", "the length a = -5 is not a positive number"},
        {"5 5 5 0 90 90", "the angle alpha = 0 is not between 0 and 180 degrees"},
        {"5 5 5 90 90 180", "the angle gamma = 180 is not between 0 and 180 degrees"},
        {"5 5 5 170 170 170", "the angles alpha = 170, beta = 170, gamma = 170 enclose no volume"},
        {"5 5 5 60 60 120", "the angles alpha = 60, beta = 60, gamma = 120 enclose no volume"},
    };
    // In the last two cases each angle is allowed by itself. Three angles of 170 add up to more
    // than 360, and 60 + 60 = 120 lays the three axes in one plane, so neither set encloses a
    // volume.
    for (const auto& [params, fault] : cells)
        for (bool keep : {false, true}) {
            auto f = text(std::string("title\n") + params + "\nO1 0.1 0.2 0.3\n", "h.fra");
            // Set again before each read, with a length none of the texts uses, so that the check
            // of cell.a below shows any write to the cell by a failed read.
            unit_cell::cell_init_from_parameters(cell, {3, 3, 3, 90, 90, 90});
            read_fra_file(f, cell, keep, atoms, b_all, occ_all, err);
            EXPECT_EQ(err.message, std::string("Error on reading line 2 in file h.fra: the cell is no unit cell (") +
                                       fault + ")")
                << params;
            EXPECT_FLOAT_EQ(cell.a, 3.0f);
        }
}

TEST(ZMatrixReaders, ZmtAndMopac) {
    load_all_tables();
    AtomList atoms;
    errormod::ERROR_TYPE err;
    auto water = text("\n3\nO 0\nH 1 0.96\nH 1 0.96 2 104.5\n");
    read_zmt(water, box(), atoms, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_NEAR(atoms[1].x, 0.096f, 1e-6f);
    // The first atom is at the origin and the second on the x axis, so the direction of the third
    // in the xy plane is the H-O-H angle itself. The factor turns radians into degrees.
    const float angle = std::atan2(atoms[2].y, atoms[2].x) * 57.29578f;
    EXPECT_NEAR(angle, 104.5f, 1e-3f);
    // The box is 10 A long, so ten times the fractional length gives the O-H distance in A.
    EXPECT_NEAR(std::hypot(atoms[2].x, atoms[2].y) * 10.0f, 0.96f, 1e-5f);
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"\n3\nO\nH 1 0.96\nH 1 0.96 2 104.5\n", "Error on reading line 3 of zmt file"},
        {"\n1\nCl2 0\n", "Error on reading line 3 of zmt file"},
        {"\n0\n", "Error in zmt file: not atoms are defined"},
        {"\n2\nO 0\nH 7 0.96\n", "Error on reading line 4 of zmt file: atom 2 is placed from atom 7, which comes after it"},
        {"\nx\n", "Error on reading line 2 of zmt file"},
        // Each atom is placed from atoms before it, at a positive distance.
        {"\n3\nO 0\nH 1 0.96\nH 3 0.96 1 104.5\n",
         "Error on reading line 5 of zmt file: atom 3 is placed from atom 3, itself"},
        {"\n3\nO 0\nH 1 0.96\nH 1 0.96 0 104.5\n",
         "Error on reading line 5 of zmt file: atom 3 is placed from atom 0, which does not exist"},
        {"\n3\nO 0\nH 1 0.96\nH 1 0.96 1 104.5\n",
         "Error on reading line 5 of zmt file: atom 3 is placed from atom 1 twice"},
        {"\n4\nC 0\nC 1 1.5\nC 2 1.5 1 109.5\nC 3 1.5 4 109.5 1 60\n",
         "Error on reading line 6 of zmt file: atom 4 is placed from atom 4, itself"},
        {"\n4\nC 0\nC 1 1.5\nC 2 1.5 1 109.5\nC 3 1.5 2 109.5 5 60\n",
         "Error on reading line 6 of zmt file: atom 4 is placed from atom 5, which comes after it"},
        {"\n2\nO 0\nH 1 -0.96\n", "Error on reading line 4 of zmt file: atom 2 has the distance -0.96, not above 0"},
        {"\n2\nO 0\nH 1 0\n", "Error on reading line 4 of zmt file: atom 2 has the distance 0, not above 0"},
    };
    // The first atom needs its 0, so a lone "O" is refused. References are checked for being the
    // atom itself, a later one, number 0, or the same atom named twice; distances must be above 0.
    for (const Case& c : cases) {
        auto s = text(c.file);
        read_zmt(s, box(), atoms, err);
        EXPECT_EQ(err.message, c.message) << c.file;
    }
    // A dihedral of 190 is stored as 170: the fourth atom mirrors through the plane.
    auto four = [](const char* t) {
        // A chain of four carbons in which only the dihedral of the last one varies.
        return std::string("\n4\nC 0\nC 1 1.5\nC 2 1.5 1 109.5\nC 3 1.5 2 109.5 1 ") + t + "\n";
    };
    AtomList a190, a170;
    auto s190 = text(four("190")), s170 = text(four("-170"));
    read_zmt(s190, box(), a190, err);
    read_zmt(s170, box(), a170, err);
    // 190 less a full turn is -170, so both texts must place the fourth atom alike. The first
    // three atoms lie in the xy plane, which makes z the coordinate that depends on the side of
    // the plane.
    EXPECT_NEAR(a190[3].z, a170[3].z, 1e-6f);

    const std::string header = "PM6\nwater\n\n";
    // Cutting the last newline puts "comment" on the third line. An atom line has three pairs of
    // value and flag, for distance, angle and dihedral, then three reference atoms: the second H
    // is 0.96 from atom 1 at 104.5 degrees with atom 2.
    auto zm = text(header.substr(0, header.size() - 1) + "comment\nO 0 0 0 0 0 0 0 0 0\nH 0.96 1 0 0 0 0 1 0 0\n"
                   "H 0.96 1 104.5 1 0 0 1 2 0\n\nXx 1 1 1 1 1 1 1 1 1\n");
    read_zmt_file(zm, box(), atoms, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);  // the blank line ends the atoms
    auto cart = text("PM6\nwater\ncomment\nO 0 1 0 1 0 1\nH 0.96 1 0 1 0 1\nXX 1 1 2 1 3 1\n");
    // These lines have the three pairs of value and flag but no reference atoms, so they are
    // Cartesian. The z-matrix reader must refuse the first of them, and after a rewind the MOPAC
    // reader takes the same source.
    read_zmt_file(cart, box(), atoms, err);
    EXPECT_EQ(err.message, "Error on reading line 4 of zmt file");
    cart.rewind();
    read_mopac_file(cart, box(), atoms, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(atoms[2].label, "XX");
    // XX is no element, yet the atom is kept with its label and the element index 0. Its values 1,
    // 2, 3 have flags between them, so z is 3 A, or 0.3 of the box.
    EXPECT_EQ(atoms[2].element_index, 0);
    EXPECT_FLOAT_EQ(atoms[2].z, 0.3f);
    // No atom at all is no structure; a z-matrix atom placed from itself or
    // from a later atom places nothing.
    struct Bad {
        std::string file;
        bool mopac;
        const char* message;
    } bad[] = {
        {"", true, "No atoms in MOPAC file t"},
        {"PM6\nwater\ncomment\n", true, "No atoms in MOPAC file t"},
        {"", false, "No atoms in zmt file t"},
        {header + "O 0 0 0 0 0 0 0 0 0\nH 0.96 1 0 0 0 0 2 0 0\n", false,
         "Error on reading line 5 of zmt file: atom 2 is placed from atom 2, itself"},
        {header + "O 0 0 0 0 0 0 0 0 0\nH -0.96 1 0 0 0 0 1 0 0\n", false,
         "Error on reading line 5 of zmt file: atom 2 has the distance -0.96, not above 0"},
    };
    // atoms still holds the three atoms of the last good read when this loop starts, so finding it
    // empty shows that a failed read clears the list.
    for (const Bad& c : bad) {
        auto s = text(c.file);
        if (c.mopac) read_mopac_file(s, box(), atoms, err);
        else read_zmt_file(s, box(), atoms, err);
        EXPECT_TRUE(err.error) << c.file;
        EXPECT_EQ(err.message, c.message) << c.file;
        EXPECT_TRUE(atoms.empty());
    }
}

TEST(Mol2Reader, AtomsBondsAndCell) {
    load_all_tables();
    // The cell record comes after the atoms and bonds, so the reader cannot count on knowing the
    // cell while it reads the coordinates.
    const std::string mol =
        "@<TRIPOS>MOLECULE\nname\n3 3\n@<TRIPOS>ATOM\n1 N1 0.0 0.0 0.0 N.am\n2 C1 1.5 0.0 0.0 C.ar\n"
        "3 L1 0.0 2.0 0.0 LP\n@<TRIPOS>BOND\n1 1 2 1\n2 1 7 1\n3 0 2 1\n@<TRIPOS>CRYSIN\n5 6 7 90 90 90 19 1\n";
    AtomList atoms;
    BondList bonds;
    spginfom::SPACEG_TYPE group;
    unit_cell::CELL_TYPE cell;
    errormod::ERROR_TYPE err;
    auto src = text(mol);
    read_mol2_file(src, atoms, bonds, group, cell, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);
    // The label is the bare symbol, not the atom name N1 of the file. A lone pair, type LP, stays
    // in the list with element index 0, which keeps the atom numbers used by the bonds valid.
    EXPECT_EQ(atoms[0].label, "N");
    EXPECT_EQ(atoms[0].element_index, elements::element_entry_of_symbol("N"));
    EXPECT_EQ(atoms[2].element_index, 0);
    // Atom numbers start at 1 and there are three atoms, so of the three bonds announced only 1-2
    // has both its ends.
    ASSERT_EQ(bonds.size(), 1u);  // bonds to atom 7 and atom 0 are dropped
    // The distance from 0 to 1.5 A, in A and not as a fraction of the 5 A axis.
    EXPECT_FLOAT_EQ(bonds[0].length, 1.5f);
    // In CRYSIN the space group number and its setting follow the six cell parameters, so 19 is
    // the seventh number.
    EXPECT_EQ(group.number, 19);
    EXPECT_FLOAT_EQ(cell.c, 7.0f);
    struct Case {
        std::string file;
        const char* message;
        std::size_t atoms;
    } cases[] = {
        {"nothing here\n", "It does not seem mol2 file", 0},
        {"@<TRIPOS>MOLECULE\nn\n0 0\n", "Error on reading line 3 of mol2 file", 0},
        // Cut short: fewer atoms or bonds than the counts give.
        {"@<TRIPOS>MOLECULE\nn\n4 0\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n",
         "The mol2 file t ends at line 6 after 2 of its 4 atoms", 0},
        {"@<TRIPOS>MOLECULE\nn\n2 2\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n@<TRIPOS>BOND\n1 1 2 1\n",
         "The mol2 file t ends at line 8 after 1 of its 2 bonds", 0},
        {"@<TRIPOS>MOLECULE\nn\n2 0\n", "The mol2 file t has no @<TRIPOS>ATOM section", 0},
        {"@<TRIPOS>MOLECULE\nn\n2 0\n@<TRIPOS>BOND\n", "The mol2 file t has no @<TRIPOS>ATOM section", 0},
        {"@<TRIPOS>MOLECULE\nn\n2 0\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n2 C 1 0 0 C.3\n", "", 2},
        {"@<TRIPOS>MOLECULE\nn\n1 0\n@<TRIPOS>ATOM\n1 C 0 x 0 C.3\n", "Error on reading line 5 of mol2 file", 0},
        {"@<TRIPOS>MOLECULE\nn\n1 1\n@<TRIPOS>ATOM\n1 C 0 0 0 C\n@<TRIPOS>BOND\n1 1\n",
         "Error on reading line 7 of mol2 file", 0},
    };
    for (const Case& c : cases) {
        auto s = text(c.file);
        read_mol2_file(s, atoms, bonds, group, cell, err);
        EXPECT_EQ(err.error ? err.message : std::string(), c.message) << c.file;
        if (!err.error) {
            EXPECT_EQ(atoms.size(), c.atoms) << c.file;
        }
    }
}

TEST(PdbReader, RecordsResiduesAndBonds) {
    load_all_tables();
    // PDB fields are found by column, so the widths in the format must stay as they are: x fills
    // columns 31 to 38 and the element 77 and 78. The name has to come as four characters with its
    // blanks, because their place decides the element. y, z and B are the same for each atom.
    auto line = [](const char* rec, int serial, const char* name, const char* res, char chain, int seq, float x,
                   const char* occ, const char* element) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f%6s%6s          %2s", rec, serial,
                      name, res, chain, seq, x, 1.0f, 2.0f, occ, "  5.00", element);
        return std::string(buf) + "\n";
    };
    std::string pdb = "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1\n";
    // A helix over residues 5 to 9 of chain A. The first atom, in residue 6, lies inside it.
    pdb += "HELIX    1   1 ALA A    5  ALA A    9  1\n";
    pdb += line("ATOM", 1, " CA ", "ALA", 'A', 6, 1.0f, "  1.00", "");
    pdb += line("HETATM", 2, "CA  ", "HEM", ' ', 150, 2.0f, "  0.00", "");
    pdb += line("HETATM", 3, "1HB ", "SO4", ' ', 3, 3.0f, "  1.00", "");
    // The second model after ENDMDL must be left out. The CONECT record bonds atom 1 to atoms 2
    // and 3.
    pdb += "CONECT    1    2    3\nENDMDL\n" + line("ATOM", 9, " N  ", "ALA", 'A', 1, 9.0f, "  1.00", "");
    AtomList atoms;
    BondList bonds;
    bool from_file = true;
    std::string symbol;
    unit_cell::CELL_TYPE cell;
    errormod::ERROR_TYPE err;
    auto src = text(pdb);
    read_pdb(src, cell, false, atoms, bonds, from_file, symbol, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);  // nothing after ENDMDL
    EXPECT_EQ(symbol, "P 1");
    // With no element column the name decides. " CA " starts with a blank and is a carbon, "CA  "
    // fills the first column and is calcium, and in "1HB " the leading digit is passed over to
    // find hydrogen.
    EXPECT_EQ(atoms[0].element_index, elements::element_entry_of_symbol("C"));
    EXPECT_EQ(atoms[1].element_index, elements::element_entry_of_symbol("Ca"));
    EXPECT_EQ(atoms[2].element_index, elements::element_entry_of_symbol("H"));
    // The file gives 0.00 for this atom; it is read as fully occupied.
    EXPECT_FLOAT_EQ(atoms[1].occupancy, 1.0f);
    EXPECT_NEAR(atoms[0].x, 0.1f, 1e-6f);
    // The residue is put together from name, number and two letters. The first letter is the
    // chain, or one given to a residue without a chain, W for water. The second is H inside a
    // helix and L for the other atoms here.
    EXPECT_EQ(atoms[0].residue, "ALA_6_AH");
    EXPECT_EQ(atoms[1].residue, "HEM_150_BL");  // HEM first of the other residues, after chain A
    EXPECT_EQ(atoms[2].residue, "SO4_3_CL");
    EXPECT_TRUE(from_file);  // 2 partner entries for 3 atoms
    ASSERT_EQ(bonds.size(), 2u);
    // The atoms are at x = 1, 2 and 3 A with equal y and z, so the bond from atom 1 to atom 2 is 1
    // A long.
    EXPECT_NEAR(bonds[0].length, 1.0f, 1e-5f);
    auto water = text(line("HETATM", 4, " O  ", "HOH", ' ', 4, 4.0f, "  1.00", " O") + "CONECT    1    1\n");
    read_pdb(water, cell, false, atoms, bonds, from_file, symbol, err);
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_EQ(atoms[0].residue, "HOH_4_WL");
    EXPECT_EQ(atoms[0].element_index, elements::element_entry_of_symbol("O"));
    EXPECT_FLOAT_EQ(cell.a, 10.0f);  // no CRYST1: the default cell
    EXPECT_TRUE(bonds.empty());      // a bond of an atom with itself is no bond

    // In the first CRYST1 text the gamma field is blank. The replace() call overwrites the eight
    // characters from offset 30, which is the x field, with something that is no number.
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {"HEADER\nEND\n", "Cannot read this PDB file"},
        {"CRYST1   10.000   10.000   10.000  90.00  90.00        P 1\n" + line("ATOM", 1, " C  ", "ALA", 'A', 1, 1, "  1.00", ""),
         "Error on reading line 1 of PDB file"},
        {"REMARK\n" + line("ATOM", 1, " C  ", "ALA", 'A', 1, 1, "  1.00", "").replace(30, 8, "   x.yz "),
         "Error on reading line 2 of PDB file"},
        // A CRYST1 record that gives no cell.
        {"CRYST1    0.000   10.000   10.000  90.00  90.00  90.00 P 1\n" + line("ATOM", 1, " C  ", "ALA", 'A', 1, 1, "  1.00", ""),
         "Error on reading line 1 of PDB file: the CRYST1 cell is no unit cell (the length a = 0 is not a positive number)"},
        {"CRYST1   10.000   10.000   10.000 170.00 170.00 170.00 P 1\n" + line("ATOM", 1, " C  ", "ALA", 'A', 1, 1, "  1.00", ""),
         "Error on reading line 1 of PDB file: the CRYST1 cell is no unit cell (the angles alpha = 170, beta = 170, "
         "gamma = 170 enclose no volume)"},
    };
    for (const Case& c : cases) {
        auto s = text(c.file);
        cell = unit_cell::CELL_TYPE{};
        // The length 3 is neither the default 10 nor a length in any of the records, so both a
        // cell taken from the file and a reset to the default would show.
        unit_cell::cell_init_from_parameters(cell, {3, 4, 5, 90, 90, 90});
        read_pdb(s, cell, false, atoms, bonds, from_file, symbol, err);
        EXPECT_EQ(err.message, c.message) << c.file;
        EXPECT_FLOAT_EQ(cell.a, 3.0f) << "the cell stays on an error";
    }
}

TEST(ShelxReader, InstructionsAndAtoms) {
    load_all_tables();
    // LATT -4 means face-centred without a centre of symmetry. The 11 SYMM lines and the identity
    // make 12 operators, times 4 for the centring 48, which is F 2 3. RIGU and NCSY name atoms and
    // the continued NCSY line even starts like one, but none of these lines is an atom; nor is
    // anything after END. That leaves C1, H1 and C2.
    const std::string res =
        "TITL t\nCELL 1.54 10 10 10 90 90 90\nLATT -4\nSYMM -x,-y,z\nSYMM -x,y,-z\nSYMM x,-y,-z\nSYMM z,x,y\n"
        "SYMM z,-x,-y\nSYMM -z,-x,y\nSYMM -z,x,-y\nSYMM y,z,x\nSYMM -y,z,-x\nSYMM y,-z,-x\nSYMM -y,-z,x\n"
        "SFAC C H\nUNIT 4 4\n"
        "C1 1 0.1 0.2 0.3 11.0 0.05\nH1 2 10.25 0.2 0.3 11.0 -1.2\n"
        "C2 1 0.1 0.2 0.3 11.0 0.01 0.02 =\n  0.03 0.0 0.0 0.0\nREM C9 1 0 0 0\nRIGU 0.004 0.004 C1 > C2\n"
        "NCSY 1 0.1 0.2 C1 =\n  C2 1 0.1\nEND\nC3 1 0 0 0\n";
    AtomList atoms;
    spginfom::SPACEG_TYPE group;
    unit_cell::CELL_TYPE cell;
    errormod::ERROR_TYPE err;
    auto src = text(res);
    read_shelx_ins(src, atoms, cell, false, group, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(group.number, 196);  // F 2 3: non-centrosymmetric F lattice
    // B = 8π²U, so the U of 0.05 gives 3.948.
    EXPECT_NEAR(atoms[0].b_iso, 78.95684f * 0.05f, 1e-4f);
    EXPECT_FLOAT_EQ(atoms[0].occupancy, 1.0f);
    // A coordinate with 10 added is a fixed one: 10.25 is 0.25. Likewise 11.0 is an occupancy
    // fixed at 1.
    EXPECT_NEAR(atoms[1].x, 0.25f, 1e-6f);
    // A U of -1.2 means 1.2 times the U of the atom before it, so the reader has to carry that
    // value from C1 to H1.
    EXPECT_NEAR(atoms[1].b_iso, 1.2f * atoms[0].b_iso, 1e-4f);
    // The six U values run over two lines joined by "=". U33 is 0.03 and U11 0.01 in a cubic cell,
    // so the betas must keep that order.
    EXPECT_GT(atoms[2].beta[2], atoms[2].beta[0]);
    EXPECT_FLOAT_EQ(cell.a, 10.0f);

    auto none = text("CELL 1 5 5 5 90 90 90\nSFAC C\nEND\n");
    unit_cell::cell_init_from_parameters(cell, {3, 3, 3, 90, 90, 90});
    read_shelx_ins(none, atoms, cell, false, group, err);
    EXPECT_EQ(err.message, "No coordinates available");
    // The CELL line of this text is good, but the read fails for want of atoms. The caller's cell
    // is therefore replaced only when the whole file has been read.
    EXPECT_FLOAT_EQ(cell.a, 3.0f);
    // An atom line may end after its coordinates; occupancy and U are optional.
    auto plain = text("CELL 1 5 5 5 90 90 90\nSFAC C\nC1 1 0.5 0.5 0.5\nEND\n");
    read_shelx_ins(plain, atoms, cell, false, group, err);
    EXPECT_FALSE(err.error);
    EXPECT_EQ(group.number, 2);  // no LATT: centrosymmetric and primitive
    EXPECT_FLOAT_EQ(cell.a, 5.0f);
    // REM is a keyword like the others, in any case: its line ends at its end,
    // a trailing "=" included, and the atom after it is read.
    for (const char* rem : {"REM", "rem", "rEm", "reM"}) {
        auto commented = text(std::string("CELL 1 5 5 5 90 90 90\nSFAC C\n") + rem + " a note =\nC1 1 0.5 0.5 0.5\nEND\n");
        read_shelx_ins(commented, atoms, cell, false, group, err);
        EXPECT_FALSE(err.error) << rem << ": " << err.message;
        EXPECT_EQ(atoms.size(), 1u) << rem;
    }
    // More operators than a space group has: a warning, not an overrun.
    std::string many = "CELL 1 5 5 5 90 90 90\nSFAC C\n";
    // No space group has more than 192 operators in its conventional cell, so 200 lines pass that
    // limit even though they all repeat the identity.
    for (int i = 0; i < 200; ++i) many += "SYMM x, y, z\n";
    many += "C1 1 0 0 0\nEND\n";
    auto src_many = text(many);
    read_shelx_ins(src_many, atoms, cell, false, group, err);
    EXPECT_TRUE(err.warning);
    EXPECT_EQ(atoms.size(), 1u);
}

TEST(ShelxReader, FreeVariablesAndScatteringTypes) {
    load_all_tables();
    // Occupancies and coordinates tied to free variables: 21 is fv(2),
    // -20.5 is 0.5 (1 - fv(2)), 10.5 a fixed 0.5.  SFAC with scattering-factor
    // numbers after a symbol keeps the types in order.
    auto src = text("CELL 1 5 5 5 90 90 90\nSFAC C 2.31 20.8 1.02 10.2 1.59 0.57 0.87 51.7 0.22 0 0 0 1 1 12\nSFAC O\n"
                    "FVAR 1.2 0.7\nC1 1 0.1 0.2 0.3 21.0 0.05\nO1 2 0.1 0.2 0.3 -20.5 0.05\nO2 2 0.1 0.2 0.3 10.5\nEND\n");
    AtomList atoms;
    spginfom::SPACEG_TYPE group;
    unit_cell::CELL_TYPE cell;
    errormod::ERROR_TYPE err;
    read_shelx_ins(src, atoms, cell, false, group, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(atoms.size(), 3u);
    // 21.0 is 1 times fv(2), the second number on FVAR, so 0.7. For the next atom -20.5 gives 0.5
    // (1 - 0.7) = 0.15.
    EXPECT_NEAR(atoms[0].occupancy, 0.7f, 1e-6f);
    EXPECT_NEAR(atoms[1].occupancy, 0.15f, 1e-6f);
    EXPECT_NEAR(atoms[2].occupancy, 0.5f, 1e-6f);
    // Type 2 is O only if the 15 numbers after C on the first SFAC line are not counted as types.
    EXPECT_EQ(atoms[1].element_index, elements::element_entry_of_symbol("O"));

    // What cannot be read right is refused with its line and reason.
    const std::string head = "TITL t\nCELL 1 5 5 5 90 90 90\nSFAC C O\nFVAR 1.0\n";
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {head + "C1 3 0.1 0.2 0.3 11 0.05\nEND\n",
         "Error on reading line 5 in file t: atom C1 has scattering type 3, but SFAC names 2"},
        {head + "C1 0 0.1 0.2 0.3 11 0.05\nEND\n",
         "Error on reading line 5 in file t: atom C1 has scattering type 0, but SFAC names 2"},
        {"CELL 1 5 5 5 90 90 90\nSFAC C Qq\nC1 2 0.1 0.2 0.3 11 0.05\nEND\n",
         "Error on reading line 3 in file t: atom C1 has scattering type 2, 'Qq', which is no element"},
        {head + "C1 1 0.1 0.2 0.3 21.0 0.05\nEND\n",
         "Error on reading line 5 in file t: the occupancy 21 of atom C1 names free variable 2, but FVAR gives 1"},
        {head + "C1 1 0.1 nan 0.3 11 0.05\nEND\n", "Error on reading line 5 in file t: atom C1 has no three coordinates"},
        {head + "C1 1 0.1 0.2 0.3 11 0.01 0.01 =\n 0.01 0 0\nEND\n",
         "Error on reading line 5 in file t: atom C1 has five of its six anisotropic displacement parameters"},
        {head + "C1 1 0.1 0.2 0.3 11 0.05\n", "File t ends at line 5 before its END instruction: it may be cut short"},
        {"SFAC C\nC1 1 0.1 0.2 0.3 11 0.05\nEND\n", "File t has no CELL instruction"},
        {"CELL 1 0 5 5 90 90 90\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n",
         "Error on reading line 1 in file t: the cell is no unit cell (the length a = 0 is not a positive number)"},
        {"CELL 1 -5 5 5 90 90 90\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n",
         "Error on reading line 1 in file t: the cell is no unit cell (the length a = -5 is not a positive number)"},
        {"CELL 1 5 5 5 170 170 170\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n",
         "Error on reading line 1 in file t: the cell is no unit cell (the angles alpha = 170, beta = 170, gamma = 170 "
         "enclose no volume)"},
        {"CELL 1 5 nan 5 90 90 90\nSFAC C\nC1 1 0.1 0.2 0.3\nEND\n",
         "Error on reading line 1 in file t: CELL needs the wavelength and six cell parameters"},
    };
    for (const Case& c : cases) {
        auto s = text(c.file);
        // Whatever the reason for the refusal, the caller must get back an empty atom list and
        // this cell unchanged, also when the fault comes after a good CELL line.
        unit_cell::cell_init_from_parameters(cell, {3, 3, 3, 90, 90, 90});
        read_shelx_ins(s, atoms, cell, false, group, err);
        EXPECT_TRUE(err.error) << c.file;
        EXPECT_EQ(err.message, c.message) << c.file;
        EXPECT_TRUE(atoms.empty()) << c.file;
        EXPECT_FLOAT_EQ(cell.a, 3.0f) << c.file;
    }
}
