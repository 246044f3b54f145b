// The user's work in the window started as main starts it: what a project
// keeps, when New asks, what New leaves on the screen, the peak-search
// conditions of the report and the About box's addresses.
#include "tests/app/shell/startup/window_session.hpp"
#include "tests/app/results/report_row.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/results/dbresultswidget.hpp"
#include "app/results/quantwidget.hpp"
#include "app/results/reportwidget.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/shell/aboutdialog.hpp"
#include "app/shell/buildinfo.hpp"
#include "app/shell/corebridge.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "app/shell/projectfile.hpp"
#include "app/shell/runmodes.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/widgets/prompts.hpp"
#include "bridge/velmo_core.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

const QString kPattern = VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml";

class WindowWork : public startup_test::WindowSession {
protected:
    // The reference database of the bundled CIF files, where the window
    // looks for databases ($HOME/VelmoDB).
    void buildDatabase() {
        int argc = 1;
        char name[] = "velmo";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        ASSERT_TRUE(QDir().mkpath(home.filePath("VelmoDB")));
        ASSERT_TRUE(initChemicalTables(VELMO_DATA_DIR));
        installCoreCardFunction();
        CifBuildCounts counts;
        QString error;
        ASSERT_TRUE(buildCifDatabase(home.filePath("VelmoDB/samples"), VELMO_SOURCE_DIR "/samples/cif", false, false,
                                     {}, &counts, &error))
            << error.toStdString();
        ASSERT_GT(counts.ok, 60);
    }

    QString patternCopy() const { return startup_test::copyInto(home, kPattern); }
};

Ui_MainWindow& form() { return *theMainWindow->form(); }

int peakTableRows() { return form().peakListWidget->tableModel()->rowCount(); }

// Names of the plot's graphs (the legend shows them).
QStringList graphNames() {
    QStringList names;
    XpdViewWidget* plot = theMainWindow->xpdView();
    for (int i = 0; i < plot->graphCount(); ++i) names << plot->graph(i)->name();
    return names;
}

// Accepts the best card of the result list, as a user selecting its row.
CardType acceptBest() {
    DbResultsWidget* results = form().resultsWidget;
    EXPECT_TRUE(results->hasResults());
    const CardType best = results->allCards().value(0);
    results->addOrSelectCard(best);
    form().actionAccept_Selected_Entries->trigger();
    return best;
}

TEST_F(WindowWork, AProjectKeepsThePeakTableAndNewAsksAfterEveryChange) {
    buildDatabase();
    const QString project = home.filePath("work.vlp");
    bool ran = false;
    const int code = runProgram({patternCopy()}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        ASSERT_TRUE(AppState::dbManager().isOpen());
        form().actionPeak_Search->trigger();
        const int found = peak_count();
        ASSERT_GT(found, 10);
        ASSERT_EQ(peakTableRows(), found);

        // Saved, then a search: New asks (Cancel keeps everything).
        saveAs = project;
        form().actionSave_Project->trigger();
        ASSERT_TRUE(theMainWindow->isProjectSaved());
        form().actionSearch_Match->trigger();
        ASSERT_TRUE(form().resultsWidget->hasResults());
        EXPECT_FALSE(theMainWindow->isProjectSaved());
        answer = QMessageBox::Cancel;
        asked.clear();
        theMainWindow->onActionNewTriggered();
        EXPECT_EQ(askedWithTitle("New"), 1);
        EXPECT_TRUE(form().resultsWidget->hasResults());

        // Two phases accepted, each thinning out the search set, then saved.
        const CardType first = acceptBest();
        const CardType second = acceptBest();
        ASSERT_NE(first.id(), second.id());
        ASSERT_EQ(form().quantWidget->phases().size(), 2);
        const int left = AppState::observedPeaks().size();
        ASSERT_LT(left, found);
        EXPECT_EQ(peak_count(), found);  // the table is the user's, untouched
        EXPECT_FALSE(theMainWindow->isProjectSaved());
        form().actionSave_Project->trigger();
        ASSERT_TRUE(theMainWindow->isProjectSaved());

        // Reopened: the whole peak table, and the search set as it was left.
        theMainWindow->loadProject(project);
        EXPECT_EQ(peak_count(), found);
        EXPECT_EQ(peakTableRows(), found);
        EXPECT_EQ(AppState::observedPeaks().size(), left);
        EXPECT_EQ(form().quantWidget->phases().size(), 2);

        // The same work as a file written before the peak table was kept.
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        ASSERT_TRUE(root.contains("peak_list"));
        ASSERT_TRUE(root.contains("peaks"));
        root.remove("peak_list");
        const QString older = home.filePath("older.vlp");
        QFile out(older);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(root).toJson());
        out.close();

        // A 2θ typed into the peak table is a change of the work, and the
        // search set is the edited table again.
        ASSERT_TRUE(theMainWindow->isProjectSaved());
        PeakTableModel* table = form().peakListWidget->tableModel();
        const float typed = table->index(0, 0).data(Qt::EditRole).toFloat() + 0.05f;
        table->setData(table->index(0, 0), QVariant::fromValue(typed), Qt::EditRole);
        EXPECT_FALSE(theMainWindow->isProjectSaved());
        EXPECT_EQ(AppState::observedPeaks().size(), found);
        form().actionSave_Project->trigger();

        // A removed phase is a change too.
        ASSERT_TRUE(theMainWindow->isProjectSaved());
        QuantWidget* quant = form().quantWidget;
        quant->tableView()->setCurrentIndex(quant->model()->index(1, 0));
        quant->removePhaseAction()->trigger();
        ASSERT_EQ(quant->phases().size(), 1);
        EXPECT_FALSE(theMainWindow->isProjectSaved());
        asked.clear();
        theMainWindow->onActionNewTriggered();
        EXPECT_EQ(askedWithTitle("New"), 1);

        // A file that keeps no peak table opens with the table holding the
        // search set.
        theMainWindow->loadProject(older);
        EXPECT_EQ(peak_count(), left);
        EXPECT_EQ(AppState::observedPeaks().size(), left);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

TEST_F(WindowWork, NewLeavesNoPhaseRowsNoOldReportAndAnEmptyPager) {
    buildDatabase();
    bool ran = false;
    const int code = runProgram({patternCopy()}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        XpdViewWidget* plot = theMainWindow->xpdView();
        form().actionPeak_Search->trigger();
        form().actionSearch_Match->trigger();
        const CardType phase = acceptBest();
        ASSERT_EQ(plot->reflectionCount(), 1);
        const QString row = plot->reflection(0).name();
        ASSERT_FALSE(row.isEmpty());
        ASSERT_TRUE(graphNames().contains(row));

        answer = QMessageBox::Discard;
        theMainWindow->onActionNewTriggered();
        EXPECT_EQ(askedWithTitle("New"), 1);
        EXPECT_EQ(plot->reflectionCount(), 0);
        EXPECT_FALSE(graphNames().contains(row));
        EXPECT_TRUE(plot->cardPatterns().isEmpty());
        QSpinBox* pager = form().resultsWidget->pageSpinBox();
        EXPECT_EQ(pager->value(), 0);
        EXPECT_EQ(pager->suffix(), "/0");
        const QString report = form().reportWidget->html();
        EXPECT_FALSE(report.contains("TiO2_0p4009")) << "the old pattern";
        EXPECT_FALSE(report.contains(phase.id()));
        EXPECT_TRUE(report.contains("No experimental peaks loaded."));

        // The pattern again, and a new search: no stale rows come back.
        theMainWindow->importPatterns({patternCopy()});
        EXPECT_EQ(plot->reflectionCount(), 0);
        EXPECT_FALSE(graphNames().contains(row));
        form().actionPeak_Search->trigger();
        form().actionSearch_Match->trigger();
        EXPECT_TRUE(form().resultsWidget->hasResults());
        EXPECT_EQ(plot->reflectionCount(), 0);
        EXPECT_FALSE(graphNames().contains(row));
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

using reporttest::reportRow;

TEST_F(WindowWork, TheReportGivesThePeakSearchConditionsInForce) {
    bool ran = false;
    const int code = runProgram({patternCopy()}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        form().actionPeak_Search->trigger();
        const QString before = form().reportWidget->html();
        const QString range = reportRow(before, "Search range");
        const QString threshold = reportRow(before, "Intensity threshold");
        const QString sensitivity = reportRow(before, "Sensitivity");
        EXPECT_NE(range, "0.00&deg; to 0.00&deg;");
        EXPECT_NE(sensitivity, "0");

        // The dialog, opened only now, shows the same conditions.
        form().actionPeak_Search_Conditions->trigger();
        auto* dialog = theMainWindow->findChild<PeakSearchDialog*>();
        ASSERT_NE(dialog, nullptr);
        auto box = [dialog](const char* name) { return dialog->findChild<QDoubleSpinBox*>(name)->value(); };
        EXPECT_EQ(range, QStringLiteral("%1&deg; to %2&deg;")
                             .arg(QString::number(box("minSpinBox"), 'f', 2), QString::number(box("maxSpinBox"), 'f', 2)));
        EXPECT_EQ(threshold, QString::number(box("intensitySpinBox"), 'f', 2) + " %");
        EXPECT_EQ(sensitivity, QString::number(dialog->findChild<QSpinBox*>("sensitivitySpinBox")->value()));

        // A change in the dialog is in force at once; Cancel brings back
        // the conditions of the opening.
        dialog->findChild<QDoubleSpinBox*>("intensitySpinBox")->setValue(5.0);
        theMainWindow->updateReport();
        EXPECT_EQ(reportRow(form().reportWidget->html(), "Intensity threshold"), "5.00 %");
        dialog->reject();
        theMainWindow->updateReport();
        EXPECT_EQ(reportRow(form().reportWidget->html(), "Intensity threshold"), threshold);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

TEST_F(WindowWork, TheAboutBoxShowsOnlyTheAddressesOfTheBuild) {
    bool ran = false;
    const int code = runProgram({}, [&] {
        ran = true;
        ASSERT_NE(theMainWindow, nullptr);
        form().actionAbout->trigger();
        auto* about = theMainWindow->findChild<AboutDialog*>();
        ASSERT_NE(about, nullptr);
        const ProgramLinks links = programLinks();
        const std::pair<const char*, QString> rows[] = {
            {"websiteLabel", links.website}, {"contactsLabel", links.contacts}, {"citationLabel", links.citation}};
        for (const auto& [name, address] : rows) {
            const QString shown = about->findChild<QLabel*>(name)->text();
            EXPECT_FALSE(shown.contains("example.org")) << name;
            EXPECT_FALSE(shown.contains("S1600576700000000")) << name;
            // No address, or the build's own as the link.
            EXPECT_EQ(shown, address.isEmpty() ? QStringLiteral("-") : makeLinkHtml(address, QString())) << name;
        }
        about->close();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(code, 0);
}

// The peak table in the file: kept apart from the search set, checked as
// the search set is, and absent from files that have none.
TEST(ProjectPeakTable, IsReadBackAndCheckedApartFromTheSearchSet) {
    ProjectContents contents;
    contents.peakList = QList<ProjectPeak>{{25.3, 3.52, 100, 0.12}, {31.8, 2.81, 40, 0.1}};
    ObservedPeakSet set;
    set.wavelength = 1.54056;
    set.twoTheta = {31.8};
    set.dValues = {2.81};
    set.dTolerances = {0.01};
    set.intensities = set.workingIntensities = {40};
    set.fwhm = {0.1};
    set.valid = true;
    contents.peaks = set;
    const QJsonObject root = projectToJson(contents, QDateTime::currentDateTime());
    const QByteArray text = QJsonDocument(root).toJson();
    ProjectContents back;
    QString error;
    ASSERT_TRUE(projectFromJson(text, back, error)) << error.toStdString();
    ASSERT_TRUE(back.peakList.has_value());
    ASSERT_EQ(back.peakList->size(), 2);
    EXPECT_DOUBLE_EQ((*back.peakList)[0].twoTheta, 25.3);
    EXPECT_DOUBLE_EQ((*back.peakList)[1].intensity, 40);
    ASSERT_TRUE(back.peaks.has_value());
    EXPECT_EQ(back.peaks->size(), 1);

    QJsonObject without = root;
    without.remove("peak_list");
    ASSERT_TRUE(projectFromJson(QJsonDocument(without).toJson(), back, error));
    EXPECT_FALSE(back.peakList.has_value());

    // Broken tables are refused with the reason; nothing is read.
    auto replace = [](const char* key, QJsonArray values) {
        return [key, values](QJsonObject& r) {
            QJsonObject t = r["peak_list"].toObject();
            t[key] = values;
            r["peak_list"] = t;
        };
    };
    const std::pair<const char*, std::function<void(QJsonObject&)>> broken[] = {
        {"different lengths", replace("d", {3.52})},
        {"outside 0 to 180", replace("tth", {25.3, 190.0})},
        {"d-value", replace("d", {3.52, -1.0})},
        {"width", replace("fwhm", {0.1, -0.2})},
        {"not a number", replace("intensity", {100, "x"})},
        {"not an object", [](QJsonObject& r) { r["peak_list"] = QJsonArray{}; }},
    };
    for (const auto& [reason, damage] : broken) {
        QJsonObject bad = root;
        damage(bad);
        ProjectContents none;
        EXPECT_FALSE(projectFromJson(QJsonDocument(bad).toJson(), none, error)) << reason;
        EXPECT_TRUE(error.contains(reason)) << reason << ": " << error.toStdString();
        EXPECT_FALSE(none.peakList.has_value()) << reason;
    }
}

}  // namespace
