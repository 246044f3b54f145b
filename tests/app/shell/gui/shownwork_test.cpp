// What the window shows of the work it holds: the comparison beside the
// peaks of the pattern in the window, the card page only for a card of the
// results or the phases, and the pointer's read-out whole.
#include "tests/app/shell/gui/window_fixture.hpp"

#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>
#include <functional>
#include <numbers>

namespace testwindow {
namespace {

constexpr double kCoKalpha1 = 1.78897;

class ShownWork : public WindowTest {
protected:
    /// The bundled TiO2 + ZnO scan as a cobalt tube would have recorded it:
    /// each point moved to the 2θ of its d-spacing at Co Kα1, written as a
    /// two-column file that states no wavelength.
    QString cobaltCopy() {
        importThroughAction(kTiO2ZnO);
        int32_t np = 0, nb = 0, nw = 0;
        get_dataset_sizes(&np, &nb, &nw);
        std::vector<float> x(np), y(np), yb(std::max(nb, 1)), wave(std::max(nw, 1)), ratio(std::max(nw, 1));
        uint8_t hasBack = 0, backSub = 0, ka2 = 0;
        float step = 0;
        int32_t radtype = 0;
        get_dataset_arrays(x.data(), y.data(), yb.data(), nb, &hasBack, &backSub, &ka2, &step, wave.data(),
                           ratio.data(), nw, &radtype);
        const QString path = tmp.filePath("cobalt.xy");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        const double cu = wave[0];
        for (int i = 0; i < np; ++i) {
            const double d = cu / (2.0 * std::sin(double(x[i]) * std::numbers::pi / 360.0));
            f.write(QByteArray::number(bragg(d, kCoKalpha1), 'f', 4) + " " +
                    QByteArray::number(double(y[i]), 'f', 2) + "\n");
        }
        return path;
    }

    /// Opens a file of no stated wavelength as recorded with Co Kα1.
    void importAsCobalt(const QString& path) {
        WaveDialog::setRunner([](WaveDialog& d) {
            d.wavelengthsWidget()->setWaveIndex(3);  // Co Kα1
            d.done(QDialog::Accepted);
            return d.result();
        });
        prompts.answers = {QMessageBox::Discard};
        importThroughAction(path);
        WaveDialog::setRunner([](WaveDialog&) { return int(QDialog::Rejected); });
    }

    /// The pattern searched and matched against the sample database.
    void searchAndMatch() {
        ui->actionPeak_Search->trigger();
        ASSERT_GT(peak_count(), 10);
        ui->actionSearch_Match->trigger();
        ASSERT_GE(ui->resultsWidget->allCards().size(), 2);
    }

    void accept(const QString& id) {
        ui->resultsWidget->selectCardById(id);
        ASSERT_TRUE(ui->actionAccept_Selected_Entries->isEnabled());
        ui->actionAccept_Selected_Entries->trigger();
    }

    /// The comparison's observed column against the search set, and each
    /// accepted phase's column holding some line matched to a peak.
    void expectComparisonOfTheCorePeaks(const QStringList& phases) {
        const ObservedPeakSet& observed = AppState::observedPeaks();
        ASSERT_EQ(observed.size(), peak_count());
        const QAbstractItemModel* m = ui->peakCompareWidget->model();
        QList<double> listed;
        for (int r = 0; r < m->rowCount(); ++r) {
            double v = 0;
            if (ui->peakCompareWidget->cellNumber(r, 0, &v)) listed.append(v);
        }
        EXPECT_EQ(listed, observed.twoTheta);
        for (const QString& id : phases) {
            int column = -1;
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == "2θ [" + id + "]") column = c;
            ASSERT_GE(column, 0) << id.toStdString();
            int beside = 0;  // lines beside an observed peak
            for (int r = 0; r < m->rowCount(); ++r) {
                double v = 0, obs = 0;
                if (ui->peakCompareWidget->cellNumber(r, column, &v) && ui->peakCompareWidget->cellNumber(r, 0, &obs))
                    ++beside;
            }
            EXPECT_GT(beside, 0) << id.toStdString();
        }
    }
};

// A cobalt pattern searched, two phases accepted, then a copper pattern of
// the same sample imported and searched for peaks: the comparison sets the
// two phases beside the copper pattern's peaks, and keeps doing so as the
// peak list changes.
TEST_F(ShownWork, TheComparisonFollowsThePeaksOfEachPatternImported) {
    useSampleDatabase();
    const QString cobalt = cobaltCopy();
    ASSERT_FALSE(cobalt.isEmpty());
    importAsCobalt(cobalt);
    ASSERT_NEAR(ui->xpdWidget->wavelength(), kCoKalpha1, 1e-4);
    searchAndMatch();
    accept("9008877");  // zincite
    accept("9009086");  // anatase
    ASSERT_EQ(ui->quantWidget->phases().size(), 2);

    prompts.answers = {QMessageBox::Discard};
    importThroughAction(kTiO2ZnO);
    ASSERT_EQ(window->currentFilePath(), QDir::toNativeSeparators(kTiO2ZnO));
    ui->actionPeak_Search->trigger();
    ASSERT_GT(peak_count(), 10);
    expectComparisonOfTheCorePeaks({"9008877", "9009086"});

    // A peak deleted in the plot, and the list loaded from a file.
    window->xpdView()->markSelectedPeaks({0});
    window->xpdView()->deleteSelectedPeaks();
    expectComparisonOfTheCorePeaks({"9008877", "9009086"});
    loadPeaksFile("peaks.dat", "25.30\n31.77\n34.42\n36.25\n47.54\n");
    ASSERT_EQ(peak_count(), 5);
    expectComparisonOfTheCorePeaks({"9008877", "9009086"});
}

// Cards found at the cobalt pattern, then the copper pattern of the same
// sample imported and searched for peaks: a card accepted now has its ticks
// and its comparison column at the copper wavelength, and the rescoring
// scores each card as it scores the same card found at copper.
TEST_F(ShownWork, CardsFoundAtOneWavelengthAreTakenAtTheNextPatterns) {
    useSampleDatabase();
    QSettings().setValue("SearchOptions/residualSearching", false);
    const QString cobalt = cobaltCopy();
    ASSERT_FALSE(cobalt.isEmpty());
    importAsCobalt(cobalt);
    searchAndMatch();
    prompts.answers = {QMessageBox::Discard};
    importThroughAction(kTiO2ZnO);
    ui->actionSubtract_Background->trigger();  // as the search below does
    ui->actionPeak_Search->trigger();
    const double cu = ui->xpdWidget->wavelength();
    ASSERT_NEAR(cu, 1.5406, 1e-3);

    CardType zincite;
    for (const CardType& c : ui->resultsWidget->allCards())
        if (c.id() == "9008877") zincite = c;
    ASSERT_EQ(zincite.id(), "9008877");
    accept("9008877");
    expectTicksAt(ui->xpdWidget, zincite, cu, 1e-6);
    const QAbstractItemModel* m = ui->peakCompareWidget->model();
    int column = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == "2θ [9008877]") column = c;
    ASSERT_GE(column, 0);
    int listed = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        double v = 0;
        if (!ui->peakCompareWidget->cellNumber(r, column, &v)) continue;
        ++listed;
        bool aLine = false;
        for (double d : zincite.dValues()) aLine = aLine || std::abs(v - bragg(d, cu)) < 1e-9;
        EXPECT_TRUE(aLine) << v;
    }
    EXPECT_GT(listed, 0);

    ui->actionRecalculate_FOM->trigger();
    QMap<QString, double> rescored;
    for (const CardType& c : ui->resultsWidget->allCards()) rescored[c.id()] = c.fom();
    ui->actionSearch_Match->trigger();
    ui->actionRecalculate_FOM->trigger();
    int common = 0;
    for (const CardType& c : ui->resultsWidget->allCards()) {
        if (!rescored.contains(c.id())) continue;
        ++common;
        EXPECT_EQ(rescored[c.id()], c.fom()) << c.id().toStdString();
    }
    EXPECT_GE(common, 2);
    QSettings().remove("SearchOptions/residualSearching");
}

// A project's cards are placed once, at the wavelength of its pattern as
// the core holds it, whatever its peaks say theirs is (Cu Kα1 for a pattern
// saved without one, the default radiation without a pattern): the results
// and the accepted phase's ticks stand where the plot's sticks do.
TEST_F(ShownWork, AReopenedProjectsCardsStandAtItsPatternsWavelength) {
    useSampleDatabase();
    const QString cobalt = cobaltCopy();
    ASSERT_FALSE(cobalt.isEmpty());
    importAsCobalt(cobalt);
    searchAndMatch();
    accept("9008877");  // zincite
    const QString saved = tmp.filePath("cobalt.vlp");
    ASSERT_TRUE(window->saveProject(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject original = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    struct Edit {
        const char* name;
        std::function<void(QJsonObject&)> edit;
        double wavelength;  // of the work once it is open
    };
    const Edit edits[] = {
        {"the peaks said to be found with copper",
         [](QJsonObject& doc) {
             QJsonObject peaks = doc.value("peaks").toObject();
             peaks["wave"] = 1.5406;
             doc["peaks"] = peaks;
         },
         double(float(1.789))},
        {"a pattern saved without wavelengths",
         [](QJsonObject& doc) {
             QJsonObject data = doc.value("diffraction_data").toObject();
             data.remove("wave");
             data.remove("ratio");
             doc["diffraction_data"] = data;
         },
         double(float(default_wavelength()))},
        {"no pattern", [](QJsonObject& doc) { doc.remove("diffraction_data"); }, default_wavelength()},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        QJsonObject doc = original;
        e.edit(doc);
        const QString path = tmp.filePath("edited.vlp");
        QFile edited(path);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write(QJsonDocument(doc).toJson());
        edited.close();

        prompts.answers = {QMessageBox::Discard};
        ui->actionNew->trigger();
        window->loadProject(path);
        ASSERT_EQ(window->projectFilePath(), QDir::toNativeSeparators(path));
        const double lambda = ui->xpdWidget->wavelength();
        EXPECT_EQ(lambda, e.wavelength);
        EXPECT_EQ(lambda, pattern_wavelength(nullptr));
        ASSERT_TRUE(ui->resultsWidget->hasResults());
        for (const CardType& c : ui->resultsWidget->allCards()) {
            CardType placed = c;
            placed.setDValues(c.dValues(), lambda);
            EXPECT_EQ(c.twoThetaValues(), placed.twoThetaValues()) << c.id().toStdString();
        }
        ASSERT_EQ(ui->quantWidget->phases().size(), 1);
        CardType zincite = ui->quantWidget->phases()[0];
        zincite.setDValues(zincite.dValues(), lambda);
        EXPECT_EQ(ui->quantWidget->phases()[0].twoThetaValues(), zincite.twoThetaValues());
        QList<double> ticks;
        for (const PhaseTicks& row : ui->xpdWidget->phaseTicks())
            if (row.cardId == zincite.id())
                for (const ReflectionItem& r : row.reflections) ticks.append(r.position);
        EXPECT_EQ(ticks, zincite.twoThetaValues());
        window->plotSelectedCards({zincite});
        ASSERT_EQ(ui->xpdWidget->cardPatterns().size(), 1);
        EXPECT_EQ(ui->xpdWidget->cardPatterns()[0].twoTheta, zincite.twoThetaValues());
    }
}

// The card page shows a card of the work only: each road that takes the
// shown card out of the results without making it a phase empties the
// page, and a later change of wavelength does not bring it back.
TEST_F(ShownWork, TheCardPageEmptiesWhenItsCardLeavesTheWork) {
    useSampleDatabase();
    const QString bare = tmp.filePath("bare.vlp");  // a project of peaks, no results, no phases
    const QString cobalt = cobaltCopy();
    ASSERT_FALSE(cobalt.isEmpty());
    const auto noCardReachesTheFloor = [] { QSettings().setValue("SearchOptions/minFom", 1.0); };
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    const Road roads[] = {
        {"New", [&] {
             prompts.answers = {QMessageBox::Discard};
             ui->actionNew->trigger();
         }},
        {"Open Project without results or phases", [&] {
             prompts.answers = {QMessageBox::Discard};
             prompts.chooseFiles({bare});
             ui->actionOpen_Project->trigger();
             ASSERT_EQ(window->projectFilePath(), QDir::toNativeSeparators(bare));
         }},
        {"Search-Match that finds nothing", [&] {
             noCardReachesTheFloor();
             ui->actionSearch_Match->trigger();
             ASSERT_FALSE(ui->resultsWidget->hasResults());
         }},
        {"residual search that leaves no result", [&] {
             noCardReachesTheFloor();
             CardType zincite;
             for (const CardType& c : ui->resultsWidget->allCards())
                 if (c.id() == "9008877") zincite = c;
             ASSERT_EQ(zincite.id(), "9008877");
             emit ui->resultsWidget->phaseAccepted(zincite);
             ASSERT_FALSE(ui->resultsWidget->hasResults());
             ASSERT_EQ(ui->quantWidget->phases().size(), 1);
         }},
        {"Recalculate FOMs that leaves no result", [&] {
             noCardReachesTheFloor();
             ui->actionRecalculate_FOM->trigger();
             ASSERT_FALSE(ui->resultsWidget->hasResults());
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QSettings().remove("SearchOptions/minFom");
        importAsCobalt(cobalt);
        ui->actionPeak_Search->trigger();
        if (!QFileInfo::exists(bare)) {
            prompts.files.push_back({{bare}, {}});
            ui->actionSave_Project_As->trigger();
            ASSERT_TRUE(QFileInfo::exists(bare));
        }
        ui->actionSearch_Match->trigger();
        ui->resultsWidget->selectCardById("9009086");  // anatase on the page
        ASSERT_EQ(ui->dockWidgetCard->windowTitle(), "9009086");
        ASSERT_TRUE(ui->cardBrowser->toPlainText().contains("9009086"));

        road.run();
        EXPECT_EQ(ui->dockWidgetCard->windowTitle(), "Card");
        EXPECT_FALSE(ui->cardBrowser->toPlainText().contains("9009086"));

        // The copper pattern moves the lines of what is shown: nothing.
        prompts.answers = {QMessageBox::Discard};
        importThroughAction(kTiO2ZnO);
        EXPECT_EQ(ui->dockWidgetCard->windowTitle(), "Card");
        EXPECT_FALSE(ui->cardBrowser->toPlainText().contains("9009086"));
    }
    QSettings().remove("SearchOptions/minFom");
}

// The pointer over the pattern: the point's read-out, with its full
// digits, its d and the graph's name, is shown whole at a usual window size.
TEST_F(ShownWork, TheReadOutOfThePointIsShownWhole) {
    importThroughAction(kTiO2ZnO);
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    XpdViewWidget* plot = window->xpdView();
    const QRect area = plot->axisRect()->rect();
    for (double f : {0.1, 0.37, 0.5, 0.83}) {
        const QPoint at(area.left() + int(f * area.width()), area.top() + area.height() / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(plot->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         {});
        QCoreApplication::sendEvent(plot, &move);
        QCoreApplication::processEvents();
        const QLabel* point = ui->plotLabel2;
        const QString text = point->text();
        ASSERT_TRUE(text.startsWith("Count: #")) << text.toStdString();
        EXPECT_TRUE(text.contains(" d: ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Graph: " + QFileInfo(kTiO2ZnO).fileName())) << text.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();  // no ellipsis
        EXPECT_GE(point->contentsRect().width(), point->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
}

// The three read-outs with the pointer on a tick of an accepted card, at a
// large and at a small window: each shows its whole text or a beginning of
// it and "…", none is left without width, each tip holds the whole text,
// and text and tip go together when the pointer leaves the plot.
TEST_F(ShownWork, EachReadOutShowsWholeOrCutAndItsTipGoesWithIt) {
    useSampleDatabase();
    importThroughAction(kTiO2ZnO);
    searchAndMatch();
    accept("9008877");  // zincite
    XpdViewWidget* plot = window->xpdView();
    const QList<QLabel*> fields = {ui->plotLabel1, ui->plotLabel2, ui->plotLabel3};
    for (const QSize size : {QSize(1600, 1000), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QCoreApplication::processEvents();
        plot->replot();
        const QList<PhaseTicks> rows = plot->phaseTicks();
        ASSERT_FALSE(rows.isEmpty());
        const PhaseTicks ticks = rows.last();
        const PlotSeries row = plot->reflectionSeries().last();
        ASSERT_GT(ticks.reflections.size(), 3);
        const QPointF at(plot->xAxis->coordToPixel(ticks.reflections[3].position),
                         plot->yAxis->coordToPixel(row.tickBase() + 0.5 * row.tickLength()));
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ui->plotLabel3->toolTip().contains(" d: ")) << ui->plotLabel3->toolTip().toStdString();
        for (const QLabel* field : fields) {
            const QString whole = field->toolTip(), shown = field->text();
            ASSERT_FALSE(whole.isEmpty()) << field->objectName().toStdString();
            if (shown != whole) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
            }
            EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->contentsRect().width())
                << shown.toStdString();
        }
        // The cursor's and the reflection's read-outs show more than "…".
        EXPECT_GT(ui->plotLabel1->text().size(), 8) << ui->plotLabel1->text().toStdString();
        EXPECT_GT(ui->plotLabel3->text().size(), 8) << ui->plotLabel3->text().toStdString();

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(plot, &leave);
        for (const QLabel* field : fields) {
            EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
            EXPECT_TRUE(field->toolTip().isEmpty()) << field->toolTip().toStdString();
        }
    }
}

}  // namespace
}  // namespace testwindow
