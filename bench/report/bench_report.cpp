// Times the report of a large peak list.
//
// Built: a ReportWidget shown at the size of the window's Report dock gets
// the peaks through setSearchResults, as the window gives them after a
// project is opened, and the pending events run (the report is built there,
// then the browser lays it out).
//
// Per peak edit: what the window hands the report after each edit of the
// peak table (the search conditions, the restraints and the peaks with one
// 2θ changed), with the report hidden (another tab raised) and shown, each
// edit followed by the pending events; and a burst of ten edits, shown,
// before the events run.  The builds column counts the report's builds.
//
// Printed: the report printed to a PDF in a temporary folder, as Print...
// prints the "Report" area; the time, the pages and the time per 1 000
// peaks.
//
// The peaks are synthetic (2θ from 5° up in steps of 0.001°, intensities
// cycling 1 to 100), with 100 result cards.
//
//   bench_report [-n runs] [PEAKS...]     default 1000 10000 100000
//   bench_report --edits [-n runs] [PEAKS...]     default 300 1000 10000
//   bench_report --print [-n runs] [PEAKS...]     default 1000 10000
#include "app/results/reportwidget.hpp"
#include "bench/benchutil.hpp"

#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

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

// What the window hands the report after one peak edit.
void handOverEdit(ReportWidget& report, ObservedPeakSet& peaks, const QList<CardType>& cards, int edit) {
    peaks.twoTheta[edit % peaks.twoTheta.size()] += 0.0001;
    report.setPeakSearchConditions(PeakSearchConditions{});
    report.setRestraints(false, {});
    report.setSearchResults(peaks, cards, 100);
}

// The median of the milliseconds that `run` gives, over `runs` runs.
template <class Run>
double medianOfRuns(int runs, Run run) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(run());
    return benchutil::median(times);
}

void timeBuilds(const std::vector<int>& sizes, int runs, const QList<CardType>& cards) {
    std::printf("| peaks | handed over and built (median of %d) | HTML bytes |\n|---|---|---|\n", runs);
    for (int n : sizes) {
        const ObservedPeakSet peaks = syntheticPeaks(n);
        qsizetype bytes = 0;
        const double ms = medianOfRuns(runs, [&] {
            ReportWidget report;
            report.resize(500, 600);
            report.show();
            QCoreApplication::processEvents();
            const auto t0 = benchutil::Clock::now();
            report.setSearchResults(peaks, cards, 100);
            QCoreApplication::processEvents();
            const double built = benchutil::msSince(t0);
            bytes = report.html().toUtf8().size();
            return built;
        });
        std::printf("| %d | %s ms | %lld |\n", n, benchutil::num(ms, 1).c_str(), static_cast<long long>(bytes));
        std::fflush(stdout);
    }
}

void timeEdits(const std::vector<int>& sizes, int runs, const QList<CardType>& cards) {
    std::printf("| peaks | report | per edit (median of %d) | builds per edit |\n|---|---|---|---|\n", runs);
    for (int n : sizes) {
        struct Mode {
            const char* name;
            bool shown;
            int burst;
        };
        for (const Mode& m : {Mode{"hidden", false, 1}, Mode{"shown", true, 1}, Mode{"shown, 10 edits at once", true, 10}}) {
            ObservedPeakSet peaks = syntheticPeaks(n);
            ReportWidget report;
            report.resize(500, 600);
            if (m.shown) report.show();
            report.setSearchResults(peaks, cards, 100);
            if (m.shown) QCoreApplication::processEvents();
            std::vector<double> times;
            const int builds = report.buildCount();
            for (int r = 0; r < runs; ++r) {
                const auto t0 = benchutil::Clock::now();
                for (int e = 0; e < m.burst; ++e) handOverEdit(report, peaks, cards, r * m.burst + e);
                QCoreApplication::processEvents();
                times.push_back(benchutil::msSince(t0) / m.burst);
            }
            const double perEdit = double(report.buildCount() - builds) / (double(runs) * m.burst);
            std::printf("| %d | %s | %s ms | %s |\n", n, m.name, benchutil::num(benchutil::median(times), 3).c_str(),
                        benchutil::num(perEdit, 2).c_str());
            std::fflush(stdout);
        }
    }
}

// The pages of a PDF as the writer makes them: one "/Type /Page" object each.
int pdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.readAll();
    return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "));
}

void timePrints(const std::vector<int>& sizes, int runs, const QList<CardType>& cards) {
    std::printf("| peaks | printed (median of %d) | per 1 000 peaks | pages |\n|---|---|---|---|\n", runs);
    QTemporaryDir dir;
    for (int n : sizes) {
        const ObservedPeakSet peaks = syntheticPeaks(n);
        int pages = 0;
        const double ms = medianOfRuns(runs, [&] {
            ReportWidget report;
            report.setSearchResults(peaks, cards, 100);
            double printed = 0.0;
            {
                QPdfWriter pdf(dir.filePath("report.pdf"));
                const auto t0 = benchutil::Clock::now();
                report.print(&pdf);
                printed = benchutil::msSince(t0);
            }
            pages = pdfPages(dir.filePath("report.pdf"));
            return printed;
        });
        std::printf("| %d | %s ms | %s ms | %d |\n", n, benchutil::num(ms, 1).c_str(),
                    benchutil::num(ms * 1000.0 / n, 1).c_str(), pages);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 3;
    bool edits = false, print = false;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--edits") == 0) edits = true;
        else if (std::strcmp(argv[i], "--print") == 0) print = true;
        else sizes.push_back(std::atoi(argv[i]));
    }
    const QList<CardType> cards = syntheticCards(100);
    if (print) timePrints(sizes.empty() ? std::vector<int>{1000, 10000} : sizes, runs, cards);
    else if (edits) timeEdits(sizes.empty() ? std::vector<int>{300, 1000, 10000} : sizes, runs, cards);
    else timeBuilds(sizes.empty() ? std::vector<int>{1000, 10000, 100000} : sizes, runs, cards);
    return 0;
}
