// A CIF build through the computing core's card computation, on genuine COD
// files; runs once the core has the card computation.
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "core/crystal/chemtables.hpp"
#include "sqlhelpers.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include "tests/core/chemical_tables.hpp"

namespace {

// Builds databases from CIF files with the core's card computation plugged in, then checks the SQL
// rows of the good files and the refusal lines of the bad ones. Both tests install the card
// function, load the chemical tables and only then build. The installed function outlives a test,
// so each clears it with an empty one after its build. Without a card computation the tests are
// skipped, not failed.
TEST(CoreCards, ReferenceStructuresBecomeOneCardEach) {
    if (!installCoreCardFunction()) GTEST_SKIP() << "no card computation in this build";
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    QTemporaryDir dir;
    const QString base = dir.filePath("ref");
    CifBuildCounts counts;
    ASSERT_TRUE(buildCifDatabase(base, VELMO_SOURCE_DIR "/tests/data/dbbuild", false, true, {}, &counts));
    setCifCardFunction({});
    EXPECT_EQ(counts.ok, 4) << counts.refused.join('\n').toStdString();
    EXPECT_EQ(rows(base + ".sq", "SELECT id, name, spacegroup FROM id ORDER BY id"),
              QStringList({"1010914|Aluminium oxide|R -3 c :R", "9008566|Silicon|F d -3 m :1",
                           "9008678|<null>|F m -3 m", "990000004|Lanthanum hydroxide|P 63/m"}))
        << rows(base + ".sq", "SELECT id, name, spacegroup FROM id ORDER BY id").join('\n').toStdString();
    // Si: the 111 line (d = a/sqrt(3) = 3.1354 Å) is the strongest.
    const QStringList top = rows(base + ".sq.search", "SELECT n, dval FROM top WHERE id = 9008566");
    ASSERT_EQ(top.size(), 1);
    // The columns are joined by a bar: n = 3, then the spacing. Comparing only the start leaves
    // the digits after 3.135 free.
    EXPECT_TRUE(top[0].startsWith("3|3.135")) << top[0].toStdString();
    EXPECT_EQ(rows(base + ".sq", "SELECT chemical_element FROM chemical WHERE id = 9008678 ORDER BY 1"),
              QStringList({"Cl", "Na"}));
    EXPECT_EQ(rows(base + ".sq.infostat", "SELECT ids FROM stat_type WHERE val = 'Cubic'"),
              QStringList({"9008566,9008678"}))
        << rows(base + ".sq.infostat", "SELECT val, ids FROM stat_type").join('\n').toStdString();
}

TEST(CoreCards, RefusedFilesAreNamedWithTheirReason) {
    if (!installCoreCardFunction()) GTEST_SKIP() << "no card computation in this build";
    ASSERT_NO_FATAL_FAILURE(testtables::load_data_folder_tables());
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("cif");
    const QByteArray cell = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    const QByteArray atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                             "Na1 0 0 0\nCl1 0.5 0.5 0.5\n";
    // Case 3 has the primitive cell of the same lattice, 5.64 / sqrt(2) = 3.99 with angles of 60
    // degrees, while F m -3 m needs the cubic cell. A null reason marks the file that must give a
    // card.
    const struct {
        const char* name;
        QByteArray text;
        const char* reason;
    } cases[] = {
        {"1.cif", "data_a\n_symmetry_space_group_name_H-M 'Q 9 9'\n" + cell + atoms, "unknown space group \"Q 9 9\""},
        {"2.cif", "data_a\n_symmetry_space_group_name_H-M 'F m -3 m'\n" + cell, "no atoms"},
        {"3.cif",
         "data_a\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 3.99\n_cell_length_b 3.99\n"
         "_cell_length_c 3.99\n_cell_angle_alpha 60\n_cell_angle_beta 60\n_cell_angle_gamma 60\n" + atoms,
         "The cell a=3.99 b=3.99 c=3.99 alpha=60 beta=60 gamma=60 is inconsistent with space group F m -3 m"},
        {"4.cif", "data_a\n_symmetry_space_group_name_H-M 'F m -3 m'\n" + cell + atoms, nullptr},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath(QStringLiteral("cif/") + c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
    }
    CifBuildCounts counts;
    ASSERT_TRUE(buildCifDatabase(dir.filePath("db"), dir.filePath("cif"), false, false, {}, &counts));
    setCifCardFunction({});
    EXPECT_EQ(counts.ok, 1);
    QStringList expected;
    for (const auto& c : cases)
        if (c.reason) expected << dir.filePath(QStringLiteral("cif/") + c.name) + ": " + QString::fromUtf8(c.reason);
    QStringList refused = counts.refused;
    // The expected lines are already in file name order; sorting the refusals makes the order in
    // which the build reports them irrelevant.
    refused.sort();
    // The inconsistency message goes on after the space group. The cut is searched from " with "
    // onwards, because the first ": " in the line is the one behind the file name.
    for (QString& line : refused)
        if (line.contains(" is inconsistent with ")) line = line.left(line.indexOf(": ", line.indexOf(" with ")));
    EXPECT_EQ(refused, expected) << counts.refused.join('\n').toStdString();
}

}  // namespace
