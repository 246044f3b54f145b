// Card quantities and the card record: five COD structures against an
// independent calculator, and the structures that must not give a card.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include "tests/core/calc/calc_test_support.hpp"
#include "core/calc/card.hpp"
#include "core/cards/cifcard.hpp"
#include "core/calc/reflgen.hpp"
#include "core/structure/atom_quantities.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/install.hpp"
#include "tests/core/chemical_tables.hpp"
#include "tests/core/temp_folder.hpp"

namespace {

struct OracleRefl {
    reflection_type_util::Hkl hkl;
    int mult;
    float two_theta, d, rel;  // rel: group intensity on 0..100 at the group's first member, else 0
};

struct OracleCard {
    std::string file;
    int z = 0;
    float density = 0, mu = 0, rir = 0, volume = 0;
    std::string formula;
    std::vector<OracleRefl> refl;
};

// The cards of a fixture of tagged lines: "card FILE" opens one, "values"
// gives its figures (read by `values`), and the lines tagged `row_tag` add
// its rows (read by `row`).
template <typename Card, typename Values, typename Row>
std::vector<Card> read_tagged_cards(const std::string& fixture_name, const char* row_tag, Values values, Row row) {
    std::ifstream in(kCalcFixtureDir + "/" + fixture_name);
    std::vector<Card> cards;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "card") {
            cards.emplace_back();
            s >> cards.back().file;
        } else if (tag == "values") {
            values(s, cards.back());
        } else if (tag == row_tag) {
            row(s, cards.back());
        }
    }
    return cards;
}

std::vector<OracleCard> read_oracle() {
    return read_tagged_cards<OracleCard>(
        "reference_cards.txt", "refl",
        [](std::istringstream& s, OracleCard& c) {
            s >> c.z >> c.density >> c.mu >> c.rir >> c.volume;
            std::getline(s >> std::ws, c.formula);
        },
        [](std::istringstream& s, OracleCard& c) {
            OracleRefl r;
            s >> r.hkl[0] >> r.hkl[1] >> r.hkl[2] >> r.mult >> r.two_theta >> r.d >> r.rel;
            c.refl.push_back(r);
        });
}

std::string fixture(const std::string& name) { return kCalcFixtureDir + "/" + name; }

// A temporary CIF made from the text.
std::string write_temp(const std::string& name, const std::string& text) {
    static const testfiles::TempFolder folder("card");
    const auto path = folder.path() / name;
    std::ofstream(path) << text;
    return path.string();
}

std::string cubic_cif(const std::string& symbol, float a, const std::string& atoms) {
    std::ostringstream s;
    s << "data_test\n_symmetry_space_group_name_H-M '" << symbol << "'\n_cell_length_a " << a
      << "\n_cell_length_b " << a << "\n_cell_length_c " << a
      << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
         "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n"
      << atoms;
    return s.str();
}

// The phase's space group and cell parameters, both marked as given.
template <class Phase>
void give_group_and_cell(Phase& phase, const char* group, const unit_cell::Cell6& cell) {
    phase.spacegroup = calc_group(group);
    phase.has_spacegroup = true;
    unit_cell::cell_init_from_parameters(phase.cell, cell);
    phase.has_cell = true;
}

}  // namespace

TEST(CardQuantities, ReferenceStructuresMatchTheIndependentCalculator) {
    load_calc_tables();
    const std::vector<OracleCard> cards = read_oracle();
    ASSERT_EQ(cards.size(), 5u);
    for (const OracleCard& o : cards) {
        SCOPED_TRACE(o.file);
        cardmod::CardPhase phase;
        std::string name, mineral;
        errormod::ERROR_TYPE err;
        ASSERT_TRUE(cifcard::read_structure_for_card(fixture(o.file), phase, name, mineral, err)) << err.message;
        cardmod::CardQuantities card;
        cardmod::compute_card_quantities(phase, card);
        ASSERT_EQ(card.status, cardmod::kCardOk);
        EXPECT_EQ(card.reflection_count, int(o.refl.size()));

        std::map<reflection_type_util::Hkl, std::size_t> ours;
        float imax = 0;
        for (std::size_t i = 0; i < phase.reflections.size(); ++i) {
            const auto& r = phase.reflections[i];
            ours[{r.h, r.k, r.l}] = i;
            imax = std::max(imax, card.intensities[i]);
        }
        for (const OracleRefl& r : o.refl) {
            if (r.two_theta > 120.0f) continue;
            auto it = ours.find(r.hkl);
            ASSERT_NE(it, ours.end()) << r.hkl[0] << ' ' << r.hkl[1] << ' ' << r.hkl[2];
            const auto& m = phase.reflections[it->second];
            EXPECT_EQ(m.mult, r.mult) << r.hkl[0] << r.hkl[1] << r.hkl[2];
            EXPECT_NEAR(m.two_theta[0], r.two_theta, 0.01f);
            EXPECT_NEAR(reflection_type_util::reflection_d(m), r.d, 1e-4f);
        }
        // The ten strongest lines: group intensities on a 0..100 scale.
        std::vector<OracleRefl> strongest = o.refl;
        std::sort(strongest.begin(), strongest.end(), [](const auto& a, const auto& b) { return a.rel > b.rel; });
        strongest.resize(10);
        for (const OracleRefl& r : strongest) {
            float sum = 0;
            for (std::size_t i = 0; i < phase.reflections.size(); ++i)
                if (std::fabs(phase.reflections[i].two_theta[0] - r.two_theta) < 2e-3f) sum += card.intensities[i];
            EXPECT_NEAR(100.0f * sum / imax, r.rel, 5.0f) << r.two_theta;
            EXPECT_NEAR(100.0f * sum / imax, r.rel, 0.2f) << r.two_theta;  // same form factors and B
        }
        EXPECT_EQ(card.z, o.z);
        EXPECT_EQ(card.formula, o.formula);
        EXPECT_NEAR(card.volume, o.volume, 1e-3f);
        EXPECT_NEAR(card.density, o.density, 2e-4f * o.density);
        EXPECT_NEAR(card.mu, o.mu, 0.03f * o.mu);  // attenuation tables differ by up to ~3 %
        EXPECT_NEAR(card.rir, o.rir, 0.002f * o.rir);
    }
}

namespace {

struct SampleLine {
    reflection_type_util::Hkl hkl;
    int mult = 0, members = 0;
    float two_theta = 0, d = 0, rel = 0;  // rel: on 0..1000
};

struct SampleCard {
    std::string file, formula;
    int z = 0, line_count = 0;
    float density = 0, mu = 0, rir = 0, volume = 0;
    std::vector<SampleLine> lines;
};

std::vector<SampleCard> read_sample_cards(const std::string& fixture_name) {
    return read_tagged_cards<SampleCard>(
        fixture_name, "line",
        [](std::istringstream& s, SampleCard& c) {
            s >> c.z >> c.density >> c.mu >> c.rir >> c.volume >> c.line_count;
            std::getline(s >> std::ws, c.formula);
        },
        [](std::istringstream& s, SampleCard& c) {
            SampleLine l;
            s >> l.hkl[0] >> l.hkl[1] >> l.hkl[2] >> l.mult >> l.members >> l.two_theta >> l.d >> l.rel;
            c.lines.push_back(l);
        });
}

// A card against its oracle: Z, formula, density, mu, RIR, and every line
// down to 1 per mille of the strongest, both ways.
void expect_card_matches(const SampleCard& o, const std::string& folder, cifcard::CifCrystalInfo& r) {
    SCOPED_TRACE(o.file);
    r = cifcard::CifCrystalInfo{};
    ASSERT_EQ(cifcard::cif_to_card((folder + "/" + o.file).c_str(), 0, &r), 0);
    EXPECT_EQ(r.z, o.z);
    EXPECT_EQ(std::string(r.formula), o.formula);
    EXPECT_NEAR(r.volume, o.volume, 1e-4f * o.volume);  // single precision: 4e-5 for a 13.9° cell
    EXPECT_NEAR(r.density, o.density, 2e-4f * o.density);  // atomic weights of two tables
    EXPECT_NEAR(r.mu, o.mu, 0.05f * o.mu);                 // attenuation tables differ by up to ~4.5 %
    EXPECT_NEAR(r.rir, o.rir, 5e-4f * o.rir);
    std::vector<bool> matched(std::size_t(r.lineCount), false);
    std::vector<std::string> faults;
    for (const SampleLine& l : o.lines) {
        int best = -1;
        for (int i = 0; i < r.lineCount; ++i)
            if (std::fabs(r.twoTheta[i] - l.two_theta) < 2e-3f &&
                (best < 0 || std::fabs(r.twoTheta[i] - l.two_theta) < std::fabs(r.twoTheta[best] - l.two_theta)))
                best = i;
        std::ostringstream f;
        if (best < 0) {
            f << "missing line at " << l.two_theta;
        } else {
            matched[std::size_t(best)] = true;
            if (std::fabs(r.d[best] - l.d) > 2e-5f) f << "d " << r.d[best] << " for " << l.d << ' ';
            if (std::fabs(r.intensityScaled[best] - l.rel) > 0.1f)
                f << "intensity " << r.intensityScaled[best] << " for " << l.rel << ' ';
            // One reflection in the line: same representative and multiplicity.
            if (l.members == 1 && (r.multiplicity[best] != l.mult || r.h[best] != l.hkl[0] ||
                                   r.k[best] != l.hkl[1] || r.l[best] != l.hkl[2]))
                f << "hkl " << r.h[best] << ' ' << r.k[best] << ' ' << r.l[best] << " x" << r.multiplicity[best];
            if (!f.str().empty()) f << " at " << l.two_theta;
        }
        if (!f.str().empty()) faults.push_back(f.str());
    }
    for (int i = 0; i < r.lineCount; ++i)
        if (!matched[std::size_t(i)] && r.intensityScaled[i] >= 1.5f)
            faults.push_back("extra line at " + std::to_string(r.twoTheta[i]));
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 6); ++i) text += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " line faults:" << text;
}

}  // namespace

// The cards of the 69 bundled structures (monoclinic, rhombohedral and
// origin-choice settings, hydrogen, anisotropic and split sites) and of four
// COD files with a cell of 13.9°, shared labels and a cell given a little
// off its symmetry, against cctbx.
TEST(CardRecord, SampleAndCodStructuresMatchTheIndependentCalculator) {
    load_calc_tables();
    const std::vector<SampleCard> samples = read_sample_cards("sample_cards.txt");
    const std::vector<SampleCard> cod = read_sample_cards("cod_cards.txt");
    ASSERT_EQ(samples.size(), 69u);
    ASSERT_EQ(cod.size(), 4u);
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    for (const SampleCard& o : samples) expect_card_matches(o, std::string(VELMO_SOURCE_DIR) + "/samples/cif", *rec);
    for (const SampleCard& o : cod) {
        if (o.file != "cod_9008098_AsI3.cif") {
            expect_card_matches(o, kCalcFixtureDir, *rec);
            continue;
        }
        // The calculator takes this rhombohedral cell, written unconstrained,
        // as completed from a and alpha; the card takes the esd-weighted
        // means of all three lengths and angles.  The file with the
        // calculator's cell gives its card.
        std::ifstream in(kCalcFixtureDir + "/" + o.file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [from, to] : {std::pair<const char*, const char*>{"51.683(2)", "51.683(3)"},
                                       {"51.685(5)", "51.683(3)"},
                                       {"8.2693(4)", "8.2691(8)"},
                                       {"8.26911(12)", "8.2691(8)"}})
            text.replace(text.find(from), std::string_view(from).size(), to);
        const std::string path = write_temp(o.file, text);
        expect_card_matches(o, std::filesystem::path(path).parent_path().string(), *rec);
    }
}

TEST(CardQuantities, SplitSitesCountEveryImage) {
    // P -1, a = 10 Å: an atom at x = 0.01 has its inversion image 0.2 Å away.
    const spginfom::SPACEG_TYPE g = calc_group("P -1");
    unit_cell::CELL_TYPE cell;
    unit_cell::cell_init_from_parameters(cell, {10, 10, 10, 90, 90, 90});
    const struct {
        float x, occupancy, fraction;
    } cases[] = {
        {0.01f, 1.0f, 0.5f},   // one atom near the centre: one site
        {0.01f, 0.5f, 1.0f},   // half an atom at each of two positions: split site
        {0.01f, 0.6f, 0.5f},   // 1.2 atoms within 0.2 Å cannot be: one site
        {0.0f, 0.5f, 0.5f},    // on the centre: one image whatever the occupancy
        {0.002f, 0.5f, 0.5f},  // 0.04 Å apart: one position
        {0.1f, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        atom_basic::AtomList atoms(1);
        atoms[0].x = c.x;
        atoms[0].occupancy = c.occupancy;
        cardmod::card_site_fractions(atoms, g, unit_cell::cell_metric_tensor(cell));
        EXPECT_FLOAT_EQ(atoms[0].doc_factor, c.fraction) << c.x << ' ' << c.occupancy;
    }
}

TEST(CardRecord, ReaderFaultsOfConvertedDatabaseFiles) {
    load_calc_tables();
    // Water oxygens named Wat without type symbols; two sites both called
    // Al2, each with its own anisotropic row; a cubic cell whose b and c the
    // file gives 0.01 % off a.
    const std::string text =
        "data_x\n_symmetry_space_group_name_H-M 'P m -3 m'\n_cell_length_a 6.0\n_cell_length_b 6.0006\n"
        "_cell_length_c 6.0006\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90.01\n"
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Al2 0 0 0\nAl2 0.5 0.5 0.5\nWat1 0.5 0 0\n"
        "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
        "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n"
        "Al2 0.01 0.01 0.01 0 0 0\nAl2 0.02 0.02 0.02 0 0 0\n";
    cardmod::CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    ASSERT_TRUE(cifcard::read_structure_for_card(write_temp("converted.cif", text), phase, name, mineral, err))
        << err.message;
    ASSERT_EQ(phase.atoms.size(), 3u);
    EXPECT_NEAR(phase.atoms[0].b_iso, 8 * 9.8696f * 0.01f, 1e-3f);
    EXPECT_NEAR(phase.atoms[1].b_iso, 8 * 9.8696f * 0.02f, 1e-3f);
    // b and c, written with more digits than a ("6.0"), weigh most.
    EXPECT_EQ(unit_cell::cell_get_parameters(phase.cell), (unit_cell::Cell6{6.0006f, 6.0006f, 6.0006f, 90, 90, 90}));
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    EXPECT_EQ(card.formula, "Al2 O3");
    // A cell off its group by more than rounding does not fit it: the
    // fault names the parameter.
    cardmod::CardPhase off;
    const std::string far = std::string(text).replace(text.find("6.0006"), 6, "6.1");
    EXPECT_FALSE(cifcard::read_structure_for_card(write_temp("converted_far.cif", far), off, name, mineral, err));
    EXPECT_NE(err.message.find("b = 6.1 A departs from a = 6.0 A and c = 6.0006 A; the group asks a = b = c"),
              std::string::npos)
        << err.message;
}

TEST(CardRecord, CorundumEndToEnd) {
    load_calc_tables();
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    ASSERT_EQ(cifcard::cif_to_card(fixture("Al2O3_corundum_1010914.cif").c_str(), 1, rec.get()), 0);
    const auto& r = *rec;
    EXPECT_EQ(r.atomCount, 2);
    EXPECT_EQ(r.z, 2);
    EXPECT_EQ(r.reflectionCount, 62);
    EXPECT_GT(r.lineCount, 50);
    EXPECT_LE(r.lineCount, r.reflectionCount);
    EXPECT_STREQ(r.formula, "Al2 O3");
    EXPECT_STREQ(r.compoundClass, "inorganic");
    EXPECT_STREQ(r.spaceGroup, "R -3 c :R");
    EXPECT_STREQ(r.crystalSystem, "Trigonal (rhombohedral axes)");
    EXPECT_NEAR(r.rir, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ(r.wavelength, 1.54056f);
    EXPECT_EQ((std::vector<int>(r.cellFree, r.cellFree + 6)), (std::vector<int>{1, 0, 0, 1, 0, 0}));
    EXPECT_FLOAT_EQ(r.intensityScaled[0], 1000.0f);
    for (int i = 1; i < r.lineCount; ++i) EXPECT_LE(r.intensity[i], r.intensity[i - 1]);
    EXPECT_NEAR(r.d[0], 1.54056f / (2 * std::sin(r.twoTheta[0] * 0.008726647f)), 1e-5f);
    EXPECT_EQ(r.elementCount, 2);
    EXPECT_STREQ(r.elements[0], "O");
    EXPECT_EQ(r.elements[0][1], '\0');
    EXPECT_STREQ(r.elements[1], "Al");
}

// A thread keeps the work lists of its cards (reflections, groups, box
// grid) for the next one: a card is the same, to the bit, before and after
// a card of a far larger structure.
TEST(CardRecord, SameCardBeforeAndAfterALargerOne) {
    load_calc_tables();
    const std::string small = fixture("Al2O3_corundum_1010914.cif");
    const std::string large = std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/cod-sample/1000001.cif";
    auto card = [](const std::string& path) {
        auto rec = std::make_unique<cifcard::CifCrystalInfo>();
        EXPECT_EQ(cifcard::cif_to_card(path.c_str(), 0, rec.get()), 0) << path;
        return rec;
    };
    const auto first = card(small);
    const auto big = card(large);
    EXPECT_GT(big->reflectionCount, 10 * first->reflectionCount);
    const auto again = card(small);
    EXPECT_EQ(std::memcmp(first.get(), again.get(), sizeof *first), 0);
    EXPECT_EQ(std::memcmp(big.get(), card(large).get(), sizeof *big), 0);
}

// A file that names its group by a symbol with e, a centred triclinic
// symbol or a Hall symbol with a change of basis gets the card of the
// group's operators, named as it writes it: COD 2000507 in A -1, black
// phosphorus in C m c e and C 2/m 2/c 21/e.
TEST(CardRecord, SymbolsWithEAndCentredTriclinicSymbolsGiveTheirGroupsCard) {
    load_calc_tables();
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/tests/data/formats/cif/cod-sample/2000507.cif");
    std::stringstream text;
    text << in.rdbuf();
    const std::string cod = text.str();
    const std::string named = "_symmetry_space_group_name_H-M   'A -1'\n";
    ASSERT_NE(cod.find(named), std::string::npos);
    std::string with_operators = cod;
    with_operators.replace(with_operators.find(named), named.size(),
                           named + "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\nx,y+1/2,z+1/2\n"
                                   "-x,-y+1/2,-z+1/2\n");
    const std::string phosphorus =
        "_cell_length_a 3.3136\n_cell_length_b 10.478\n_cell_length_c 4.3763\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
        "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
        "P1 P 0 0.10168 0.08056 0.01\n";
    const auto symbol = [](const char* hm) { return std::string("data_p\n_symmetry_space_group_name_H-M '") + hm + "'\n"; };
    const auto hall = [](const char* written) {
        return std::string("data_h\n_symmetry_space_group_name_Hall '") + written + "'\n";
    };
    const auto cell = [](const char* a, const char* b, const char* c, const char* beta, const char* gamma) {
        return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
               "\n_cell_angle_alpha 90\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma + "\n";
    };
    const std::string atoms = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                              "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
    const std::string hexagonal =
        cell("5.02", "5.02", "6.13", "90", "120") + atoms + "Ge1 Ge 0.31 0.12 0.21 0.01\nO1 O 0.12 0.43 0.37 0.01\n";
    const std::string monoclinic = cell("6.31", "7.17", "5.42", "103.4", "90") + atoms +
                                   "Zn1 Zn 0.21 0.13 0.34 0.01\nS1 S 0.43 0.31 0.12 0.01\n";
    const struct {
        std::string name, text;
        std::string reference;  // the file of the same card, by the group's operators or its library symbol
        const char* group;
    } cases[] = {
        {"a-1.cif", cod, with_operators, "A -1"},
        {"cmce.cif", symbol("C m c e") + phosphorus, symbol("C m c a") + phosphorus, "C m c e"},
        {"cmce-hall.cif", symbol("C m c e") + "_symmetry_space_group_name_Hall '-C 2ac 2'\n" + phosphorus,
         symbol("C m c a") + phosphorus, "C m c e"},
        {"cmce-full.cif", symbol("C 2/m 2/c 21/e") + phosphorus, symbol("C m c a") + phosphorus, "C m c e"},
        // Hall symbols with a change of basis: of a setting the library
        // lists, and of one it does not, against the file with its
        // operators written out.
        {"p3112-hall.cif", hall("P 31 2c (0 0 1)") + hexagonal, symbol("P 31 1 2") + hexagonal, "P 31 1 2"},
        {"p21c-hall.cif", hall("-P 2ybc (x-1/4,y,z)") + monoclinic,
         hall("-P 2ybc (x-1/4,y,z)") +
             "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x+1/2,y+1/2,-z+1/2\n-x+1/2,-y,-z\nx,-y+1/2,z+1/2\n" +
             monoclinic,
         "P 1 21/c 1"},
    };
    for (const auto& c : cases) {
        auto card = std::make_unique<cifcard::CifCrystalInfo>(), reference = std::make_unique<cifcard::CifCrystalInfo>();
        ASSERT_EQ(cifcard::cif_to_card(write_temp(c.name, c.text).c_str(), 0, card.get()), 0) << c.name;
        ASSERT_EQ(cifcard::cif_to_card(write_temp("reference-" + c.name, c.reference).c_str(), 0, reference.get()), 0)
            << c.name;
        EXPECT_STREQ(card->spaceGroup, c.group) << c.name;
        EXPECT_STREQ(card->formula, reference->formula) << c.name;
        EXPECT_EQ(card->z, reference->z) << c.name;
        ASSERT_EQ(card->lineCount, reference->lineCount) << c.name;
        for (int i = 0; i < card->lineCount; ++i) {
            EXPECT_EQ(card->d[i], reference->d[i]) << c.name << " line " << i;
            // The operators in another order: the sums round otherwise.
            EXPECT_NEAR(card->intensityScaled[i], reference->intensityScaled[i], 0.01f) << c.name << " line " << i;
        }
    }
}

// A centred triclinic group named by its symbol alone takes the whole cell
// as its asymmetric unit: its card is that of the same crystal in its
// primitive cell (a, b, (b+c)/2; y' = y - z, z' = 2z), atoms on centres of
// symmetry counted once.
TEST(CardRecord, CentredTriclinicSymbolGivesTheCardOfThePrimitiveCell) {
    load_calc_tables();
    const auto file = [](const char* group, const char* cell, const char* sites) {
        return std::string("data_t\n_symmetry_space_group_name_H-M '") + group + "'\n" + cell +
               "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" + sites;
    };
    const std::string centred =
        file("A -1",
             "_cell_length_a 7.1\n_cell_length_b 8.3\n_cell_length_c 9.2\n_cell_angle_alpha 95\n"
             "_cell_angle_beta 101\n_cell_angle_gamma 88\n",
             "Ba1 Ba 0 0 0 0.01\nO1 O 0.21 0.33 0.17 0.01\nS1 S 0.5 0.25 0.25 0.01\n");
    const std::string primitive =
        file("P -1",
             "_cell_length_a 7.1\n_cell_length_b 8.3\n_cell_length_c 5.920717\n_cell_angle_alpha 50.712323\n"
             "_cell_angle_beta 97.110523\n_cell_angle_gamma 88\n",
             "Ba1 Ba 0 0 0 0.01\nO1 O 0.21 0.16 0.34 0.01\nS1 S 0.5 0 0.5 0.01\n");
    auto card = std::make_unique<cifcard::CifCrystalInfo>(), reference = std::make_unique<cifcard::CifCrystalInfo>();
    ASSERT_EQ(cifcard::cif_to_card(write_temp("a-1-cell.cif", centred).c_str(), 0, card.get()), 0);
    ASSERT_EQ(cifcard::cif_to_card(write_temp("p-1-cell.cif", primitive).c_str(), 0, reference.get()), 0);
    EXPECT_STREQ(card->spaceGroup, "A -1");
    EXPECT_STREQ(card->formula, reference->formula);
    EXPECT_EQ(card->z, 2 * reference->z);
    ASSERT_EQ(card->lineCount, reference->lineCount);
    for (int i = 0; i < card->lineCount; ++i) {
        EXPECT_NEAR(card->d[i], reference->d[i], 1e-4f * reference->d[i]) << "line " << i;
        EXPECT_NEAR(card->intensityScaled[i], reference->intensityScaled[i], 0.05f) << "line " << i;
    }
}

TEST(CardRecord, StructuresThatGiveNoCardLeaveTheRecordUntouched) {
    load_calc_tables();
    // Twelve typed atoms and nine dummy atoms: past the untyped-atom limit.
    std::string atoms, dummies;
    for (int i = 0; i < 12; ++i) atoms += "Na" + std::to_string(i + 1) + " Na 0." + std::to_string(10 + 7 * i) + " 0.13 0.17\n";
    for (int i = 0; i < 9; ++i) dummies += "Q" + std::to_string(i + 1) + " ? 0.3" + std::to_string(i) + " 0.41 0.29\n";
    const struct {
        const char* name;
        std::string text;
        int status;
    } cases[] = {
        {"notacif.cif", "this is not a crystallographic information file\n", cardmod::kCardUnreadable},
        {"organic.cif", cubic_cif("P 1", 7.0f, "C1 C 0.1 0.1 0.1\nH1 H 0.2 0.1 0.1\nO1 O 0.1 0.3 0.2\n"),
         cardmod::kCardNotInorganic},
        {"untyped.cif", cubic_cif("P 1", 9.0f, atoms + dummies), cardmod::kCardNoUsableAtoms},
        {"nolines.cif",
         "data_z\n_symmetry_space_group_name_H-M 'P m -3 m'\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\nFe1 0 0 0 0.000001\n",
         cardmod::kCardNoLines},
        {"badsetting.cif",
         "data_c\n_symmetry_space_group_name_H-M 'R -3 c :R'\n_cell_length_a 5.12\n_cell_length_b 5.12\n"
         "_cell_length_c 5.12\n_cell_angle_alpha 55.28\n_cell_angle_beta 55.28\n_cell_angle_gamma 70\n"
         "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\nAl1 Al 0.352 0.352 0.352\nO1 O 0.556 -0.056 0.25\n",
         cardmod::kCardCellMismatch},
    };
    for (const auto& c : cases) {
        auto rec = std::make_unique<cifcard::CifCrystalInfo>();
        const std::string path = write_temp(c.name, c.text);
        EXPECT_EQ(cifcard::cif_to_card(path.c_str(), 1, rec.get()), c.status) << c.name;
        const auto* bytes = reinterpret_cast<const unsigned char*>(rec.get());
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(cifcard::CifCrystalInfo), [](unsigned char b) { return b == 0; }))
            << c.name;
    }
    // The organic structure is a card when the filter is off.
    auto rec = std::make_unique<cifcard::CifCrystalInfo>();
    const std::string organic = write_temp("organic.cif", cases[1].text);
    EXPECT_EQ(cifcard::cif_to_card(organic.c_str(), 0, rec.get()), 0);
    EXPECT_STREQ(rec->compoundClass, "organic");
    EXPECT_EQ(rec->name[0], '\0');
}

TEST(CardQuantities, CellThatDoesNotFitTheSettingIsNoCard) {
    // The reader completes cells for the setting; a phase built otherwise
    // can still arrive with a cell that does not fit.
    cardmod::CardPhase phase;
    give_group_and_cell(phase, "R -3 c :H", {4.76f, 4.76f, 12.99f, 90, 90, 119.9f});
    atom_basic::ATOM_TYPE al;
    al.element_index = elements::element_entry_of_symbol("Al");
    al.z = 0.352f;
    atom_basic::ATOM_TYPE o = al;
    o.element_index = elements::element_entry_of_symbol("O");
    o.x = 0.306f;
    o.z = 0.25f;
    phase.atoms = {al, o};
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    EXPECT_EQ(card.status, cardmod::kCardCellMismatch);
    unit_cell::cell_init_from_parameters(phase.cell, {4.76f, 4.76f, 12.99f, 90, 90, 120});
    cardmod::compute_card_quantities(phase, card);
    EXPECT_EQ(card.status, cardmod::kCardOk);
    EXPECT_EQ(card.formula, "Al2 O3");
    // No cell or group: no reflections.
    phase.has_cell = false;
    cardmod::compute_card_quantities(phase, card);
    EXPECT_EQ(card.status, cardmod::kCardNoReflections);
}

TEST(CardQuantities, UntypedAtomsBelowTheLimitAreLoggedAndLeftOut) {
    load_calc_tables();
    // The CIF road refuses a site without element; other structures may
    // still bring one to the card computation.
    const std::string path =
        write_temp("few_untyped.cif", cubic_cif("F m -3 m", 5.64f, "Na Na 0 0 0\nCl Cl 0.5 0.5 0.5\n"));
    cardmod::CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    ASSERT_TRUE(cifcard::read_structure_for_card(path, phase, name, mineral, err)) << err.message;
    atom_basic::ATOM_TYPE untyped = phase.atoms.back();
    untyped.element_index = 0;
    untyped.label = "Q1";
    untyped.x = untyped.y = untyped.z = 0.25f;
    phase.atoms.push_back(untyped);
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    EXPECT_EQ(card.status, cardmod::kCardOk);
    EXPECT_EQ(card.atom_count, 2);
    EXPECT_EQ(card.formula, "Cl Na");
    EXPECT_EQ(card.z, 4);
}

TEST(CardQuantities, ChecksOfTheParts) {
    EXPECT_EQ(atomlist::default_b_of_z(1), 6.0f);
    EXPECT_EQ(atomlist::default_b_of_z(8), 3.0f);
    EXPECT_EQ(atomlist::default_b_of_z(26), 1.0f);
    EXPECT_EQ(atomlist::formula_units_from_counts({8.0f, 12.0f}), 4);
    EXPECT_EQ(atomlist::formula_units_from_counts({2.5f, 3.0f}), 3);
    EXPECT_EQ(atomlist::formula_units_from_counts({0.4f}), 1);
    // Counts past the range of int (an absurd occupancy) take no part in the divisor.
    EXPECT_EQ(atomlist::formula_units_from_counts({6.0f, 3.0e9f}), 6);
    EXPECT_EQ(atomlist::formula_units_from_counts({1.0e30f}), 1);
    EXPECT_EQ(atomlist::compound_class_from_z({8, 14}, {6, 3}), 0);
    EXPECT_EQ(atomlist::compound_class_from_z({1, 6, 8}, {12, 6, 6}), 1);
    EXPECT_EQ(cardmod::crystal_system_text(5, {4.76f, 4.76f, 12.99f, 90, 90, 120}), "Trigonal (hexagonal axes)");
    EXPECT_EQ(cardmod::crystal_system_text(5, {5.1f, 5.1f, 5.1f, 55.3f, 55.3f, 55.3f}), "Trigonal (rhombohedral axes)");
    EXPECT_EQ(cardmod::crystal_system_text(5, {5.1f, 5.2f, 5.1f, 55.3f, 55.3f, 55.3f}), "Trigonal");
    EXPECT_EQ(cardmod::crystal_system_text(7, {5, 5, 5, 90, 90, 90}), "Cubic");
    char buf[6];
    cifcard::string_to_c_buffer("  abcdefg  ", buf, sizeof buf);
    EXPECT_EQ(std::string(buf), "  abc");
    cifcard::string_to_c_buffer("O  ", buf, 3);
    EXPECT_EQ(buf[0], 'O');
    EXPECT_EQ(buf[1], '\0');
    EXPECT_EQ(buf[2], '\0');
}

TEST(CardSummary, WritesTheSummaryNextToTheStructure) {
    load_calc_tables();
    const std::string path = write_temp("Si.cif", cubic_cif("F d -3 m :1", 5.4309f, "Si Si 0 0 0\n"));
    EXPECT_EQ(cifcard::cif_card_test(path), 0);
    std::ifstream in(std::filesystem::path(path).replace_extension("int"));
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], " FORMULA: Si");
    EXPECT_EQ(lines[1], " SUBFILE: inorganic    ");
    EXPECT_EQ(lines[2], " CELL:     5.4309 5.4309 5.4309 90.000 90.000 90.000");
    EXPECT_EQ(lines[3], " WRITE CELL:      1     0     0     0     0     0");
    EXPECT_EQ(lines[5], " CRY SYS: Cubic");
    EXPECT_EQ(lines[8], " Z :     8");
    EXPECT_EQ(lines[13], " " + std::string(77, '-') + " ");
    EXPECT_EQ(lines[17].substr(0, 16), "  h   k  l      ");
    EXPECT_EQ(lines[18].substr(0, 12), "   1   1   1");
    EXPECT_EQ(lines.size(), 18u + 11u);  // the 11 lines of silicon
}

TEST(CardQuantities, CrystalPhaseKeepsItsReflectionsAndSpecies) {
    crystal_phase::CRYSTAL_PHASE_T phase;
    give_group_and_cell(phase, "F m -3 m", {5.6402f, 5.6402f, 5.6402f, 90, 90, 90});
    atom_basic::ATOM_TYPE na;
    na.element_index = elements::element_entry_of_symbol("Na");
    na.b_iso = 150.0f;  // outside the accepted range: takes the default
    atom_basic::ATOM_TYPE cl;
    cl.element_index = elements::element_entry_of_symbol("Cl");
    cl.x = cl.y = cl.z = 0.5f;
    cl.b_iso = 1.0f;
    phase.atoms = {na, cl};
    cardmod::CardQuantities card;
    cardmod::compute_card_quantities(phase, card);
    EXPECT_EQ(card.status, cardmod::kCardOk);
    EXPECT_EQ(card.formula, "Cl Na");
    EXPECT_EQ(card.z, 4);
    EXPECT_EQ(int(phase.reflections.size()), card.reflection_count);
    EXPECT_EQ(phase.content.size(), 2u);
    ASSERT_EQ(phase.atoms.size(), 2u);
    EXPECT_FLOAT_EQ(phase.atoms[0].b_iso, 1.0f);
    EXPECT_FLOAT_EQ(phase.atoms[0].doc_factor, 1.0f / 48.0f);
    EXPECT_NEAR(card.density, 2.1635f, 2e-3f);
    EXPECT_EQ(card.cell_free, (std::array<int, 6>{1, 0, 0, 0, 0, 0}));
}

// The card's read fills the bonds of the structure, numbered as the card's
// atoms (a dummy site before them is gone), or leaves the search to the
// card's road, which runs it once the sites are accepted: the same bonds.
TEST(CardQuantities, TheCardReadHoldsTheBondsOfItsAtoms) {
    // The bond-distance table beside the others, as the program reads them.
    fragmentmod::install_connectivity_tables();
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    const std::string path = write_temp(
        "bonded.cif",
        "data_b\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\nDum1 Dum 0.5 0.5 0.5\nC1 C 0.1 0.1 0.1\nC2 C 0.25 0.1 0.1\nO1 O 0.25 0.22 0.1\n");
    cardmod::CardPhase phase;
    std::string name, mineral;
    errormod::ERROR_TYPE err;
    ASSERT_TRUE(cifcard::read_structure_for_card(path, phase, name, mineral, err)) << err.message;
    ASSERT_EQ(phase.atoms.size(), 3u);
    const std::vector<std::array<int, 2>> expected{{1, 2}, {2, 3}};
    const std::vector<float> lengths{1.5f, 1.2f};
    auto check = [&](const cardmod::CardPhase& p, const char* what) {
        ASSERT_EQ(p.bonds.size(), expected.size()) << what;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(p.bonds[k].atom1, expected[k][0]) << what << " bond " << k + 1;
            EXPECT_EQ(p.bonds[k].atom2, expected[k][1]) << what << " bond " << k + 1;
            EXPECT_NEAR(p.bonds[k].length, lengths[k], 1e-4f) << what << " bond " << k + 1;
        }
    };
    check(phase, "read");
    cardmod::CardPhase later;
    structure_files::BondSearchRoute route;
    ASSERT_TRUE(cifcard::read_structure_for_card(path, later, name, mineral, err, nullptr, nullptr, nullptr, &route))
        << err.message;
    EXPECT_TRUE(later.bonds.empty());
    EXPECT_TRUE(route.due);
    cifcard::search_card_bonds(route, later);
    check(later, "searched later");
}

// A molecule the file writes across the edge of the cell, or with an atom at
// another image of its group, is gathered by the card's read: one fragment,
// every bond found, the atom the file leaves apart moved onto the image that
// joins it to the others (CO2, C=O 1.16 A).
TEST(CardQuantities, TheCardReadGathersAMoleculeTheFileWritesApart) {
    fragmentmod::install_connectivity_tables();
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    const struct {
        const char* name;
        const char* group;
        const char* atoms;               // C1, O1 and O2 as written
        std::array<float, 3> gathered;   // where the read puts O2
    } cases[] = {
        // across the a edge: x = 1.125 written as 0.125
        {"edge", "P 1", "C1 C 0.98 0.3 0.3\nO1 O 0.835 0.3 0.3\nO2 O 0.125 0.3 0.3\n", {1.125f, 0.3f, 0.3f}},
        // at the inverted image of (0.155, 0.3, 0.3), past the edges
        {"inverted", "P -1", "C1 C 0.3 0.3 0.3\nO1 O 0.445 0.3 0.3\nO2 O 0.845 0.7 0.7\n", {0.155f, 0.3f, 0.3f}},
    };
    for (const auto& c : cases) {
        const std::string path = write_temp(
            std::string(c.name) + ".cif",
            std::string("data_co2\n_cell_length_a 8\n_cell_length_b 8\n_cell_length_c 8\n_cell_angle_alpha 90\n"
                        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M '") +
                c.group +
                "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\n" +
                c.atoms);
        cardmod::CardPhase phase;
        std::string name, mineral;
        errormod::ERROR_TYPE err;
        ASSERT_TRUE(cifcard::read_structure_for_card(path, phase, name, mineral, err)) << c.name << err.message;
        ASSERT_EQ(phase.atoms.size(), 3u) << c.name;
        ASSERT_EQ(phase.bonds.size(), 2u) << c.name;
        for (const auto& b : phase.bonds) {
            EXPECT_EQ(b.atom1, 1) << c.name;
            EXPECT_NEAR(b.length, 1.16f, 1e-3f) << c.name << " bond to atom " << b.atom2;
        }
        fragmentmod::FragmentList fragments;
        int count = 0;
        fragmentmod::fragment_list_build(phase.atoms, phase.cell, phase.bonds, count, fragments);
        EXPECT_EQ(count, 1) << c.name;
        const auto& o2 = phase.atoms[2];
        EXPECT_NEAR(o2.x, c.gathered[0], 1e-5f) << c.name;
        EXPECT_NEAR(o2.y, c.gathered[1], 1e-5f) << c.name;
        EXPECT_NEAR(o2.z, c.gathered[2], 1e-5f) << c.name;
        // the card test's report shows the atoms so gathered
        std::ostringstream report;
        EXPECT_EQ(cifcard::cif_card_test(path, report), 0) << c.name;
        std::ostringstream place;
        place << std::fixed << std::setprecision(4) << c.gathered[0];
        EXPECT_NE(report.str().find(" " + place.str() + " "), std::string::npos) << c.name << "\n" << report.str();
    }
}
