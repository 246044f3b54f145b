// Saving the peak list from the window: the formats offered and a failure
// that is said.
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
    EXPECT_EQ(askedWithTitle("ERROR"), 1);
}

}  // namespace
}  // namespace testwindow
