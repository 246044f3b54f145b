// Pair distribution function: grid sizing, the memory guard, the curve of
// silicon and rock salt against an independent calculation
// (scripts/pdf_oracle.py), and the "pdf" command.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/connect/supercell.hpp"
#include "core/crystal/cell_content.hpp"
#include "core/directives/pdfcalc.hpp"
#include "core/formats/structure_phase.hpp"
#include "core/util/units.hpp"
#include "test_support.hpp"

using namespace pdfcalc;

namespace {

using directive_test::read_phase;

// Checks the pair distribution function at several depths: pdf_setup alone for grid sizes, the
// wrap table and the memory limit, then pdf_run and pdf_compute in memory, then pdf_directive from
// a command to a written curve. The setup tests use a block of 27 cells with one site each; the
// others read phases from CIF text. Written curves return through this reader as pairs of r and
// value, without blank and # lines, and are compared by index, so their length is checked first.
// The memory limit and the listing file live outside the test objects and are reset within the
// test that changes them.
std::vector<std::pair<float, float>> read_xy(const std::string& path) {
    std::vector<std::pair<float, float>> points;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        float r = 0, g = 0;
        s >> r >> g;
        points.emplace_back(r, g);
    }
    return points;
}

commandsmod::COMMAND_TYPE pdf_command(const std::vector<std::string>& lines, bool inline_name) {
    commandsmod::COMMAND_TYPE cmd;
    commandsmod::command_set_code(cmd, commandsmod::kCodePdf);
    for (const std::string& l : lines) commandsmod::command_add_directive(cmd, l);
    cmd.inline_directive = inline_name;
    return cmd;
}

// One site at the origin of a cell of right angles with edges a, b, c;
// the block of 3 x 3 x 3 cells.
struct OneSiteBlock {
    unit_cell::CELL_TYPE cell;
    elements::ElementList species;
    atom_basic::AtomList block;
};
OneSiteBlock one_site_block(float a, float b, float c) {
    OneSiteBlock s;
    unit_cell::cell_init_from_parameters(s.cell, {a, b, c, 90, 90, 90});
    directive_test::load_tables();
    elements::cell_content_add(s.species, 14, 1.54056f, 0);
    atom_basic::AtomList site(1);
    site[0].type_code = 100;
    // The identity is the only operator, so symmetry makes no copies and the block holds exactly 1
    // x 27 atoms.
    spginfom::SPACEG_TYPE p1;
    p1.n_operators = 1;
    p1.operators[0].rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    connect_mod::build_supercell_atoms(site, s.cell, p1, {3, 3, 3}, s.block);
    return s;
}

}  // namespace

TEST(PdfSetup, GridSizesFollowTheRequest) {
    // With qmax 25 the radius grows from 10 to 11.6, a margin of 1.6 for the termination ripples,
    // and steps of 0.001 turn that into 11600 bins. With qmax 0 nothing is terminated and the
    // radius stays at 10.
    struct Case {
        float qmax, rmax, rfmax;
        int ndat, bin;
        float rmax_after;
    } cases[] = {
        {25.0f, 10.0f, 10.0f, 11601, 11600, 11.6f},
        {0.0f, 10.0f, 10.0f, 11000, 10001, 10.0f},
    };
    const auto [cell, species, block] = one_site_block(5.43f, 5.43f, 5.43f);
    for (const Case& c : cases) {
        PDF_TYPE pdf;
        pdf.qmax = c.qmax;
        pdf.rmax = c.rmax;
        pdf.rfmax = c.rfmax;
        // pdf_setup is called directly here, so the number of scattering species is set by hand to
        // match the one in the block.
        pdf.nscat = 1;
        errormod::ERROR_TYPE err;
        pdf_setup(pdf, cell, species, block, 0, err);
        ASSERT_FALSE(err.error) << err.message;
        EXPECT_EQ(pdf.ndat, c.ndat) << c.qmax;
        EXPECT_EQ(pdf.bin, c.bin) << c.qmax;
        EXPECT_NEAR(pdf.rmax, c.rmax_after, 1e-5f) << c.qmax;
        EXPECT_GE(pdf.pdf_curve.size(), static_cast<std::size_t>(pdf.bin));
        if (c.qmax > 0) {
            // 32768 is the smallest power of two that holds twice the 11600 bins; 16384 would fall
            // short of 23200.
            EXPECT_EQ(pdf.pdf_curve.size(), 32768u);
            // sin(qmax r) / r has no direct value at r = 0; its limit there is qmax, hence 25.
            EXPECT_FLOAT_EQ(pdf.sinc[0], 25.0f);
            // The function is even, so negative distances sit at the end of the table: the last
            // entry stands for one step below zero and equals the first step above it.
            EXPECT_FLOAT_EQ(pdf.sinc[1], pdf.sinc[kSincLength - 1]);
        }
        // With a single species the pair weight, normalised by the mean scattering, is 1 whatever
        // the element.
        EXPECT_FLOAT_EQ(pdf.pair_weight[0], 1.0f);
    }
}

TEST(PdfSetup, WrapTableCoversTheSearch) {
    const auto [cell, species, block] = one_site_block(5.0f, 8.0f, 8.0f);
    PDF_TYPE pdf;
    pdf.qmax = 0.0f;
    pdf.rmax = 10.0f;
    pdf.rfmax = 10.0f;
    pdf.nscat = 1;
    errormod::ERROR_TYPE err;
    pdf_setup(pdf, cell, species, block, 0, err);
    ASSERT_FALSE(err.error);
    EXPECT_EQ(pdf.nbnd, 6);
    // Each axis has a row of 2 * nbnd + 1 = 13 entries for offsets -6 to 6. Adding nbnd keeps the
    // index from going negative: offset -2 on axis 0 reads entry 4.
    const auto wrap = [&](int axis, int offset) {
        return pdf.cell_wrap[static_cast<std::size_t>(axis) * (2 * pdf.nbnd + 1) + static_cast<std::size_t>(offset + pdf.nbnd)];
    };
    // The block is three cells wide, so offsets fold by multiples of 3 into -1 to 1: 5 - 6 = -1
    // and -2 + 3 = 1.
    EXPECT_EQ(wrap(0, 5), -1);
    EXPECT_EQ(wrap(0, -2), 1);
    EXPECT_EQ(wrap(0, 0), 0);
}

TEST(PdfSetup, RefusesARequestAboveTheMemoryLimit) {
    const auto [cell, species, block] = one_site_block(5.43f, 5.43f, 5.43f);
    PDF_TYPE pdf;
    pdf.rmax = 10.0f;
    pdf.rfmax = 1000.0f;  // a million bins
    pdf.nscat = 1;
    const std::size_t keep = pdf_memory_limit();
    set_pdf_memory_limit(std::size_t{4} << 20);
    errormod::ERROR_TYPE err;
    pdf_setup(pdf, cell, species, block, 0, err);
    // The old limit is put back before the first ASSERT, because a failing ASSERT leaves the test
    // at once and later tests would run under 4 MB.
    set_pdf_memory_limit(keep);
    ASSERT_TRUE(err.error);
    EXPECT_NE(err.message.find("needs"), std::string::npos) << err.message;
    EXPECT_NE(err.message.find("more than the limit of 4 MB"), std::string::npos) << err.message;
    // The refusal has to come before the tables are allocated, so the pair counts are still empty.
    EXPECT_TRUE(pdf.pair_count.empty());
    EXPECT_GT(pdf_table_bytes(pdf.ndat, 20), pdf_table_bytes(pdf.ndat, 2));
}

TEST(PdfCurve, MatchesTheIndependentCalculation) {
    struct Case {
        const char* name;
        const char* cif;
        const char* reference;
    } cases[] = {
        {"si.cif", directive_test::kSiliconCif, "si_pdf_reference.txt"},
        {"nacl.cif", directive_test::kRockSaltCif, "nacl_pdf_reference.txt"},
    };
    for (const Case& c : cases) {
        testfiles::TempFolder dir;
        const crystal_phase::CRYSTAL_PHASE_T phase = read_phase(dir, c.name, c.cif);
        const std::string out = dir / "curve.xy";
        errormod::ERROR_TYPE err;
        pdf_directive(pdf_command({out}, true), phase, err);
        ASSERT_FALSE(err.error) << err.message;
        const auto got = read_xy(out);
        // From 0.01 to 10 in steps of 0.001: 9990 steps plus one point.
        ASSERT_EQ(got.size(), 9991u) << c.name;
        EXPECT_FLOAT_EQ(got.front().first, 0.01f);
        EXPECT_FLOAT_EQ(got.back().first, 10.0f);
        const auto ref = read_xy(std::string(VELMO_SOURCE_DIR) + "/tests/data/directives/" + c.reference);
        ASSERT_EQ(ref.size(), 1000u);
        float worst = 0.0f, top = 0.0f;
        for (const auto& [r, g] : ref) {
            // The curve starts at r = 0.01, which is step 10, so r = 0.01 gives index 0 and r = 10
            // gives 9990. Rounding guards against a product just under a whole number; an r below
            // the start would wrap to a huge index, which the next line catches.
            const std::size_t k = static_cast<std::size_t>(std::lround(r * 1000.0f)) - 10;
            ASSERT_LT(k, got.size());
            EXPECT_NEAR(got[k].first, r, 1e-5f);
            worst = std::max(worst, std::fabs(got[k].second - g));
            top = std::max(top, std::fabs(g));
        }
        // The limit is 0.2% of the largest value, not of each point, since a relative test would
        // break down where the curve crosses zero.
        EXPECT_LT(worst, 2e-3f * top) << c.name << ": largest difference " << worst << " of " << top;
    }
}

TEST(PdfRun, FixedParametersOnABareSiteList) {
    testfiles::TempFolder dir;
    const crystal_phase::CRYSTAL_PHASE_T phase = read_phase(dir, "si.cif", directive_test::kSiliconCif);
    std::vector<float> r, g;
    errormod::ERROR_TYPE err;
    // The phase's atoms are passed twice: first as the sites to compute, then as the source of the
    // species they scatter with.
    pdf_run(phase.atoms, phase.cell, phase.spacegroup, phase.atoms, r, g, err);
    ASSERT_FALSE(err.error) << err.message;
    ASSERT_EQ(r.size(), 9991u);
    EXPECT_FLOAT_EQ(r.front(), 0.01f);
    EXPECT_FLOAT_EQ(r.back(), 10.0f);

    // The same curve as the pdf command with its defaults (B = 0: no displacement).
    const std::string out = dir / "si_pdf.xy";
    pdf_directive(pdf_command({out}, true), phase, err);
    ASSERT_FALSE(err.error) << err.message;
    const auto curve = read_xy(out);
    ASSERT_EQ(curve.size(), g.size());
    float worst = 0.0f;
    for (std::size_t k = 0; k < g.size(); ++k) worst = std::max(worst, std::fabs(curve[k].second - g[k]));
    // One curve has passed through text and the other has not, so the tolerance leaves room for
    // the rounding of the printed digits.
    EXPECT_LT(worst, 2e-6f);

    // A site of an element the source does not hold does not scatter; no site at all is refused.
    atom_basic::AtomList no_species;
    pdf_run(phase.atoms, phase.cell, phase.spacegroup, no_species, r, g, err);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.message, "The atoms of the pair distribution function do not scatter: no species");
    pdf_run({}, phase.cell, phase.spacegroup, phase.atoms, r, g, err);
    EXPECT_TRUE(err.error);
    // r held a full curve from the first run, so an empty r shows that a refused run clears old
    // results.
    EXPECT_TRUE(r.empty());
}

TEST(PdfTrace, FactorAndDisplacementRecordsGoToTheListing) {
    testfiles::TempFolder dir;
    crystal_phase::CRYSTAL_PHASE_T phase = read_phase(dir, "si.cif", directive_test::kSiliconCif);
    for (atom_basic::ATOM_TYPE& a : phase.atoms) a.b_iso = 0.5f;
    struct Case {
        float qmax;
        int factor_records;
    } cases[] = {{25.0f, 1}, {0.0f, 0}};
    for (const Case& c : cases) {
        const std::string listing = dir / ("run_" + std::to_string(c.factor_records) + ".out");
        ASSERT_TRUE(fileutil::set_listing_file(listing));
        PDF_TYPE pdf;
        pdf.rmax = 4.0f;
        pdf.qmax = c.qmax;
        errormod::ERROR_TYPE err;
        pdf_compute(pdf, phase, 0, err);
        // The listing is redirected before the ASSERT, so a failed run cannot leave later tests
        // writing to this file.
        fileutil::set_listing_file("");
        ASSERT_FALSE(err.error) << err.message;
        std::ifstream in(listing);
        std::string line;
        int factors = 0, displaced = 0;
        while (std::getline(in, line)) {
            // rfind with position 0 tests for a prefix. The numbers start right behind it, at
            // character 8 here and 9 for the displacement records.
            if (line.rfind(" FACTOR=", 0) == 0) {
                ++factors;
                // The factor is the radial step over pi, 0.001 / 3.14159 = 3.18E-4, the constant
                // in front of the sum over the termination function.
                EXPECT_NEAR(std::stof(line.substr(8)), 0.001f / 3.14159265f, 1e-9f) << line;
            } else if (line.rfind(" =====A =", 0) == 0) {
                ++displaced;
                std::istringstream values(line.substr(9));
                float u = 0, b = 0;
                values >> u >> b;
                // B = 8 pi^2 u^2, so B = 0.5 gives u = sqrt(0.5 / 78.96) = 0.0796 A.
                EXPECT_NEAR(u, std::sqrt(0.5f / (8.0f * 3.14159265f * 3.14159265f)), 1e-6f) << line;
                EXPECT_FLOAT_EQ(b, 0.5f);
            }
        }
        EXPECT_EQ(factors, c.factor_records) << c.qmax;
        EXPECT_EQ(displaced, 8 * 27) << c.qmax;  // every atom of the 3 x 3 x 3 block of silicon
    }
}

TEST(PdfLimits, RefusedBeforeCounting) {
    testfiles::TempFolder dir;
    const crystal_phase::CRYSTAL_PHASE_T si = read_phase(dir, "si.cif", directive_test::kSiliconCif);
    struct Bad {
        const char* line;
        const char* message;
    } bad[] = {
        {"rmax 200", "Error reading directive rmax 200: rmax must lie above 0 and at most 100 Angstrom"},
        {"rmax 0", "Error reading directive rmax 0: rmax must lie above 0 and at most 100 Angstrom"},
        {"rmax -3", "Error reading directive rmax -3: rmax must lie above 0 and at most 100 Angstrom"},
        {"rmax 1e39", "Error reading directive rmax 1e39: the value is too large to be a number"},
        {"qmax -1e40", "Error reading directive qmax -1e40: the value is too large to be a number"},
    };
    for (const Bad& b : bad) {
        const std::string out = dir / "x.xy";
        errormod::ERROR_TYPE err;
        int failed = 0;
        pdf_directive(pdf_command({out, "qmax 20", b.line}, true), si, err, &failed);
        EXPECT_EQ(err.message, b.message);
        EXPECT_EQ(failed, 3) << b.line;
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    // The largest radius is read.
    errormod::ERROR_TYPE err;
    PdfRequest request;
    EXPECT_TRUE(read_pdf_request(pdf_command({"rmax 100"}, false), "si", request, err)) << err.message;
    EXPECT_FLOAT_EQ(request.rmax, 100.0f);
    EXPECT_EQ(request.rmax_line, 1);

    // A large cell to 100 A: more pairs to measure than the limit, refused at the rmax line.
    const crystal_phase::CRYSTAL_PHASE_T big = read_phase(
        dir, "big.cif",
        directive_test::cubic_cif("big", "25", "F d -3 m :1",
                                  "Si1 Si 0.1 0.2 0.3 0\nSi2 Si 0.15 0.05 0.35 0\nO1 O 0.3 0.1 0.05 0\n")
            .c_str());
    const std::string out = dir / "big.xy";
    int failed = 0;
    pdf_directive(pdf_command({out, "rmax 100"}, true), big, err, &failed);
    EXPECT_TRUE(err.error);
    // 101.6 is the requested 100 plus the same 1.6 margin as for qmax 25, here without a qmax
    // line. The pair count is estimated beforehand, so the refusal costs no long run.
    EXPECT_EQ(err.message, "The pair distribution function to r = 101.6 A would measure 5.3E+09 atom pairs of this "
                           "phase, more than the limit of 4E+09: lower rmax");
    EXPECT_EQ(failed, 2);
    EXPECT_FALSE(std::filesystem::exists(out));

    // A termination margin longer than any table: refused at the qmax line.
    pdf_directive(pdf_command({out, "rmax 5", "qmax 1e-6"}, true), si, err, &failed);
    EXPECT_EQ(err.message, "The pair distribution function range is too long for its step");
    EXPECT_EQ(failed, 3);
}

TEST(PdfDirective, KeywordsAndErrors) {
    testfiles::TempFolder dir;
    crystal_phase::CRYSTAL_PHASE_T phase = read_phase(dir, "si.cif", directive_test::kSiliconCif);
    // The default output name is the phase name followed by _pdf.xy, so the folder is put into the
    // name to keep the file inside the temporary folder.
    phase.name = dir / "quartz";
    errormod::ERROR_TYPE err;

    // Accepted and ignored spellings; the default name from the phase.
    pdf_directive(pdf_command({"radi neutron", "RMAX 6.5", "rad electron", "qmaxx 20"}, false), phase, err);
    ASSERT_FALSE(err.error) << err.message;
    const auto curve = read_xy(dir / "quartz_pdf.xy");
    // (6.5 - 0.01) / 0.001 + 1 = 6491 points, which also shows that RMAX in capitals was read.
    ASSERT_EQ(curve.size(), 6491u);
    EXPECT_FLOAT_EQ(curve.back().first, 6.5f);

    struct Bad {
        std::vector<std::string> lines;
        const char* message;
        int line;
    } bad[] = {
        {{"rmax 5", "rmax"}, "Error reading directive rmax", 2},
        {{"qmax abc"}, "Error reading directive qmax abc", 1},
        {{"radiation gamma"}, "Error reading directive radiation gamma", 1},
        {{"radiation"}, "Error reading directive radiation", 1},
    };
    for (const Bad& b : bad) {
        const std::string out = dir / "bad.xy";
        std::vector<std::string> lines{out};
        lines.insert(lines.end(), b.lines.begin(), b.lines.end());
        int failed = 0;
        pdf_directive(pdf_command(lines, true), phase, err, &failed);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(err.message, b.message);
        EXPECT_EQ(failed, b.line + 1);
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    // A file that cannot be written is an error, and nothing is left behind.
    pdf_directive(pdf_command({dir / "no/such/folder/x.xy"}, true), phase, err);
    EXPECT_TRUE(err.error);
    EXPECT_NE(err.message.find("Cannot write"), std::string::npos);
}

TEST(PdfCompute, LeavesThePhaseAndDisplacesTheBlock) {
    testfiles::TempFolder dir;
    crystal_phase::CRYSTAL_PHASE_T phase = read_phase(dir, "si.cif", directive_test::kSiliconCif);
    for (atom_basic::ATOM_TYPE& a : phase.atoms) a.b_iso = 0.5f;
    const atom_basic::AtomList before = phase.atoms;
    PDF_TYPE pdf;
    pdf.rmax = 5.0f;
    errormod::ERROR_TYPE err;
    pdf_compute(pdf, phase, 0, err);
    ASSERT_FALSE(err.error) << err.message;
    // Compared for exact equality, so even a tiny displacement written to the phase instead of to
    // the block would show.
    EXPECT_EQ(phase.atoms[0].x, before[0].x);

    atom_basic::AtomList atoms(2);
    atoms[0].b_iso = 0.0f;
    atoms[1].b_iso = 1.0f;
    // Both atoms start at x = 0. The amplitude follows from B, so B = 0 must leave x exactly 0
    // while B = 1 must move it.
    atoms_thermal_displace(atoms, phase.cell);
    EXPECT_EQ(atoms[0].x, 0.0f);
    EXPECT_NE(atoms[1].x, 0.0f);
}
