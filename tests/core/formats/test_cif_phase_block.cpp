// The CIF file of a whole-pattern fit: structure blocks per phase, the
// fitted profile and the reflection list.
#include "core/calc/intensity_corr.hpp"
#include "core/formats/cif_phase_block.hpp"
#include "core/formats/cif_writer.hpp"
#include "core/formats/structure_formats.hpp"
#include "core/formats/structure_text.hpp"
#include "structure_fixture.hpp"
#include "tests/core/temp_folder.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

using namespace cif_frm;
using atom_basic::AtomList;
using connect_mod::BondList;
using spginfom::SPACEG_TYPE;
using unit_cell::CELL_TYPE;
using namespace pdcif;
using namespace structure_text;
using namespace format_tests;
using crystal_phase::CRYSTAL_PHASE_T;
using reflection_type_util::REFLECTION_TYPE;

namespace {

// Builds small phases in memory, has cif_phase_block_text or write_cif_phase_block turn them into
// CIF text, and checks that text against a golden file, a table of gemmi's reading and values
// worked out by hand. two_phases and pattern supply the input; refln_rows and summary take the
// text apart again, so that tests can look at single columns and tags. The expected d-spacings use
// this wavelength, which pattern also hands to the writer. The last test calls cif_structure_text
// directly, for loops that would have no rows.
constexpr float kLambda = 1.54056f;

// Both entries of two_theta and of lp get the same value. po is fixed at 0.9, so the intensities
// expected below carry that factor: Fo 20, mult 4 and lp 3 give 400 * 4 * 0.9 * 3 = 4320.
REFLECTION_TYPE reflection(int h, int k, int l, float tth, float fo, float fc, int ph, int mult, float lp) {
    REFLECTION_TYPE r;
    r.h = h;
    r.k = k;
    r.l = l;
    r.two_theta = {tth, tth};
    r.fo = fo;
    r.fc = fc;
    r.ph = ph;
    r.mult = mult;
    r.lp = {lp, lp};
    r.po = 0.9f;
    return r;
}

// Formic acid (extraction on) and a one-atom phase (extraction off) whose
// reflections interleave with the first one's in d.
crystal_phase::PhaseArray two_phases() {
    const Fixture f = formic_acid();
    crystal_phase::PhaseArray phases(2);
    CRYSTAL_PHASE_T& a = phases[0];
    // A roomier cell than the fixture's, so that the molecules stay apart.
    a.atoms = f.atoms;
    // The fixture's own cell turns the fractions into Cartesian coordinates first, and the new
    // cell then turns these into fractions of its own. This keeps the distances within the
    // molecule; fractions copied unchanged would stretch it with the axes.
    atomlist::atoms_apply_matrix(a.atoms, f.cell.orth);
    unit_cell::cell_init_from_parameters(a.cell, {9.0f, 10.0f, 11.0f, 90.0f, 100.0f, 90.0f});
    atomlist::atoms_apply_matrix(a.atoms, a.cell.deorth);
    a.bonds = f.bonds;
    a.spacegroup = f.group;
    a.content = f.content;
    // These angles give d of about 4.95, 3.78 and 2.96, and those of the second phase 4.00 and
    // 2.83, so a list in ascending d takes the phases in the order 2, 1, 1, 2, 1.
    a.reflections = {reflection(1, 0, 0, 17.9f, 10.0f, 12.0f, 0, 2, 5.0f),
                     reflection(0, 1, 1, 23.5f, 20.0f, 18.0f, 180, 4, 3.0f),
                     reflection(1, 1, -1, 30.2f, 5.0f, 6.0f, 0, 4, 2.0f)};
    CRYSTAL_PHASE_T& b = phases[1];
    b.atoms = {make_atom("Na1", "Na", 0.0f, 0.0f, 0.0f, 1.0f)};
    unit_cell::cell_init_from_parameters(b.cell, {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f});
    spginfom::set_spacegroup(b.spacegroup, "P 1");
    b.use_observed = false;
    elements::cell_content_merge(b.content, {b.atoms[0].element_index}, kLambda, 0, false, 1);
    atomlist::atoms_set_type_all(b.atoms, b.content);
    b.reflections = {reflection(1, 0, 0, 22.2f, 3.0f, 4.0f, 0, 6, 4.0f),
                     reflection(1, 1, 0, 31.6f, 2.0f, 1.0f, 0, 12, 2.5f)};
    return phases;
}

POWDER_PROFILE_T pattern() {
    POWDER_PROFILE_T p;
    p.twotheta = {10.0f, 10.02f, 10.04f};
    p.twotheta_work = p.twotheta;
    p.intensity = {100.0f, 110.0f, 120.0f};
    p.calc = {99.0f, 111.0f, 119.0f};
    p.wavelengths = {kLambda};
    return p;
}

// Bragg's law; 0.008726647 is pi / 360, which halves the angle and turns degrees into radians. For
// 17.9 the half angle is 8.95 degrees, its sine 0.1556 and d about 4.95.
float d_of(float tth) { return kLambda / (2.0f * std::sin(tth * 0.008726647f)); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The rows of the reflection loop, split into words.
std::vector<std::vector<std::string>> refln_rows(const std::string& text) {
    const auto lines = lines_of(text);
    std::vector<std::vector<std::string>> rows;
    auto it = std::find(lines.begin(), lines.end(), "      _refln_index_h");
    if (it == lines.end()) return rows;
    while (it != lines.end() && it->rfind("      _", 0) == 0) ++it;
    // The rows end at the first blank line or at the end of the text, and word i of a row is
    // column i of the loop. Without a loop the caller gets an empty list.
    for (; it != lines.end() && !it->empty(); ++it) {
        std::istringstream words(*it);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

// The blank added to the tag keeps a longer tag with the same beginning from matching. A missing
// tag gives "(none)", which cannot be mistaken for the "?" of an undefined value.
std::string summary(const std::string& text, const std::string& tag) {
    for (const auto& l : lines_of(text))
        if (l.rfind(tag + " ", 0) == 0) return trimmed(l.substr(tag.size()));
    return "(none)";
}

}  // namespace

TEST(CifPhaseBlock, TwoPhasesMatchTheGoldenFileAndReadInGemmi) {
    const auto phases = two_phases();
    const std::string text = cif_phase_block_text(phases, pattern());
    // With the variable set the golden file is rewritten first, and the comparison below then
    // reads back what was just written. The temporary stream closes at the end of this statement,
    // before read_file opens the file.
    if (std::getenv("VELMO_UPDATE_GOLDEN")) std::ofstream(kGolden + "phases.cif", std::ios::binary) << text;
    EXPECT_EQ(text, read_file(kGolden + "phases.cif"));

    // gemmi's reading of the golden file (scripts/structure_format_oracles.py).
    std::ifstream in(kOracle + "phases_refln_gemmi.txt");
    ASSERT_TRUE(in);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "blocks phase_1 phase_2");
    std::getline(in, line);
    EXPECT_EQ(line, "rows 5");
    float sums[2][2] = {};
    // The factor that brings Fo to the scale of Fc is the phase's sum of Fc over its sum of Fo: 36
    // / 35 for the first phase and 5 / 5 = 1 for the second.
    for (int p = 0; p < 2; ++p)
        for (const auto& r : phases[std::size_t(p)].reflections) {
            sums[p][0] += r.fo;
            sums[p][1] += r.fc;
        }
    float last_d = 0.0f;
    int rows = 0;
    // word takes the first column of a row, which is not checked; the numbers follow in the order
    // of the table. p counts phases from 1, hence p - 1 in the lookups.
    for (std::string word; in >> word;) {
        int h, k, l, p;
        float fo2, d, intensity;
        in >> h >> k >> l >> p >> fo2 >> d >> intensity;
        ASSERT_TRUE(p == 1 || p == 2);
        const auto& phase = phases[std::size_t(p - 1)];
        const auto r = std::find_if(phase.reflections.begin(), phase.reflections.end(),
                                    [&](const REFLECTION_TYPE& x) { return x.h == h && x.k == k && x.l == l; });
        ASSERT_NE(r, phase.reflections.end()) << h << k << l;
        // The intensity rests on the unscaled Fo with extraction on and on Fc with it off, while
        // the Fo^2 column holds the scaled Fo for both phases. For 0 1 1 that is (20 * 36 / 35)^2
        // = 423.18.
        const float f = phase.use_observed ? r->fo : r->fc;
        const float scaled = r->fo * sums[p - 1][1] / sums[p - 1][0];
        EXPECT_NEAR(d, d_of(r->two_theta[0]), 1e-5f);
        EXPECT_NEAR(fo2, scaled * scaled, 1e-3f);
        EXPECT_NEAR(intensity, f * f * reflection_type_util::reflection_weight(*r, 0), 1e-3f);
        EXPECT_GE(d, last_d) << "ascending d";
        last_d = d;
        ++rows;
    }
    EXPECT_EQ(rows, 5);
}

// The same phase is written in both layouts: six columns with intensities on their own scale when
// the observed moduli are used, otherwise eight columns with the largest intensity set to 1000.
TEST(CifPhaseBlock, OnePhaseLayouts) {
    for (bool observed : {true, false}) {
        crystal_phase::PhaseArray phases(1, two_phases()[0]);
        phases[0].use_observed = observed;
        const std::string text = cif_phase_block_text(phases, pattern());
        SCOPED_TRACE(observed ? "measured" : "calculated");
        EXPECT_NE(text.find("\ndata_global\n"), std::string::npos);
        // High resolution means small d, so this value belongs to the largest angle, 30.2 (d about
        // 2.957), and the low one to 17.9.
        EXPECT_EQ(summary(text, "_reflns_d_resolution_high"), structure_text::fmt_f0(d_of(30.2f), 3));
        EXPECT_EQ(summary(text, "_reflns_d_resolution_low"), structure_text::fmt_f0(d_of(17.9f), 3));
        EXPECT_EQ(summary(text, "_reflns_limit_l_min"), "-1");
        EXPECT_EQ(summary(text, "_exptl_crystal_description"), "powder");
        const auto rows = refln_rows(text);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1][0] + rows[1][1] + rows[1][2], "011") << "the phase's own order";
        if (observed) {
            ASSERT_EQ(rows[1].size(), 6u);
            EXPECT_EQ(rows[1][3], "400.000") << "Fo^2 unscaled";
            EXPECT_EQ(rows[1][5], structure_text::fmt_f0(400.0f * 4 * 0.9f * 3.0f, 3));
        } else {
            ASSERT_EQ(rows[1].size(), 8u);
            EXPECT_EQ(rows[1][3], structure_text::fmt_f0(20.0f * 36.0f / 35.0f * 20.0f * 36.0f / 35.0f, 3)) << "Fo on the Fc scale";
            EXPECT_EQ(rows[1][4], "324.000");
            EXPECT_EQ(rows[1][5], "180.000");
            std::vector<float> intensities;
            for (const auto& r : rows) intensities.push_back(std::stof(r[7]));
            EXPECT_FLOAT_EQ(*std::max_element(intensities.begin(), intensities.end()), 1000.0f);
        }
    }
}

TEST(CifPhaseBlock, UndefinedValuesAreWrittenAsQuestionMarks) {
    const auto two = two_phases();
    {   // Observed moduli summing to 0 leave no scale for Fo; Fc of 0 everywhere
        // leaves no largest intensity.
        crystal_phase::PhaseArray phases(1, two[0]);
        // Column 7 exists only in the calculated layout, so the flag must be off before the rows
        // are indexed. Fo of 0 leaves column 3 undefined, while column 7 rests on Fc and keeps its
        // numbers until Fc is 0 as well.
        phases[0].use_observed = false;
        for (auto& r : phases[0].reflections) r.fo = 0.0f;
        auto rows = refln_rows(cif_phase_block_text(phases, pattern()));
        ASSERT_EQ(rows.size(), 3u);
        for (const auto& r : rows) EXPECT_EQ(r[3], "?");
        EXPECT_NE(rows[0][7], "?");
        for (auto& r : phases[0].reflections) r.fc = 0.0f;
        rows = refln_rows(cif_phase_block_text(phases, pattern()));
        for (const auto& r : rows) EXPECT_EQ(r[7], "?");
    }
    {   // One phase without reflections: the summary with "?" and no loop.
        crystal_phase::PhaseArray phases(1, two[0]);
        phases[0].reflections.clear();
        const std::string text = cif_phase_block_text(phases, pattern());
        EXPECT_EQ(summary(text, "_reflns_number_total"), "0");
        EXPECT_EQ(summary(text, "_reflns_limit_h_min"), "?");
        EXPECT_EQ(summary(text, "_reflns_d_resolution_high"), "?");
        EXPECT_TRUE(refln_rows(text).empty());
        // The substring runs to the end of the text, so this also shows that nothing follows the
        // summary, not even a blank line.
        EXPECT_EQ(text.substr(text.rfind("_reflns_d_resolution_low")), "_reflns_d_resolution_low  ?\n");
    }
    {   // Several phases without reflections, and no phases: no reflection part.
        auto phases = two;
        for (auto& p : phases) p.reflections.clear();
        EXPECT_EQ(cif_phase_block_text(phases, pattern()).find("_reflns"), std::string::npos);
        std::ostringstream profile;
        write_cif_powder_profile(profile, pattern(), kProfileFitted);
        EXPECT_EQ(cif_phase_block_text({}, pattern()), "\n" + profile.str() + "\n");
    }
    {   // Without a wavelength there are no d-spacings.
        // This phase keeps the observed layout, in which column 4 is the d-spacing; in the
        // calculated layout the same index holds Fc^2.
        crystal_phase::PhaseArray phases(1, two[0]);
        POWDER_PROFILE_T p = pattern();
        p.wavelengths.clear();
        const std::string text = cif_phase_block_text(phases, p);
        EXPECT_EQ(summary(text, "_reflns_d_resolution_low"), "?");
        for (const auto& r : refln_rows(text)) EXPECT_EQ(r[4], "?");
    }
}

TEST(CifPhaseBlock, FailedWriteIsReported) {
    errormod::ERROR_TYPE err;
    const testfiles::TempFolder folder("phase_block");
    const std::string path = folder / "no-such-folder/fit.cif";
    EXPECT_EQ(write_cif_phase_block(path, two_phases(), pattern(), err), 1);
    EXPECT_EQ(err.message.rfind("Cannot open: " + path, 0), 0u) << err.message;
    const std::string good = folder / "fit_phase_block.cif";
    EXPECT_EQ(write_cif_phase_block(good, two_phases(), pattern(), err), 0) << err.message;
    EXPECT_EQ(read_file(good), cif_phase_block_text(two_phases(), pattern()));
}

// A loop without rows is no valid CIF: no species, no atoms, or bonds that
// the completed molecules do not confirm leave their loops out.
TEST(CifPhaseBlock, NoLoopWithoutRows) {
    load_all_tables();
    CELL_TYPE cell;
    SPACEG_TYPE group;
    spginfom::set_spacegroup(group, "P 1");
    CifWriteOptions options;
    std::string text = cif_structure_text({}, cell, group, {}, options);
    EXPECT_EQ(text.find("_atom_type_symbol"), std::string::npos);
    EXPECT_EQ(text.find("_atom_site_label"), std::string::npos);
    EXPECT_NE(text.find("_symmetry_equiv_pos_as_xyz"), std::string::npos);

    const AtomList apart{make_atom("C1", "C", 0.1f, 0.1f, 0.1f, 1.0f), make_atom("C2", "C", 0.6f, 0.6f, 0.6f, 1.0f)};
    const BondList claimed{{1, 2, 8.0f}};
    // options holds the address of the list, so claimed has to outlive the call below.
    options.bonds = &claimed;
    options.expand = true;
    text = cif_structure_text(apart, cell, group, {}, options);
    EXPECT_NE(text.find("_atom_site_label"), std::string::npos);
    EXPECT_EQ(text.find("_geom_bond"), std::string::npos);
}
