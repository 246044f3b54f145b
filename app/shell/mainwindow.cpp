#include "app/shell/mainwindow.hpp"

#include "app/dbbuild/managedatabasesdialog.hpp"
#include "app/search/appstate.hpp"
#include "app/widgets/tablechooser.hpp"
#include "app/search/searchsteps.hpp"
#include "app/widgets/prompts.hpp"
#include "app/widgets/statusline.hpp"
#include "app/shell/buildinfo.hpp"
#include "app/shell/ui_mainwindow.hpp"
#include "app/results/cardcolor.hpp"
#include "app/results/peaksearchconditions.hpp"
#include "app/results/reportwidget.hpp"

#include "bridge/velmo_core.h"

#include <QActionGroup>
#include <QChildEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QProgressBar>
#include <QScreen>
#include <QTabBar>
#include <QTextDocument>
#include <QSettings>

MainWindow* theMainWindow = nullptr;
QString MainWindow::dataFolder_;

void MainWindow::setDataFolder(const QString& folder) {
    dataFolder_ = folder;
    ManageDatabasesDialog::setDataFolder(folder);
}
QString MainWindow::dataFolder() { return dataFolder_; }

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui_MainWindow) {
    ui->setupUi(this);
    peakPlot_ = makePeakListPlot(ui->xpdWidget);
    rangeCursors_ = makeRangeCursors(ui->xpdWidget, this);
    ui->peakListWidget->setPlot(peakPlot_);
    ui->cardBrowser->setOpenExternalLinks(true);
    ui->resultsWidget->followToolBarIconSize(ui->toolBarEntry);
    ui->resultsWidget->setContextMenuActions({ui->actionLoad_Add, nullptr, ui->actionAccept_Selected_Entries,
                                              ui->actionDelete, ui->actionChange_Color});
    tabifyDockWidget(ui->peakDockWidget, ui->dockWidgetCompare);
    tabifyDockWidget(ui->dockWidgetCompare, ui->dockWidgetCard);
    tabifyDockWidget(ui->dockWidgetCard, ui->dockWidgetQuant);
    tabifyDockWidget(ui->dockWidgetQuant, ui->dockWidgetReport);
    ui->peakDockWidget->raise();
    // A report under another tab is built only when its tab comes up.
    ui->reportWidget->setCovered(true);
    connect(ui->dockWidgetReport, &QDockWidget::visibilityChanged, ui->reportWidget,
            [report = ui->reportWidget](bool shown) { report->setCovered(!shown); });
    setWorkTitle(QGuiApplication::applicationDisplayName() + "-" + QCoreApplication::applicationVersion());

    statusLabel = new StatusLine(this);
    statusLabel->setObjectName("statusLabel");
    statusLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(true);
    progressBar->hide();
    statusBar()->addPermanentWidget(statusLabel, 3);
    statusBar()->addPermanentWidget(progressBar, 1);
    connect(statusBar(), &QStatusBar::messageChanged, this, &MainWindow::onStatusMessageChanged);

    auto* zoomGroup = new QActionGroup(this);
    zoomGroup->setExclusive(true);
    for (QAction* a : {ui->actionSelection_Mode, ui->actionHorizontal_Zoom, ui->actionRectangle_Zoom, ui->actionPan,
                       ui->actionAdd_Background_Point, ui->actionDelete_Background_Point, ui->actionAdd_Peak,
                       ui->actionDelete_Peak})
        zoomGroup->addAction(a);
    connect(zoomGroup, &QActionGroup::triggered, this, &MainWindow::zoomGroupTriggered);

    createDialogs();
    connectActions();
    restoreMouseActionSetting();

    XpdViewWidget* plot = ui->xpdWidget;
    plot->setStatusLabels(ui->plotLabel1, ui->plotLabel2, ui->plotLabel3);
    plot->setScrollBar(ui->horizontalScrollBar);
    plot->connectAddDeletePoint();
    plot->connectSelectionChanged();
    connect(plot, &XpdViewWidget::deleteSelectedPeaksSignal, this, &MainWindow::onDeleteSelectedPeaks);
    connect(plot, &XpdViewWidget::addDeletePointSignal, this, &MainWindow::onAddDeletePoint);
    connect(plot, &XpdViewWidget::fileDropped, this, &MainWindow::onActionFileDropped);
    ui->actionLegend->setChecked(plot->plotSettings().legendVisible);
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QWidget::customContextMenuRequested, this, &MainWindow::showPlotContextMenu);

    defaultLayoutState = saveState(0);
    restoreLayoutState();

    for (int i = 0; i < 10; ++i) {
        auto* a = new QAction(this);
        a->setVisible(false);
        connect(a, &QAction::triggered, this, &MainWindow::openRecentFile);
        ui->menuRecent->addAction(a);
        recentFileActions.append(a);
    }
    updateRecentFilesMenu();

    enablePatternState(false);
    setTableChooserParent(this);
    theMainWindow = this;
}

MainWindow::~MainWindow() {
    if (theMainWindow == this) {
        theMainWindow = nullptr;
        setTableChooserParent(nullptr);
    }
    ui->peakListWidget->setPlot(nullptr);
    delete peakPlot_;
    delete ui;
}

// The window makes a tab bar for each stack of docks.  Every tab stays in
// sight, its title whole ("Pe…", "Comp…" said nothing): the bar neither
// cuts the titles nor scrolls, so the stack is never made narrower than its
// titles.  A bar that scrolled hid its last tabs (Report) as soon as a title
// grew, the card's taking its id when a project or a search shows a card.
void MainWindow::childEvent(QChildEvent* event) {
    QMainWindow::childEvent(event);
    if (event->type() != QEvent::ChildPolished) return;
    if (auto* bar = qobject_cast<QTabBar*>(event->child())) {
        bar->setElideMode(Qt::ElideNone);
        bar->setUsesScrollButtons(false);
    }
}

void MainWindow::createDialogs() {
    peakSearchDialog = new PeakSearchDialog(this);
    backgroundDialog = new BackgroundDialog(this);
    restraintsDialog = new RestraintsDialog(this);
    smoothingDialog = new SmoothingDialog(this);
    rangeDialog = new RangeDialog(this);
    plotStyleDialog = new PlotStyleDialog(this);
    aboutDialog = new AboutDialog(this);
    // The addresses are settings of the build; the link text is the address.
    const ProgramLinks links = programLinks();
    aboutDialog->setWebsite(links.website, QString());
    aboutDialog->setContacts(links.contacts, QString());
    aboutDialog->setCitation(links.citation, QString());

    DbResultsWidget* results = ui->resultsWidget;
    connect(results, &DbResultsWidget::hasResultsChanged, restraintsDialog, &RestraintsDialog::setMergeEnabled);
    connect(restraintsDialog, &RestraintsDialog::loadCardsRequested, this, &MainWindow::onLoadCardsRequested);
    connect(restraintsDialog, &RestraintsDialog::loadAndMergeCardsRequested, this,
            &MainWindow::onLoadAndMergeCardsRequested);
    connect(restraintsDialog, &RestraintsDialog::searchWithRestraintsRequested, this,
            &MainWindow::onRestraintsSearchMatch);
    connect(results, &DbResultsWidget::cardSelected, this, &MainWindow::showCardInfo);
    connect(ui->quantWidget, &QuantWidget::cardSelected, this, &MainWindow::showCardInfo);
    connect(results, &DbResultsWidget::cardDataSelected, this, &MainWindow::onCardDataSelected);
    connect(results, &DbResultsWidget::entrySelectionChanged, this, &MainWindow::onEntrySelectionChanged);
    connect(results, &DbResultsWidget::phaseAccepted, this, &MainWindow::onPhaseAccepted);
    connect(ui->quantWidget, &QuantWidget::phaseRemoved, this, &MainWindow::onPhaseRemoved);
    connect(ui->peakCompareWidget, &PeakCompareWidget::selectedComparePointsChanged, this,
            &MainWindow::onCompareSelectionChanged);
    connectProcessingDialogs();
}

void MainWindow::connectActions() {
    Ui_MainWindow& u = *ui;
    connect(u.actionNew, &QAction::triggered, this, &MainWindow::onActionNewTriggered);
    connect(u.actionImportDiffractionPattern, &QAction::triggered, this,
            &MainWindow::onActionImportDiffractionPatternTriggered);
    connect(u.actionOpen_Project, &QAction::triggered, this, &MainWindow::onActionLoadProjectTriggered);
    connect(u.actionSave_Project, &QAction::triggered, this, &MainWindow::onActionSaveProjectTriggered);
    connect(u.actionSave_Project_As, &QAction::triggered, this, &MainWindow::onActionSaveProjectAsTriggered);
    connect(u.actionExport_Diffraction_Pattern, &QAction::triggered, this,
            &MainWindow::onActionExportDiffractionPattern);
    connect(u.actionImage_Powder_Pattern, &QAction::triggered, this,
            &MainWindow::onActionImagePowderPatternTriggered);
    connect(u.actionExit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(u.actionRange, &QAction::triggered, this, &MainWindow::onActionRangeTriggered);
    connect(u.actionBackground, &QAction::triggered, this, &MainWindow::onActionBackgroundTriggered);
    connect(u.actionExport_Background, &QAction::triggered, this, &MainWindow::onActionBackgroundExportTriggered);
    connect(u.actionSubtract_Background, &QAction::triggered, this, &MainWindow::onActionSubtractBackgroundTriggered);
    connect(u.actionSmoothing, &QAction::triggered, this, &MainWindow::onActionSmoothingTriggered);
    connect(u.actionK_alpha2_Stripping, &QAction::triggered, this, &MainWindow::onActionKAlpha2StrippingTriggered);
    connect(u.actionPeak_Search, &QAction::triggered, this, &MainWindow::onActionPeakSearchTriggered);
    connect(u.actionLoad_Peaks, &QAction::triggered, this, &MainWindow::onActionLoadPeaksTriggered);
    connect(u.actionSave_Peaks, &QAction::triggered, this, &MainWindow::onActionSavePeaksTriggered);
    connect(u.actionPeak_Search_Conditions, &QAction::triggered, this,
            &MainWindow::onActionPeakSearchConditionsTriggered);
    connect(u.actionPlot_Style, &QAction::triggered, this, &MainWindow::onActionPlotStyleTriggered);
    connect(u.actionReset_Zoom, &QAction::triggered, this, &MainWindow::onActionResetZoomTriggered);
    connect(u.actionAutoscale, &QAction::triggered, this, &MainWindow::onActionAutoscaleTriggered);
    connect(u.actionLegend, &QAction::triggered, this, &MainWindow::onLegendToggled);

    connect(plotStyleDialog, &PlotStyleDialog::dialogClosed, this, &MainWindow::plotStyleClosed);
    connect(plotStyleDialog, &PlotStyleDialog::applyOffsetRequested, this, &MainWindow::onApplyOffsetRequested);
    connect(plotStyleDialog, &PlotStyleDialog::redrawRequested, this, &MainWindow::onRedrawRequested);

    connect(u.actionSearch_Match, &QAction::triggered, this, &MainWindow::onActionSearchMatchTriggered);
    connect(u.actionSearch_Match_Options, &QAction::triggered, this, &MainWindow::onActionSearchMatchOptionsTriggered);
    connect(u.actionRestraints, &QAction::triggered, this, &MainWindow::actionRestraintsTriggered);
    connect(u.actionTestDatabase, &QAction::triggered, this, &MainWindow::onActionTestDatabaseTriggered);
    connect(u.actionCancel_Search, &QAction::triggered, this, &MainWindow::onActionCancelSearchTriggered);
    connect(u.actionLoad_Add, &QAction::triggered, this, &MainWindow::onActionLoadAddTriggered);
    connect(u.actionManage_Databases, &QAction::triggered, this, &MainWindow::actionManageDatabasesTriggered);

    u.actionRecalculate_FOM->setEnabled(false);
    connect(u.resultsWidget, &DbResultsWidget::hasResultsChanged, u.actionRecalculate_FOM, &QAction::setEnabled);
    connect(u.actionRecalculate_FOM, &QAction::triggered, this, &MainWindow::onActionRecalculateFomTriggered);

    if (QMenu* popup = createPopupMenu()) {
        for (QAction* a : popup->actions()) {
            if (!a->isSeparator()) u.menuWindow->addAction(a);
        }
        delete popup;
    }

    connect(u.actionDefault_Layout, &QAction::triggered, this, &MainWindow::onActionDefaultLayoutTriggered);
    connect(u.actionDocumentation_HTML, &QAction::triggered, this, &MainWindow::onActionDocumentationHtmlTriggered);
    connect(u.actionDocumentation_PDF, &QAction::triggered, this, &MainWindow::onActionDocumentationPdfTriggered);
    connect(u.actionPrint, &QAction::triggered, this, &MainWindow::onActionPrintTriggered);
    connect(u.actionCheck_for_Updates, &QAction::triggered, this, &MainWindow::onActionCheckForUpdatesTriggered);
    connect(u.actionAbout, &QAction::triggered, this, &MainWindow::onActionAboutTriggered);

    u.actionAccept_Selected_Entries->setEnabled(false);
    u.actionDelete->setEnabled(false);
    u.actionChange_Color->setEnabled(false);
    connect(u.resultsWidget, &DbResultsWidget::hasResultsChanged, this, &MainWindow::onResultStateChanged);
    // The report lists the cards of the table: every change of the list
    // (a search, a residual search, a deletion, an accepted or returned
    // phase) goes to it.
    connect(u.resultsWidget, &DbResultsWidget::hasResultsChanged, this, &MainWindow::updateReport);
    connect(u.resultsWidget, &DbResultsWidget::entrySelectionChanged, this, &MainWindow::onResultStateChanged);

    connect(u.actionAccept_Selected_Entries, &QAction::triggered, this, &MainWindow::onAcceptSelectedEntries);
    connect(u.actionChange_Color, &QAction::triggered, this, &MainWindow::onChangeColor);
    connect(u.resultsWidget, &DbResultsWidget::cardColorChanged, this, &MainWindow::onCardColorChanged);
    connect(u.actionDelete, &QAction::triggered, this, &MainWindow::onDeleteSelectedEntries);
    connect(u.resultsWidget, &DbResultsWidget::selectedCardsChanged, this, &MainWindow::onCardsSelected);
    connect(u.quantWidget, &QuantWidget::selectedPhasesChanged, this, &MainWindow::onCardsSelected);
    // A peak typed into the table is part of the work as much as a found
    // one: the search set, the report and the project follow the new list.
    connect(u.peakListWidget, &PeakListWidget::peaksEdited, this, [this] {
        markWorkChanged();
        takeObservedPeaks();
        updateReport();
        showPeakCountAgain();
    });
}

// ------------------------------------------------------------ entries

XpdViewWidget* MainWindow::xpdView() const { return ui->xpdWidget; }

void MainWindow::setStatusText(const QString& text) { statusLabel->setMessage(text); }

void MainWindow::sayCoreText(const QString& text) {
    setStatusText(text);
    if (coreSaid_ && !text.trimmed().isEmpty()) coreSaid_->append(text);
}

void MainWindow::setWorkTitle(const QString& title) {
    setWindowTitle(title + "[*]");
    setWindowModified(!projectSaved);
}

void MainWindow::markWorkChanged() {
    projectSaved = false;
    setWindowModified(true);
    const QString savedLine = tr("Project saved: ");
    const QString shown = statusLabel ? statusText().section('\n', 0, 0) : QString();
    if (!shown.startsWith(savedLine)) return;
    setStatusText(tr("Project changed since it was saved: %1").arg(shown.mid(savedLine.size())));
}

void MainWindow::markWorkSaved() {
    projectSaved = true;
    setWindowModified(false);
}
QString MainWindow::statusText() const { return statusLabel->message(); }

void MainWindow::onPeaksChanged() {
    markWorkChanged();  // a new or edited peak list is part of the work
    // The core says so after each of its searches (and after reading a
    // peak file, whose reader says otherwise when it returns).
    peaksSearched_ = true;
    // Also while the Peaks tab is hidden: raised later, it must not show
    // an older list.
    ui->peakListWidget->refresh();
    takeObservedPeaks();
    updateReport();
}

// The search set and the comparison take the core's peak list together:
// every road that renews the list renews both, so that the comparison never
// sets the cards beside the peaks of another pattern or of none.
void MainWindow::takeObservedPeaks() {
    passObservedPeaks();
    ui->peakCompareWidget->setObservedPeaks(AppState::observedPeaks());
}

void MainWindow::showSearchProgress(int done, int total) {
    progressBar->setValue(total > 0 ? int(qint64(done) * 100 / total) : 0);
    QCoreApplication::processEvents();
}

// Every road that changes the core's current pattern (open, import,
// project, Kα2 stripping) ends in a redraw of its curves; New and a project
// without a pattern empty the core's patterns and take the wavelength
// themselves.
void MainWindow::finishCoreRedraw() {
    takeCoreWavelength();
    ui->xpdWidget->rescalePlot();
}

// The wavelength of the work goes to the plot and the comparison, which
// show the cards' lines at their 2θ there, and to the card page; the
// searches are run at it.  Wavelengths are compared as the core holds
// them, in single precision.
void MainWindow::takeCoreWavelength() {
    const double wavelength = pattern_wavelength(nullptr);
    const bool changed = float(wavelength) != float(wavelength_);
    wavelength_ = wavelength;
    ui->xpdWidget->setWavelength(wavelength);
    ui->peakCompareWidget->setWavelength(wavelength);
    if (changed && !shownCardId_.isEmpty()) showCardInfo(shownCardId_);
}

// ------------------------------------------------------ enabled actions

void MainWindow::setEnabledActions(EnabledActions action, bool) {
    switch (action) {
    case InitAction:
        enablePatternState(false);
        break;
    case PatternAction:
        enablePatternState(true);
        break;
    case DialogOpenAction:
        setMenuActionsEnabled(ui->menuFile, false);
        setMenuActionsEnabled(ui->menuPattern, false);
        ui->actionSearch_Match->setEnabled(false);
        break;
    case RunAction:
        setMenuActionsEnabled(ui->menuFile, false);
        setMenuActionsEnabled(ui->menuPattern, false);
        setMenuActionsEnabled(ui->menuDatabase, false);
        setMenuActionsEnabled(ui->menuEntry, false);
        ui->actionCancel_Search->setEnabled(true);
        break;
    case SaveAction:
        saveActionStates();
        break;
    case RestoreAction:
        restoreActionStates();
        break;
    case PeaksAction:
        setMenuActionsEnabled(ui->menuPattern, true);
        break;
    case StructureAction: case PatternAndStructureAction: case RunSkipAction: case NextAction: case PhaseAction:
    case IntervalsAction: case ExtraAction: case ExtraBackgroundAction: case ProfileAction: case CycleAction:
        break;  // groups of actions this window does not have
    }
}

void MainWindow::enablePatternState(bool on) {
    for (QAction* a : {ui->actionSave_Project, ui->actionSave_Project_As, ui->actionExport_Diffraction_Pattern,
                       ui->actionImage_Powder_Pattern, ui->actionSearch_Match})
        a->setEnabled(on);
    setMenuActionsEnabled(ui->menuPattern, on);
    setMenuActionsEnabled(ui->menuView, on);
}

void MainWindow::setMenuActionsEnabled(QWidget* widget, bool on) {
    if (!widget) return;
    for (QAction* a : widget->actions()) a->setEnabled(on);
    for (QMenu* m : widget->findChildren<QMenu*>()) {
        m->setEnabled(on);
        for (QAction* a : m->actions()) a->setEnabled(on);
    }
}

void MainWindow::saveActionStates() {
    savedActionStates.clear();
    for (QAction* a : menuBar()->actions()) {
        savedActionStates.insert(a, a->isEnabled());
        if (a->isEnabled() && a->menu()) collectActionStates(a->menu());
    }
}

void MainWindow::collectActionStates(QMenu* menu) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        savedActionStates.insert(a, a->isEnabled());
        if (a->menu() && a->isEnabled()) collectActionStates(a->menu());
    }
}

void MainWindow::restoreActionStates() {
    for (auto it = savedActionStates.cbegin(); it != savedActionStates.cend(); ++it) {
        if (QMenu* m = it.key()->menu())
            m->setEnabled(it.value());
        else
            it.key()->setEnabled(it.value());
    }
    enableRecentFileEntries();
}

// The recent-file entries are usable whenever the Recent menu is.  Qt
// reports a hidden action as disabled, so the state recorded for an entry
// that was hidden then says nothing about it, and an entry shown later
// must not inherit it.
void MainWindow::enableRecentFileEntries() {
    const bool on = ui->menuRecent->isEnabled() && ui->menuRecent->menuAction()->isEnabled();
    for (QAction* a : recentFileActions) a->setEnabled(on);
}

// -------------------------------------------------------- mouse actions

void MainWindow::setMouseAction(MouseAction action) {
    if (action == currentMouseAction) return;
    switch (action) {
    case NoZoom: ui->actionSelection_Mode->setChecked(true); break;
    case HorizontalZoom: ui->actionHorizontal_Zoom->setChecked(true); break;
    case RectangleZoom: ui->actionRectangle_Zoom->setChecked(true); break;
    case Pan: ui->actionPan->setChecked(true); break;
    default: break;
    }
    ui->xpdWidget->setMouseAction(action);
    // Recorded, so that a dialog that switches the mode for a while can
    // give back the mode that was active before it opened.
    currentMouseAction = action;
}

void MainWindow::applyMouseAction(MouseAction action, bool store) {
    ui->xpdWidget->setMouseAction(action);
    currentMouseAction = action;
    if (store) {
        const QMetaEnum e = QMetaEnum::fromType<MouseAction>();
        QSettings().setValue("xpdviewaction", QString::fromLatin1(e.valueToKey(action)));
    }
}

void MainWindow::saveMouseAction() { savedMouseAction = currentMouseAction; }
void MainWindow::restoreSavedMouseAction() { setMouseAction(savedMouseAction); }
void MainWindow::applyPendingMouseAction() {
    if (pendingMouseAction != currentMouseAction) setMouseAction(pendingMouseAction);
}

void MainWindow::zoomGroupTriggered(QAction* action) {
    auto apply = [this](MouseAction value, bool store) {
        if (value != currentMouseAction) applyMouseAction(value, store);
    };
    if (action == ui->actionSelection_Mode) apply(NoZoom, true);
    else if (action == ui->actionHorizontal_Zoom) apply(HorizontalZoom, true);
    else if (action == ui->actionRectangle_Zoom) apply(RectangleZoom, true);
    else if (action == ui->actionPan) apply(Pan, true);
    else if (action == ui->actionAdd_Background_Point) apply(AddBackgroundPoint, false);
    else if (action == ui->actionDelete_Background_Point) apply(DeleteBackgroundPoint, false);
    else if (action == ui->actionDelete_Peak) apply(DeletePeak, false);
    else if (action == ui->actionAdd_Peak) {
        apply(AddPeak, false);
        ui->peakDockWidget->show();
        ui->peakDockWidget->raise();
    }
}

void MainWindow::restoreMouseActionSetting() {
    QSettings settings;
    if (settings.contains("xpdviewaction")) {
        const QMetaEnum e = QMetaEnum::fromType<MouseAction>();
        const int value = e.keyToValue(settings.value("xpdviewaction").toString().toLatin1().constData());
        setMouseAction(static_cast<MouseAction>(value));
    } else {
        setMouseAction(HorizontalZoom);
    }
}

// --------------------------------------------------------------- layout

void MainWindow::restoreLayoutState() {
    QSettings settings;
    const QByteArray geometry = settings.value("velmogeometry").toByteArray();
    if (geometry.isEmpty()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            resize(int(available.width() * 0.8), int(available.height() * 0.8));
            move((available.width() - width()) / 2, (available.height() - height()) / 2);
        }
    } else {
        restoreGeometry(geometry);
    }
    restoreState(settings.value("velmostate").toByteArray(), 0);
    ui->peakDockWidget->raise();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A search turns the event loop inside its query; closing now would
    // pull the database away beneath it.  The search is stopped instead.
    if (searchRunning_) {
        AppState::dbManager().requestCancel();
        setStatusText(tr("Search canceled"));
        event->ignore();
        return;
    }
    const QString name = QCoreApplication::applicationName();
    if (projectSaved) {
        const auto answer = prompts::ask(this, {QMessageBox::Question, "Exit " + name,
                                                tr("Do you really want \nstop the program %1?").arg(name),
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton});
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    } else if (!maybeSaveChanges("Exit " + name, tr("The current project has unsaved changes.\n"
                                                    "Do you want to save it before leaving the program?"))) {
        // Unsaved work: Save, Discard or Cancel stands for the question.
        event->ignore();
        return;
    }
    QSettings settings;
    settings.setValue("velmogeometry", saveGeometry());
    settings.setValue("velmostate", saveState(0));
    ui->xpdWidget->plotSettings().savePlotSettings();
    AppState::dbManager().closeDatabases();
    event->accept();
    QCoreApplication::quit();
}

// Save, Discard or Cancel when the work has unsaved changes; true when the
// caller may go on.
bool MainWindow::maybeSaveChanges(const QString& title, const QString& text) {
    if (projectSaved) return true;
    const auto answer = prompts::ask(this, {QMessageBox::Question, title, text,
                                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                            QMessageBox::NoButton});
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    onActionSaveProjectTriggered();
    return projectSaved;
}

// --------------------------------------------------------- recent files

void MainWindow::addRecentFile(const QString& path, const QString& type) {
    QSettings settings;
    QList<QPair<QString, QString>> entries;
    const int n = settings.beginReadArray("velmorecentfiles");
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        const QString file = settings.value("FileName").toString();
        if (file != path) entries.append({file, settings.value("FileType").toString()});
    }
    settings.endArray();
    entries.prepend({path, type});
    while (entries.size() > 10) entries.removeLast();
    settings.remove("velmorecentfiles");
    settings.beginWriteArray("velmorecentfiles", int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue("FileName", entries[i].first);
        settings.setValue("FileType", entries[i].second);
    }
    settings.endArray();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* mw = qobject_cast<MainWindow*>(w)) mw->updateRecentFilesMenu();
}

void MainWindow::updateRecentFilesMenu() {
    QSettings settings;
    const int count = settings.beginReadArray("velmorecentfiles");
    const int n = std::min(count, 10);
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        const QString file = settings.value("FileName").toString();
        recentFileActions[i]->setText(QStringLiteral("%1. %2").arg(i + 1).arg(file));
        recentFileActions[i]->setData(file);
        recentFileActions[i]->setVisible(true);
    }
    settings.endArray();
    for (int i = n; i < 10; ++i) recentFileActions[i]->setVisible(false);
    enableRecentFileEntries();
}

void MainWindow::setCurrentFile(const QString& path, const QString& type) {
    if (path.isEmpty()) return;
    currentFile = path;
    setWorkTitle(path);
    addRecentFile(path, type);
}

// ------------------------------------------------------------ plot style

void MainWindow::plotStyleClosed(QDialogButtonBox::StandardButton button) {
    XpdViewWidget* plot = ui->xpdWidget;
    switch (button) {
    case QDialogButtonBox::Apply:
        plotStyleDialog->applyToPlot(plot, true);
        break;
    case QDialogButtonBox::Ok:
        if (plotStyleDialog->isApplyEnabled()) plotStyleDialog->applyToPlot(plot, true);
        if (plotStyleDialog->wasApplied()) savePlotStyles();
        break;
    case QDialogButtonBox::Cancel:
        plotStyleDialog->revertPlot(plot);
        break;
    case QDialogButtonBox::RestoreDefaults:
        restorePlotStyleDefaults();
        break;
    default:
        break;
    }
}

// Fills the style dialog's working lists with the default styles; the plot
// itself keeps its styles until the user applies them.
void MainWindow::restorePlotStyleDefaults() {
    XpdViewWidget* plot = ui->xpdWidget;
    PlotStyleDialog* d = plotStyleDialog;
    for (int i = 0; i < d->observedPens.size(); ++i) {
        const PlotSeries& s = plot->observed(i);
        d->observedPens[i] = s.defaultPen(i);
        if (i < d->observedScatterStyles.size()) d->observedScatterStyles[i] = s.defaultScatterStyle(i);
        if (i < d->observedVisible.size()) d->observedVisible[i] = true;
    }
    for (int j = 0; j < d->phasePens.size(); ++j) {
        d->phasePens[j] = plot->reflection(j).defaultPen(j);
        if (j < d->phaseVisible.size()) d->phaseVisible[j] = true;
    }
    auto kind = [plot](int k) -> const PlotSeries& { return plot->series(k); };
    PlotSettings defaults;
    defaults.resetToDefaults();
    d->setPlotStyles(false, kind(PlotSeries::Background).defaultPen(-1),
                     kind(PlotSeries::BackgroundPoints).defaultScatterStyle(-1),
                     kind(PlotSeries::Calculated).defaultPen(-1), kind(PlotSeries::Difference).defaultPen(-1),
                     kind(PlotSeries::Cumulative).defaultPen(-1), kind(PlotSeries::Peaks).defaultPen(-1), defaults,
                     kind(PlotSeries::Background).isVisible(), kind(PlotSeries::BackgroundPoints).isVisible(),
                     kind(PlotSeries::Calculated).isVisible(), kind(PlotSeries::Difference).isVisible(),
                     kind(PlotSeries::Cumulative).isVisible(), kind(PlotSeries::Peaks).isVisible());
}

// Keeps the styles of the patterns and tick rows the dialog lists, the
// processing curves and the plot settings.
void MainWindow::savePlotStyles() {
    ui->xpdWidget->saveStyles(plotStyleDialog ? plotStyleDialog->observedCount() : -1,
                              plotStyleDialog ? plotStyleDialog->reflectionCount() : -1);
}

// ---------------------------------------------------------------- report

void MainWindow::updateReport() {
    ReportWidget* report = ui->reportWidget;
    // The conditions the core's peak search works with: the dialog's own
    // record holds them only after it has been opened.
    std::optional<PeakSearchConditions> conditions;
    if (peaksSearched_ && peak_count() > 0) {
        PeakSearchDialogRecord used{};
        get_peak_search_conditions(&used);
        conditions = peakSearchConditions(used);
    }
    report->setPeakSearchConditions(conditions);
    const QStringList summary = restraintsSummary(restraintsDialog);
    report->setRestraints(!summary.isEmpty(), summary);
    // The experimental peaks: the peak list, not the set a residual search
    // has thinned out to score the remaining cards against.
    report->setSearchResults(corePeakSet(), ui->resultsWidget->allCards(), 100);
}

// -------------------------------------------------------------- handlers

void MainWindow::onStatusMessageChanged(const QString& message) { statusLabel->setMessage(message, true); }

void MainWindow::onDeleteSelectedPeaks(const QList<int>& selected) {
    if (searchRunning_) return;
    // Only rows of the core's list reach it, each once: a row added in the
    // table and never entered has no peak behind it.
    PeakListWidget::deleteCorePeaks(selected);
    markWorkChanged();
    ui->peakListWidget->refresh();
    takeObservedPeaks();
    updateReport();
    showPeakCount();
}

// The plot's edits cross to the core as the mouse actions of their names.
static_assert(int(MainWindow::AddBackgroundPoint) == VELMO_EDIT_ADD_BACKGROUND_POINT &&
              int(MainWindow::DeleteBackgroundPoint) == VELMO_EDIT_DELETE_BACKGROUND_POINT &&
              int(MainWindow::AddPeak) == VELMO_EDIT_ADD_PEAK && int(MainWindow::DeletePeak) == VELMO_EDIT_DELETE_PEAK);

void MainWindow::onAddDeletePoint(int action, double xp, double yp, int& ier) {
    if (searchRunning_) {
        ier = 1;
        return;
    }
    int32_t status = 0;
    plot_edit_at(action, xp, yp, &status);
    ier = status;
    if (action == AddPeak || action == DeletePeak) {
        ui->peakListWidget->refresh();
        takeObservedPeaks();
        updateReport();
    }
}

void MainWindow::showPlotContextMenu(const QPoint& pos) {
    QMenu menu(this);
    for (QAction* a : ui->menuView->actions()) menu.addAction(a);
    menu.exec(ui->xpdWidget->mapToGlobal(pos));
}

void MainWindow::onLegendToggled(bool checked) { ui->xpdWidget->setLegendVisible(checked); }
void MainWindow::onApplyOffsetRequested(double offset) { ui->xpdWidget->applyYOffset(offset); }
void MainWindow::onRedrawRequested() { ui->xpdWidget->updateReflectionTicks(true); }
void MainWindow::onResultStateChanged() { updateResultActions(); }

void MainWindow::updateResultActions() {
    const bool on = !searchRunning_ && ui->resultsWidget->hasResults() && ui->resultsWidget->hasSelection();
    ui->actionAccept_Selected_Entries->setEnabled(on);
    ui->actionDelete->setEnabled(on);
    ui->actionChange_Color->setEnabled(on);
}

void MainWindow::onAcceptSelectedEntries() { ui->resultsWidget->acceptSelectedCards(); }

void MainWindow::onDeleteSelectedEntries() {
    ui->resultsWidget->deleteSelectedRows();
    keepCardPageInTheWork();
    markWorkChanged();
    setStatusText(tr("%1 card(s)").arg(ui->resultsWidget->allCards().size()));
}

void MainWindow::onChangeColor() { ui->resultsWidget->chooseCardColor(); }

void MainWindow::onCardColorChanged(const QString& id) {
    showCardInfo(id);
    if (ui->dockWidgetCompare->isVisible()) ui->peakCompareWidget->refresh();
}

void MainWindow::onCardsSelected(const QList<CardType>& cards) { plotSelectedCards(cards); }

void MainWindow::onCardDataSelected(const CardType& card) {
    ui->peakCompareWidget->setCurrentCard(card, card.id(), SearchOptionSettings::delta2theta());
}

// The comparison and the card page follow the same row of the results: a
// filter, a page or a sort that leaves no row selected empties both.  A
// card the page shows as an accepted phase stays.
void MainWindow::onEntrySelectionChanged(bool hasSelection) {
    if (hasSelection) return;
    ui->peakCompareWidget->clearCurrentCard();
    if (shownCardId_.isEmpty()) return;
    for (const CardType& c : ui->quantWidget->phases())
        if (c.id() == shownCardId_) return;
    clearCardPage();
}

void MainWindow::onPhaseAccepted(const CardType& accepted) {
    // The result rows carry no Miller indices; the accepted phase's ticks show
    // them.  A card found at an earlier pattern's wavelength stands at this
    // one's in the comparison and the ticks, which take its lines at the
    // work's wavelength, and in the residual search, which takes them at the
    // observed peaks'.
    CardType card = accepted;
    AppState::dbManager().addMillerIndices(card);
    ui->quantWidget->addPhase(card);
    ui->peakCompareWidget->addPhase(card);
    ui->reportWidget->setQuantitativeResults(ui->quantWidget->phases(), ui->quantWidget->weightPercents());
    ui->xpdWidget->addPhaseReflections(card, cardColor(card.id()));
    ui->dockWidgetQuant->show();
    ui->dockWidgetQuant->raise();
    markWorkChanged();
    if (SearchOptionSettings::residualSearching()) residualSearch(card);
}

void MainWindow::onPhaseRemoved(const CardType& card) {
    ui->resultsWidget->addOrSelectCard(card);
    ui->peakCompareWidget->removePhase(card.id());
    ui->reportWidget->setQuantitativeResults(ui->quantWidget->phases(), ui->quantWidget->weightPercents());
    ui->xpdWidget->removePhaseReflections(card.id());
    markWorkChanged();
}

void MainWindow::onCompareSelectionChanged(const QList<double>& tth, const QList<double>& intensity,
                                           const QList<QColor>& colors) {
    ui->xpdWidget->showComparePoints(tth, intensity, colors);
}

void MainWindow::onLoadCardsRequested() { loadCardsWithRestraints(false); }
void MainWindow::onLoadAndMergeCardsRequested() { loadCardsWithRestraints(true); }

void MainWindow::actionRestraintsTriggered() {
    restraintsDialog->setMergeEnabled(ui->resultsWidget->hasResults());
    restraintsDialog->setSearchEnabled(peak_count() > 0);
    restraintsDialog->show();
    restraintsDialog->raise();
    restraintsDialog->activateWindow();
}

void MainWindow::actionManageDatabasesTriggered() {
    ManageDatabasesDialog dialog(this);
    dialog.setDatabases(AppState::databases());
    if (prompts::run(dialog) == QDialog::Accepted) AppState::setDatabases(dialog.databases());
}
