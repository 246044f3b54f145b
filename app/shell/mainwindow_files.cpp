// Files of the main window: the project file, pattern import and drop,
// exports, peak files, image export, printing, the manual, the card page,
// and the short slots behind the processing and view actions.
#include "app/shell/mainwindow.hpp"
#include "app/shell/corebridge.hpp"

#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/widgets/prompts.hpp"
#include "app/widgets/savedialog.hpp"
#include "app/shell/cardpage.hpp"
#include "app/shell/datafolder.hpp"
#include "app/shell/filesafety.hpp"
#include "app/shell/guicallbacks.hpp"
#include "app/shell/projectfile.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/plot/imgsettingsdialog.hpp"
#include "app/results/cardcolor.hpp"
#include "app/results/printdialog.hpp"
#include "app/results/printprogress.hpp"
#include "app/results/reportwidget.hpp"
#include "app/results/tablepages.hpp"
#include "app/shell/updatecheck.hpp"
#include "bridge/velmo_core.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QTextDocument>
#include <QUrl>

#include <optional>
#include <tuple>

namespace {

const char* kProjectFilter = "Velmo Project (*.vlp)";

// What every project the program writes begins with: the document's first
// key (an object's keys are written in order).
const QByteArray kProjectStart = QByteArrayLiteral("{\n    \"created\": \"");

QString defaultDir() { return QSettings().value("default_dir").toString(); }
void setDefaultDir(const QString& folder) { QSettings().setValue("default_dir", folder); }

QString baseName(const QString& path) { return QFileInfo(path).fileName().section('.', 0, 0); }

// What every PDF the program writes begins with (an image, a print).
const QByteArray kPdfStart = QByteArrayLiteral("%PDF-");

// Far above any real project; a larger file is refused before reading.
constexpr qint64 kMaxProjectBytes = qint64(512) * 1024 * 1024;

// A file chosen for writing that is a device, a FIFO or a folder is never
// written through or replaced: true (after saying so) when it is one.
bool refusedTarget(QWidget* parent, const QString& title, const QString& path) {
    const QString fault = filesafety::writeFault(path);
    if (fault.isEmpty()) return false;
    prompts::warning(parent, title, QObject::tr("Cannot write file:\n%1").arg(fault));
    return true;
}

// What a leftover of an unfinished write of a text file begins with: the
// file's first line.
QByteArray firstLine(const QByteArray& text) {
    const qsizetype end = text.indexOf('\n');
    return end < 0 ? text.left(64) : text.left(end + 1);
}

// Says how the write of a file the user named ended: the status line
// says what was written (`done`, with the file's name) and which leftovers
// of earlier writes were removed; a failure (`error`) is said in a box
// titled `title`, the file left as it was.  True when it was written.
bool sayWritten(MainWindow* window, const QString& title, const QString& path, const QString& error,
                const QStringList& cleared, const QString& done) {
    const QString removed = filesafety::leftoversLine(cleared);
    if (!error.isEmpty()) {
        if (!removed.isEmpty()) window->setStatusText(removed);
        prompts::warning(window, title,
                         QObject::tr("Cannot write file:\n%1\n%2\nThe file was left as it was.").arg(path, error));
        return false;
    }
    window->setStatusText(QStringList{done.arg(QFileInfo(path).fileName()), removed}.join('\n'));
    return true;
}

// Every text file a user names is written here: to exactly that name,
// through a temporary beside it that takes the name only once it is whole
// (a link is followed to its regular file); a device, a FIFO or a folder
// at the name is refused.
bool writeChosenFile(MainWindow* window, const QString& title, const QString& path, const QByteArray& text,
                     const QByteArray& leading, const QString& done) {
    QString error;
    QStringList cleared;
    if (!filesafety::writeFileSafely(path, text, error, leading, &cleared) && error.isEmpty())
        error = QObject::tr("the file could not be written");
    return sayWritten(window, title, path, error, cleared, done);
}

// The text the core made for a file (export_pattern, save_peaks) of
// `size` bytes.
QByteArray takeCoreText(int64_t size) {
    QByteArray text(qsizetype(std::max<int64_t>(size, 0)), Qt::Uninitialized);
    take_file_text(text.data(), text.size());
    return text;
}

// The results, the comparison, the accepted phases and the report of the
// work in the window; the pattern and its plot stay.
void clearAnalysis(Ui_MainWindow* ui) {
    // The report lets the old peaks go first: every step below that
    // rebuilds it would otherwise write out the whole old peak list again.
    ui->reportWidget->setSearchResults(ObservedPeakSet(), {}, 100);
    ui->xpdWidget->clearCardRows();
    ui->resultsWidget->setResults({});
    ui->peakCompareWidget->clearPhases();
    ui->peakCompareWidget->clearCurrentCard();
    ui->quantWidget->clear();
    ui->reportWidget->clearQuantitativeResults();
}

}  // namespace

// --------------------------------------------------------------- project

void MainWindow::onActionSaveProjectTriggered() {
    if (projectFile.isEmpty())
        onActionSaveProjectAsTriggered();
    else
        saveProject(projectFile);
}

void MainWindow::onActionSaveProjectAsTriggered() {
    QString filter = kProjectFilter;
    const QString path = SaveDialog::getSaveFileName(this, tr("Save Project As"), defaultDir(), baseName(currentFile),
                                                     kProjectFilter, "vlp", filter);
    if (path.isEmpty()) return;
    // The project's file changes only when the new one is written: after
    // a refused Save As, Save writes where it wrote before.
    const QString native = QDir::toNativeSeparators(path);
    if (saveProject(native)) projectFile = native;
}

bool MainWindow::saveProject(const QString& path) {
    ProjectContents contents;
    int32_t np = 0, nb = 0, nw = 0;
    get_dataset_sizes(&np, &nb, &nw);
    if (np > 0) {
        ProjectPattern p;
        p.x.resize(np);
        p.y.resize(np);
        QList<float> yb(std::max(nb, 1)), wave(std::max(nw, 1)), ratio(std::max(nw, 1));
        uint8_t hasBack = 0, backSub = 0, ka2 = 0;
        float step = 0;
        int32_t radtype = VELMO_RADTYPE_XRAY;
        get_dataset_arrays(p.x.data(), p.y.data(), yb.data(), nb, &hasBack, &backSub, &ka2, &step, wave.data(),
                           ratio.data(), nw, &radtype);
        if (nb > 0) p.yb = yb.mid(0, nb);
        if (nw > 0) {
            p.wave = wave.mid(0, nw);
            p.ratio = ratio.mid(0, nw);
        }
        p.hasBack = hasBack != 0;
        p.backSubtracted = backSub != 0;
        p.kalpha2Stripped = ka2 != 0;
        p.radtype = radtype;
        // The pattern's own file, also after the project was opened (when
        // the window names the project file); a pattern of a project that
        // named none keeps none.
        p.filename = corePatternReportInfo().path;
        // What the background is made from, so that a change of the
        // pattern after reopening computes it again as it would now.
        ProjectBackgroundSource source;
        const int32_t anchors = std::max(background_point_count(), 0);
        source.x.resize(anchors);
        source.y.resize(anchors);
        get_background_source(&source.settings, source.x.data(), source.y.data(), anchors);
        // A background made without coefficients (spline, Bézier, filter,
        // none) leaves its count unset; the count a new pattern has goes in.
        if (source.settings.coefficients < 1) source.settings.coefficients = 6;
        p.backgroundSource = source;
        contents.pattern = p;
        // The conditions go with the peaks a search found with them (or
        // with no peaks, for the next search); peaks read from a file have
        // none.
        if (peaksSearched_ || peak_count() <= 0) {
            PeakSearchParameters conditions{};
            get_peak_search_parameters(&conditions);
            contents.peakSearch = conditions;
        }
    }
    contents.peaks = AppState::observedPeaks();
    // The peak table as the user sees it: a residual search thins out only
    // the set above, never this list.
    if (const int32_t n = peak_count(); n > 0) {
        std::vector<PeakRow> rows(static_cast<size_t>(n));
        get_peaks(rows.data());
        QList<ProjectPeak> list;
        list.reserve(n);
        for (const PeakRow& row : rows) list.append({row.twotheta, row.d, row.intensity, row.fwhm});
        contents.peakList = list;
    }
    contents.results = ui->resultsWidget->allCards();
    contents.phases = ui->quantWidget->phases();
    contents.weightPercents = ui->quantWidget->weightPercents();
    const QByteArray text =
        QJsonDocument(projectToJson(contents, QDateTime::currentDateTime())).toJson(QJsonDocument::Indented);
    QString error;
    // Only a document that opens again is written: a value the reader
    // refuses would lose the whole project at its next opening.
    if (ProjectContents back; !projectFromJson(text, back, error)) {
        prompts::warning(this, tr("Save Project"),
                         tr("The project cannot be saved: %1.\nThe file was left as it was.").arg(error));
        return false;
    }
    const QByteArray leading = text.startsWith(kProjectStart) ? kProjectStart : QByteArray();
    if (!writeChosenFile(this, tr("Save Project"), path, text, leading, tr("Project saved: %1"))) return false;
    markWorkSaved();
    return true;
}

void MainWindow::onActionLoadProjectTriggered() {
    if (!maybeSaveChanges(tr("Open Project"), tr("The current project has unsaved changes.\n"
                                                 "Do you want to save it before opening another one?")))
        return;
    QString filter = kProjectFilter;
    const QString path = prompts::openFileName(this, tr("Open Project"), defaultDir(), kProjectFilter, &filter);
    if (!path.isEmpty()) loadProject(path);
}

void MainWindow::loadProject(const QString& rawPath) {
    if (rawPath.isEmpty()) return;
    const QString path = QDir::toNativeSeparators(rawPath);
    setDefaultDir(QFileInfo(path).absolutePath());
    // A FIFO or a device would block or never end: only a regular file of
    // a sane size is opened.
    if (const QString fault = filesafety::readFault(path, kMaxProjectBytes); !fault.isEmpty()) {
        prompts::warning(this, tr("Open Project"), tr("Cannot read file:\n%1").arg(fault));
        return;
    }
    // Read as it is on disk: a text-mode read would drop lone CRs and so
    // join the lines of a file written with CR line ends.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts::warning(this, tr("Open Project"), tr("Cannot read file:\n%1").arg(path));
        return;
    }
    ProjectContents contents;
    QString error;
    if (!projectFromJson(file.readAll(), contents, error)) {
        prompts::warning(this, tr("Open Project"), tr("Invalid project file:\n%1").arg(error));
        return;
    }

    // The project replaces the whole work.  The pattern goes first: the
    // core checks it once more and may still refuse it, and then nothing
    // has changed.
    if (contents.pattern) {
        ProjectPattern p = *contents.pattern;
        if (p.wave.isEmpty()) {  // a pattern saved without wavelengths: Cu Kα1
            p.wave = {float(default_wavelength())};
            p.ratio = {1.0f};
        }
        const float step = p.x.size() > 1 ? (p.x.last() - p.x.first()) / float(p.x.size() - 1) : 0.0f;
        const QByteArray name = p.filename.toLocal8Bit();
        int32_t status = 0;
        set_dataset_from_arrays(p.x.constData(), int32_t(p.x.size()), p.y.constData(), int32_t(p.y.size()),
                                p.yb.constData(), int32_t(p.yb.size()), p.hasBack ? 1 : 0, p.backSubtracted ? 1 : 0,
                                p.kalpha2Stripped ? 1 : 0, step, p.wave.constData(), int32_t(p.wave.size()),
                                p.ratio.constData(), int32_t(p.ratio.size()), p.radtype, name.constData(),
                                int32_t(name.size()), &status);
        if (status != 0) return;
        if (p.backgroundSource) {
            const ProjectBackgroundSource& b = *p.backgroundSource;
            set_background_source(&b.settings, b.x.constData(), b.y.constData(), int32_t(b.x.size()), &status);
        }
        clearAnalysis(ui);
        clearCardPage();
    } else {
        // No pattern in the project: the one in the window is not its own.
        clearWork();
        clear_patterns();
        takeCoreWavelength();
    }
    ObservedPeakSet& observed = AppState::observedPeaks();
    observed = contents.peaks.value_or(ObservedPeakSet());
    if (!contents.peaks) observed.wavelength = 0;
    // The core takes the project's peak table, so that the peak table, the
    // plot and the next search see what the user had; a file written
    // without one gives the search set instead.
    std::vector<PeakRow> rows;
    if (contents.peakList) {
        for (const ProjectPeak& p : *contents.peakList)
            rows.push_back({float(p.twoTheta), float(p.d), float(p.intensity), float(p.fwhm)});
    } else {
        for (int i = 0; i < observed.size(); ++i)
            rows.push_back({float(observed.twoTheta[i]), float(observed.dValues[i]), float(observed.intensities[i]),
                            float(observed.fwhm[i])});
    }
    set_peaks_from_rows(rows.data(), int32_t(rows.size()));
    // The conditions the peaks were searched with: the report and the
    // peak-search dialog show them, the next search starts from them.  A
    // project keeps them only with peaks a search found (or with none).
    if (contents.peakSearch) {
        int32_t status = 0;
        set_peak_search_parameters(&*contents.peakSearch, &status);
    }
    peaksSearched_ = contents.peakSearch.has_value() && !rows.empty();
    redraw_peak_view();
    ui->peakListWidget->refresh();
    // The comparison and the report show the experimental peaks, the peak
    // list; the project's search set is what a residual search left of them.
    ui->peakCompareWidget->setObservedPeaks(corePeakSet());

    // The reader placed the cards at the wavelength the work now has, the
    // pattern's.
    ui->resultsWidget->setResults(contents.results.value_or(QList<CardType>()));
    if (ui->resultsWidget->hasResults()) {
        ui->resultsWidget->selectFirstRow();
        ui->dockWidgetCompare->show();
        ui->dockWidgetCompare->raise();
    }
    updateReport();
    if (contents.phases && !contents.phases->isEmpty()) {
        // The phases go in at once: the table, the pie and the tick rows
        // are made once, not again for each phase.
        QList<CardType> phases;
        QList<QColor> colors;
        phases.reserve(contents.phases->size());
        for (CardType c : *contents.phases) {
            AppState::dbManager().addMillerIndices(c);
            ui->peakCompareWidget->addPhase(c);
            colors.append(cardColor(c.id()));
            phases.append(std::move(c));
        }
        ui->quantWidget->addPhases(phases);
        ui->xpdWidget->addPhaseReflections(phases, colors);
        ui->reportWidget->setQuantitativeResults(ui->quantWidget->phases(), ui->quantWidget->weightPercents());
        ui->dockWidgetQuant->show();
        ui->dockWidgetQuant->raise();
    }
    keepCardPageInTheWork();
    setCurrentFile(path, "Project");
    // Save writes back to the file that was opened, never into another
    // project's file.
    projectFile = path;
    markWorkSaved();
    setStatusText(tr("Project loaded: %1").arg(QFileInfo(path).fileName()));
    enablePatternState(true);
}

// ------------------------------------------------------------ card page

void MainWindow::showCardInfo(const QString& id) {
    const CardDetails card = AppState::dbManager().loadCard(id);
    if (!card.found) return;
    int count = 0;
    QString type;
    AppState::dbManager().readDatabaseInfo(AppState::dbManager().mainConnection(), count, type);
    ui->cardBrowser->setHtml(cardInfoHtml(card, cardColor(id).name(QColor::HexRgb), currentWavelength(), type));
    ui->dockWidgetCard->setWindowTitle(id);
    shownCardId_ = id;
}

void MainWindow::clearCardPage() {
    ui->cardBrowser->clear();
    ui->dockWidgetCard->setWindowTitle(tr("Card"));
    shownCardId_.clear();
}

// The page shows a card of the work: one of the results or an accepted
// phase.  A road that took its card out of both leaves it empty.
void MainWindow::keepCardPageInTheWork() {
    if (shownCardId_.isEmpty()) return;
    for (const QList<CardType>& cards : {ui->resultsWidget->allCards(), ui->quantWidget->phases()})
        for (const CardType& c : cards)
            if (c.id() == shownCardId_) return;
    clearCardPage();
}

// ------------------------------------------------------------ New, import

void MainWindow::clearWork() {
    // The accepted phases' tick rows and the card sticks live in the plot
    // across the core's redraws; the work they belong to ends here.
    ui->xpdWidget->clearCardRows();
    ui->xpdWidget->clearPlot();
    ui->xpdWidget->hidePlotArea();
    ui->xpdWidget->replot();
    ui->xpdWidget->clearReadouts();
    ui->resultsWidget->setResults({});
    clear_peaks();
    peaksSearched_ = false;
    ui->peakListWidget->refresh();
    ui->peakCompareWidget->clearPhases();
    ui->peakCompareWidget->clearCurrentCard();
    ui->peakCompareWidget->setObservedPeaks(ObservedPeakSet());
    ui->quantWidget->clear();
    ui->reportWidget->clearQuantitativeResults();
    ui->reportWidget->setSearchResults(ObservedPeakSet(), {}, 100);
    clearCardPage();
    AppState::observedPeaks().clear();
    AppState::observedPeaks().wavelength = 0;
    AppState::observedPeaks().valid = false;
}

void MainWindow::onActionNewTriggered() {
    if (searchRunning_) return;
    if (!maybeSaveChanges(tr("New"), tr("The current project has unsaved changes.\n"
                                        "Do you want to save it before restarting from scratch?")))
        return;
    clearWork();
    // The pattern goes too: the report and a later save would still show
    // it, and the next import replaces it anyway.
    clear_patterns();
    takeCoreWavelength();
    markWorkSaved();
    projectFile.clear();
    currentFile.clear();
    setWorkTitle(QGuiApplication::applicationDisplayName() + "-" + QCoreApplication::applicationVersion());
    enablePatternState(false);
    updateReport();
    // What the line said of the work that went ("Project changed since it
    // was saved: p.vlp") no longer holds.
    setStatusText(tr("New project"));
}

// A new pattern replaces the one in the window with its peaks: unsaved
// work is asked about first, as New and Open Project ask.
bool MainWindow::mayReplacePattern() {
    return maybeSaveChanges(tr("Import Diffraction Pattern"),
                            tr("The current project has unsaved changes.\n"
                               "Do you want to save it before importing another pattern?"));
}

void MainWindow::onActionImportDiffractionPatternTriggered() {
    if (searchRunning_ || !mayReplacePattern()) return;
    const QString filters =
        "All files (*.*);;All Powder Diffraction Data (*.dat *.xy *.rtv *.gda *.xye *.xrdml *.pow);;ASCII profile "
        "[start,step,end,intensities] (*.dat *.pow);;XY profile [2theta and intensities in two colomuns] (*.xy "
        "*.pow);;GSAS data (*.gda);;CIF powder data (*.rtv *.cif);;CCDC Mercury data (*.xye);;Siemens data "
        "(*.uxd);;Sietronics Sieray data (*.cpi);;XDD data (*.xdd);;DBWS data (*.dbw);;XDA data (*.xda);;Philips "
        "UDF data (*.udf);;PANalytical XRDML data (*.xrdml)";
    QString selected = "All Powder Diffraction Data (*.dat *.xy *.rtv *.gda *.xye *.xrdml *.pow)";
    const QStringList files =
        prompts::openFileNames(this, tr("Import Diffraction Pattern From"), defaultDir(), filters, &selected);
    importPatterns(files);
}

void MainWindow::importPatterns(const QStringList& paths) {
    if (paths.isEmpty() || searchRunning_) return;
    setCurrentDirFromFile(paths.first());

    // The first file that opens replaces the core's patterns, names the
    // window and gives the listing its name (a file that is refused leaves
    // none); later ones are appended to it.
    QString opened;
    int count = 0;
    QByteArray listingBytes;
    PatternLimits limits{};
    get_pattern_limits(&limits);
    // What the readers say of the files (a wavelength taken from a header
    // row) stays in the line that names the pattern.
    const QStringList said = coreLinesOf([&] {
        for (const QString& path : paths) {
            // A FIFO or a device would block or never end.
            if (const QString fault = filesafety::readFault(path, qint64(limits.max_file_bytes)); !fault.isEmpty()) {
                prompts::critical(this, tr("Error"), tr("Cannot read %1").arg(fault));
                continue;
            }
            const QByteArray name = QFile::encodeName(QDir::toNativeSeparators(path));
            if (opened.isEmpty()) listingBytes = listingPathFor(name);
            int32_t status = 0;
            open_pattern_file(name.constData(), int32_t(name.size()), listingBytes.constData(),
                              int32_t(listingBytes.size()), opened.isEmpty() ? 0 : 1, &status);
            if (status == 0 && opened.isEmpty()) opened = path;
            count += status == 0 ? 1 : 0;
        }
    });
    if (!opened.isEmpty()) adoptOpenedPattern(opened, count, said);
}

void MainWindow::adoptOpenedPattern(const QString& path, int count, const QStringList& said) {
    setDefaultDir(QFileInfo(path).absolutePath());
    currentFile = QDir::toNativeSeparators(path);
    setWorkTitle(currentFile);
    addRecentFile(currentFile, "Data");
    // A new pattern starts a new project: Save asks for a name instead of
    // writing into the file of an earlier project.
    projectFile.clear();
    markWorkChanged();
    peaksSearched_ = peak_count() > 0 && peaksSearched_;
    takeObservedPeaks();
    ui->peakListWidget->refresh();
    updateReport();
    enablePatternState(true);
    const QString name = QFileInfo(path).fileName();
    const QString loaded = count > 1 ? tr("Patterns loaded: %1 and %2 more").arg(name).arg(count - 1)
                                     : tr("Pattern loaded: %1").arg(name);
    setStatusText((QStringList{loaded} + said).join(". "));
}

void MainWindow::onActionFileDropped(const QStringList& fileList) {
    if (searchRunning_) return;
    static const QStringList patternSuffixes = {"dat", "xy", "rtv", "gda", "xye", "xrdml", "pow"};
    QStringList accepted;
    for (const QString& path : fileList) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (patternSuffixes.contains(suffix)) {
            accepted << path;
        } else if (suffix == "vlp" && accepted.isEmpty()) {
            if (maybeSaveChanges(tr("Open Project"), tr("The current project has unsaved changes.\n"
                                                        "Do you want to save it before opening another one?")))
                loadProject(path);
            return;
        } else {
            prompts::critical(this, tr("Error"), path + tr(" is not a valid file type."));
        }
    }
    if (!accepted.isEmpty() && mayReplacePattern()) importPatterns(accepted);
}

void MainWindow::openRecentFile() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || searchRunning_) return;
    const QString path = action->data().toString();
    if (!QFileInfo::exists(path)) {
        prompts::critical(this, tr("Error"), path + tr(" does not exist."));
        return;
    }
    const int k = action->text().section('.', 0, 0).toInt();
    QSettings settings;
    const int n = settings.beginReadArray("velmorecentfiles");
    QString type;
    if (k >= 1 && k <= n) {
        settings.setArrayIndex(k - 1);
        type = settings.value("FileType").toString();
    }
    settings.endArray();
    if (type == "Data") {
        if (mayReplacePattern()) importPatterns({path});
    } else if (type == "Project") {
        if (maybeSaveChanges(tr("Open Project"), tr("The current project has unsaved changes.\n"
                                                    "Do you want to save it before opening another one?")))
            loadProject(path);
    }
}

// --------------------------------------------------------------- exports

void MainWindow::exportPattern(bool background) {
    QString filter = "XY files (*.xy)";
    const QString title = background ? tr("Export Background As") : tr("Export Data As");
    const QString path = SaveDialog::getSaveFileName(this, title, defaultDir(), baseName(currentFile),
                                                     "XY files (*.xy);; CIF files (*.cif)", "xy", filter);
    if (path.isEmpty() || refusedTarget(this, title, path)) return;
    setDefaultDir(QFileInfo(path).absolutePath());
    const int kind = filter.contains("cif", Qt::CaseInsensitive) ? VELMO_EXPORT_PDCIF
                                                                 : (background ? VELMO_EXPORT_BKXY : VELMO_EXPORT_XY);
    const QByteArray name = path.toLocal8Bit();
    int64_t size = 0;
    int32_t status = 0;
    export_pattern(kind, name.constData(), int32_t(name.size()), &size, &status);
    if (status != 0) return;  // the core said why
    const QByteArray text = takeCoreText(size);
    writeChosenFile(this, title, path, text, firstLine(text),
                    background ? tr("Background exported: %1") : tr("Pattern exported: %1"));
}

void MainWindow::onActionExportDiffractionPattern() { exportPattern(false); }
void MainWindow::onActionBackgroundExportTriggered() { exportPattern(true); }

void MainWindow::onActionLoadPeaksTriggered() {
    ui->peakDockWidget->show();
    ui->peakDockWidget->raise();
    QString selected = "2 theta values (*.dat *.txt *.pea)";
    const QString path = prompts::openFileName(this, tr("Load File"), defaultDir(),
                                               "2 theta values (*.dat *.txt *.pea);;d values (*.dat *.txt *.pea)",
                                               &selected);
    if (path.isEmpty()) return;
    const QByteArray name = path.toUtf8();
    int32_t result = 0;
    const int32_t format = selected.startsWith("2 theta") ? VELMO_PEAKS_TWOTHETA : VELMO_PEAKS_D;
    // What the reader says of the file (the values it passed over) stays
    // in the line that counts the peaks.
    const QStringList said = coreLinesOf([&] { load_peaks(name.constData(), int32_t(name.size()), format, &result); });
    // The peaks read are the list now, as after a peak search; a file the
    // core refused left the work as it was.
    if (result != 0) {
        showPeakCountAgain();
        return;
    }
    peaksSearched_ = false;  // read, not searched
    ui->peakListWidget->refresh();
    takeObservedPeaks();
    markWorkChanged();
    updateReport();
    showPeakCount(said);
}

void MainWindow::onActionSavePeaksTriggered() {
    // The core writes 2θ values, d values and the peak table; it has no
    // writer for the indexing programs' input files.
    const QStringList names = {"2 theta values (*.dat *.txt *.pea)", "d values (*.dat *.txt *.pea)",
                               "Peak list (*.txt)"};
    const int codes[] = {VELMO_PEAKS_TWOTHETA, VELMO_PEAKS_D, VELMO_PEAKS_TABLE};
    QString selected = names.first();
    const QString path = SaveDialog::getSaveFileName(this, tr("Save Peaks As"), defaultDir(), baseName(currentFile),
                                                     names.join(";;"), "txt", selected);
    if (path.isEmpty() || refusedTarget(this, tr("Save Peaks As"), path)) return;
    const int code = codes[std::max<qsizetype>(names.indexOf(selected), 0)];
    int64_t size = 0;
    int32_t status = 0;
    save_peaks(code, &size, &status);
    if (status != 0) return;  // the core said why
    const QByteArray text = takeCoreText(size);
    writeChosenFile(this, tr("Save Peaks As"), path, text, firstLine(text), tr("Peaks saved: %1"));
}

void MainWindow::onActionImagePowderPatternTriggered() {
    const QString filters = "PNG (*.png);;PDF (*.pdf);;BMP (*.bmp);;JPEG (*.jpeg *jpg *jpe)";
    QSettings settings;
    QString selected = settings.value("velmoimagefilter", "PNG (*.png)").toString();
    const QString path = SaveDialog::getSaveFileName(this, tr("Export Image As"), defaultDir(), baseName(currentFile),
                                               filters, "png", selected);
    settings.setValue("velmoimagefilter", selected);
    if (path.isEmpty()) return;
    // The writer follows the ending, compared without case; a name without
    // a known ending ("plot", "plot.png ") is written as it was confirmed,
    // in the format of the chosen filter: no other name is made after the
    // dialog asked about this one.
    static const QStringList endings = {"png", "jpg", "jpeg", "jpe", "bmp", "pdf"};
    QString typed = QFileInfo(path).suffix();  // as written: the settings box is told this
    QString suffix = typed.toLower();
    if (!endings.contains(suffix)) {
        suffix = selected.startsWith("PDF") ? "pdf" : selected.startsWith("BMP") ? "bmp"
                                                  : selected.startsWith("JPEG") ? "jpg"
                                                                                : "png";
        typed = suffix;
    }
    if (refusedTarget(this, tr("Export Image"), path)) return;
    ImgSettingsDialog dialog(this, typed);
    if (prompts::run(dialog) != QDialog::Accepted) return;
    setDefaultDir(QFileInfo(path).absolutePath());
    // What every image of the kind begins with.
    const QByteArray leading = suffix == "pdf"   ? kPdfStart
                               : suffix == "bmp" ? QByteArrayLiteral("BM")
                               : suffix == "png" ? QByteArrayLiteral("\x89PNG\r\n\x1a\n")
                                                 : QByteArrayLiteral("\xff\xd8\xff");
    // Written as a text file is (writeChosenFile): a file of its own beside
    // the chosen one takes its name once the image is whole.
    filesafety::PendingFile file(path, leading);
    QString error = file.fault();
    if (error.isEmpty() &&
        ui->xpdWidget->exportImage(file.device(), suffix, dialog.scale(), dialog.isTransparent(), &error)) {
        file.commit(error);
    } else {
        // A write the disk refused is said as the system says it.
        if (const QString refused = file.writeError(); !refused.isEmpty()) error = refused;
        file.discard();
    }
    sayWritten(this, tr("Export Image"), path, error, file.cleared(), tr("Image exported: %1"));
}

namespace {

// A PDF writer with the settings the print dialog gave the printer.
void takePrinterSettings(QPdfWriter& pdf, const QPrinter& printer) {
    pdf.setResolution(printer.resolution());
    pdf.setPageLayout(printer.pageLayout());
    pdf.setPageRanges(printer.pageRanges());
    pdf.setPdfVersion(printer.pdfVersion());
    pdf.setTitle(printer.docName());
    pdf.setCreator(printer.creator());
}

}  // namespace

void MainWindow::onActionPrintTriggered() {
    PrintDialog chooser(this);
    if (prompts::run(chooser) != QDialog::Accepted) return;
    const auto area = PrintDialog::Area(chooser.selectedArea());
    // A card page or an analysis of nothing would print a page of nothing:
    // nothing is asked, nothing written.
    const QString empty = area == PrintDialog::Card && ui->cardBrowser->document()->isEmpty()
                              ? tr("no card is shown")
                          : area == PrintDialog::QuantitativeAnalysis && ui->quantWidget->phases().isEmpty()
                              ? tr("no phase is accepted")
                              : QString();
    if (!empty.isEmpty()) {
        setStatusText(tr("Nothing to print: %1").arg(empty));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (prompts::run(dialog) != QDialog::Accepted) return;
    // A print to a file writes a file of its own beside the one chosen,
    // each write checked, which takes the chosen name once the print is
    // whole: a print cancelled or failed midway (a full disk) leaves the
    // chosen file as it was.
    const QString chosen = printer.outputFileName();
    std::optional<filesafety::PendingFile> file;
    std::optional<QPdfWriter> pdf;
    QPagedPaintDevice* device = &printer;
    if (!chosen.isEmpty()) {
        file.emplace(chosen, kPdfStart);
        if (!file->fault().isEmpty()) {
            setStatusText(QStringList{tr("Nothing was printed: %1").arg(file->fault()),
                                      filesafety::leftoversLine(file->cleared())}
                              .join('\n'));
            return;
        }
        pdf.emplace(file->device());
        takePrinterSettings(*pdf, printer);
        device = &*pdf;
    }
    const int resolution = pdf ? pdf->resolution() : printer.resolution();
    const QString fileName = file ? QFileInfo(chosen).fileName() : QString();
    // A table as the window shows it, every row, page by page.
    auto printTable = [&](const QAbstractItemView* view, const QAbstractItemModel* model, const QString& title,
                          const QList<int>& leaveOut) {
        QFont font = QApplication::font();
        font.setPointSizeF(9);
        const TablePages pages(shownTable(view, model, title, leaveOut), font, device);
        const PrintResult result = printShowingProgress(
            device, pages.pageCount(), [&pages](QPainter& painter, int index) { pages.drawPage(painter, index); },
            title, this);
        return std::pair{result, printLine(result, title, fileName, model ? model->rowCount() : 0)};
    };
    // One page: a picture drawn to fit it within a margin of its own, for a
    // page whose layout leaves none (a PDF's).
    auto printPicture = [&](const QString& title, const std::function<void(QPainter&, QRect)>& draw) {
        const QSize page = device->pageLayout().paintRectPixels(resolution).size();
        const int margin = std::max(page.width(), page.height()) / 25;
        const QRect fitted(QPoint(margin, margin), page - QSize(2 * margin, 2 * margin));
        const PrintResult result =
            printShowingProgress(device, 1, [&](QPainter& painter, int) { draw(painter, fitted); }, title, this);
        return std::pair{result, printLine(result, title, fileName)};
    };
    PrintResult result;
    QString line;
    switch (area) {
        case PrintDialog::Report:
            result = printReportShowingProgress(*ui->reportWidget, device, this);
            line = reportPrintLine(result, fileName);
            break;
        case PrintDialog::ResultList:
            std::tie(result, line) =
                printTable(ui->resultsWidget->table(), ui->resultsWidget->resultModel(), tr("Result List"), {0});
            break;
        case PrintDialog::PeakList:
            std::tie(result, line) =
                printTable(ui->peakListWidget->tableView(), ui->peakListWidget->tableModel(), tr("Peak List"), {});
            break;
        case PrintDialog::PatternGraphics:
            std::tie(result, line) = printPicture(
                tr("Pattern Graphics"),
                [this](QPainter& painter, QRect room) { ui->xpdWidget->drawFitted(painter, room); });
            break;
        case PrintDialog::Card: {
            const ReportPages pages(ui->cardBrowser->document()->toHtml(), QString(), PeakTableCells{}, QString(),
                                    ui->cardBrowser->document()->defaultFont(), device);
            result = printShowingProgress(
                device, pages.pageCount(), [&pages](QPainter& painter, int index) { pages.drawPage(painter, index); },
                tr("Card"), this);
            line = printLine(result, tr("Card"), fileName);
            break;
        }
        case PrintDialog::QuantitativeAnalysis:
            std::tie(result, line) = printPicture(tr("Quantitative Analysis"), [this](QPainter& painter, QRect room) {
                const QPixmap pm = ui->quantWidget->grab();
                painter.drawPixmap(QRect(room.topLeft(), pm.size().scaled(room.size(), Qt::KeepAspectRatio)), pm);
            });
            break;
        case PrintDialog::Compare:
            std::tie(result, line) =
                printTable(ui->peakCompareWidget->tableView(), ui->peakCompareWidget->model(), tr("Compare"), {});
            break;
    }
    const bool whole = result.outcome == PrintOutcome::Printed;
    if (file) {
        pdf.reset();  // the writer has ended its document
        QString error;
        if (!whole) file->discard();
        else if (!file->commit(error)) line = tr("Nothing was printed to %1: %2").arg(chosen, error);
        line = QStringList{line, filesafety::leftoversLine(file->cleared())}.join('\n');
    }
    if (!line.trimmed().isEmpty()) setStatusText(line);
}

namespace {

void openManual(QWidget* parent, const QStringList& candidates, const QString& missing) {
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const QString& c : candidates) {
        const QString path = dir.absoluteFilePath(c);
        if (QFileInfo::exists(path)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
            return;
        }
    }
    prompts::information(parent, QObject::tr("Documentation"), missing);
}

}  // namespace

void MainWindow::onActionDocumentationHtmlTriggered() {
    openManual(this,
               {"../docs/site/index.html", "../../docs/site/index.html", "../share/velmo/docs/index.html",
                "docs/index.html"},
               tr("HTML documentation not found.\nRun 'mkdocs build' inside the docs/ folder to generate it."));
}

void MainWindow::onActionDocumentationPdfTriggered() {
    openManual(this,
               {"../docs/velmo_manual.pdf", "../../docs/velmo_manual.pdf", "../share/velmo/docs/velmo_manual.pdf",
                "docs/velmo_manual.pdf"},
               tr("PDF documentation not found.\nRun 'bash docs/make_pdf.sh' to generate it."));
}

// ---------------------------------------------------- processing and view

// The processing dialogs change the core's work while they are open; the
// peak table, the search set and the report follow each change.  A dialog
// that closes on other work than it opened on (after OK, as a rule: Cancel
// puts the work back) leaves unsaved work.
void MainWindow::connectProcessingDialogs() {
    connect(peakSearchDialog, &PeakSearchDialog::peakListChanged, this, &MainWindow::followCorePeaks);
    connect(rangeDialog, &RangeDialog::patternChanged, this, &MainWindow::followCorePeaks);
    for (QDialog* d : {static_cast<QDialog*>(peakSearchDialog), static_cast<QDialog*>(backgroundDialog),
                       static_cast<QDialog*>(smoothingDialog), static_cast<QDialog*>(rangeDialog)})
        connect(d, &QDialog::finished, this, [this, d] { onProcessingDialogFinished(d); });
}

// The number under which the core keeps a dialog's work of its opening.
MainWindow::WorkSlot MainWindow::workSlot(const QDialog* dialog) const {
    if (dialog == peakSearchDialog) return PeakSearchWork;
    if (dialog == backgroundDialog) return BackgroundWork;
    if (dialog == smoothingDialog) return SmoothingWork;
    if (dialog == rangeDialog) return RangeWork;
    return NoWorkSlot;
}

// The range dialog leaves the Pattern menu on: a dialog opened again while
// it is shown keeps the work of its first opening.
void MainWindow::onProcessingDialogOpening(QDialog* dialog) {
    if (!dialog->isVisible() || !workKept_.contains(dialog)) {
        keep_work_state(workSlot(dialog));
        workKept_.insert(dialog);
    }
}

// Cancel (Escape, closing the window) leaves the work as the dialog found
// it, value for value: what the dialog's own undo recomputes (a background
// fitted anew, a search run again) is replaced by what was there.  The
// core answers whether the work a project keeps has changed since.
void MainWindow::onProcessingDialogFinished(QDialog* dialog) {
    const WorkSlot slot = workSlot(dialog);
    const bool kept = workKept_.remove(dialog);
    if (dialog->result() == QDialog::Rejected && kept) restore_work_state(slot);
    if (!kept || work_state_changed(slot) != 0) {
        markWorkChanged();
        // The peaks the peak-search dialog leaves are those its search found.
        if (dialog == peakSearchDialog && dialog->result() == QDialog::Accepted) peaksSearched_ = true;
    }
    forget_work_state(slot);
    followCorePeaks();
    showPeakCountAgain();
}

// A status line that counts the peaks counts the list there is now.
void MainWindow::showPeakCountAgain() {
    static const QString prefix = QStringLiteral("Number of peaks: ");
    if (statusText().startsWith(prefix)) showPeakCount();
}

void MainWindow::showPeakCount(const QStringList& said) {
    setStatusText((QStringList{QStringLiteral("Number of peaks: %1").arg(peak_count())} + said).join(". "));
}

// After a dialog step: the table, and the search set it feeds, are renewed
// only when the core's list is no longer the one the table shows, so that
// a step that leaves the peaks alone keeps a search set thinned out by
// accepted phases.
void MainWindow::followCorePeaks() {
    if (!ui->peakListWidget->showsCoreList()) {
        ui->peakListWidget->refresh();
        takeObservedPeaks();
    }
    updateReport();
}

void MainWindow::onActionBackgroundTriggered() {
    onProcessingDialogOpening(backgroundDialog);
    backgroundDialog->showForCurrentPattern();
    backgroundDialog->show();
}

void MainWindow::onActionSubtractBackgroundTriggered() {
    subtract_background();
    markWorkChanged();
    updateReport();
}

void MainWindow::onActionSmoothingTriggered() {
    onProcessingDialogOpening(smoothingDialog);
    smoothingDialog->showForCurrentPattern();
    smoothingDialog->show();
}

void MainWindow::onActionKAlpha2StrippingTriggered() {
    strip_kalpha2();
    markWorkChanged();
    ui->peakListWidget->refresh();
    updateReport();
}

void MainWindow::onActionPeakSearchTriggered() {
    ui->peakDockWidget->show();
    ui->peakDockWidget->raise();
    run_peak_search();
    markWorkChanged();
    ui->peakListWidget->refresh();
    takeObservedPeaks();
    updateReport();
}

void MainWindow::onActionPeakSearchConditionsTriggered() {
    ui->peakDockWidget->show();
    ui->peakDockWidget->raise();
    onProcessingDialogOpening(peakSearchDialog);
    peakSearchDialog->showForCurrentPattern();
    peakSearchDialog->show();
}

void MainWindow::onActionRangeTriggered() {
    onProcessingDialogOpening(rangeDialog);
    rangeDialog->show();
    rangeDialog->showWithCursors(rangeCursors_);
}

void MainWindow::onActionPlotStyleTriggered() {
    plotStyleDialog->loadFromPlot(ui->xpdWidget);
    plotStyleDialog->show();
}

void MainWindow::onActionResetZoomTriggered() {
    ui->xpdWidget->xAxis->rescale(true);
    ui->xpdWidget->updateReflectionTicks(true);
}

void MainWindow::onActionAutoscaleTriggered() { ui->xpdWidget->autoscaleY(); }

void MainWindow::onActionSearchMatchOptionsTriggered() {
    SearchOptionsDialog dialog(this);
    prompts::run(dialog);
}

void MainWindow::onActionDefaultLayoutTriggered() { restoreState(defaultLayoutState, 0); }

void MainWindow::onActionAboutTriggered() { aboutDialog->show(); }

void MainWindow::onActionCheckForUpdatesTriggered() {
    auto* tool = new MaintenanceTool(this);
    connect(tool, &MaintenanceTool::stateChanged, this,
            [this, tool](MaintenanceTool::ProcessState state) { startUpdaterWhenDone(tool, int(state)); });
    tool->checkUpdate();
}

void MainWindow::startUpdaterWhenDone(MaintenanceTool* tool, int state) {
    if (state == MaintenanceTool::NotRunning && tool && tool->hasUpdate())
        tool->startMaintenanceTool(MaintenanceTool::StartUpdater);
}
