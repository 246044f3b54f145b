// What the window shows the user, with the program started as main starts
// it: the indices of an accepted card's reflection under the pointer, and
// the file named by an import that fails.
#include "tests/app/shell/startup/run_program.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/results/dbresultswidget.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/runmodes.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/widgets/prompts.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

const QString kPattern = VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml";

class WindowReadout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        startup_test::useTemporaryHome(home);
        prompts::setMessageHandler([this](const prompts::Question& q) {
            asked.push_back(q);
            return QMessageBox::Cancel;
        });
    }
    void TearDown() override {
        prompts::setMessageHandler({});
        prompts::setTextHandler({});
        setGuiFrontEnd({});
        AppState::setDatabases({});
    }

    // Runs the program with the arguments; `inside` runs once its event
    // loop has started, then the program ends.
    int runProgram(QStringList arguments, const std::function<void()>& inside) {
        return startup_test::runProgram(std::move(arguments), inside);
    }

    QString copyOf(const QString& source) const { return startup_test::copyInto(home, source); }

    QTemporaryDir home;
    std::vector<prompts::Question> asked;
};

// The reflection label after the pointer moved onto tick j of row `row`,
// as it shows it.
QString hoverTick(XpdViewWidget* plot, QLabel* label, int row, int j) {
    plot->replot();
    const PhaseTicks ticks = plot->phaseTicks().value(row);
    const PlotSeries series = plot->reflectionSeries().value(row);
    const QPointF at(plot->xAxis->coordToPixel(ticks.reflections.value(j).position),
                     plot->yAxis->coordToPixel(series.tickBase() + 0.5 * series.tickLength()));
    label->clear();
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // the row shares its width anew
    return label->text();
}

TEST_F(WindowReadout, AnAcceptedCardsTicksShowItsMillerIndices) {
    // A database of zincite and anatase, as Create Database builds it.
    const QString cifs = home.filePath("cifs");
    QDir().mkpath(cifs);
    for (const char* name : {"ZnO_zincite_9008877.cif", "TiO2_anatase_9009086.cif"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_SOURCE_DIR "/samples/cif/") + name, cifs + "/" + name));
    bool ran = false;
    const int code = runProgram({copyOf(kPattern)}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        installCoreCardFunction();
        const QString base = home.filePath("zn");
        CifBuildCounts counts;
        ASSERT_TRUE(buildCifDatabase(base, cifs, false, false, {}, &counts));
        ASSERT_EQ(counts.ok, 2);
        AppState::setDatabases({DatabaseEntry{true, "zn", -1, "COD", base}});
        ASSERT_TRUE(AppState::dbManager().isOpen());
        const CardDetails stored = AppState::dbManager().loadCard("9008877");
        ASSERT_GE(stored.h.size(), 3);
        // The card page's first and third lines.
        ASSERT_EQ((QList<int>{stored.h[0], stored.k[0], stored.l[0]}), (QList<int>{1, 0, 0}));
        ASSERT_EQ((QList<int>{stored.h[2], stored.k[2], stored.l[2]}), (QList<int>{1, 0, 1}));

        // The user loads the card by its id and accepts it.
        Ui_MainWindow* ui = theMainWindow->form();
        prompts::setTextHandler([](const QString&, const QString&, QString* id) {
            *id = "9008877";
            return true;
        });
        ui->actionLoad_Add->trigger();
        ui->resultsWidget->selectCardById("9008877");
        ASSERT_TRUE(ui->actionAccept_Selected_Entries->isEnabled());
        ui->actionAccept_Selected_Entries->trigger();

        XpdViewWidget* plot = theMainWindow->xpdView();
        const QList<PhaseTicks> rows = plot->phaseTicks();
        ASSERT_FALSE(rows.isEmpty());
        const int row = int(rows.size()) - 1;
        ASSERT_EQ(rows[row].cardId, "9008877");
        ASSERT_GE(rows[row].reflections.size(), 3);
        // In a window of 1024 × 768 the read-out of the tick under the
        // pointer shows it whole, its 2θ and d with it.
        theMainWindow->showNormal();
        theMainWindow->resize(1024, 768);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        for (int j = 0; j < 3; ++j) {
            const QString text = hoverTick(plot, ui->plotLabel3, row, j);
            const QString indices = QString("Refl: #%1 H: %2 K: %3 L: %4 ")
                                        .arg(j + 1)
                                        .arg(stored.h[j])
                                        .arg(stored.k[j])
                                        .arg(stored.l[j]);
            EXPECT_TRUE(text.startsWith(indices)) << text.toStdString();
            EXPECT_NE(text.indexOf(indices + "2θ: "), -1) << text.toStdString();
            EXPECT_NE(text.indexOf(" d: "), -1) << text.toStdString();
            EXPECT_TRUE(text.endsWith(QString(" Phase: %1").arg(row))) << text.toStdString();
        }
        EXPECT_TRUE(hoverTick(plot, ui->plotLabel3, row, 0).startsWith("Refl: #1 H: 1 K: 0 L: 0 "));
        EXPECT_TRUE(hoverTick(plot, ui->plotLabel3, row, 2).startsWith("Refl: #3 H: 1 K: 0 L: 1 "));
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

TEST_F(WindowReadout, AStructureCifImportedAsPatternNamesTheFile) {
    const QString structure = copyOf(VELMO_SOURCE_DIR "/samples/cif/ZnO_zincite_9008877.cif");
    bool ran = false;
    const int code = runProgram({}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        asked.clear();
        theMainWindow->importPatterns({structure});
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "ERROR");
        EXPECT_EQ(asked[0].text, "Cannot find intensity measurements in pdCIF file\nFile: " +
                                     QDir::toNativeSeparators(structure));
        EXPECT_TRUE(theMainWindow->currentFilePath().isEmpty());
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

}  // namespace
