// The structure writers: fixed templates (golden files), a written file read
// back by its reader, and the failures of writing a file.
#include "core/formats/structure_files.hpp"
#include "core/formats/povray_scene.hpp"
#include "core/formats/cif_writer.hpp"
#include "core/formats/structure_formats.hpp"
#include "structure_fixture.hpp"
#include "tests/core/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>

using namespace cif_frm;
using namespace povray_scene;
using namespace structure_files;
using namespace structure_formats;
using namespace format_tests;

namespace {

// Pairs one writer's text with the name it is found by: the golden test appends the name to
// kGolden, the read-back test searches the list for it and hands it to the reader as the name of
// the source.
struct Written {
    const char* file;  // golden file name; its extension gives the format
    std::string text;
};

// Runs the writers on one fixture and keeps their texts in memory, so both tests that call it see
// the same output. The two nwchem_text entries differ in the last argument alone, 1 or 2, and
// therefore have a golden file each.
std::vector<Written> write_all(const Fixture& f) {
    CifWriteOptions cif;
    cif.creation_method = "velmo test";
    cif.bonds = &f.bonds;
    PovraySceneOptions pov;
    pov.draw_cell = true;
    // Titles, program name, run folder and time stamp are passed as constants. A clock or a
    // working folder read here would change the texts from run to run and break the golden
    // comparison.
    return {
        {"formic.pov", povray_scene_text(f.atoms, f.bonds, f.cell, f.content, pov)},
        {"formic.cif", cif_structure_text(f.atoms, f.cell, f.group, f.content, cif)},
        {"formic.pdb", pdb_text(f.atoms, f.cell, f.bonds, f.group)},
        {"formic.res", shelx_text(f.atoms, f.bonds, f.cell, f.group, 1.54056f, f.content, "formic acid", "velmo test",
                                  "15-Dec-2026 12:00:00")},
        {"formic.fra", fra_text(f.atoms, f.cell, "Structure formic acid")},
        {"formic.xyz", coord_list_text(f.atoms, f.cell, "Structure formic acid")},
        {"formic.zmt", zmt_text(f.atoms, f.bonds, f.cell)},
        {"formic.mop", mopac_text(f.atoms, f.cell, "formic acid")},
        {"formic.d12", crystal_input_text(f.atoms, f.cell, f.group, "formic acid")},
        {"formic.pwi", qe_input_text(f.atoms, f.cell, f.group, "formic", false, "/work/run")},
        {"formic.in", abinit_text(f.atoms, f.cell, f.group)},
        {"formic.files", abinit_files_text("formic.in", f.atoms)},
        {"formic.gamin", gamess_text(f.atoms, f.cell, "formic acid")},
        {"formic.nw", nwchem_text(f.atoms, f.cell, f.group, "formic acid", 1)},
        {"formic_crystal.nw", nwchem_text(f.atoms, f.cell, f.group, "formic acid", 2)},
    };
}

// Every pair distance of two atom lists (Cartesian through their cells).
void expect_same_geometry(const atom_basic::AtomList& a, const unit_cell::CELL_TYPE& ca, const atom_basic::AtomList& b,
                          const unit_cell::CELL_TYPE& cb, float tolerance, const char* what) {
    // A failed ASSERT returns from this helper, not from the test that called it. It has to come
    // first, because the loops index b with positions that are checked against a alone.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].element_index, b[i].element_index) << what << " atom " << i;
        for (std::size_t j = i + 1; j < a.size(); ++j) {
            // Each list goes through its own cell, so the two may hold quite different fractional
            // coordinates. Distances do not change when a molecule is shifted or turned, which
            // lets a format store the atoms in a frame of its own and still pass.
            const auto p = cartesian(a[i], ca), q = cartesian(a[j], ca);
            const auto r = cartesian(b[i], cb), s = cartesian(b[j], cb);
            const float d1 = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
            const float d2 = std::hypot(r[0] - s[0], r[1] - s[1], r[2] - s[2]);
            EXPECT_NEAR(d1, d2, tolerance) << what << " pair " << i << "-" << j;
        }
    }
}

// Stricter than expect_same_geometry: fractional coordinates are compared directly and in list
// order. An atom that comes back one whole cell away, say at 1.2 instead of 0.2, fails, and so
// does a reader that changes the order of the atoms.
void expect_same_sites(const atom_basic::AtomList& a, const atom_basic::AtomList& b, float tolerance, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, tolerance) << what << " atom " << i;
        EXPECT_NEAR(a[i].y, b[i].y, tolerance) << what << " atom " << i;
        EXPECT_NEAR(a[i].z, b[i].z, tolerance) << what << " atom " << i;
        EXPECT_EQ(a[i].element_index, b[i].element_index) << what << " atom " << i;
    }
}

void expect_same_cell(const unit_cell::CELL_TYPE& a, const unit_cell::CELL_TYPE& b, const char* what) {
    // Compares the six derived parameters instead of the stored members of the cells, with one
    // absolute tolerance of 1e-3 for all six.
    const auto p = unit_cell::cell_get_parameters(a), q = unit_cell::cell_get_parameters(b);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[static_cast<std::size_t>(i)], q[static_cast<std::size_t>(i)], 1e-3) << what << " " << i;
}

// A write of the fixture's atoms, cell, cell content and bonds.
StructureWriteRequest write_of(const Fixture& f) {
    StructureWriteRequest req;
    // The request holds addresses, so the fixture must outlive it; a temporary Fixture passed in
    // would leave pointers to nothing. Space group, title and format keep their defaults here, and
    // a test that needs others sets them afterwards.
    req.atoms = &f.atoms;
    req.cell = &f.cell;
    req.content = &f.content;
    req.bonds = &f.bonds;
    return req;
}

}  // namespace

// The fixed templates of every writer, line for line.  VELMO_UPDATE_GOLDEN=1
// rewrites the files (then check them by eye).
TEST(StructureWriters, FixedTemplatesMatchTheGoldenFiles) {
    // Must run before write_all: a home folder that finds its way into a text is then the same on
    // every machine, as a comparison line for line requires.
    setenv("HOME", "/home/crystallographer", 1);
    const Fixture f = formic_acid();
    // The variable counts as set whatever its value, so VELMO_UPDATE_GOLDEN=0 rewrites the files
    // as well.
    const bool update = std::getenv("VELMO_UPDATE_GOLDEN") != nullptr;
    for (const Written& w : write_all(f)) {
        if (update) {
            // Binary mode keeps the line ends as the writer made them. The temporary stream closes
            // at the end of the statement, and the loop goes on without comparing, so an update
            // run does not tell whether a text has changed.
            std::ofstream(kGolden + w.file, std::ios::binary) << w.text;
            continue;
        }
        EXPECT_EQ(w.text, read_file(kGolden + w.file)) << w.file;
    }
}

TEST(StructureWriters, WrittenFilesReadBackWithTheSameCellAndAtoms) {
    const Fixture f = formic_acid();
    const auto written = write_all(f);
    // Looks a text up by its golden name and passes that name on to the source, since a reader may
    // quote it: the fra block below expects "formic.fra" in its message. An unknown name yields an
    // empty source.
    auto text = [&](const char* name) {
        for (const auto& w : written)
            if (std::string(w.file) == name) return TEXT_SOURCE::own(w.text, name);
        return TEXT_SOURCE{};
    };
    // One error record serves all blocks, also after the fra and mop reads that are meant to fail.
    // The checks after those reads therefore also require the next reader to clear the old error.
    errormod::ERROR_TYPE err;
    {  // CIF through the read dispatcher
        StructureReadResult r;
        ASSERT_EQ(read_structure_source(text("formic.cif"), {}, r, err), 0) << err.message;
        expect_same_cell(r.cell, f.cell, "cif");
        // P 1 21/c 1, the symbol expected in the PDB block below, is number 14 of the space group
        // tables.
        EXPECT_EQ(r.structure.spacegroup.number, 14);
        expect_same_sites(r.atoms, f.atoms, 1e-4f, "cif");
        EXPECT_NEAR(r.atoms[3].b_iso, 4.0f, 1e-2f);
        // Atom index 1 is compared by the six terms of its displacement tensor here and in the res
        // block; the other atoms checked for displacement are compared by b_iso.
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.atoms[1].beta[static_cast<std::size_t>(k)], f.atoms[1].beta[static_cast<std::size_t>(k)], 2e-5f);
    }
    {
        auto src = text("formic.pdb");
        unit_cell::CELL_TYPE cell;
        atom_basic::AtomList atoms;
        connect_mod::BondList bonds;
        bool from_file = false;
        std::string symbol;
        read_pdb(src, cell, false, atoms, bonds, from_file, symbol, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_same_cell(cell, f.cell, "pdb");
        EXPECT_EQ(symbol, "P 1 21/c 1");
        expect_same_sites(atoms, f.atoms, 2e-4f, "pdb");
        EXPECT_TRUE(from_file);
        // A bond taken twice, once from each of its two atoms, would make this count too large.
        EXPECT_EQ(bonds.size(), f.bonds.size());
    }
    {
        auto src = text("formic.res");
        unit_cell::CELL_TYPE cell;
        atom_basic::AtomList atoms;
        spginfom::SPACEG_TYPE group;
        read_shelx_ins(src, atoms, cell, false, group, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_same_cell(cell, f.cell, "res");
        EXPECT_EQ(group.number, 14);
        // Written in the order C1, H1, O1, O2, H2: each hydrogen after its atom.
        atom_basic::AtomList in_order;
        // Sorts the atoms read back into the fixture's order by label, because expect_same_sites
        // compares by position in the list. A label that is missing or read twice changes the
        // length of in_order, which the size check there reports.
        for (const auto& a : f.atoms)
            for (const auto& b : atoms)
                if (b.label == a.label) in_order.push_back(b);
        expect_same_sites(in_order, f.atoms, 2e-5f, "res");
        for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_NEAR(in_order[i].b_iso, f.atoms[i].b_iso, 1e-3f) << i;
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(in_order[1].beta[static_cast<std::size_t>(k)], f.atoms[1].beta[static_cast<std::size_t>(k)], 1e-5f);
    }
    {
        auto src = text("formic.fra");
        unit_cell::CELL_TYPE cell;
        atom_basic::AtomList atoms;
        // Both start as true, so the false expected for b_all at the end of the block has to come
        // from a reader.
        bool b_all = true, occ_all = true;
        // The simple reader must refuse the layout with a cell at its first line, and say so with
        // the file's name, instead of returning wrong atoms.
        read_fra_simple(src, atoms, b_all, occ_all, err);
        EXPECT_EQ(err.message, "Error on reading line 1 in file formic.fra");
        // The failed attempt has already read from the source. Without going back to the start,
        // read_fra_file would begin after the line where the other reader stopped.
        src.rewind();
        read_fra_file(src, cell, false, atoms, b_all, occ_all, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_same_cell(cell, f.cell, "fra");
        expect_same_sites(atoms, f.atoms, 2e-5f, "fra");
        EXPECT_FALSE(b_all);
    }
    // The xyz, zmt and mop texts are read into this box instead of the fixture's cell, so their
    // fractional coordinates differ from the fixture's. Distances in angstroms are what can still
    // be compared.
    unit_cell::CELL_TYPE box;  // the default cell of 10 A
    {
        auto src = text("formic.xyz");
        atom_basic::AtomList atoms;
        read_coord_list(src, box, atoms, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_same_geometry(atoms, box, f.atoms, f.cell, 2e-4f, "xyz");
    }
    {
        auto src = text("formic.zmt");
        atom_basic::AtomList atoms;
        read_zmt(src, box, atoms, err);
        ASSERT_FALSE(err.error) << err.message;
        // A Z-matrix places an atom by a length and angles to earlier atoms, so the rounding of
        // one written value carries on to atoms placed from it. The tolerance of 0.01 is fifty
        // times that of the xyz block.
        expect_same_geometry(atoms, box, f.atoms, f.cell, 0.01f, "zmt");
    }
    {
        auto src = text("formic.mop");
        atom_basic::AtomList atoms;
        // The plain Z-matrix reader gets through three lines of the MOPAC text and must stop at
        // the fourth. As with fra, the source is rewound before the proper reader takes it.
        read_zmt_file(src, box, atoms, err);
        EXPECT_EQ(err.message, "Error on reading line 4 of zmt file");
        src.rewind();
        read_mopac_file(src, box, atoms, err);
        ASSERT_FALSE(err.error) << err.message;
        expect_same_geometry(atoms, box, f.atoms, f.cell, 2e-3f, "mop");
    }
}

// No writer drops an atom: hydrogen atoms without a bond, and atoms whose
// element is not in the cell content, are written too.
TEST(StructureWriters, NoAtomIsDropped) {
    const Fixture f = formic_acid();
    // Counts lines that begin with the given text; rfind with position 0 can match at the start of
    // the line alone. The labels below end in a blank, so "C1 " does not also count a line for
    // C10.
    auto count = [](const std::string& text, std::string_view start) {
        int n = 0;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(start, 0) == 0) ++n;
        return n;
    };
    const std::string bonded = shelx_text(f.atoms, f.bonds, f.cell, f.group, 1.54f, f.content, "t", "p", "d");
    // With an empty bond list a hydrogen has no atom to follow, so the writer must still reach it
    // in some other way.
    const std::string unbonded = shelx_text(f.atoms, {}, f.cell, f.group, 1.54f, f.content, "t", "p", "d");
    const std::string no_content = shelx_text(f.atoms, {}, f.cell, f.group, 1.54f, {}, "t", "p", "d");
    // Three texts times five labels. Asking for exactly one line catches an atom written twice,
    // once after its partner and once by itself, as well as one left out.
    for (const std::string* t : {&bonded, &unbonded, &no_content})
        for (const char* label : {"C1 ", "O1 ", "O2 ", "H1 ", "H2 "}) EXPECT_EQ(count(*t, label), 1) << label << "\n" << *t;
    // A bonded hydrogen follows its atom: C1, H1, O1, O2, H2.
    const auto at = [&](const char* l) { return bonded.find(std::string("\n") + l); };
    // A label that is not found gives npos, the largest value, which could pass for "comes later".
    // The counts above rule that out, so they belong before these comparisons.
    EXPECT_LT(at("C1 "), at("H1 "));
    EXPECT_LT(at("H1 "), at("O1 "));
    EXPECT_LT(at("O2 "), at("H2 "));
    // This text was made with an empty cell content, so the three element symbols can come from
    // the atoms alone.
    EXPECT_NE(no_content.find("SFAC        C       H       O"), std::string::npos) << no_content;
    EXPECT_EQ(count(pdb_text(f.atoms, f.cell, {}, f.group), "HETATM"), 5);
}

// Every writer reports a target it cannot write and leaves no part of a
// file behind; a good write replaces an older file whole.
TEST(StructureWriters, FailedWritesAreReportedAndLeaveNoPart) {
    const Fixture f = formic_acid();
    StructureWriteRequest req = write_of(f);
    req.spacegroup = &f.group;
    req.title = "formic";
    errormod::set_report_mode(true, false);
    int reports = 0;
    // Takes the place of the message box: the sink counts the reports and answers None, so the run
    // does not wait for a user.
    errormod::set_report_sink([&](const std::string&, const std::string&, errormod::BoxKind) {
        return ++reports, errormod::BoxAnswer::None;
    });
    errormod::ERROR_TYPE err;
    for (int code : {1, 2, 3, 4, 5, 6, 9, 10, 14, 15, 18, 19, 20, 22}) {
        req.format = code;
        // /dev/full can be opened, but writing to it fails as if the disk were full, which gives
        // "Cannot write". The missing folder below fails one step earlier, at opening. The text
        // after "Message: " comes from the system, so the comparison stops there.
        EXPECT_EQ(write_structure_file("/dev/full", req, err), 1) << code;
        EXPECT_EQ(err.message.rfind("Cannot write: /dev/full\nMessage: ", 0), 0u) << code << ": " << err.message;
        EXPECT_EQ(write_structure_file("/nonexistent/folder/x.out", req, err), 1) << code;
        EXPECT_EQ(err.message.rfind("Cannot open: /nonexistent/folder/x.out\nMessage: ", 0), 0u) << err.message;
    }
    // Fourteen format codes times two targets, with one report for each failure.
    EXPECT_EQ(reports, 28);
    // The sink refers to the local counter and must be removed before the test ends; a later
    // report would otherwise write to a variable that is gone.
    errormod::set_report_sink(nullptr);
    errormod::set_report_mode(false, false);

    const testfiles::TempFolder folder("writer_test");
    const auto dir = folder.path();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "formic.xyz").string();
    // The old content is far longer than a list of five atoms. A writer that overwrote the file in
    // place without cutting it would leave a tail of x behind, and the comparison below would
    // fail.
    std::ofstream(path) << std::string(10000, 'x');
    req.format = 0;
    ASSERT_EQ(write_structure_file(path, req, err), 0) << err.message;
    EXPECT_EQ(read_file(path), coord_list_text(f.atoms, f.cell, "Structure formic"));
    // Counts the folder's entries: a temporary file left beside the finished one would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

// The renderer is an outside program run with an argument list: the scene's
// name reaches it as one argument, blanks and semicolons included.  Without
// a renderer the scene is written and the user told so.
TEST(StructureWriters, PovraySceneAndRenderer) {
    const Fixture f = formic_acid();
    StructureWriteRequest req = write_of(f);
    std::vector<std::string> shown;
    errormod::set_report_mode(true, false);
    errormod::set_report_sink([&](const std::string& title, const std::string& text, errormod::BoxKind) {
        shown.push_back(title + ": " + text);
        return errormod::BoxAnswer::None;
    });
    const testfiles::TempFolder folder("pov_test");
    const auto dir = folder.path();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A shell would split this name at its blanks and take what follows the semicolon as a second
    // command. The two checks after the run with a renderer show whether the name stayed whole.
    const std::string scene = (dir / "a b; touch pwned.pov").string();
    errormod::ERROR_TYPE err;
    set_povray_renderer({});
    // A renderer that is not set counts as a notice, not as an error: the result is 0, the scene
    // exists and one message is shown.
    EXPECT_EQ(write_structure_file(scene, req, err), 0);
    EXPECT_TRUE(std::filesystem::exists(scene));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("The POV-Ray renderer is not set"), std::string::npos) << shown[0];

    set_povray_renderer({"test", {"-f"}, ""});  // succeeds only when it gets the file's whole name
    // Drops the notice of the first write, so the empty list expected next speaks for this run
    // alone.
    shown.clear();
    EXPECT_EQ(write_structure_file(scene, req, err), 0) << err.message;
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned.pov"));
    set_povray_renderer({"/nonexistent/povray", {}, "+I"});
    // The same write now gives 1: a renderer that is set but cannot be started is an error, unlike
    // one that is not set.
    EXPECT_EQ(write_structure_file(scene, req, err), 1);
    EXPECT_EQ(err.message, "The POV-Ray renderer could not be run: /nonexistent/povray");
    // The renderer is a setting outside this test, like the report sink, and would stay in force
    // for later scene writes.
    set_povray_renderer({});
    errormod::set_report_sink(nullptr);
    errormod::set_report_mode(false, false);
    std::filesystem::remove_all(dir);

    // Without the cell and without atoms of a species nothing frames the
    // picture: scale 0.5, no sphere.
    const std::string empty = povray_scene_text({}, {}, f.cell, f.content, {});
    EXPECT_NE(empty.find("scale     < 0.50000,0.50000,0.50000 >"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("sphere"), std::string::npos);
}

TEST(StructureWriters, InputWriterNames) {
    // Comes first, because the space group symbols and the element H below are looked up
    // afterwards and this test builds no formic acid fixture.
    load_all_tables();
    // A symbol and the name expected for it. Blanks go, a screw axis gets an underscore (41
    // becomes 4_1) and the placeholder 1s of the monoclinic symbol are dropped, so "P 1 21/c 1"
    // becomes "P2_1/c". The 1 of "P -1" belongs to the inversion axis and stays.
    struct Case {
        const char* symbol;
        const char* nwchem;
    } cases[] = {{"P 1 21/c 1", "P2_1/c"}, {"P 41 21 2", "P4_12_12"}, {"P 63/m m c", "P6_3/mmc"}, {"P -1", "P-1"}};
    for (const Case& c : cases) {
        spginfom::SPACEG_TYPE g;
        spginfom::set_spacegroup(g, c.symbol);
        EXPECT_EQ(nwchem_spacegroup_name(g), c.nwchem) << c.symbol;
    }
    // The ending .in is cut off; a name with another ending is kept whole.
    EXPECT_EQ(abinit_base_name("quartz.in"), "quartz");
    EXPECT_EQ(abinit_base_name("run.abinit"), "run.abinit");
    const std::string empty = abinit_text({}, unit_cell::CELL_TYPE{}, spginfom::SPACEG_TYPE{});
    // With no atoms the count is written as 0 and the xred list is empty, while the ntypat entry
    // is left out altogether.
    EXPECT_NE(empty.find("\nnatrd 0\nxred\n\n"), std::string::npos);
    EXPECT_EQ(empty.find("ntypat"), std::string::npos);
    const atom_basic::AtomList h = {make_atom("H1", "H", 0, 0, 0, 1)};
    // The line ends on both sides of the pattern make sure that the name fills a line by itself.
    EXPECT_NE(abinit_files_text("h.in", h).find("\n01-H.GGA.fhi\n"), std::string::npos);
}
