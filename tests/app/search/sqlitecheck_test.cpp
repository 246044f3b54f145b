// The start-up check that the rows read in place and the Qt driver's handle
// come from one SQLite library.
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/dbfiles/sqlitecheck.hpp"
#include "tests/app/search/testdb.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(SqliteLibrary, OneLibraryPassesAnyDifferenceIsNamed) {
    const SqliteLibraryIdentity linked{"3.40.1", "2022-12-28 14:03:47 df5c253c0b3dd24916e4ec7cf77d3db5294cc9fd"};
    struct Case {
        SqliteLibraryIdentity driver;
        bool accepted;
        const char* named;  // a text the error must hold
    };
    const Case cases[] = {
        {linked, true, ""},
        {{"3.45.0", "2024-01-15 17:01:13 1066602b2b1976fe58b5150777cced894af17c803e068f5918390d6915b46e1d"},
         false, "3.45.0"},
        // A copy of the same release built apart from the system's.
        {{"3.40.1", "2022-12-28 14:03:47 ffffffffffffffffffff"}, false, "3.40.1"},
        {{"", ""}, false, "does not tell"},
    };
    for (const Case& c : cases) {
        const QString error = sqliteLibraryMismatch(linked, c.driver);
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.driver.version.toStdString();
        EXPECT_TRUE(error.contains(c.named)) << error.toStdString();
    }
}

TEST(SqliteLibrary, TheDriverOfThisBuildUsesTheLinkedLibrary) {
    QTemporaryDir dir;
    testdb::makeStandardDatabase(dir.filePath("cod"));
    VelmoDbManager m;
    ASSERT_TRUE(m.openDatabases(dir.filePath("cod")));
    const SqliteLibraryIdentity driver = driverSqliteLibrary(m.mainConnection());
    EXPECT_EQ(driver.version, linkedSqliteLibrary().version);
    EXPECT_TRUE(sqliteLibraryMismatch(linkedSqliteLibrary(), driver).isEmpty());
    EXPECT_TRUE(driverSqliteLibrary("no such connection").version.isEmpty());
}
