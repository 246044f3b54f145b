// Format codes by extension and the read dispatcher's CIF route.
#include "core/formats/structure_files.hpp"
#include "core/formats/cif_atoms.hpp"

#include "core/crystal/atomprops.hpp"
#include "core/crystal/elements.hpp"
#include "core/crystal/symop.hpp"

#include "tests/core/chemical_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace cif_frm;
using namespace cif_lex;
using namespace structure_files;

// The code depends on the text after the last dot of the file name, in any case and with trailing
// blanks ignored: "a.b.pdb" gives 2, not a code for "b". A name without a dot, with nothing after
// it, with an unlisted suffix such as "cif2", or with its only dot in a folder name ("x.d/file")
// gives 0.
TEST(StructureFormats, CodeFromExtension) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"ab.Cif", 1}, {"AB.CIF", 1}, {"ab.cif   ", 1}, {"ab", 0}, {"ab.", 0}, {"ab.cif2", 0},
        {"ab.mol", 7}, {"ab.mol2", 8}, {"x.in", 19}, {"s.fra", 4}, {"s.Fra", 4}, {"s.fra2", 0},
        {"x.d/file", 0}, {"a.b.pdb", 2}, {"a.ent", 2}, {"w.res", 3}, {"w.INS", 3}, {"m.mop", 9},
        {"p.pov", 10}, {"o.log", 11}, {"g.gamin", 14}, {"n.nw", 15}, {"g.gzmat", 17}, {"c.d12", 20},
    };
    for (const auto& c : cases) EXPECT_EQ(structure_format_from_extension(c.name), c.code) << c.name;
    // The view is built with an explicit length of 8 so that it runs past the embedded NUL and
    // takes in the "x". A plain literal would end at the NUL and this case would only repeat the
    // earlier ones. The suffix must end at the NUL.
    EXPECT_EQ(structure_format_from_extension(std::string_view("ab.cif\0x", 8)), 1);
}

namespace {

// Catches what the code under test would show to a user, for as long as the object lives. The sink
// and the report mode are global and the sink holds the address of this object, so keep one per
// test, as a local that is neither copied nor moved. A second one would replace the sink of the
// first and remove it on leaving.
struct ReportLog {
    std::vector<std::string> titles;
    ReportLog() {
        errormod::set_report_mode(true, false);
        errormod::set_report_sink([this](const std::string& t, const std::string&, errormod::BoxKind) {
            // Only the first word of the title is kept, which is the kind of report. A title
            // without a blank is kept whole, since find then gives npos and substr takes
            // everything.
            titles.push_back(t.substr(0, t.find(' ')));
            return errormod::BoxAnswer::None;
        });
    }
    // The body of a destructor runs before the members are destroyed, so the sink is gone before
    // the titles it writes to.
    ~ReportLog() {
        errormod::set_report_sink(nullptr);
        errormod::set_report_mode(false, false);
    }
};

}  // namespace

// Each refusal must return 1, leave its text in err and be reported exactly once. The same result,
// error and request objects serve all three calls, so a call must also replace the message left by
// the one before it.
TEST(StructureDispatch, UnknownFormatsAndMissingFiles) {
    ReportLog log;
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    StructureReadRequest req;
    // The extension "in" does have a code of its own (19), yet the read dispatcher refuses it:
    // having a code does not mean that the format can be read.
    EXPECT_EQ(read_structure_file("model.in", req, r, err), 1);
    EXPECT_EQ(err.message, "Unknown file format. File model.in");
    // The extension would give the CIF code, but the request's code is looked at first, so a code
    // that the reader does not know is refused without falling back on the extension.
    req.format = 24;
    EXPECT_EQ(read_structure_file("x.cif", req, r, err), 1);
    EXPECT_EQ(err.message, "Unknown file format. File x.cif");
    req.format = 2;  // an explicit code overrides the extension
    EXPECT_EQ(read_structure_file("/nonexistent/x.cif", req, r, err), 1);
    EXPECT_EQ(err.message, "Cannot open: /nonexistent/x.cif\nMessage: No such file or directory");
    // One title for each of the three calls. A report made both by a reader and by the dispatcher
    // would show up here as a fourth entry.
    EXPECT_EQ(log.titles, (std::vector<std::string>{"ERROR", "ERROR", "ERROR"}));
}

namespace {

// The source folder comes from the build as a macro, so the tests find their data whatever folder
// they run in. The closing slash matters, as file names are simply appended.
const std::string kCorpus = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/";

// The request that most CIF tests here use. With quiet set, errors come back only through the
// status and err; the tests that leave it out need a ReportLog to catch the reports.
StructureReadRequest card_request() {
    StructureReadRequest r;
    r.card_mode = true;
    r.quiet = true;
    return r;
}

}  // namespace

// One table serves for files that are read and files that are refused. The group number also gives
// the expected status: 0 stands for a refusal with status 1, and any other number for status 0 and
// the checks on group, symbol and atoms.
TEST(StructureDispatch, CardRoadOnRealFiles) {
    testtables::load_chemical_tables();
    ReportLog log;
    struct Case {
        const char* file;
        int number;          // space group found, 0 when refused
        const char* hm;      // extended symbol of the group
        std::size_t atoms;
        const char* message; // part of the error or warning, "" for none
        int code;
    } cases[] = {
        {"reference/NaCl_halite_9008678.cif", 225, "F m -3 m", 2, "", 0},
        {"reference/Al2O3_corundum_1010914.cif", 167, "R -3 c :R", 2, "", 0},
        {"reference/CaCO3_calcite_9009668.cif", 167, "R -3 c :H", 3, "", 0},
        {"reference/TiO2_anatase_9009086.cif", 141, "I 41/a m d :1", 2, "", 0},
        {"reference/Si_silicon_9008566.cif", 227, "F d -3 m :1", 1, "", 0},
        // Its two hydrogen sites without position are dummies (calc flag dum): no sites.
        {"cod-sample/1001614.cif", 14, "P 1 21/c 1", 18, "", 0},
        // Centred triclinic groups, by their symbol alone and beside operators.
        {"cod-sample/2000507.cif", 2, "A -1", 22, "", 0},
        {"cod-sample/2103919.cif", 0, "", 0, "Missing space group!", 1001},
        {"cod-sample/9000612.cif", 2, "C -1", 17, "", 0},
        {"variants/edge_duplicate_loop_tag.cif", 0, "", 0, "Problems reading a CIF file: no structure found!", 1004},
        {"variants/edge_2009397-syntax-error.cif", 146, "R 3 :H", 29, "line 34: value 'ccc'", 0},
        {"variants/NiO_225_sym_pymatgen.cif", 225, "F m -3 m", 2, "", 0},
    };
    for (const auto& c : cases) {
        StructureReadResult r;
        errormod::ERROR_TYPE err;
        const int status = read_structure_file(kCorpus + c.file, card_request(), r, err);
        EXPECT_EQ(status, c.number ? 0 : 1) << c.file << ": " << err.message;
        // An empty text is found in every string, so a row with "" says nothing about the message;
        // such a row rests on the status and the code. A row that is read may still expect a text,
        // as the syntax-error file does: status 0 with a warning that names its line.
        EXPECT_NE(err.message.find(c.message), std::string::npos) << c.file << ": " << err.message;
        EXPECT_EQ(err.code, c.code) << c.file;
        // After a refusal there is no structure to compare, so the remaining columns of such a row
        // are not used.
        if (status != 0) continue;
        EXPECT_EQ(r.structure.spacegroup.number, c.number) << c.file;
        if (*c.hm) {
            EXPECT_EQ(r.structure.spacegroup.hm_symbol, c.hm) << c.file;
        }
        EXPECT_EQ(r.structure.atoms.size(), c.atoms) << c.file;
        // Entry 0 of the element table stands for no element, so this catches an atom whose type
        // was not recognised even when the number of atoms is right.
        for (const auto& a : r.structure.atoms) EXPECT_GT(a.element_index, 0) << c.file << " " << a.label;
    }
    EXPECT_TRUE(log.titles.empty());  // the card road is quiet
}

namespace {

// A CIF's Hermann-Mauguin symbol, and its cell's six values, one line each.
std::string hm_line(const std::string& symbol) { return "_symmetry_space_group_name_H-M '" + symbol + "'\n"; }
// The values are passed as text, not as numbers, because the digits written and the esd in
// brackets count: "119.9(1)" and "119.9" are judged differently against 120 degrees in the cases
// below.
std::string cell_lines(const std::string& a, const std::string& b, const std::string& c, const std::string& alpha,
                       const std::string& beta, const std::string& gamma) {
    return "_cell_length_a " + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c + "\n_cell_angle_alpha " +
           alpha + "\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma + "\n";
}

// Atoms of the cell per atomic number: occupancy times the number of
// distinct images of the site under the group's general positions.
std::map<int, double> cell_content(const CIF_STRUCTURE_T& s) {
    std::map<int, double> out;
    const auto& g = s.spacegroup;
    for (const auto& a : s.atoms) {
        std::vector<std::array<double, 3>> images;
        // The operators include the centring translations (C 1 has 2 of them, F -1 has 8), so the
        // images found are those of the whole conventional cell and need no further factor for the
        // lattice.
        for (int k = 0; k < g.n_operators; ++k) {
            const auto& op = g.operators[static_cast<std::size_t>(k)];
            const double p[3] = {a.x, a.y, a.z};
            std::array<double, 3> q{};
            for (int i = 0; i < 3; ++i) {
                double v = op.translation[static_cast<std::size_t>(i)];
                for (int j = 0; j < 3; ++j) v += op.r(i, j) * p[j];
                // Subtracting the floor brings the coordinate into the cell, negative values
                // included: -0.25 has the floor -1 and becomes 0.75. Without it, images a lattice
                // translation apart would count as different sites.
                q[static_cast<std::size_t>(i)] = v - std::floor(v);
            }
            bool seen = false;
            for (const auto& e : images) {
                bool same = true;
                for (int i = 0; i < 3; ++i) {
                    // The distance is taken around the cell edge: 0.9999 and 0.0001 differ by
                    // 0.9998, and the smaller of that and 1 - 0.9998 is 0.0002, so the two count
                    // as one place.
                    double d = std::fabs(e[static_cast<std::size_t>(i)] - q[static_cast<std::size_t>(i)]);
                    d = std::min(d, 1.0 - d);
                    // The tolerance allows for rounded special positions. With x = 0.333 written
                    // for 1/3, the image at -2x falls on 0.334, which is 0.001 away and still the
                    // same site. All three coordinates must agree.
                    same = same && d < 2e-3;
                }
                seen = seen || same;
            }
            // Only new places are kept, so the list ends with the multiplicity of the site. An
            // atom at the origin of F m -3 m goes through 192 operators and leaves 4 images.
            if (!seen) images.push_back(q);
        }
        // Adding up by atomic number joins all sites of an element, and the occupancy weights
        // sites that are shared or partly filled: a site with 4 images and occupancy 0.5 adds 2
        // atoms.
        out[elements::atomic_number_of_entry(a.element_index)] += a.occupancy * static_cast<double>(images.size());
    }
    return out;
}

// Splits a formula at its blanks, so "Ca C O3" becomes 1 for calcium, 1 for carbon and 3 for
// oxygen, keyed by atomic number as in cell_content so that the two maps can be compared directly.
std::map<int, double> formula_counts(const std::string& formula) {
    std::map<int, double> out;
    std::istringstream in(formula);
    for (std::string item; in >> item;) {
        // Counts the leading letters, which are the element symbol; what follows is the count. The
        // cast to unsigned char is needed because isalpha is undefined for negative values of a
        // plain char.
        std::size_t k = 0;
        while (k < item.size() && std::isalpha(static_cast<unsigned char>(item[k]))) ++k;
        // A symbol without a number stands for one atom, as C does in "Ca C O3". The count is a
        // double because a formula sum may hold fractions.
        double n = 1.0;
        if (k < item.size()) n = std::stod(item.substr(k));
        out[elements::atomic_number_of_symbol(item.substr(0, k))] += n;
    }
    return out;
}

}  // namespace

// Checks the whole way from operators to sites without a list of expected values: the atoms
// counted in the cell must be the same multiple of the formula for every element. A wrong setting,
// a lost site or a wrong occupancy changes the ratio for some element.
TEST(StructureDispatch, ReferenceStructuresAgreeWithTheirFormula) {
    testtables::load_chemical_tables();
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus + "reference")) {
        if (entry.path().extension() != ".cif") continue;
        const std::string file = entry.path().filename().string();
        // Its sites put Ni on 16c and Fe on 8b, against its formula Fe2 Ni O4.
        if (file == "NiFe2O4_5910064.cif") continue;
        StructureReadResult r;
        errormod::ERROR_TYPE err;
        // An unreadable file ends the whole test here, since this is an assertion; the mismatches
        // of single elements further down are only expectations and let the loop go on.
        ASSERT_EQ(read_structure_file(entry.path().string(), card_request(), r, err), 0)
            << file << ": " << err.message;
        const auto cell = cell_content(r.structure);
        auto formula = formula_counts(r.structure.formula_sum);
        // Hydrogen given only as _atom_site_attached_hydrogens has no site.
        if (!cell.count(1)) formula.erase(1);
        // With equal sizes, and each element of the formula found in the cell below, the two sets
        // of elements are the same. An extra element in the cell can therefore not pass unseen,
        // although the loop only walks the formula.
        ASSERT_EQ(cell.size(), formula.size()) << file << " " << r.structure.formula_sum;
        // The number of formula units, taken from the lightest element because the maps are sorted
        // by atomic number. For calcite on hexagonal axes that is carbon, 6 / 1 = 6; oxygen must
        // then give 18 / 3 = 6 and calcium 6 / 1 = 6, each within 2 % of that number.
        const double z = cell.begin()->second / formula.begin()->second;
        for (const auto& [element, n] : formula) {
            ASSERT_TRUE(cell.count(element)) << file << " Z=" << element;
            EXPECT_NEAR(cell.at(element) / n, z, 0.02 * z) << file << " Z=" << element;
        }
        ++checked;
    }
    // Without a lower bound the test would pass on a folder with no CIF files in it.
    EXPECT_GT(checked, 60);
}

// Each line of the list names a file, a block in it and the group number expected for that block.
// A different number is accepted only if the block itself reports that its symbol and its
// operators disagree.
TEST(StructureDispatch, SpaceGroupsAgreeWithGemmiAcrossTheCorpus) {
    testtables::load_chemical_tables();
    std::ifstream in(kCorpus + "structures.txt");
    ASSERT_TRUE(in);
    int compared = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::vector<std::string> f;
        // The fields are split at white space, so none of them may hold a blank. The count of 15
        // asserted next catches a line that breaks this before the fields are used by position.
        for (std::string w; ls >> w;) f.push_back(w);
        ASSERT_EQ(f.size(), 15u) << line;
        const int number = std::stoi(f[14]);
        auto blocks = read_cif_structure(kCorpus + f[1], {true, 2, true});
        for (const auto& b : blocks) {
            // A file may hold several blocks, and only the one named on the line is compared.
            // Lines with group number 0 and blocks without a group are passed over and do not
            // count as compared.
            if (b.block_name != f[2] || number == 0 || !b.has_spacegroup) continue;
            // The operators decide; a symbol that disagrees with them (Cc
            // with the operators of Pc) is reported.
            if (b.spacegroup.number != number) {
                const auto st = b.status(true);
                EXPECT_NE(st.message.find("inconsistent"), std::string::npos) << f[1] << ": " << st.message;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
}

// Each case is a small CIF made of its head and one atom, read and resolved without the
// dispatcher, so that the messages of the block itself are tested. The cases cover how missing
// cell values are completed, which setting is chosen and when the cell is named as inconsistent.
TEST(CifResolve, SpaceGroupCellAndSettings) {
    testtables::load_chemical_tables();
    // The text starts with loop_, which also ends an operator loop that a head may finish with. It
    // goes last so that the heads can be written as plain items.
    const std::string atom =
        "loop_ _atom_site_label _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\nX1 0.1 0.2 0.3\n";
    struct Case {
        std::string head;
        // 0 means that no group of the table is expected, and the number and symbol are then not
        // checked; the cell still is.
        int number;
        const char* hm;
        // The cell after the resolve. Lengths missing from the file show as 10 and angles as 90
        // unless the group gives them. Values within their precision are combined: 4.991(2) and
        // 4.988(2) have equal esds, so a = b = 4.9895, while a cell named as inconsistent stays as
        // written.
        std::array<float, 6> cell;
        bool error;         // in strict mode
        int code;
        // Part of the message is enough, so a row can leave out what precedes it. The 18 % of the
        // volume row follows from its two volumes: 1 - 300.775 / 368.373 = 0.1835.
        const char* message;
    } cases[] = {
        {"_symmetry_space_group_name_H-M 'P 4/m m m'\n_cell_length_a 4\n_cell_length_c 6\n",
         123, "P 4/m m m", {4, 4, 6, 90, 90, 90}, false, 0, ""},
        // A partial cell without a group is not completed with 10 A.
        {"_cell_length_a 4\n_cell_length_c 6\n", 0, "", {4, 10, 6, 90, 90, 90}, true, 1003,
         "Missing space group!\nReading cell from CIF failed"},
        {"_symmetry_space_group_name_H-M 'P m -3 m'\n_cell_length_a 5\n_cell_angle_beta ?\n", 221, "P m -3 m",
         {5, 5, 5, 90, 90, 90}, false, 0, ""},
        {"_symmetry_space_group_name_H-M 'F m -3 m'\n", 225, "F m -3 m", {10, 10, 10, 90, 90, 90}, true, 1003,
         "Missing cell parameters"},
        // The cell decides between the two settings of a trigonal group.
        {hm_line("R -3 m :H") + cell_lines("4.7", "4.7", "4.7", "57.2", "57.2", "57.2"),
         166, "R -3 m :R", {4.7f, 4.7f, 4.7f, 57.2f, 57.2f, 57.2f}, false, 0, ""},
        {hm_line("R -3 c :R") + cell_lines("4.99", "4.99", "17.06", "90", "90", "120"),
         167, "R -3 c :H", {4.99f, 4.99f, 17.06f, 90, 90, 120}, false, 0, ""},
        // The cell as written is held against its setting before b and the
        // angles are completed from a: a b or gamma that departs is named,
        // and the cell is kept as written.
        {hm_line("R -3 c :H") + cell_lines("4.99", "5.2", "17.06", "90", "90", "118"),
         167, "R -3 c :H", {4.99f, 5.2f, 17.06f, 90, 90, 118}, false, cif_frm::kCodeCellInconsistent,
         "is inconsistent with space group R -3 c :H: a = 4.99 A and b = 5.2 A differ; the group asks a = b"},
        // Within its precision the cell is the group's, a = b their
        // esd-weighted mean; an esd large against the value (0.2 %) widens
        // what is allowed no further than real refinements keep.
        {hm_line("R -3 c :H") + cell_lines("4.991(2)", "4.988(2)", "17.06", "90", "90", "120.02(5)"),
         167, "R -3 c :H", {4.9895f, 4.9895f, 17.06f, 90, 90, 120}, false, 0, ""},
        {hm_line("R -3 c :H") + cell_lines("4.99(1)", "4.98(1)", "17.06", "90", "90", "120.02(5)"),
         167, "R -3 c :H", {4.99f, 4.98f, 17.06f, 90, 90, 120.02f}, false, cif_frm::kCodeCellInconsistent,
         "a = 4.99(1) A and b = 4.98(1) A differ; the group asks a = b"},
        // Hexagonal axes a little off under an :R symbol take the hexagonal
        // setting, within what the file states of them; axes that fit
        // neither are kept and what departs is named.
        {hm_line("R -3 c :R") + cell_lines("4.76", "4.76", "12.99", "90", "90", "119.9(1)"),
         167, "R -3 c :H", {4.76f, 4.76f, 12.99f, 90, 90, 120}, false, 0, ""},
        {hm_line("R -3 c :R") + cell_lines("4.76", "4.76", "12.99", "90", "90", "119.9"),
         167, "R -3 c :H", {4.76f, 4.76f, 12.99f, 90, 90, 119.9f}, false, cif_frm::kCodeCellInconsistent,
         "gamma = 119.9 degrees departs from the 120 degrees that the group asks"},
        {hm_line("R -3 c :R") + cell_lines("5.12", "5.12", "5.12", "55.28", "55.28", "70"),
         167, "R -3 c :R", {5.12f, 5.12f, 5.12f, 55.28f, 55.28f, 70}, false, cif_frm::kCodeCellInconsistent,
         "The cell a=5.12 b=5.12 c=5.12 alpha=55.28 beta=55.28 gamma=70 is inconsistent with space group R -3 c :R: "
         "gamma = 70 degrees departs from alpha = beta = 55.28 degrees; the group asks alpha = beta = gamma"},
        // The cell as written, not the one completed, against the stated volume.
        {hm_line("R -3 c :H") + cell_lines("4.9920", "4.9920", "17.069", "90", "60", "120") + "_cell_volume 368.373\n",
         167, "R -3 c :H", {4.992f, 4.992f, 17.069f, 90, 60, 120}, false, cif_frm::kCodeCellInconsistent,
         "gives a volume of 300.775 A^3, 18 % less than its _cell_volume 368.373 A^3"},
        // A rhombohedral cell under :H within its precision takes :R, says
        // so, and has all three lengths combined.
        {hm_line("R -3 c :H") + cell_lines("5.12(1)", "5.13(1)", "5.12(1)", "55.28", "55.28", "55.28"),
         167, "R -3 c :R", {5.123333f, 5.123333f, 5.123333f, 55.28f, 55.28f, 55.28f}, false, 0,
         "The cell a=5.12 b=5.13 c=5.12 alpha=55.28 beta=55.28 gamma=55.28 of data_t has rhombohedral axes: space group "
         "R -3 c :R is used, not the R -3 c :H that the file names"},
        // P 1 given by its single operator as a single item.
        {"_symmetry_equiv_pos_as_xyz x,y,z\n" + cell_lines("3", "4", "5", "80", "85", "95"),
         1, "P 1", {3, 4, 5, 80, 85, 95}, false, 0, ""},
        // Operators decide; a symbol that disagrees is a warning.
        {hm_line("P 21/c") + "loop_ _symmetry_equiv_pos_as_xyz 'x, y, z' '-x, -y, -z'\n" + cell_lines("3", "4", "5", "80", "85", "95"),
         2, "P -1", {3, 4, 5, 80, 85, 95}, false, 0, "and symmetry operators are inconsistent"},
        {"loop_ _space_group_symop_operation_xyz 'x, y, z' 'x+1/3, y, z' 'x+2/3, y, z'\n" + cell_lines("3", "4", "5", "90", "90", "90"),
         0, "", {3, 4, 5, 90, 90, 90}, false, 0,
         "Unrecognized space group: symmetry operators from CIF file are used"},
        // A rotation no lattice has (digits run on after a letter) is an unreadable operator.
        {hm_line("P -1") + "loop_ _symmetry_equiv_pos_as_xyz 'x, y, z' '-x, -y, -z000816'\n" + cell_lines("3", "4", "5", "80", "85", "95"),
         2, "P -1", {3, 4, 5, 80, 85, 95}, false, 0, "cannot be read; the space-group symbols are used"},
        {hm_line("P 1") + "loop_ _symmetry_equiv_pos_as_xyz 'x, y, z' 'x+2y, y, z'\n" + cell_lines("3", "4", "5", "80", "85", "95"),
         1, "P 1", {3, 4, 5, 80, 85, 95}, false, 0, "cannot be read; the space-group symbols are used"},
        {"_symmetry_space_group_name_H-M 'Q 42'\n_cell_length_a 3\n", 0, "", {3, 10, 10, 90, 90, 90}, true, 1003,
         "Unknown space group name: Q 42\nReading cell from CIF failed"},
        // Rhombohedral axes with a, alpha and beta written: b and c are a,
        // gamma is alpha, and the angles written are judged as written.
        {"_symmetry_space_group_name_H-M 'R -3 c :R'\n_cell_length_a 5.128\n_cell_angle_alpha 55.28(2)\n"
         "_cell_angle_beta 55.31(2)\n",
         167, "R -3 c :R", {5.128f, 5.128f, 5.128f, 55.295f, 55.295f, 55.295f}, false, 0, ""},
        {"_symmetry_space_group_name_H-M 'R -3 c :R'\n_cell_length_a 5.128\n_cell_angle_alpha 55.28\n"
         "_cell_angle_beta 57.3\n",
         167, "R -3 c :R", {5.128f, 5.128f, 5.128f, 55.28f, 57.3f, 55.28f}, false, cif_frm::kCodeCellInconsistent,
         "The cell a=5.128 b=5.128 c=5.128 alpha=55.28 beta=57.3 gamma=55.28 is inconsistent with space group "
         "R -3 c :R: beta = 57.3 degrees departs from alpha = gamma = 55.28 degrees; the group asks alpha = beta = gamma"},
        // An esd of more digits than an integer holds is stated all the same:
        // b is within what real refinements keep of a.
        {hm_line("P 4") + cell_lines("5.128", "5.133(12345678901)", "5.128", "90", "90", "90"),
         75, "P 4", {5.128f, 5.128f, 5.128f, 90, 90, 90}, false, 0, ""},
        // Operators that no symbol names: the message names them so.
        {"loop_ _symmetry_equiv_pos_as_xyz x,y,z -y,x,z -x,-y,z y,-x,z x+1/2,y+1/2,z -y+1/2,x+1/2,z -x+1/2,-y+1/2,z y+1/2,-x+1/2,z\n" + cell_lines("5.128", "5.3", "5.128", "90", "90", "90"),
         0, "", {5.128f, 5.3f, 5.128f, 90, 90, 90}, false, cif_frm::kCodeCellInconsistent,
         "The cell a=5.128 b=5.3 c=5.128 alpha=90 beta=90 gamma=90 is inconsistent with the space group of its "
         "symmetry operators: a = 5.128 A and b = 5.3 A differ; the group asks a = b"},
    };
    for (const auto& c : cases) {
        // The block is called t because the messages quote its name as data_t.
        auto blocks = read_cif_blocks_text(std::string("data_t\n") + c.head + atom, "t.cif");
        ASSERT_EQ(blocks.size(), 1u);
        CIF_STRUCTURE_T& s = blocks[0];
        // The reading only collects the items of the block; the group, the completed cell and the
        // messages checked below are asked for after this call, which changes the block in place.
        cif_resolve_structure(s, {});
        const auto st = s.status(true);
        EXPECT_EQ(st.error, c.error) << c.head << st.message;
        EXPECT_EQ(st.code, c.code) << c.head;
        EXPECT_NE(st.message.find(c.message), std::string::npos) << c.head << st.message;
        if (c.number) {
            EXPECT_EQ(s.spacegroup.number, c.number) << c.head;
            EXPECT_EQ(s.spacegroup.hm_symbol, c.hm) << c.head;
        }
        // The tolerance is narrow enough to tell a combined value from a written one: 4.9895 lies
        // 0.0015 from both 4.991 and 4.988.
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(s.cell[static_cast<std::size_t>(k)], c.cell[static_cast<std::size_t>(k)], 1e-4) << c.head << k;
    }
}

// A Hall and a Hermann-Mauguin symbol that name groups of other operators
// are named with the one used (the operators, else the Hall symbol); a
// Hermann-Mauguin symbol without its setting names every setting.
TEST(CifResolve, SymbolsOfOtherGroupsAreNamed) {
    testtables::load_chemical_tables();
    // Equal lengths and right angles meet the demands of every group in the table, from P -1 to
    // the cubic ones, so the cell gives no cause for choosing another setting and the symbols and
    // operators alone decide.
    const std::string rest = "_cell_length_a 5.6\n_cell_length_b 5.6\n_cell_length_c 5.6\n_cell_angle_alpha 90\n"
                             "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_ _atom_site_label _atom_site_fract_x "
                             "_atom_site_fract_y _atom_site_fract_z\nX1 0.1 0.2 0.3\n";
    // Both symbols contain blanks, so each is put in quotes to stay a single CIF value.
    const auto symbols = [](const char* hm, const char* hall) {
        return std::string("_symmetry_space_group_name_H-M '") + hm + "'\n_symmetry_space_group_name_Hall '" + hall +
               "'\n";
    };
    const struct {
        std::string head;
        const char* hm;       // of the group used
        // The texts show which source won: with only two symbols it is the Hall symbol, and with
        // an operator loop beside them it is the operators, as in the last case, where P -1 is
        // used against both symbols.
        const char* warning;  // empty: no word about the symbols
    } cases[] = {
        {symbols("F m -3 m", "-P 4 2 3"), "P m -3 m",
         "The Hall symbol '-P 4 2 3' (P m -3 m) and the Hermann-Mauguin symbol 'F m -3 m' of data_t name groups of "
         "other operators; the Hall symbol is used"},
        {symbols("P 1 21/n 1", "-P 2ybc"), "P 1 21/c 1",
         "The Hall symbol '-P 2ybc' (P 1 21/c 1) and the Hermann-Mauguin symbol 'P 1 21/n 1'"},
        {symbols("F d -3 m :1", "-F 4vw 2vw 3"), "F d -3 m :2",
         "The Hall symbol '-F 4vw 2vw 3' (F d -3 m :2) and the Hermann-Mauguin symbol 'F d -3 m :1'"},
        {symbols("F d -3 m", "-F 4vw 2vw 3"), "F d -3 m :2", ""},
        // The full symbol names either origin too; origin words name one.
        {symbols("F 41/d -3 2/m", "-F 4vw 2vw 3"), "F d -3 m :2", ""},
        {symbols("F d -3 m (origin choice 1)", "-F 4vw 2vw 3"), "F d -3 m :2",
         "The Hall symbol '-F 4vw 2vw 3' (F d -3 m :2) and the Hermann-Mauguin symbol 'F d -3 m (origin choice 1)'"},
        {symbols("F d -3 m {origin @ centre (-3m)}", "-F 4vw 2vw 3"), "F d -3 m :2", ""},
        {symbols("P 21/c", "-P 2ybc"), "P 1 21/c 1", ""},
        {symbols("P m -3 m", "-P 4 2 3"), "P m -3 m", ""},
        {symbols("F m -3 m", "-P 4 2 3") + "loop_ _symmetry_equiv_pos_as_xyz x,y,z -x,-y,-z\n", "P -1",
         "name groups of other operators; the symmetry operators are used"},
    };
    for (const auto& c : cases) {
        auto blocks = read_cif_blocks_text("data_t\n" + c.head + rest, "t.cif");
        ASSERT_EQ(blocks.size(), 1u);
        CIF_STRUCTURE_T& s = blocks[0];
        cif_resolve_structure(s, {});
        ASSERT_TRUE(s.has_spacegroup) << c.head;
        // The symbol is trimmed first so that padding at its ends makes no difference to the
        // comparison.
        EXPECT_EQ(std::string(textutil::trim_both(s.spacegroup.hm_symbol, charclass::kBlankTabOrNul)), c.hm) << c.head;
        // Only the text matters here. For a row without a warning the test asks that one phrase be
        // absent, so other messages would not make it fail.
        const std::string message = s.status(false).message;
        if (*c.warning == '\0') EXPECT_EQ(message.find("name groups of other operators"), std::string::npos) << message;
        else EXPECT_NE(message.find(c.warning), std::string::npos) << c.head << message;
    }
}

namespace {

// The operator loop of a setting of the table.
std::string operator_loop(const char* symbol) {
    spginfom::SPACEG_TYPE g;
    bool found = false;
    // The lookup is by symbol alone, with no group number given, so the symbol has to name its
    // setting by itself, as "C m m b" does.
    spginfom::get_spacegroup(g, found, std::nullopt, std::string_view(symbol));
    // As an expectation this records the failure and goes on, so an unknown symbol shows up under
    // its own name besides failing the case that uses the loop.
    EXPECT_TRUE(found) << symbol;
    std::string loop = "loop_ _symmetry_equiv_pos_as_xyz\n";
    // Each operator is quoted because its text may contain blanks, which would otherwise split it
    // into several values of the loop.
    for (int k = 0; k < g.n_operators; ++k) loop += "'" + g.operator_texts[std::size_t(k)] + "'\n";
    return loop;
}

}  // namespace

// Symbols of the current tables with e, and centred triclinic ones, name
// their groups beside a Hall symbol, a number or operators, or alone, and
// the group keeps the name the file gives.
TEST(CifResolve, SymbolsWithEAndCentredTriclinicSymbolsNameTheirGroups) {
    testtables::load_chemical_tables();
    // The right angles let this cell serve the monoclinic operators of P 21/c as well as the
    // orthorhombic groups. The triclinic cell below suits only groups that ask nothing of the
    // cell.
    const std::string orthorhombic = cell_lines("3.3136", "10.478", "4.3763", "90", "90", "90");
    const std::string triclinic = cell_lines("6.44", "16.608", "7.641", "86.61", "89.21", "105.13");
    const std::string atom = "loop_ _atom_site_label _atom_site_type_symbol _atom_site_fract_x _atom_site_fract_y "
                             "_atom_site_fract_z\nP1 P 0 0.10168 0.08056\n";
    const struct {
        std::string head;
        // The operator count tells apart groups that share a number. P -1, A -1 and F -1 are all
        // number 2, but have 2, 2 x 2 = 4 and 2 x 4 = 8 operators, so a lost centring shows here
        // and not in the number.
        int number, operators;
        // The symbol expected is the one in the file, spaced in the usual way: "Cmce" gives "C m c
        // e", and not the "C m c a" of the operators beside it. Only where the operators
        // contradict the symbol does the group take their name.
        const char* hm;
        const char* message;  // part of the block's messages, "" for none
    } cases[] = {
        {hm_line("C m c e") + orthorhombic, 64, 16, "C m c e", ""},
        {hm_line("Cmce") + "_symmetry_space_group_name_Hall '-C 2ac 2'\n" + orthorhombic, 64, 16, "C m c e", ""},
        {hm_line("C m c e") + "_space_group_IT_number 64\n" + orthorhombic, 64, 16, "C m c e", ""},
        {hm_line("C m c e") + operator_loop("C m c a") + orthorhombic, 64, 16, "C m c e", ""},
        // C m m e names both settings that the library writes C m m a and C m m b.
        {hm_line("C m m e") + operator_loop("C m m b") + orthorhombic, 67, 16, "C m m e", ""},
        {hm_line("C c c e") + orthorhombic, 68, 16, "C c c e :2", ""},
        {hm_line("A e a 2") + orthorhombic, 41, 8, "A e a 2", ""},
        {hm_line("C m c a") + orthorhombic, 64, 16, "C m c a", ""},
        {hm_line("C m c e") + operator_loop("P 21/c") + orthorhombic, 14, 4, "P 1 21/c 1",
         "Symbol 'C m c e' and symmetry operators are inconsistent"},
        {hm_line("A -1") + triclinic, 2, 4, "A -1", ""},
        {hm_line("I -1") + "loop_ _symmetry_equiv_pos_as_xyz x,y,z -x,-y,-z x+1/2,y+1/2,z+1/2 -x+1/2,-y+1/2,-z+1/2\n" +
             triclinic,
         2, 4, "I -1", ""},
        {"_symmetry_space_group_name_Hall '-F 1'\n" + triclinic, 2, 8, "F -1", ""},
        {hm_line("C 1") + triclinic, 1, 2, "C 1", ""},
        {hm_line("A -1") + "loop_ _symmetry_equiv_pos_as_xyz x,y,z -x,-y,-z\n" + triclinic, 2, 2, "P -1",
         "Symbol 'A -1' and symmetry operators are inconsistent"},
    };
    for (const auto& c : cases) {
        auto blocks = read_cif_blocks_text("data_t\n" + c.head + atom, "t.cif");
        ASSERT_EQ(blocks.size(), 1u);
        CIF_STRUCTURE_T& s = blocks[0];
        cif_resolve_structure(s, {});
        const auto status = s.status(true);
        EXPECT_FALSE(status.error) << c.head << status.message;
        ASSERT_TRUE(s.has_spacegroup) << c.head;
        EXPECT_EQ(s.spacegroup.number, c.number) << c.head;
        EXPECT_EQ(s.spacegroup.n_operators, c.operators) << c.head;
        EXPECT_EQ(s.spacegroup.hm_symbol, c.hm) << c.head;
        // An empty entry is strict here: the block must have no message at all, where the other
        // tables only skip or narrow the check.
        if (*c.message == '\0') {
            EXPECT_EQ(status.message, "") << c.head;
        } else {
            EXPECT_NE(status.message.find(c.message), std::string::npos) << c.head << status.message;
        }
    }
}

// Every case must be refused through the dispatcher with a message that names the atom or cell
// parameter, its line and, where there is one, the text as written. A value that parses as nan or
// infinity must not reach the atoms or the cell.
TEST(CifResolve, ValuesThatAreNoNumbersOrMakeNoCellAreRefused) {
    testtables::load_chemical_tables();
    const std::string cubic = "_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 5.64\n";
    const std::string loop =
        "loop_ _atom_site_label _atom_site_type_symbol _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\n"
        "_atom_site_occupancy\n";
    const std::string atoms = loop + "Na1 Na 0 0 0 1\n";
    const std::string cl = "Cl1 Cl 0.5 0.5 0.5 1\n";
    struct Case {
        std::string body;
        const char* message;
    } cases[] = {
        {cubic + loop + "Na1 Na nan 0 0 1\n" + cl,
         "Atom Na1 of data_t (line 6): the x value 'nan' is not a number; the structure is not read"},
        {cubic + loop + "Na1 Na 0 inf 0 1\n" + cl,
         "Atom Na1 of data_t (line 6): the y value 'inf' is not a number; the structure is not read"},
        // A number beyond the range of a float is out of range, wherever it is read.
        {cubic + loop + "Na1 Na 0 0 1e99 1\n" + cl,
         "Atom Na1 of data_t (line 6): the z value '1e99' is out of range; the structure is not read"},
        {cubic + "_cell_angle_beta 1e308\n" + atoms + cl,
         "The cell parameter beta of data_t (line 4) is '1e308', out of range"},
        {cubic +
             "loop_ _atom_site_aniso_label _atom_site_aniso_U_11 _atom_site_aniso_U_22 _atom_site_aniso_U_33\n"
             "_atom_site_aniso_U_12 _atom_site_aniso_U_13 _atom_site_aniso_U_23\nNa1 0.01 0.01 0.01 0 0 -1e40\n" +
             atoms + cl,
         "Atom Na1 of data_t (line 6): the U_23 value '-1e40' is out of range; the structure is not read"},
        {cubic + atoms + "Cl1 Cl 0.5 0.5 0.5 nan\n",
         "Atom Cl1 of data_t (line 7): the occupancy value 'nan' is not a number; the structure is not read"},
        {cubic + "_cell_angle_alpha 0\n" + atoms + cl,
         "The cell parameter alpha of data_t (line 4) is 0; it must be above 0"},
        {cubic + "_cell_angle_beta nan\n" + atoms + cl,
         "The cell parameter beta of data_t (line 4) is 'nan', not a number"},
        {"_symmetry_space_group_name_H-M 'P m -3 m'\n_cell_length_a 0\n_cell_length_b 5\n" + atoms,
         "The cell parameter a of data_t (line 3) is 0; it must be above 0"},
        {"_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
         "_cell_angle_alpha 170\n_cell_angle_beta 170\n_cell_angle_gamma 170\n" +
             atoms,
         "The cell a=5 b=5 c=5 alpha=170 beta=170 gamma=170 of data_t is no unit cell: the angles alpha = 170, "
         "beta = 170, gamma = 170 enclose no volume"},
        {"_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma -90\n" +
             atoms,
         "The cell parameter gamma of data_t (line 8) is -90; it must be above 0"},
        {"_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 200\n" +
             atoms,
         "the angle gamma = 200 is not between 0 and 180 degrees"},
        {cubic +
             "loop_ _atom_site_aniso_label _atom_site_aniso_U_11 _atom_site_aniso_U_22 _atom_site_aniso_U_33\n"
             "_atom_site_aniso_U_12 _atom_site_aniso_U_13 _atom_site_aniso_U_23\nNa1 0.01 0.01 0.01 0 0 nan\n" +
             atoms + cl,
         "Atom Na1 of data_t (line 6): the U_23 value 'nan' is not a number; the structure is not read"},
    };
    for (const Case& c : cases) {
        const std::string file = "data_t\n" + c.body;
        StructureReadResult r;
        errormod::ERROR_TYPE err;
        // This goes through the full read rather than the resolve alone, so the status, err.error
        // and the text must agree on the refusal.
        EXPECT_EQ(read_structure_source(fileutil::TEXT_SOURCE::own(file, "t.cif"), card_request(), r, err), 1) << file;
        EXPECT_TRUE(err.error) << file;
        EXPECT_NE(err.message.find(c.message), std::string::npos) << file << "\n" << err.message;
    }
    // "?" and "." stay missing values: a coordinate so given leaves its
    // hydrogen atom out with a warning (any other atom refuses the card), an
    // occupancy so given is 1.
    const std::string file = "data_t\n" + cubic + loop + "Na1 Na 0 0 0 ?\nH1 H 0.5 . 0.5 1\nH2 H ? 0.5 0.5 1\n";
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    ASSERT_EQ(read_structure_source(fileutil::TEXT_SOURCE::own(file, "t.cif"), card_request(), r, err), 0) << err.message;
    // Only Na1 remains. Its occupancy is given as "?", which must not count as a missing
    // coordinate, and both hydrogen atoms are gone although each lacks just one of its three
    // coordinates.
    ASSERT_EQ(r.atoms.size(), 1u);
    EXPECT_FLOAT_EQ(r.atoms[0].occupancy, 1.0f);
    EXPECT_TRUE(err.warning);
    EXPECT_NE(err.message.find("2 atoms of data_t with a coordinate given as ? or . left out: H1, H2"),
              std::string::npos)
        << err.message;
}

// An isotropic displacement that is no number ("0.l09(5)") is needed only
// when no anisotropic row gives the atom's displacements.
TEST(CifResolve, BrokenIsotropicValueIsRefusedOnlyWhenNeeded) {
    testtables::load_chemical_tables();
    const std::string head = "data_t\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 6\n"
                             "_cell_length_c 7\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    const std::string loop = "loop_ _atom_site_label _atom_site_type_symbol _atom_site_fract_x _atom_site_fract_y\n"
                             "_atom_site_fract_z _atom_site_U_iso_or_equiv\n";
    // Adds a separate loop of anisotropic rows, joined to the atoms by their label. That makes it
    // possible to give the row to the wrong atom or to leave a term out without touching the atom
    // loop.
    auto aniso = [](const std::string& rows) {
        return "loop_ _atom_site_aniso_label _atom_site_aniso_U_11 _atom_site_aniso_U_22 _atom_site_aniso_U_33\n"
               "_atom_site_aniso_U_12 _atom_site_aniso_U_13 _atom_site_aniso_U_23\n" + rows;
    };
    // The second atom has a sound value in every case, so a refusal can only come from C4, and a
    // file that is read must still give this atom its own displacement.
    const std::string o1 = "O1 O 0.5 0.5 0.5 0.012\n";
    struct Case {
        std::string body;
        // True when the file is read with a warning, false when it is refused; the message is
        // checked either way.
        bool read;
        const char* message;
    } cases[] = {
        {loop + "C4 C 0.1 0.2 0.3 0.l09(5)\n" + o1 + aniso("C4 0.02 0.03 0.04 0 0 0\n"), true,
         "Atom C4 of data_t (line 11): the U_iso value '0.l09(5)' is not a number; its anisotropic displacements "
         "are used"},
        {loop + "C4 C 0.1 0.2 0.3 0.l09(5)\n" + o1, false,
         "Atom C4 of data_t (line 11): the U_iso value '0.l09(5)' is not a number; the structure is not read"},
        // Another atom's row does not stand in for it.
        {loop + "C4 C 0.1 0.2 0.3 0.l09(5)\n" + o1 + aniso("O1 0.02 0.03 0.04 0 0 0\n"), false,
         "the U_iso value '0.l09(5)' is not a number; the structure is not read"},
        // A row with a term missing gives no displacements.
        {loop + "C4 C 0.1 0.2 0.3 0.l09(5)\n" + o1 + aniso("C4 0.02 0.03 0.04 0 0 ?\n"), false,
         "the U_iso value '0.l09(5)' is not a number; the structure is not read"},
        // Nor does a tensor that is not positive definite, which the card sets aside.
        {loop + "C4 C 0.1 0.2 0.3 0.l09(5)\n" + o1 + aniso("C4 0.02 -0.03 0.04 0 0 0\n"), false,
         "the U_iso value '0.l09(5)' is not a number, and its anisotropic displacements are not positive definite"},
        // B_iso beside U_iso is not read at all.
        {"loop_ _atom_site_label _atom_site_type_symbol _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\n"
         "_atom_site_U_iso_or_equiv _atom_site_B_iso_or_equiv\nC4 C 0.1 0.2 0.3 0.01 x.7\nO1 O 0.5 0.5 0.5 0.012 0.9\n",
         true, "Atom C4 of data_t (line 11): the B_iso value 'x.7' is not a number; it is not used"},
    };
    for (const Case& c : cases) {
        const std::string file = head + c.body;
        StructureReadResult r;
        errormod::ERROR_TYPE err;
        EXPECT_EQ(read_structure_source(fileutil::TEXT_SOURCE::own(file, "t.cif"), card_request(), r, err),
                  c.read ? 0 : 1) << file << err.message;
        EXPECT_EQ(err.error, !c.read) << file;
        EXPECT_NE(err.message.find(c.message), std::string::npos) << file << "\n" << err.message;
        if (!c.read) continue;
        ASSERT_EQ(r.atoms.size(), 2u) << file;
        // The displacements are the file's, not a default: B = 8π² U of U = 0.012,
        // 0.01 and 0.03 (python: 8 * math.pi**2 * u).
        EXPECT_NEAR(r.atoms[1].b_iso, 0.94748202f, 1e-3f) << file;
        // The row with "x.7" takes its U_iso of 0.01. The other row that is read has the diagonal
        // terms 0.02, 0.03 and 0.04 on a right-angled cell, whose mean is 0.03, and 78.9568 x 0.03
        // = 2.3687.
        EXPECT_NEAR(r.atoms[0].b_iso, c.body.find("x.7") != std::string::npos ? 0.78956835f : 2.3687051f, 1e-3f)
            << file;
    }
}

// An element comes from the type symbol if that is known, else from the label, and an atom flagged
// dum has none. A missing B value is filled in by the scheme in the options, with a value of its
// own for hydrogen.
TEST(CifResolve, ElementsAndDefaultDisplacements) {
    testtables::load_chemical_tables();
    auto blocks = read_cif_blocks_text(
        "data_e\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
        "loop_ _atom_site_label _atom_site_type_symbol _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\n"
        "_atom_site_B_iso_or_equiv _atom_site_calc_flag\n"
        "Fe12 Fe3+ 0 0 0 0.5 d\nO1 ? 0.1 0 0 ? d\nCa5 X 0.2 0 0 ? d\nH3 H 0.3 0 0 ? d\nQ1 Q 0.4 0 0 ? dum\n",
        "e.cif", {true, 2, true});
    // The name s is a reference to the block in the vector and is assigned to again further down,
    // so the lambda z always reads the current structure.
    CIF_STRUCTURE_T& s = blocks[0];
    // The resolve gets the same options as the read; the 2 selects the scheme of default B values
    // that the expectations below rely on.
    cif_resolve_structure(s, {true, 2, true});
    // The dummy atom stays in the list of the block, without an element, so the positions of the
    // other atoms do not shift.
    ASSERT_EQ(s.atoms.size(), 5u);
    auto z = [&](std::size_t i) { return elements::atomic_number_of_entry(s.atoms[i].element_index); };
    EXPECT_EQ(z(0), 26);
    EXPECT_EQ(z(1), 8);   // no type symbol: from the label
    EXPECT_EQ(z(2), 20);  // an unknown type symbol: from the label
    EXPECT_EQ(z(3), 1);
    EXPECT_EQ(s.atoms[4].element_index, 0);  // a dummy atom
    EXPECT_FLOAT_EQ(s.atoms[0].b_iso, 0.5f);
    EXPECT_FLOAT_EQ(s.atoms[1].b_iso, 1.0f);
    EXPECT_FLOAT_EQ(s.atoms[3].b_iso, 4.0f);  // scheme 2: hydrogen 4
    // The new block is copied into s before the temporary vector is destroyed at the end of the
    // statement. The default options lead to scheme 1. The text has no cell, which does not matter
    // here because the status is not asked for.
    cif_resolve_structure(s = read_cif_blocks_text(
                              "data_e\n_symmetry_space_group_name_H-M 'P 1'\nloop_ _atom_site_label "
                              "_atom_site_fract_x _atom_site_fract_y _atom_site_fract_z\nH1 0 0 0\nC1 0.5 0 0\n",
                              "e.cif")[0],
                          {});
    EXPECT_FLOAT_EQ(s.atoms[0].b_iso, 6.0f);  // scheme 1
    EXPECT_FLOAT_EQ(s.atoms[1].b_iso, 3.0f);
}

// The read gathers the fragments of a structure: each atom stands at an
// image of the place the file gives it (an operator of the block's group
// and a lattice translation), its other values as the file gives them.
TEST(StructureDispatch, AtomsAgreeWithGemmi) {
    // Each line of the list is one atom. The fields used are 1 for the file, 3 for the label, 4
    // for the atomic number, 5 to 7 for the coordinates, 8 for the occupancy and 9 for U.
    testtables::load_chemical_tables();
    std::ifstream in(kCorpus + "atoms.txt");
    ASSERT_TRUE(in);
    std::map<std::string, std::vector<std::vector<std::string>>> rows;  // file -> atom rows
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::vector<std::string> f;
        for (std::string w; ls >> w;) f.push_back(w);
        ASSERT_EQ(f.size(), 10u) << line;
        rows[f[1]].push_back(f);
    }
    int compared = 0;
    for (const auto& [file, expected] : rows) {
        StructureReadResult r;
        errormod::ERROR_TYPE err;
        // A file that cannot be read counts as a failure but does not end the test, so one run
        // shows all such files.
        if (read_structure_file(kCorpus + file, card_request(), r, err) != 0) {
            ADD_FAILURE() << file << ": " << err.message;
            continue;
        }
        const atom_basic::AtomList& atoms = r.atoms;
        ASSERT_EQ(atoms.size(), expected.size()) << file;
        // A block without a group still needs operators for the search below, so it gets the group
        // that set_spacegroup makes when no symbol is given.
        spginfom::SPACEG_TYPE group;
        if (r.structure.has_spacegroup) group = r.structure.spacegroup;
        else spginfom::set_spacegroup(group);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            // Atoms are paired by their position in the list, so the read has to keep the order of
            // the file even though gathering the fragments moves the atoms.
            const auto& e = expected[i];
            const auto& a = atoms[i];
            EXPECT_EQ(a.label, e[3]) << file;
            EXPECT_EQ(elements::atomic_number_of_entry(a.element_index), std::stoi(e[4])) << file << " " << a.label;
            const std::array<float, 3> written{std::stof(e[5]), std::stof(e[6]), std::stof(e[7])};
            bool image = false;
            for (int k = 0; k < group.n_operators && !image; ++k) {
                const auto p = spginfom::apply_symop_to_point(written, group.operators[std::size_t(k)]);
                const float d[3] = {a.x - p[0], a.y - p[1], a.z - p[2]};
                // A difference passes if it lies within 1e-4 of a whole number, in each direction
                // by itself: 1.25 against 0.25 gives 1, which is 0 after the rounding is taken
                // off. The same operator has to fit all three coordinates.
                image = std::all_of(std::begin(d), std::end(d),
                                    [](float v) { return std::fabs(v - std::round(v)) < 1e-4f; });
            }
            EXPECT_TRUE(image) << file << " " << a.label << " at " << a.x << " " << a.y << " " << a.z;
            EXPECT_NEAR(a.occupancy, std::stod(e[8]), 1e-4) << file << " " << a.label;
            // A U of 0 in the list leaves nothing to compare, because the reader puts in a default
            // B for an atom without displacements.
            const double u = std::stod(e[9]);
            if (u > 0) {
                EXPECT_NEAR(a.b_iso, 78.95683520871486 * u, 1e-3) << file << " " << a.label;  // 8π² U
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 200);
}

// Damages real files in four ways and follows the same steps as a read: blocks, resolve, atoms.
// Nothing is said about which result is right, only that the reader returns and that every atom it
// delivers has finite values.
TEST(StructureDispatch, DamagedFilesNeverCrashTheReader) {
    testtables::load_chemical_tables();
    const char* files[] = {"reference/CaCO3_calcite_9009668.cif", "reference/hemimorphite_9008122.cif",
                           "cod-sample/1001614.cif", "cod-sample/2000332.cif", "variants/NiO_225_sym_pymatgen.cif"};
    // A fixed seed makes the damage the same from run to run, so a failure can be repeated. The
    // positions may still differ between standard libraries, which are free in how they implement
    // the distribution.
    std::mt19937 rng(20261215);
    // These characters have a meaning in CIF syntax: quotes, text fields, comments, tags, blanks,
    // missing values and the bracket of an esd. They upset the reader's structure more than random
    // letters would.
    const std::string noise = "';\"#_ \n\t?.(";
    int blocks_read = 0;
    for (const char* file : files) {
        std::string text, msg;
        ASSERT_TRUE(cif_read_file_text(kCorpus + file, text, msg));
        for (int round = 0; round < 60; ++round) {
            std::string t = text;
            // Positions are drawn for the undamaged length. They stay valid during the insertions
            // below because the text only grows.
            std::uniform_int_distribution<std::size_t> pos(0, t.size() - 1);
            // The four kinds of damage take turns, which gives 15 rounds of each for every file.
            switch (round % 4) {
            case 0: t.resize(pos(rng)); break;                      // cut anywhere
            case 1:
                for (int k = 0; k < 8; ++k) t.insert(pos(rng), 1, noise[rng() % noise.size()]);
                break;
            // The hole is 1 to 200 characters long; erase stops at the end of the text if fewer
            // remain.
            case 2: t.erase(pos(rng), 1 + rng() % 200); break;       // a hole
            // substr makes a copy before the insertion starts, so the text can safely supply its
            // own repeat.
            case 3: t.insert(pos(rng), t.substr(pos(rng), 1 + rng() % 300)); break;  // a repeat
            }
            for (auto& b : read_cif_blocks_text(t, "damaged.cif", {true, 2, true})) {
                cif_resolve_structure(b, {true, 2, true});
                atom_basic::AtomList atoms;
                unit_cell::CELL_TYPE cell;
                // Atoms are built only from a block without an error in strict mode. For any other
                // block the list stays empty and the check that follows has nothing to do.
                if (!b.status(true).error) cif_structure_atoms(b, {true, 2, nullptr}, atoms, cell);
                for (const auto& a : atoms) ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.b_iso)) << file;
                ++blocks_read;
            }
        }
    }
    // Five files with 60 rounds each make 300 texts, so on average each must still give at least
    // one block. This keeps the test from passing because the reader gives up early.
    EXPECT_GE(blocks_read, 300);
}

// Writing has three outcomes: status 0 without a file for codes that have no writer, a refusal for
// codes that writing does not know, and an error when the file cannot be opened.
TEST(StructureDispatch, WriteDispatcher) {
    ReportLog log;
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {3, 4, 5, 90, 100, 90});
    StructureWriteRequest req;
    // The request only points to the cell, which therefore has to live as long as the request is
    // used.
    req.cell = &cell;
    errormod::ERROR_TYPE err;
    // No writer for these codes: no file, the cell is recorded, nothing shown.
    for (const char* name : {"m.mol", "m.mol2", "g.com", "g.gzmat"}) {
        // The folder does not exist, so status 0 shows that no attempt was made to open a file.
        EXPECT_EQ(write_structure_file(std::string("/nonexistent/") + name, req, err), 0) << name;
        EXPECT_FALSE(err.error);
    }
    // The cell reaches the exchange store even though nothing was written, and it is stored as the
    // six parameters in the order a, b, c, alpha, beta, gamma.
    EXPECT_EQ(exchange_last_cell(), (std::array<float, 6>{3, 4, 5, 90, 100, 90}));
    EXPECT_TRUE(log.titles.empty());
    EXPECT_EQ(write_structure_file("x.txt", req, err), 1);
    EXPECT_EQ(err.message, "Unknown file format. File x.txt");
    // The extension "log" has a code, 11, and can be read, but it names a program's output listing
    // and is refused for writing with the same text as an unknown extension.
    EXPECT_EQ(write_structure_file("x.log", req, err), 1);
    EXPECT_EQ(err.message, "Unknown file format. File x.log");
    EXPECT_EQ(write_structure_file("/nonexistent/x.gamin", req, err), 1);
    EXPECT_EQ(err.message, "Cannot open: /nonexistent/x.gamin\nMessage: No such file or directory");
    // The three failures are reported once each; the four calls before them added nothing, as
    // checked above.
    EXPECT_EQ(log.titles.size(), 3u);
}

// The text entry reads a CIF in memory as the file entry reads the file: the
// same status, messages, group and atoms; the name gives the format.
TEST(StructureDispatch, TextEntryReadsAsTheFileEntry) {
    // The list mixes files that read cleanly, one that is refused and one that is read with a
    // warning, so status, message and code are compared on all of these routes.
    testtables::load_chemical_tables();
    ReportLog log;
    const char* files[] = {"reference/NaCl_halite_9008678.cif", "reference/CaCO3_calcite_9009668.cif",
                           "cod-sample/1001614.cif", "cod-sample/2103919.cif",
                           "variants/edge_2009397-syntax-error.cif"};
    for (const char* file : files) {
        const std::string path = kCorpus + file;
        // Binary mode hands over the bytes unchanged. Line ends translated on some platforms could
        // otherwise make the two texts differ.
        std::ifstream in(path, std::ios::binary);
        StructureReadResult fromFile, fromText;
        errormod::ERROR_TYPE fileErr, textErr;
        const int fileStatus = read_structure_file(path, card_request(), fromFile, fileErr);
        // The path is passed along as the name of the source, which gives the format by its
        // extension and appears in messages; it has to be the same path for the messages to match.
        const int textStatus = read_structure_source(fileutil::TEXT_SOURCE::from_stream(in, path), card_request(),
                                                     fromText, textErr);
        EXPECT_EQ(textStatus, fileStatus) << file;
        EXPECT_EQ(textErr.message, fileErr.message) << file;
        EXPECT_EQ(textErr.code, fileErr.code) << file;
        EXPECT_EQ(fromText.structure.spacegroup.number, fromFile.structure.spacegroup.number) << file;
        ASSERT_EQ(fromText.atoms.size(), fromFile.atoms.size()) << file;
        for (std::size_t i = 0; i < fromFile.atoms.size(); ++i) {
            // Exact equality is right here, not a tolerance: both entries run the same arithmetic
            // on the same bytes.
            EXPECT_EQ(fromText.atoms[i].x, fromFile.atoms[i].x) << file << " " << i;
            EXPECT_EQ(fromText.atoms[i].z, fromFile.atoms[i].z) << file << " " << i;
        }
    }
    StructureReadResult r;
    errormod::ERROR_TYPE err;
    // The source only borrows this string, so it is a named variable that outlives the call. Its
    // content is CIF, yet the name "model.in" decides and the read is refused.
    const std::string text = "data_a\n_cell_length_a 4\n";
    EXPECT_EQ(read_structure_source(fileutil::TEXT_SOURCE::borrow(text, "model.in"), {}, r, err), 1);
    EXPECT_EQ(err.message, "Unknown file format. File model.in");
}
