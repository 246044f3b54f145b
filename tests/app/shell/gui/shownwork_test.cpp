// What the window shows of the work it holds: the comparison beside the
// peaks of the pattern in the window, the card page only for a card of the
// results or the phases, and the pointer's read-out whole.
#include "tests/app/shell/gui/window_fixture.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>
#include <functional>
#include <numbers>

namespace testwindow {
namespace {

constexpr double kCoKalpha1 = 1.78897;

double bragg2Theta(double d, double lambda) { return 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / std::numbers::pi; }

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
            f.write(QByteArray::number(bragg2Theta(d, kCoKalpha1), 'f', 4) + " " +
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
    const QString file = tmp.filePath("peaks.dat");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("25.30\n31.77\n34.42\n36.25\n47.54\n");
    }
    prompts.chooseFiles({file}, "2 theta values (*.dat *.txt *.pea)");
    ui->actionLoad_Peaks->trigger();
    ASSERT_EQ(peak_count(), 5);
    expectComparisonOfTheCorePeaks({"9008877", "9009086"});
}

}  // namespace
}  // namespace testwindow
