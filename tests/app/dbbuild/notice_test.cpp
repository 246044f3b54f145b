// What a CIF build tells of the files it took: of several structures in one
// file the first is taken and the counts say so, whether the card was
// computed here or by a worker process.
#include "app/dbbuild/cardworkers.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "core/crystal/chemtables.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class BuildNotices : public ::testing::Test {
protected:
    void TearDown() override {
        setCardWorkerProgram({});
        setCardWorkerDataFolder({});
        setCardWorkerCount(0);
        setCifCardFunction({});
    }
};

TEST_F(BuildNotices, AFileOfSeveralStructuresGivesItsFirstAndANotice) {
    installCoreCardFunction();
    errormod::ERROR_TYPE error;
    chemtables::load_chemical_tables(VELMO_DATA_DIR "/", error);
    ASSERT_FALSE(error.error) << error.message;
    setCardWorkerProgram(VELMO_CARD_WORKER);
    setCardWorkerDataFolder(VELMO_DATA_DIR "/");

    QTemporaryDir dir;
    const QDir cif(dir.filePath("cif"));
    QDir().mkpath(cif.path());
    const QString samples = VELMO_SOURCE_DIR "/samples/cif/";
    ASSERT_TRUE(QFile::copy(samples + "NaCl_halite_9008678.cif", cif.filePath("NaCl_halite_9008678.cif")));
    QByteArray two;
    for (const char* name : {"Al_aluminum_9008460.cif", "Al2O3_corundum_1010914.cif"}) {
        QFile f(samples + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        two += f.readAll() + "\n";
    }
    QFile out(cif.filePath("two.cif"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(two);
    out.close();

    const QString taken = "2 crystal structures; the first (data_9008460) is taken";
    const QStringList expected = {cif.filePath("two.cif") + ": " + taken};
    for (int workers : {1, 2}) {
        setCardWorkerCount(workers);
        CifBuildCounts counts;
        QString why;
        ASSERT_TRUE(buildCifDatabase(dir.filePath(QString("db%1").arg(workers)), cif.path(), false, false, {}, &counts,
                                     &why))
            << why.toStdString();
        EXPECT_EQ(counts.ok, 2) << workers << " workers";
        EXPECT_TRUE(counts.refused.isEmpty()) << counts.refused.join('\n').toStdString();
        EXPECT_EQ(counts.notices, expected) << workers << " workers";
    }
    // The notice belongs to the card just made: the next file has none.
    CifCrystalInfo info;
    QString notice = "stale";
    ASSERT_TRUE(readCifCrystalInfo(cif.filePath("two.cif"), info, false, nullptr, nullptr, &notice));
    EXPECT_EQ(notice, taken);
    ASSERT_TRUE(readCifCrystalInfo(cif.filePath("NaCl_halite_9008678.cif"), info, false, nullptr, nullptr, &notice));
    EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
}

}  // namespace
