// Cards of CIF files with damaged or implausible values, and the reasons of
// files that give no card, as a database build reports them.
#include "core/cards/cifcard.hpp"

#include "core/crystal/atomprops.hpp"
#include "core/crystal/spginfo.hpp"
#include "core/util/listing_warning.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks that a CIF value with an unreadable uncertainty gives the same card as its undamaged
// twin, plus one warning. CardFolder loads the tables, collects warnings and holds the files;
// quartz makes the text, and card_of turns a written file into a card with its status and reason.
// The tables load once per process, and a failed step leaves the flag unset so that the next
// folder tries again.
void load_tables() {
    static bool loaded = false;
    if (loaded) return;
    errormod::ERROR_TYPE err;
    elements::read_atom_properties(std::string(VELMO_DATA_DIR) + "/AtomProperties.xen", err);
    ASSERT_FALSE(err.error) << err.message;
    spginfom::open_syminfo(std::string(VELMO_DATA_DIR) + "/syminfo.lib", err);
    ASSERT_FALSE(err.error) << err.message;
    spginfom::read_syminfo_library(err);
    ASSERT_FALSE(err.error) << err.message;
    loaded = true;
}

// A folder of CIF files for one test, and the warnings the build is told.
struct CardFolder {
    fs::path dir;
    std::vector<std::string> warnings;
    CardFolder() {
        load_tables();
        // The folder is named after the running test, so a CardFolder has to be created inside a
        // test body: outside one, GoogleTest returns a null test info.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("velmo_cif_card_values_" + std::string(info->name()));
        // Clears what an interrupted earlier run may have left under the same name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The sink keeps a pointer to this object, so the folder must stay in place and not be
        // copied while it is installed.
        fileutil::set_warning_sink([this](const std::string& text) { warnings.push_back(text); });
    }
    ~CardFolder() {
        // Detached before the members go, or a later warning would be pushed into a destroyed
        // vector.
        fileutil::set_warning_sink(nullptr);
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path p = dir / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

struct Card {
    int status = 0;
    std::string reason;
    std::unique_ptr<cifcard::CifCrystalInfo> rec = std::make_unique<cifcard::CifCrystalInfo>();
};

Card card_of(const std::string& path) {
    Card c;
    c.status = cifcard::cif_to_card(path.c_str(), 0, c.rec.get());
    // Read straight after the conversion, because the reason is not tied to a path and belongs to
    // the latest call.
    c.reason = cifcard::last_card_refusal();
    return c;
}

// Quartz-like, P 32 2 1, with an isotropic column.
std::string quartz(const std::string& si, const std::string& o, const std::string& aniso_rows = "") {
    std::string text =
        "data_t\n_cell_length_a 4.9\n_cell_length_b 4.9\n_cell_length_c 5.4\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_space_group_name_H-M 'P 32 2 1'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nSi1 Si 0.4697 0 0.3333 " + si +
        "\nO1 O 0.4135 0.2669 0.2144 " + o + "\n";
    // With no rows the header is left out too, since a CIF loop needs values.
    if (!aniso_rows.empty())
        text += "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n" +
                aniso_rows;
    return text;
}

// Values follow the header order 11, 22, 33, 12, 13, 23, so 0.0058 is U_22. Each row ends its own
// line because rows are joined without a separator.
const std::string kSiRow = "Si1 0.0066 0.0058 0.0064 0.0029 0 -0.0001\n";
const std::string kORow = "O1 0.0125 0.0097 0.0127 0.0068 0.0020 0.0010\n";

}  // namespace

// A U_22 of "0.0058(l0)" gives the card of 0.0058, not a refusal.
TEST(CifCardValues, UnreadableUncertaintyGivesTheCardOfTheValue) {
    CardFolder folder;
    const std::string clean_path = folder.write("clean.cif", quartz("0.0066", "0.0127", kSiRow + kORow));
    const std::string garbled_path = folder.write(
        "garbled.cif", quartz("0.0066", "0.0127", "Si1 0.0066 0.0058(l0) 0.0064 0.0029 0 -0.0001\n" + kORow));
    const Card clean = card_of(clean_path);
    ASSERT_EQ(clean.status, 0) << clean.reason;
    // Proves the undamaged file is silent, so the single warning counted at the end comes from the
    // garbled one.
    EXPECT_TRUE(folder.warnings.empty());
    const Card garbled = card_of(garbled_path);
    ASSERT_EQ(garbled.status, 0) << garbled.reason;
    // Stops the test on a mismatch, as the loop indexes both cards up to the clean count.
    ASSERT_EQ(garbled.rec->lineCount, clean.rec->lineCount);
    for (int i = 0; i < clean.rec->lineCount; ++i) {
        EXPECT_EQ(garbled.rec->h[i], clean.rec->h[i]) << i;
        EXPECT_EQ(garbled.rec->l[i], clean.rec->l[i]) << i;
        EXPECT_EQ(garbled.rec->intensityScaled[i], clean.rec->intensityScaled[i]) << i;
    }
    ASSERT_EQ(folder.warnings.size(), 1u);
    EXPECT_EQ(folder.warnings[0], garbled_path + ": Atom Si1 of data_t (garbled.cif, line 26): the U_22 value "
                                                 "'0.0058(l0)' has a standard uncertainty that cannot be read; "
                                                 "its value 0.0058 is used");
}
