// Times the pattern plot on a real scan: the core opens the pattern,
// estimates the background, searches the peaks and shows the smoothing
// preview, sending every curve to the plot through its callbacks; the
// program records that redraw and replays it (clear, curves, two tick rows
// of accepted cards, card sticks, rescale, paint), then times a zoom, a pan
// step and a change of abscissa to d and back.
//
//   bench_plot [-n runs] [PATTERN]        times (default: BiFeO3.xy of the shared data)
//   bench_plot --show PATTERN [seconds]   shows the plot in a window for a screenshot
#include "app/plot/xpdviewwidget.hpp"
#include "bench/benchutil.hpp"
#include "bridge/velmo_core.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One curve as the core sent it. The points are copied out of the callback's arrays so that they
// can be replayed later; the other fields go back to plotCurve() as they came.
struct Curve {
    std::vector<float> x, y;
    int kind = 0, visible = 1;
    float wavelength = 0;
    std::string name;
};
// One row of reflection ticks. The four vectors run in parallel: entry i of h, k and l belongs to
// position i.
struct Row {
    std::vector<float> positions;
    std::vector<int> h, k, l;
    int visible = 1;
    float wavelength = 0;
};

// The last redraw the core sent.
struct Recorder {
    std::vector<Curve> curves;
    std::vector<Row> rows;
    // Null in timing mode, where the callbacks only record. show() sets it before prepare(), and
    // the callbacks then draw as well.
    XpdViewWidget* view = nullptr;
} rec;

// Dropping the earlier curves and rows here keeps the record to what came after the core's last
// reset, so a replay draws one redraw and not the sum of all steps.
void onReset() {
    rec.curves.clear();
    rec.rows.clear();
    if (rec.view) rec.view->clearPlot();
}
// A null name is recorded and plotted as an empty one.
void onCurve(const float* x, const float* y, int32_t n, int32_t kind, int32_t visible, float wl, const char* name) {
    rec.curves.push_back({{x, x + n}, {y, y + n}, kind, visible, wl, name ? name : ""});
    if (rec.view) rec.view->plotCurve(x, y, n, kind, visible, wl, QString::fromUtf8(name ? name : ""));
}
void onMarks(const float* p, const int32_t* h, const int32_t* k, const int32_t* l, int32_t n, int32_t visible,
             float wl) {
    rec.rows.push_back({{p, p + n}, {h, h + n}, {k, k + n}, {l, l + n}, visible, wl});
    if (rec.view) rec.view->plotReflectionMarks(p, h, k, l, n, visible, wl);
}
// Not recorded: replay() calls rescalePlot() itself, once, after the curves and rows.
void onRescale() {
    if (rec.view) rec.view->rescalePlot();
}
void onFlag(int32_t flag) {
    if (rec.view) rec.view->setRescaleOnPlot(flag != 0);
}

// Reference lines (d in Å, relative intensity) of two phases of the bundled
// mixtures, for accepted-card tick rows and stick patterns.
CardType referenceCard(const QString& id, const QString& name, const QString& mineral,
                       const QList<double>& d, const QList<double>& intensity, double wavelength) {
    CardType c;
    c.setId(id);
    c.setName(name);
    c.setMineral(mineral);
    c.setDValues(d, wavelength);
    c.setIntensities(intensity);
    return c;
}

// The d and intensity lists of a card pair by position, 16 lines for the first card and 12 for the
// second, so an edit must change both lists together.
QList<CardType> referenceCards(double wavelength) {
    return {referenceCard("anatase", "Titanium oxide", "Anatase",
                          {3.520, 2.431, 2.378, 2.332, 1.892, 1.700, 1.666, 1.493, 1.481, 1.365, 1.338, 1.280,
                           1.265, 1.250, 1.189, 1.166},
                          {100, 10, 20, 10, 35, 20, 20, 4, 14, 6, 6, 1, 10, 4, 2, 6}, wavelength),
            referenceCard("zincite", "Zinc oxide", "Zincite",
                          {2.814, 2.603, 2.476, 1.911, 1.625, 1.477, 1.407, 1.378, 1.358, 1.301, 1.238, 1.182},
                          {57, 44, 100, 23, 32, 29, 4, 23, 11, 2, 4, 1}, wavelength)};
}

// Repeats the recorded redraw on the view without the core, then adds the cards. It starts with a
// clear, so repeated calls do not pile up graphs; the caller follows with replot() to include the
// painting in its timing.
void replay(XpdViewWidget& view, const QList<CardType>& cards, const QList<CardPlotData>& sticks) {
    view.clearPlot();
    for (const Curve& c : rec.curves)
        view.plotCurve(c.x.data(), c.y.data(), int(c.x.size()), c.kind, c.visible, c.wavelength,
                       QString::fromStdString(c.name));
    for (const Row& r : rec.rows)
        view.plotReflectionMarks(r.positions.data(), r.h.data(), r.k.data(), r.l.data(), int(r.positions.size()),
                                 r.visible, r.wavelength);
    view.rescalePlot();
    for (int i = 0; i < cards.size(); ++i) view.addPhaseReflections(cards[i], i == 0 ? Qt::darkGreen : Qt::red);
    view.setCardPatterns(sticks);
}

// Runs the core through every step that draws, leaving the result in rec and, when rec.view is
// set, on the screen. False means that the pattern could not be opened.
bool prepare(const QString& pattern) {
    const RunFlags flags{0, 1, 0, -1.0f};  // with a window (callbacks on), no message boxes
    int32_t error = 0;
    const std::string folder = VELMO_DATA_DIR "/";
    startup_load(&flags, "", 0, folder.data(), int32_t(folder.size()), &error);
    VelmoCallbacks cb{};
    cb.guiResetPlot = onReset;
    cb.guiPlotCurve = onCurve;
    cb.guiPlotReflectionMarks = onMarks;
    cb.guiRescalePlot = onRescale;
    cb.guiSetPlotFlag = onFlag;
    // The callbacks are set before the pattern is opened, otherwise the curves sent while opening
    // would miss the recorder.
    velmo_set_callbacks(&cb);
    const QByteArray name = QFile::encodeName(pattern);
    open_pattern_file(name.data(), int32_t(name.size()), "", 0, 0, &error);
    if (error != 0) {
        std::fprintf(stderr, "%s: not read\n", name.constData());
        return false;
    }
    BackgroundDialogRecord background{};
    background_dialog_apply(&background, 0);
    run_peak_search();
    smoothing_settings smoothing{};
    smooth_pattern(0, &smoothing);
    return true;
}

// Turns the cards into stick patterns, in the same order and with the same two colours as the tick
// rows of replay().
QList<CardPlotData> sticksOf(const QList<CardType>& cards) {
    QList<CardPlotData> out;
    const QColor colors[] = {Qt::darkGreen, Qt::red};
    for (int i = 0; i < cards.size(); ++i) {
        CardPlotData d;
        d.label = cards[i].id();
        d.color = colors[i % 2];
        d.twoTheta = cards[i].twoThetaValues();
        d.dValues = cards[i].dValues();
        QList<double> scaled;
        // A line of relative intensity 100 becomes a stick of 2000 counts.
        for (double v : cards[i].intensities()) scaled.append(v * 20);  // counts of the bundled scans
        // Cut to the number of 2θ values so that no intensity is left without a position.
        d.scaledIntensities = scaled.mid(0, d.twoTheta.size());
        // Must equal the wavelength timeIt() gives to referenceCards(), from which the 2θ values
        // come.
        d.wavelength = 1.54056;
        out.append(d);
    }
    return out;
}

int show(const QString& pattern, int seconds) {
    QMainWindow window;
    auto* view = new XpdViewWidget(&window);
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    auto* bar = new QScrollBar(Qt::Horizontal, central);
    layout->addWidget(bar);
    window.setCentralWidget(central);
    // Created without a parent; the status bar takes ownership in addWidget().
    QLabel *cursor = new QLabel, *point = new QLabel, *refl = new QLabel;
    for (QLabel* l : {cursor, point, refl}) window.statusBar()->addWidget(l, 1);
    view->setScrollBar(bar);
    view->setStatusLabels(cursor, point, refl);
    view->connectAddDeletePoint();
    view->connectSelectionChanged();
    view->setMouseAction(XpdViewWidget::NoZoom);
    window.setWindowTitle("velmo - " + pattern.section('/', -1));
    window.resize(1400, 900);
    window.move(0, 0);
    window.show();
    // Set before prepare(), so that the core's redraws reach the window.
    rec.view = view;
    if (!prepare(pattern)) return 1;
    const QList<double> wl = view->graphWavelengths();
    const QList<CardType> cards = referenceCards(wl.isEmpty() ? 1.54056 : wl.first());
    // The ticks come after prepare(), since each reset from the core clears the plot.
    for (int i = 0; i < cards.size(); ++i) view->addPhaseReflections(cards[i], i == 0 ? Qt::darkGreen : Qt::red);
    view->replot();
    // Closing the last window ends exec(), so the program stops by itself after the given seconds.
    QTimer::singleShot(seconds * 1000, &window, &QWidget::close);
    return QApplication::exec();
}

// prepare() runs before the view exists, so the core's work is in none of the timings; they cover
// the plot alone.
int timeIt(const QString& pattern, int runs) {
    if (!prepare(pattern)) return 1;
    XpdViewWidget view;
    view.resize(1400, 800);
    view.show();
    // Lets the pending show and resize events pass before the first timing.
    QCoreApplication::processEvents();
    const QList<CardType> cards = referenceCards(1.54056);
    const QList<CardPlotData> sticks = sticksOf(cards);
    std::size_t points = 0;
    for (const Curve& c : rec.curves) points += c.x.size();

    using benchutil::Clock;
    std::vector<double> redraw, zoom, pan, abscissa;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        replay(view, cards, sticks);
        view.replot();
        redraw.push_back(benchutil::msSince(t0));

        // Taken after the replay has rescaled the plot; the zoom and pan below are fractions of
        // this range.
        const QCPRange full = view.xAxis->range();
        t0 = Clock::now();
        // For a range of 10 to 110 this shows 50 to 60.
        view.xAxis->setRange(full.lower + full.size() * 0.4, full.lower + full.size() * 0.5);
        view.autoscaleY();
        view.replot();
        zoom.push_back(benchutil::msSince(t0));

        t0 = Clock::now();
        // A hundredth of the full range is a tenth of the zoomed window: 50 to 60 becomes 51 to
        // 61.
        view.xAxis->moveRange(full.size() * 0.01);
        view.replot();
        pan.push_back(benchutil::msSince(t0));

        t0 = Clock::now();
        view.setAbscissa(1);
        view.replot();
        view.setAbscissa(0);
        view.replot();
        // Two changes, each with its paint, were timed, so half is the cost of one. Ending on
        // abscissa 0 also leaves the view ready for the next run.
        abscissa.push_back(benchutil::msSince(t0) / 2);
    }
    std::printf("%s: %d graphs, %zu curve points, %d tick rows, %d runs\n",
                pattern.section('/', -1).toUtf8().constData(), view.graphCount(), points,
                view.reflectionCount(), runs);
    std::printf("| redraw (clear, curves, rows, rescale, paint) | %s ms |\n",
                benchutil::num(benchutil::median(redraw), 1).c_str());
    std::printf("| zoom to a tenth + autoscale + paint | %s ms |\n", benchutil::num(benchutil::median(zoom), 1).c_str());
    std::printf("| pan step + paint | %s ms |\n", benchutil::num(benchutil::median(pan), 1).c_str());
    std::printf("| change of abscissa + paint | %s ms |\n", benchutil::num(benchutil::median(abscissa), 1).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool showMode = argc > 1 && std::string(argv[1]) == "--show";
    // Must come before QApplication is constructed, which picks the platform then. A platform or
    // display already set in the environment is kept, and --show is left out because it needs a
    // real window.
    if (!showMode && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // Settings go to a temporary folder, which QTemporaryDir deletes when main() returns.
    benchutil::useOwnSettings("bench_plot", settings.path());
    QStringList args = app.arguments().mid(1);
    if (showMode) {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: bench_plot --show PATTERN [seconds]\n");
            return 1;
        }
        return show(args[1], args.size() > 2 ? args[2].toInt() : 8);
    }
    int runs = 20;
    if (args.size() >= 2 && args[0] == "-n") {
        // Text that is not a number reads as 0 and is raised to 1, so each median has at least one
        // value.
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    const QString pattern = args.isEmpty() ? QString(VELMO_SHARED_DATA_DIR "/patterns/xy/BiFeO3.xy") : args[0];
    return timeIt(pattern, runs);
}
