// A CIF build through the computing core's card computation, on genuine COD
// files; runs once the core has the card computation.
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "core/crystal/chemtables.hpp"
#include "sqlhelpers.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(CoreCards, ReferenceStructuresBecomeOneCardEach) {
    if (!installCoreCardFunction()) GTEST_SKIP() << "no card computation in this build";
    errormod::ERROR_TYPE error;
    chemtables::load_chemical_tables(VELMO_DATA_DIR "/", error);
    ASSERT_FALSE(error.error) << error.message;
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
    EXPECT_TRUE(top[0].startsWith("3|3.135")) << top[0].toStdString();
    EXPECT_EQ(rows(base + ".sq", "SELECT chemical_element FROM chemical WHERE id = 9008678 ORDER BY 1"),
              QStringList({"Cl", "Na"}));
    EXPECT_EQ(rows(base + ".sq.infostat", "SELECT ids FROM stat_type WHERE val = 'Cubic'"),
              QStringList({"9008566,9008678"}))
        << rows(base + ".sq.infostat", "SELECT val, ids FROM stat_type").join('\n').toStdString();
}

}  // namespace
