// Times the opening of a large project in the main window, as the program
// runs it (offscreen): a project of PEAKS peaks opened into a freshly built
// main window, then a second project of PEAKS other peaks opened over it in
// the same window.  Each project holds a pattern of 20 000 points and its
// peak list, the search set and the peak table alike (2θ from 5° up in steps
// of 0.0017°, as the large-project test writes them; closer steps above
// about 100 000 peaks, so that the last stays below 177°; the window opens
// projects of at most 100 000 peaks).  Each time runs until the process
// goes idle: the window's event loop runs until a tick of 20 ms in which the
// process used less than 2 ms of CPU (table, report and plot laid out, the
// text layout's later steps included); the time ends where that tick began.
// With --report the Report dock floats and is shown, as a user who watches
// the report has it; otherwise it stays under its tab, as the window starts.
// With --phases N each project also holds N accepted phases (cards of 20
// lines each, scored, of RIR 1), the quantitative analysis and the plot's
// tick rows made from them.
//
//   bench_project [-n RUNS] [--report] [--phases N] [--shot FILE] PEAKS      3 runs by default
//
// --shot saves the screen after the last open, the report scrolled to its
// end (as a PNG; under a real display server such as Xvfb).
//
// Then the window is closed and deleted, as the program ends, and that too
// is timed until the process is idle.
//
// A line per run gives the wall and CPU seconds of both opens and of the
// close; the last line is "fresh SECONDS over SECONDS closed SECONDS", the
// medians of the wall times.
#include "app/results/reportwidget.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/shell/mainwindow.hpp"
#include "app/shell/peaklistwidget.hpp"
#include "app/shell/peaktablemodel.hpp"
#include "app/shell/projectfile.hpp"
#include "app/shell/runmodes.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/widgets/prompts.hpp"
#include "bench/benchtime.hpp"
#include "bridge/velmo_core.h"
#include "core/numerics/angles.hpp"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// A project of `peaks` peaks; `shift` moves them, so that the second
// project is not the first again.
QByteArray projectText(int peaks, double shift, int phases) {
    ProjectContents contents;
    ProjectPattern pattern;
    constexpr int kPoints = 20'000;
    for (int i = 0; i < kPoints; ++i) {
        pattern.x.append(float(4.0 + 0.0087 * i));
        pattern.y.append(float(100 + 50 * std::sin(i * 0.01) + (i % 97)));
    }
    pattern.wave = {1.54056f};
    pattern.ratio = {1.0f};
    pattern.filename = "synthetic.xy";
    contents.pattern = pattern;
    ObservedPeakSet set;
    set.wavelength = 1.54056;
    set.valid = true;
    QList<ProjectPeak> table;
    constexpr double kFirst = 5.0, kLast = 177.0, kStep = 0.0017;
    const double step = std::min(kStep, (kLast - kFirst) / peaks);
    for (int i = 0; i < peaks; ++i) {
        const double tth = kFirst + shift + step * i;
        const double d = set.wavelength / (2 * std::sin(tth * numutil::kPi / 360));
        const double intensity = 1 + (i + int(shift * 1000)) % 1000;
        set.twoTheta.append(tth);
        set.dValues.append(d);
        set.dTolerances.append(0.001);
        set.intensities.append(intensity);
        set.workingIntensities.append(intensity);
        set.fwhm.append(0.05);
        table.append({tth, d, intensity, 0.05});
    }
    contents.peaks = set;
    contents.peakList = table;
    if (phases > 0) {
        QList<CardType> cards;
        for (int p = 0; p < phases; ++p) {
            CardType card;
            card.setId(QString::number(9000000 + p));
            card.setName(QStringLiteral("Phase %1").arg(p + 1));
            card.setRir("1.0");
            QList<double> d, intensity;
            for (int j = 0; j < 20; ++j) {
                d.append(4.0 / (1 + 0.1 * j + 0.0001 * p));
                intensity.append(100.0 / (1 + j));
            }
            card.setDValues(d, 1.54056);
            card.setIntensities(intensity);
            card.setFom(0.5);
            card.setScale(1.0);
            cards.append(card);
        }
        contents.phases = cards;
    }
    return QJsonDocument(projectToJson(contents, QDateTime::currentDateTime())).toJson();
}

bool write(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Timing {
    double wall = 0, cpu = 0;  // seconds
};

// Runs the event loop until the process is idle; the time until then.
Timing untilIdle(benchutil::Clock::time_point t0, double cpu0) {
    constexpr int kTickMs = 20;
    constexpr double kIdleCpu = 0.002;
    QEventLoop loop;
    QTimer tick;
    Timing busy{benchutil::msSince(t0) / 1000.0, cpuSeconds() - cpu0};
    double lastCpu = cpuSeconds();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double cpu = cpuSeconds();
        if (cpu - lastCpu < kIdleCpu) {
            loop.quit();
            return;
        }
        lastCpu = cpu;
        busy = {benchutil::msSince(t0) / 1000.0, cpu - cpu0};
    });
    tick.start(kTickMs);
    loop.exec();
    return busy;
}

Timing timeToLoad(MainWindow& window, const QString& path) {
    const auto t0 = benchutil::Clock::now();
    const double cpu0 = cpuSeconds();
    window.loadProject(path);
    QCoreApplication::processEvents();
    return untilIdle(t0, cpu0);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int peaks = 0;
    int phases = 0;
    bool report = false;
    QString shot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--report") == 0) report = true;
        else if (std::strcmp(argv[i], "--phases") == 0 && i + 1 < argc)
            phases = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) shot = QString::fromLocal8Bit(argv[++i]);
        else peaks = std::atoi(argv[i]);
    }
    if (peaks <= 0) {
        std::fprintf(stderr, "usage: bench_project [-n RUNS] [--report] [--phases N] [--shot FILE] PEAKS\n");
        return 2;
    }

    // The program's settings and files stay in a folder of their own.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString first = home.filePath("first.vlp"), second = home.filePath("second.vlp");
    if (!write(first, projectText(peaks, 0.0, phases)) || !write(second, projectText(peaks, 0.0005, phases))) {
        std::fprintf(stderr, "bench_project: cannot write the projects in %s\n", qPrintable(home.path()));
        return 1;
    }
    // No question waits for an answer ("No database found" at start-up); a
    // warning (a project the window refuses) is shown on standard error.
    prompts::setMessageHandler([](const prompts::Question& q) {
        if (q.icon == QMessageBox::Warning || q.icon == QMessageBox::Critical)
            std::fprintf(stderr, "bench_project: the window says: %s %s\n", qPrintable(q.text),
                         qPrintable(q.informativeText));
        return QMessageBox::Cancel;
    });

    std::vector<double> fresh, over, closed;
    bool checked = true;
    GuiFrontEnd frontEnd = makeGuiFrontEnd();
    const auto run = frontEnd.run;
    frontEnd.run = [&](QCoreApplication& app, const GuiRun& r) {
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
            if (QThread::currentThread()->loopLevel() != 1) return;
            poll->stop();
            for (int i = 0; i < runs; ++i) {
                // A window built for this run, as the program builds its own.
                auto* window = new MainWindow;
                window->show();
                if (report) {
                    QDockWidget* dock = window->form()->dockWidgetReport;
                    // Shown again once afloat: the dock tells the report it is
                    // seen when it is shown where the screen holds it.
                    dock->setFloating(true);
                    dock->hide();
                    dock->setGeometry(40, 40, 500, 600);
                    dock->show();
                }
                QCoreApplication::processEvents();
                untilIdle(benchutil::Clock::now(), cpuSeconds());
                const Timing a = timeToLoad(*window, first), b = timeToLoad(*window, second);
                fresh.push_back(a.wall);
                over.push_back(b.wall);
                const int rows = window->form()->peakListWidget->tableModel()->rowCount();
                if (rows != peaks || peak_count() != peaks) {
                    std::fprintf(stderr, "bench_project: %d rows and %d peaks after the second project, not %d\n",
                                 rows, peak_count(), peaks);
                    checked = false;
                }
                if (report && !window->form()->reportWidget->isShown()) {
                    std::fprintf(stderr, "bench_project: the report is not shown\n");
                    checked = false;
                }
                if (!shot.isEmpty() && i + 1 == runs) {
                    QScrollBar* bar = window->form()->reportWidget->textBrowser()->verticalScrollBar();
                    bar->setValue(bar->maximum() - bar->pageStep());
                    untilIdle(benchutil::Clock::now(), cpuSeconds());
                    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(shot)) {
                        std::fprintf(stderr, "bench_project: cannot save %s\n", qPrintable(shot));
                        checked = false;
                    }
                }
                // The window closed and gone, as at the end of the program.
                const auto t0 = benchutil::Clock::now();
                const double cpu0 = cpuSeconds();
                window->close();
                delete window;
                QCoreApplication::processEvents();
                const Timing c = untilIdle(t0, cpu0);
                closed.push_back(c.wall);
                std::printf("run %d: fresh %.3f s (CPU %.3f s), over %.3f s (CPU %.3f s), closed %.3f s (CPU %.3f s)\n",
                            i + 1, a.wall, a.cpu, b.wall, b.cpu, c.wall, c.cpu);
                std::fflush(stdout);
                clear_peaks();
            }
            app.exit(0);
        });
        poll->start(10);
        return run(app, r);
    };
    setGuiFrontEnd(frontEnd);
    QByteArray program = "velmo";
    char* args[] = {program.data(), nullptr};
    int n = 1;
    const int code = velmoMain(n, args);
    prompts::setMessageHandler({});
    if (code != 0 || !checked) return 1;
    std::printf("fresh %.3f over %.3f closed %.3f\n", benchutil::median(fresh), benchutil::median(over),
                benchutil::median(closed));
    return 0;
}
