// The peak list from and to files in the window: the formats offered, a
// failure that is said, and what the reader passed over said beside the
// count; a pattern's reader too is heard beside the pattern's name.
#include "tests/app/shell/gui/window_fixture.hpp"

#include <QFile>

namespace testwindow {
namespace {

TEST_F(WindowTest, SavePeaksOffersOnlyTheFormatsTheCoreWrites) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    ASSERT_GT(peak_count(), 0);

    struct Case {
        QString filter;
        QByteArray start;
    };
    const Case cases[] = {
        {"2 theta values (*.dat *.txt *.pea)", "#2theta values\n"},
        {"d values (*.dat *.txt *.pea)", "#d values\n"},
        {"Peak list (*.txt)", "  ---"},
    };
    for (const Case& c : cases) {
        const QString path = tmp.filePath("peaks.txt");
        QFile::remove(path);
        prompts.fileAsked.clear();
        prompts.files.push_back({{path}, c.filter});
        ui->actionSave_Peaks->trigger();
        ASSERT_EQ(prompts.fileAsked.size(), 1u);
        EXPECT_EQ(prompts.fileAsked[0].filter,
                  "2 theta values (*.dat *.txt *.pea);;d values (*.dat *.txt *.pea);;Peak list (*.txt)");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.filter.toStdString();
        EXPECT_TRUE(f.readAll().startsWith(c.start)) << c.filter.toStdString();
    }

    // a file that cannot be written is said, not passed over
    prompts.asked.clear();
    prompts.files.push_back({{tmp.filePath("no/such/folder/peaks.txt")}, "Peak list (*.txt)"});
    ui->actionSave_Peaks->trigger();
    EXPECT_EQ(askedWithTitle("Save Peaks As"), 1);
}

// The values of a file that give no peak are said in the line that counts
// the peaks read, not written over by it; a file read whole says the count.
TEST_F(WindowTest, LoadPeaksSaysTheValuesItPassedOver) {
    window->importPatterns({kTiO2ZnO});
    QByteArray text = "25.30\n36.25\n47.54\n";
    for (int i = 0; i < 70; ++i) text += QByteArray::number(110 + i) + "\n";
    loadPeaksFile("far.dat", text);
    EXPECT_EQ(peak_count(), 3);
    const QString line = window->statusText();
    EXPECT_TRUE(line.startsWith("Number of peaks: 3. Peak positions of ")) << line.toStdString();
    EXPECT_TRUE(line.contains("far.dat: 70 values of 73 passed over, 70 outside the pattern's 2theta range ("))
        << line.toStdString();

    loadPeaksFile("near.dat", "25.30\n36.25\n47.54\n54.32\n");
    EXPECT_EQ(window->statusText(), "Number of peaks: 4");
}

// An import names the pattern and then says what its reader said of it.
TEST_F(WindowTest, AnImportSaysWhatTheReaderSaidOfTheFile) {
    const QString scan = tmp.filePath("waved.xy");
    ASSERT_TRUE(writeScan(scan, 20, 500, 25, 900, 0.1));
    QFile f(scan);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray points = f.readAll();
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("1.54056\n" + points);
    f.close();
    window->importPatterns({scan});
    const QString line = window->statusText();
    EXPECT_TRUE(line.startsWith("Pattern loaded: waved.xy. The wavelength 1.54056 A is taken from line 1 of "))
        << line.toStdString();
}

}  // namespace
}  // namespace testwindow
