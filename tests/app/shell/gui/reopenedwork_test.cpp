// Work edited in the peak table and work reopened from a project: the
// report, the saved file and the next steps see the work as the user left
// it; the report is built only when it is shown or read.
#include "tests/app/shell/gui/window_fixture.hpp"
#include "tests/app/results/report_row.hpp"

#include "app/results/reportwidget.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "app/shell/peaktablemodel.hpp"
#include "app/text/numbertext.hpp"
#include "tests/app/shell/gui/dialog_core.hpp"
#include "tests/app/shell/gui/project_samples.hpp"

#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSpinBox>
#include <QTableView>

#include <functional>


namespace testwindow {
namespace {

QJsonObject readProject(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

using reporttest::reportRow;

QString reportPeak(double twoTheta) {
    return QStringLiteral("<td align='right'>%1</td>").arg(numbertext::fixed(twoTheta, 4));
}

class ReopenedWork : public WindowTest {
protected:
    PeakTableModel* table() const { return ui->peakListWidget->tableModel(); }
    ReportWidget* report() const { return ui->reportWidget; }

    // Types a value into a cell of the peak table, as the editor does.
    void type(int row, int column, float value) {
        table()->setData(table()->index(row, column), QVariant::fromValue(value), Qt::EditRole);
    }

    // The background of the core's pattern over its active range.
    static std::vector<float> background() {
        int32_t np = 0, nb = 0, nw = 0;
        get_dataset_sizes(&np, &nb, &nw);
        std::vector<float> x(static_cast<size_t>(np)), y(static_cast<size_t>(np)), b(static_cast<size_t>(std::max(nb, 1))), w(3), r(3);
        uint8_t has = 0, sub = 0, ka2 = 0;
        float step = 0;
        int32_t rad = 0;
        get_dataset_arrays(x.data(), y.data(), b.data(), nb, &has, &sub, &ka2, &step, w.data(), r.data(), nw, &rad);
        b.resize(size_t(nb));
        return b;
    }

    // Every cell of a table as it reads, headers first.
    static QStringList cells(const QAbstractItemModel* model) {
        QStringList out;
        for (int c = 0; c < model->columnCount(); ++c) out << model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) out << model->index(r, c).data().toString();
        return out;
    }

    // What the window shows of the work: the report, the comparison, the
    // result list, the peak table and the quantitative panel.
    struct Shown {
        QString report;
        QStringList compare, results, peaks, quant;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        Shown s;
        s.report = report()->html();
        s.compare = cells(ui->peakCompareWidget->model());
        for (const CardType& c : ui->resultsWidget->allCards())
            s.results << c.id() + " " + QString::number(c.fom(), 'g', 17) + " " + QString::number(c.scale(), 'g', 17);
        s.peaks = cells(table());
        s.quant = cells(ui->quantWidget->model());
        return s;
    }

    // Accepts the result card of this mineral, as the result list's action does.
    void accept(const QString& mineral) {
        for (const CardType& c : ui->resultsWidget->allCards()) {
            if (c.mineral() != mineral) continue;
            ui->resultsWidget->addOrSelectCard(c);
            ui->actionAccept_Selected_Entries->trigger();
            return;
        }
        ADD_FAILURE() << "no " << mineral.toStdString() << " among the results";
    }

    void discardAndReopen(const QString& path) {
        prompts.answers = {QMessageBox::Discard};
        ui->actionNew->trigger();
        window->loadProject(path);
        ASSERT_EQ(askedWithTitle("Open Project"), 0);
    }
};

// Every edit in the table (a typed 2θ, a peak added there, peaks deleted
// there) reaches the search set, the report and the saved project; the
// project reopened searches as the window did before it was saved.
TEST_F(ReopenedWork, APeakTableEditReachesTheReportAndTheProject) {
    useSampleDatabase();
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    ui->actionSearch_Match->trigger();
    ASSERT_TRUE(ui->resultsWidget->hasResults());
    ui->resultsWidget->addOrSelectCard(ui->resultsWidget->allCards().value(0));
    ui->actionAccept_Selected_Entries->trigger();  // the residual search thins out the search set
    ASSERT_LT(AppState::observedPeaks().size(), peak_count());

    const double before = table()->index(3, 0).data(Qt::EditRole).toDouble();
    type(3, 0, 36.5f);
    const int rows = table()->rowCount();
    ui->peakListWidget->addPeakAction()->trigger();
    ASSERT_EQ(table()->rowCount(), rows + 1);
    type(rows, 0, 25.37f);
    EXPECT_EQ(peak_count(), rows + 1);
    const QString html = report()->html();
    EXPECT_TRUE(html.contains(reportPeak(36.5))) << "the typed 2θ";
    EXPECT_TRUE(html.contains(reportPeak(25.37))) << "the added peak";
    EXPECT_FALSE(html.contains(reportPeak(before))) << "the 2θ before the edit";
    EXPECT_EQ(AppState::observedPeaks().size(), peak_count());

    // Deleted in the table: gone from the report too.
    ui->peakListWidget->tableView()->clearSelection();
    ui->peakListWidget->tableView()->selectRow(0);
    const double first = table()->index(0, 0).data(Qt::EditRole).toDouble();
    ui->peakListWidget->deletePeaksAction()->trigger();
    EXPECT_EQ(peak_count(), rows);
    EXPECT_FALSE(report()->html().contains(reportPeak(first)));

    ui->actionSearch_Match->trigger();
    const QList<CardType> searched = ui->resultsWidget->allCards();
    ASSERT_FALSE(searched.isEmpty());
    const QString path = tmp.filePath("edited.vlp");
    ASSERT_TRUE(window->saveProject(path));
    const QJsonObject saved = readProject(path);
    EXPECT_EQ(saved["peaks"].toObject()["tth"].toArray().size(), peak_count());
    EXPECT_EQ(saved["peaks"].toObject()["tth"], saved["peak_list"].toObject()["tth"]);

    discardAndReopen(path);
    EXPECT_TRUE(report()->html().contains(reportPeak(36.5)));
    ui->actionSearch_Match->trigger();
    const QList<CardType> again = ui->resultsWidget->allCards();
    ASSERT_EQ(again.size(), searched.size());
    for (qsizetype i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].id(), searched[i].id()) << i;
        EXPECT_DOUBLE_EQ(again[i].fom(), searched[i].fom()) << i;
    }
}

// Work saved after each road a user takes from a search (phases accepted
// with the residual search, a phase given back, a result deleted, the
// figures of merit recalculated) reopens as the window showed it: the
// report with the whole peak list and the cards of the result list, the
// comparison beside every peak, the results and the phases.
TEST_F(ReopenedWork, WorkAfterEveryRoadFromASearchReopensAsItWasSaved) {
    useSampleDatabase();
    window->importPatterns({kTiO2ZnO});
    ui->actionSubtract_Background->trigger();
    ui->actionPeak_Search->trigger();
    ui->actionSearch_Match->trigger();
    ASSERT_GE(ui->resultsWidget->allCards().size(), 3);
    const int peaks = peak_count();
    const std::function<void()> roads[] = {
        [&] {
            accept("Zincite");
            accept("Anatase");
            ASSERT_LT(AppState::observedPeaks().size(), peaks) << "the residual search thins out the search set";
        },
        [&] {
            ui->quantWidget->tableView()->selectRow(0);
            ui->quantWidget->removeSelectedPhase();
        },
        [&] {
            ui->resultsWidget->addOrSelectCard(ui->resultsWidget->allCards().value(0));
            ui->actionDelete->trigger();
        },
        [&] { ui->actionRecalculate_FOM->trigger(); },
    };
    int road = 0;
    for (const auto& take : roads) {
        SCOPED_TRACE(++road);
        take();
        ASSERT_FALSE(ui->resultsWidget->allCards().isEmpty());
        // The first result chosen, as the opened project shows its results.
        ui->resultsWidget->table()->selectionModel()->clear();
        ui->resultsWidget->selectFirstRow();
        const Shown before = shown();
        EXPECT_EQ(ui->peakCompareWidget->model()->rowCount() >= peaks, true) << "the comparison lists every peak";
        EXPECT_TRUE(before.report.contains(QStringLiteral("Search Results &ndash; %1 shown of %1")
                                               .arg(ui->resultsWidget->allCards().size())))
            << "the report lists the cards of the result list";
        EXPECT_EQ(before.report.count("<tr><td align='right'>") - before.results.size(), peaks);
        const QString path = tmp.filePath(QStringLiteral("road%1.vlp").arg(road));
        prompts.asked.clear();
        ASSERT_TRUE(window->saveProject(path));
        discardAndReopen(path);
        EXPECT_TRUE(prompts.asked.empty());
        const Shown after = shown();
        EXPECT_EQ(after.report, before.report);
        EXPECT_EQ(after.compare.join(" | ").toStdString(), before.compare.join(" | ").toStdString());
        EXPECT_EQ(after.results, before.results);
        EXPECT_EQ(after.peaks, before.peaks);
        EXPECT_EQ(after.quant, before.quant);
    }
}

// Every state of the quantitative panel saves and opens again as it was:
// percentages of two phases, of one, none when a phase has no usable RIR
// (empty, 0, below 0, not a number; alone or beside one that has one) or
// when no phase has a line of positive scaled intensity.
TEST_F(ReopenedWork, EveryStateOfTheQuantitativePanelSavesAndReopens) {
    auto phase = [n = 0](const QString& rir, double scale) mutable {
        CardType c;
        c.setId(QString::number(9000001 + n++));
        c.setName("Phase " + rir);
        c.setRir(rir);
        c.setDValues({3.2, 2.5, 1.8}, 1.5406);
        c.setIntensities({100, 40, 20});
        c.setFom(0.5);
        c.setScale(scale);
        return c;
    };
    const QList<QList<CardType>> states = {
        {phase("3.2", 1.0), phase("1.0", 0.5)},
        {phase("2.5", 1.0)},
        {phase("", 1.0), phase("1.0", 1.0)},
        {phase("1.0", 1.0), phase("0", 1.0)},
        {phase("-1.5", 1.0), phase("1.0", 1.0)},
        {phase("n/a", 1.0), phase("1.0", 1.0)},
        {phase("0", 1.0)},
        {phase("1.0", 0.0), phase("2.0", 0.0)},
    };
    int state = 0;
    for (const QList<CardType>& phases : states) {
        SCOPED_TRACE(++state);
        prompts.answers = {QMessageBox::Discard};
        ui->actionNew->trigger();
        for (const CardType& c : phases) {
            ui->resultsWidget->addOrSelectCard(c);
            ui->actionAccept_Selected_Entries->trigger();
        }
        ASSERT_EQ(ui->quantWidget->phases().size(), phases.size());
        const Shown before = shown();
        const QString path = tmp.filePath(QStringLiteral("quant%1.vlp").arg(state));
        prompts.asked.clear();
        ASSERT_TRUE(window->saveProject(path));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
        for (const QJsonValue& saved : readProject(path)["phases"].toArray())
            EXPECT_TRUE(saved.toObject()["weight_percent"].isDouble());
        discardAndReopen(path);
        const Shown after = shown();
        EXPECT_EQ(after.quant, before.quant);
        EXPECT_EQ(after.report, before.report);
        // Saved again, the file is the same but for its date.
        const QString again = tmp.filePath(QStringLiteral("quant%1-again.vlp").arg(state));
        ASSERT_TRUE(window->saveProject(again));
        QJsonObject first = readProject(path), second = readProject(again);
        first.remove("created");
        second.remove("created");
        EXPECT_EQ(first, second);
    }
}

// A pattern whose project names no file (an empty or absent "filename")
// keeps none when saved again: it does not take the project's own path.
TEST_F(ReopenedWork, APatternWithoutAFileNameKeepsNone) {
    ProjectContents contents;
    contents.pattern = projectsamples::pattern();
    for (const bool absent : {false, true}) {
        SCOPED_TRACE(absent);
        QJsonObject doc = projectToJson(contents, QDateTime::currentDateTime());
        if (absent) {
            QJsonObject data = doc["diffraction_data"].toObject();
            data.remove("filename");
            doc["diffraction_data"] = data;
        }
        const QString path = tmp.filePath("nameless.vlp");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(doc).toJson());
        f.close();
        prompts.asked.clear();
        window->loadProject(path);
        ASSERT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
        ASSERT_EQ(corePoints(), 3);
        const QString again = tmp.filePath("nameless-again.vlp");
        ASSERT_TRUE(window->saveProject(again));
        const QJsonObject saved = readProject(again)["diffraction_data"].toObject();
        EXPECT_TRUE(saved["filename"].isString());
        EXPECT_EQ(saved["filename"].toString(), "");
    }
}

// A reopened project strips Kα2 as the freshly opened pattern does: the
// background is computed again from what it was made of.
TEST_F(ReopenedWork, AReopenedProjectStripsKalpha2AsAFreshPattern) {
    window->importPatterns({kTiO2ZnO});
    // A background of settings of the user's own, no peaks.
    BackgroundDialogRecord settings{};
    background_dialog_apply(&settings, 0);
    settings.automatic = 0;
    settings.coefficients = 9;
    background_dialog_apply(&settings, 1);
    ASSERT_EQ(peak_count(), 0);
    const QString path = tmp.filePath("fresh.vlp");
    ASSERT_TRUE(window->saveProject(path));
    const std::vector<float> unstripped = background();
    ui->actionK_alpha2_Stripping->trigger();
    const std::vector<float> fresh = background();
    ASSERT_EQ(fresh.size(), unstripped.size());
    ASSERT_NE(fresh, unstripped);

    discardAndReopen(path);
    ASSERT_EQ(background(), unstripped);
    ui->actionK_alpha2_Stripping->trigger();
    EXPECT_EQ(background(), fresh);
}

// The report and the peak-search dialog of a reopened project show the
// conditions its peaks were searched with.
TEST_F(ReopenedWork, AReopenedProjectReportsTheConditionsItsPeaksWereSearchedWith) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search_Conditions->trigger();
    auto* dialog = window->findChild<PeakSearchDialog*>();
    ASSERT_NE(dialog, nullptr);
    const int automatic = dialog->findChild<QSpinBox*>("sensitivitySpinBox")->value();
    ASSERT_NE(automatic, 89) << "the case needs a sensitivity the automatic window does not give";
    dialog->findChild<QSpinBox*>("sensitivitySpinBox")->setValue(89);
    dialog->findChild<QDoubleSpinBox*>("intensitySpinBox")->setValue(3.0);
    dialogtest::showActive(*dialog);
    dialogtest::clickOk(*dialog);
    ASSERT_FALSE(dialog->isVisible());
    ASSERT_EQ(reportRow(report()->html(), "Sensitivity"), "89");
    const QString threshold = reportRow(report()->html(), "Intensity threshold");
    const QString path = tmp.filePath("conditions.vlp");
    ASSERT_TRUE(window->saveProject(path));
    // The chosen window governed that search only; later ones (Kα2
    // stripping) derive theirs again.
    EXPECT_TRUE(readProject(path)["peak_search"].toObject()["auto_window"].toBool());

    // As in a program started anew: the core's own conditions.
    const PeakSearchParameters fresh{0.1f, 1.5f, 0.15f, 11, 9, -1, -1, -1.0f, -1.0f, -1};
    int32_t status = -1;
    set_peak_search_parameters(&fresh, &status);
    ASSERT_EQ(status, 0);
    discardAndReopen(path);
    EXPECT_EQ(reportRow(report()->html(), "Sensitivity"), "89");
    EXPECT_EQ(reportRow(report()->html(), "Intensity threshold"), threshold);
    const std::vector<PeakRow> peaks = dialogtest::corePeaks();
    ui->actionPeak_Search_Conditions->trigger();
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sensitivitySpinBox")->value(), 89);
    EXPECT_EQ(dialogtest::corePeaks(), peaks) << "opening the dialog keeps the peaks";
    dialog->reject();
    EXPECT_EQ(reportRow(report()->html(), "Sensitivity"), "89");
    PeakSearchParameters kept{};
    get_peak_search_parameters(&kept);
    EXPECT_TRUE(kept.auto_window & 1);

    // Saved again, the project holds the same conditions.
    const QString again = tmp.filePath("again.vlp");
    ASSERT_TRUE(window->saveProject(again));
    EXPECT_EQ(readProject(again)["peak_search"], readProject(path)["peak_search"]);
}

// A value no peak has, typed into the table, is refused and said; the
// project written after each such edit opens again with the peaks the
// table shows.
TEST_F(ReopenedWork, OddTableEditsAreRefusedAndTheProjectAfterEachReopens) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    const std::vector<PeakRow> found = dialogtest::corePeaks();
    ASSERT_GT(found.size(), 5u);
    const int rows = table()->rowCount();
    ui->peakListWidget->addPeakAction()->trigger();
    struct Edit {
        int row, column;
        float value;
    };
    const Edit edits[] = {{2, 0, 0.0f}, {2, 0, -5.0f}, {2, 0, 200.0f}, {2, 1, 0.0f}, {2, 1, 0.5f},
                          {rows, 0, 0.0f}, {rows, 1, -1.0f}};
    int n = 0;
    for (const Edit& e : edits) {
        prompts.asked.clear();
        type(e.row, e.column, e.value);
        QCoreApplication::processEvents();
        EXPECT_EQ(askedWithTitle("Peak List"), 1) << e.row << " " << e.value;
        EXPECT_EQ(dialogtest::corePeaks(), found) << e.row << " " << e.value;
        const QString path = tmp.filePath(QStringLiteral("odd%1.vlp").arg(++n));
        prompts.asked.clear();
        ASSERT_TRUE(window->saveProject(path));
        discardAndReopen(path);
        EXPECT_EQ(dialogtest::corePeaks(), found) << e.row << " " << e.value;
        ui->peakListWidget->addPeakAction()->trigger();
    }
}

// The writer reads back what it would write: a document the reader would
// refuse is not written, and the file saved before stays as it was.
TEST_F(ReopenedWork, AProjectTheReaderWouldRefuseIsNotWritten) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    const QString path = tmp.filePath("kept.vlp");
    ASSERT_TRUE(window->saveProject(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // A peak at 2θ 0 reaches the core only from outside the table.
    std::vector<PeakRow> rows = dialogtest::corePeaks();
    rows.insert(rows.begin(), PeakRow{0.0f, 5.0f, 10.0f, 0.1f});
    set_peaks_from_rows(rows.data(), int32_t(rows.size()));
    prompts.asked.clear();
    EXPECT_FALSE(window->saveProject(path));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Save Project");
    EXPECT_TRUE(prompts.asked[0].text.startsWith("The project cannot be saved: ")) << prompts.asked[0].text.toStdString();
    EXPECT_TRUE(prompts.asked[0].text.contains("peak 1 of the project's peak list")) << prompts.asked[0].text.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A background of every type, set as the background dialog sets it (the
// types without coefficients hold none), is saved and opens again.
TEST_F(ReopenedWork, AProjectOfEveryBackgroundTypeReopens) {
    window->importPatterns({kTiO2ZnO});
    for (int32_t type = 0; type <= 6; ++type) {
        BackgroundDialogRecord settings{};
        background_dialog_apply(&settings, 0);
        BackgroundDialogRecord chosen{};
        chosen.type = type;
        chosen.automatic = type <= 2 ? 1 : 0;
        if (type == 5) {
            chosen.coefficients = 6;
            chosen.iterations = 5;
            chosen.half_window = 50;
            chosen.range_min = settings.range_min;
            chosen.range_max = settings.range_max;
        }
        background_dialog_apply(&chosen, 1);
        const QString path = tmp.filePath(QStringLiteral("background%1.vlp").arg(type));
        prompts.asked.clear();
        ASSERT_TRUE(window->saveProject(path)) << type;
        discardAndReopen(path);
        EXPECT_TRUE(prompts.asked.empty()) << type << ": " << prompts.asked[0].text.toStdString();
        EXPECT_EQ(readProject(path)["diffraction_data"].toObject()["background_settings"].toObject()["type"].toInt(), type);
    }
}

// Background, smoothing and Kα2 stripping of the measured mixture, a search,
// then the search at sensitivity 89: every peak stands once, in the core's
// list, the table, the report and the saved project (a candidate placed on
// the highest point of a broad window once landed on a peak found before,
// 48.10° here).
TEST_F(ReopenedWork, EveryPeakOnceAfterTheSensitivityIsChanged) {
    importThroughAction(kTiO2ZnO);
    auto* background = window->findChild<BackgroundDialog*>();
    auto* smoothing = window->findChild<SmoothingDialog*>();
    auto* conditions = window->findChild<PeakSearchDialog*>();
    ASSERT_TRUE(background && smoothing && conditions);
    ui->actionBackground->trigger();
    dialogtest::showActive(*background);
    dialogtest::clickOk(*background);
    ui->actionSmoothing->trigger();
    dialogtest::showActive(*smoothing);
    dialogtest::clickOk(*smoothing);
    ui->actionK_alpha2_Stripping->trigger();
    ui->actionPeak_Search->trigger();
    ui->actionPeak_Search_Conditions->trigger();
    dialogtest::showActive(*conditions);
    conditions->findChild<QSpinBox*>("sensitivitySpinBox")->setValue(89);
    dialogtest::clickOk(*conditions);
    ASSERT_FALSE(conditions->isVisible());

    const auto peaks = dialogtest::corePeaks();
    ASSERT_GT(peaks.size(), 10u);
    int near48 = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(peaks[i].twotheta, peaks[i - 1].twotheta) << peaks[i].twotheta << " twice";
        }
        near48 += std::fabs(peaks[i].twotheta - 48.098f) < 0.01f ? 1 : 0;
    }
    EXPECT_EQ(near48, 1);
    ASSERT_EQ(table()->rowCount(), int(peaks.size()));
    EXPECT_EQ(report()->html().count(reportPeak(peaks[0].twotheta)), 1);
    const QString path = tmp.filePath("once.vlp");
    ASSERT_TRUE(window->saveProject(path));
    const QJsonArray saved = readProject(path)["peak_list"].toObject()["tth"].toArray();
    ASSERT_EQ(saved.size(), qsizetype(peaks.size()));
    for (qsizetype i = 1; i < saved.size(); ++i) EXPECT_GT(saved[i].toDouble(), saved[i - 1].toDouble());
}

// Work that opens can be saved: a pattern with one intensity of 3.4e38 is
// worked on and saved, and drawn with its peak; one beyond what a project
// holds is refused when it opens, not at Save.
TEST_F(ReopenedWork, WorkThatOpensCanBeSaved) {
    auto write = [&](const QString& name, double spike) {
        const QString path = tmp.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i <= 2500; ++i) {
            const double x = 10.0 + 0.02 * i;
            const double y = i == 1200 ? spike : 100.0 + 900.0 * std::exp(-std::pow((x - 30.0) / 0.1, 2));
            f.write(QByteArray::number(x, 'f', 2) + " " + QByteArray::number(y, 'g', 9) + "\n");
        }
        return path;
    };
    importThroughAction(write("spike.xy", 3.4e38));
    ASSERT_EQ(window->currentFilePath(), QDir::toNativeSeparators(tmp.filePath("spike.xy")));
    ui->actionBackground->trigger();
    auto* background = window->findChild<BackgroundDialog*>();
    dialogtest::showActive(*background);
    dialogtest::clickOk(*background);
    ui->actionPeak_Search->trigger();  // finds nothing of one point
    prompts.asked.clear();
    EXPECT_TRUE(window->saveProject(tmp.filePath("spike.vlp")));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
    // The pattern is drawn: its spike at the top of the axis.
    EXPECT_NEAR(ui->xpdWidget->yAxis->range().upper, 1000.0, 1.0);

    prompts.asked.clear();
    prompts.answers = {QMessageBox::Discard};
    importThroughAction(write("deep.xy", -3.4e38));
    ASSERT_EQ(askedWithTitle("ERROR"), 1);
    EXPECT_TRUE(prompts.asked.back().text.startsWith("The intensity of point 1201 of the pattern is -3.4e+38"))
        << prompts.asked.back().text.toStdString();
    EXPECT_EQ(window->currentFilePath(), QDir::toNativeSeparators(tmp.filePath("spike.xy")));
}

// A report out of sight costs nothing per edit; shown, it is built once
// for a burst of edits, and read, it is always up to date.
TEST_F(ReopenedWork, TheReportIsBuiltWhenShownOnceForABurstOfChanges) {
    window->importPatterns({kTiO2ZnO});
    ui->actionPeak_Search->trigger();
    ui->peakDockWidget->raise();
    QCoreApplication::processEvents();
    ASSERT_FALSE(report()->isShown());
    const int builds = report()->buildCount();
    for (int i = 0; i < 3; ++i) type(i, 0, table()->index(i, 0).data(Qt::EditRole).toFloat() + 0.01f);
    QCoreApplication::processEvents();
    EXPECT_EQ(report()->buildCount(), builds);
    EXPECT_TRUE(report()->isOutOfDate());

    ui->dockWidgetReport->raise();
    QCoreApplication::processEvents();
    ASSERT_TRUE(report()->isShown());
    EXPECT_EQ(report()->buildCount(), builds + 1);
    EXPECT_FALSE(report()->isOutOfDate());
    for (int i = 0; i < 3; ++i) type(i, 0, table()->index(i, 0).data(Qt::EditRole).toFloat() + 0.01f);
    QCoreApplication::processEvents();
    EXPECT_EQ(report()->buildCount(), builds + 2);

    // Read while out of date: built then.
    ui->peakDockWidget->raise();
    QCoreApplication::processEvents();
    type(0, 0, table()->index(0, 0).data(Qt::EditRole).toFloat() + 0.01f);
    EXPECT_TRUE(report()->html().contains(reportPeak(table()->index(0, 0).data(Qt::EditRole).toFloat())));
    EXPECT_EQ(report()->buildCount(), builds + 3);
}

}  // namespace
}  // namespace testwindow
