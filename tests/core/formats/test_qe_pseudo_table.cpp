// The pseudopotential table of the pw.x input writer: generated from the
// SSSP Efficiency 1.1 (PBE) table in scripts/data/sssp/, every row reaching
// the written input.
#include "core/formats/qe_pseudo_table.hpp"
#include "core/formats/structure_formats.hpp"
#include "structure_fixture.hpp"
#include "tests/core/temp_folder.hpp"

#include <cstdlib>

using namespace qe_pseudo_table;
using namespace structure_formats;
using namespace format_tests;

namespace {

const std::string kSource = VELMO_SOURCE_DIR;

// The cut-offs stay as the text of the CSV cells, so the written input can be compared digit by
// digit with the source and not with numbers that were read and printed again.
struct SourceRow {
    std::string symbol, wfc, rho, file;
};

// Fields are cut at plain commas, without any quoting, and columns after the fourth are ignored. A
// file that does not open gives an empty list, which the caller's check of the row count turns
// into a failure.
std::vector<SourceRow> source_rows() {
    std::ifstream in(kSource + "/scripts/data/sssp/sssp_efficiency_pbe_1.1.csv");
    std::vector<SourceRow> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        SourceRow r;
        std::getline(fields, r.symbol, ',');
        std::getline(fields, r.wfc, ',');
        std::getline(fields, r.rho, ',');
        std::getline(fields, r.file, ',');
        rows.push_back(r);
    }
    return rows;
}

// With a single atom in a 5 x 5 x 5 box in P 1, the species line and the cut-offs of the returned
// text can come from this one element only.
std::string one_element_input(const std::string& symbol) {
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {5, 5, 5, 90, 90, 90});
    spginfom::SPACEG_TYPE group;
    spginfom::set_spacegroup(group, "P 1");
    const atom_basic::AtomList atoms{make_atom("X1", symbol.c_str(), 0.125f, 0.25f, 0.5f, 1.0f)};
    return qe_input_text(atoms, cell, group, "t", false, "/work/run");
}

// The start must match from the first column, indentation included, because rfind with position 0
// tests no other place. The first such line wins. No match gives an empty string, which then
// differs from whatever text the caller expects.
std::string line_with(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return line;
    return {};
}

}  // namespace

TEST(QePseudoTable, CommittedTableIsTheGeneratorsOutput) {
    // Running an empty program tells whether the interpreter can be started at all; a machine
    // without it skips the test instead of failing it.
    if (std::system("python3 -c pass") != 0) GTEST_SKIP() << "python3 not available";
    const testfiles::TempFolder folder("qe_pseudo");
    const std::string out = folder / "qe_pseudo_table_regenerated.cpp";
    const std::string cmd = "python3 " + kSource + "/scripts/gen_pseudo_table.py " + kSource +
                            "/scripts/data/sssp/sssp_efficiency_pbe_1.1.csv " + out + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream a(out), b(kSource + "/core/formats/qe_pseudo_table_data.cpp");
    std::stringstream sa, sb;
    // Both files are read whole and compared as text, so a difference in spacing or line ends
    // fails just as a changed number does.
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str());
}

// Every one of the 85 rows: found by its element, in table order, and
// written with its file name and both cut-offs.
TEST(QePseudoTable, EveryRowOfTheSourceReachesTheInputFile) {
    load_all_tables();
    const std::vector<SourceRow> rows = source_rows();
    ASSERT_EQ(rows.size(), 85u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const SourceRow& r = rows[k];
        const int entry = elements::element_entry_of_symbol(r.symbol);
        ASSERT_GT(entry, 0) << r.symbol;
        // The index counts rows from 1, because 0 means that the element has no row, while
        // kPseudoTable itself counts from 0. Row k = 0 of the source must therefore give index 1.
        EXPECT_EQ(pseudo_table_index(entry), static_cast<int>(k) + 1) << r.symbol;
        EXPECT_EQ(kPseudoTable[k].symbol, r.symbol);
        EXPECT_LE(std::string(kPseudoTable[k].file).size(), 30u) << r.symbol;
        const std::string text = one_element_input(r.symbol);
        // The line is looked up by the element table's spelling of the symbol, after the four
        // blanks that indent it.
        const std::string species = line_with(text, "    " + std::string(elements::element_table[entry].symbol));
        ASSERT_FALSE(species.empty()) << r.symbol << "\n" << text;
        // Only the end of the line is compared: the file name and the four blanks before it. For a
        // name of 30 characters these are the last 34, and what stands between the symbol and the
        // name is left unchecked.
        EXPECT_EQ(species.substr(species.size() - r.file.size() - 4), "    " + r.file) << r.symbol;
        // The input carries one decimal more than the CSV, so the expected text is the cell with a
        // 0 appended: 50.0 in the source must appear as 50.00.
        EXPECT_EQ(line_with(text, "    ecutwfc="), "    ecutwfc=" + r.wfc + "0") << r.symbol;
        EXPECT_EQ(line_with(text, "    ecutrho="), "    ecutrho=" + r.rho + "0") << r.symbol;
    }
}

// The rows the writer is known by, the larger cut-offs of two elements, and
// an element outside the table.
TEST(QePseudoTable, KnownRowsAndElementsOutsideTheTable) {
    load_all_tables();
    struct Row {
        const char* symbol;
        float wfc, rho;
        const char* file;
    } known[] = {
        {"Ag", 50, 200, "Ag_ONCV_PBE-1.0.oncvpsp.upf"},  {"Fe", 90, 1080, "Fe.pbe-spn-kjpaw_psl.0.2.1.UPF"},
        {"H", 60, 480, "H.pbe-rrkjus_psl.1.0.0.UPF"},    {"O", 50, 400, "O.pbe-n-kjpaw_psl.0.1.UPF"},
        {"Si", 30, 240, "Si.pbe-n-rrkjus_psl.1.0.0.UPF"}, {"Rn", 120, 960, "Rn.pbe-dn-kjpaw_psl.1.0.0.UPF"},
    };
    for (const Row& r : known) {
        const int k = pseudo_table_index(elements::element_entry_of_symbol(r.symbol));
        // Stopping at 0 matters here, since the row is fetched at k - 1 and 0 would turn into a
        // huge unsigned index.
        ASSERT_GT(k, 0) << r.symbol;
        const PseudoRow& p = kPseudoTable[static_cast<std::size_t>(k - 1)];
        // Exact comparison of floats is fine because these cut-offs are whole numbers, which a
        // float holds without rounding.
        EXPECT_EQ(p.wfc, r.wfc) << r.symbol;
        EXPECT_EQ(p.rho, r.rho) << r.symbol;
        EXPECT_STREQ(p.file, r.file);
    }

    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {4.9f, 4.9f, 5.4f, 90, 90, 120});
    spginfom::SPACEG_TYPE group;
    spginfom::set_spacegroup(group, "P 32 2 1");
    const atom_basic::AtomList quartz{make_atom("Si1", "Si", 0.47f, 0.0f, 0.0f, 1.0f),
                                      make_atom("O1", "O", 0.41f, 0.27f, 0.12f, 1.0f)};
    const std::string text = qe_input_text(quartz, cell, group, "quartz", false, "/work/run");
    EXPECT_EQ(line_with(text, "    ntyp="), "    ntyp=2,");
    // Each cut-off is the larger one of the two elements: O asks for 50 and 400, Si for 30 and
    // 240, so the cell gets 50 and 400.
    EXPECT_EQ(line_with(text, "    ecutrho="), "    ecutrho=400.00");
    EXPECT_EQ(line_with(text, "    ecutwfc="), "    ecutwfc=50.00");
    // Si comes first in the atom list, so finding O first shows that the order of the species does
    // not follow the atoms.
    EXPECT_LT(text.find("O.pbe-n-kjpaw_psl.0.1.UPF"), text.find("Si.pbe-n-rrkjus_psl.1.0.0.UPF"))
        << "species in element-table order";

    // Uranium has no row: it counts in ntyp, gets no species line and no cut-off.
    EXPECT_EQ(pseudo_table_index(elements::element_entry_of_symbol("U")), 0);
    EXPECT_EQ(pseudo_table_index(0), 0);
    const std::string uranium = one_element_input("U");
    EXPECT_EQ(line_with(uranium, "    ntyp="), "    ntyp=1,");
    EXPECT_EQ(line_with(uranium, "    ecutrho="), "    ecutrho=0.00");
    const std::size_t species = uranium.find("ATOMIC_SPECIES\n");
    ASSERT_NE(species, std::string::npos);
    // The 44 characters are the two headings and the empty line between them, line ends included:
    // 15 + 1 + 28. A species line of any kind would push the second heading out of this window.
    EXPECT_EQ(uranium.substr(species, 44), "ATOMIC_SPECIES\n\nATOMIC_POSITIONS crystal_sg\n");
}
