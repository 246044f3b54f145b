// Times the report of a large peak list: ReportWidget::setSearchResults
// builds the HTML report and sets it in its browser, shown at the size of
// the window's Report dock, as the window does after a project is opened;
// then the pending events (the browser's relayout) run.  The peaks are
// synthetic (2θ from 5° up in steps of 0.001°, intensities cycling 1 to
// 100), with 100 result cards.
//
//   bench_report [-n runs] [PEAKS...]     default 1000 10000 100000
#include "app/results/reportwidget.hpp"
#include "bench/benchutil.hpp"

#include <QApplication>
#include <QTextBrowser>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

ObservedPeakSet syntheticPeaks(int n) {
    ObservedPeakSet set;
    set.wavelength = 1.54056;
    set.valid = true;
    for (int i = 0; i < n; ++i) {
        set.twoTheta.append(5.0 + 0.001 * i);
        set.dValues.append(1.0);
        set.dTolerances.append(0.01);
        set.intensities.append(1 + i % 100);
        set.workingIntensities.append(1 + i % 100);
        set.fwhm.append(0.1);
    }
    return set;
}

QList<CardType> syntheticCards(int n) {
    QList<CardType> cards;
    for (int i = 0; i < n; ++i) {
        CardType c;
        c.setId(QString::number(9000000 + i));
        c.setName(QStringLiteral("Phase %1").arg(i));
        c.setFormula("Ti O2");
        cards.append(c);
    }
    return cards;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 3;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    const QList<CardType> cards = syntheticCards(100);
    std::printf("| peaks | report built and set (median of %d) | then the pending events | HTML bytes |\n"
                "|---|---|---|---|\n",
                runs);
    for (int n : sizes) {
        const ObservedPeakSet peaks = syntheticPeaks(n);
        std::vector<double> built, events;
        qsizetype bytes = 0;
        for (int r = 0; r < runs; ++r) {
            ReportWidget report;
            report.resize(500, 600);
            report.show();
            QCoreApplication::processEvents();
            const auto t0 = benchutil::Clock::now();
            report.setSearchResults(peaks, cards, 100);
            built.push_back(benchutil::msSince(t0));
            const auto t1 = benchutil::Clock::now();
            QCoreApplication::processEvents();
            events.push_back(benchutil::msSince(t1));
            bytes = report.html().toUtf8().size();
        }
        std::printf("| %d | %s ms | %s ms | %lld |\n", n, benchutil::num(benchutil::median(built), 1).c_str(),
                    benchutil::num(benchutil::median(events), 1).c_str(), static_cast<long long>(bytes));
        std::fflush(stdout);
    }
    return 0;
}
