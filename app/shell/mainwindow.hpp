// The one top-level window of the GUI mode: the pattern plot in the
// centre, six docks (results, peaks, card, quantitative analysis,
// comparison, report), five tool bars, the menus and the status bar, with
// the search flows, the project file and the pattern and file actions.
#pragma once

#include "app/search/cardtype.hpp"
#include "app/search_dialogs/restraintsdialog.hpp"
#include "app/search_dialogs/searchoptionsdialog.hpp"
#include "app/plot/plotstyledialog.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/shell/aboutdialog.hpp"
#include "app/shell/plotadapters.hpp"
#include "app/shell/backgrounddialog.hpp"
#include "app/shell/dialoghost.hpp"
#include "app/shell/peaksearchdialog.hpp"
#include "app/shell/rangedialog.hpp"
#include "app/shell/smoothingdialog.hpp"
#include "bridge/velmo_core.h"

#include <QByteArray>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <utility>
#include <vector>

class QAction;
class QCloseEvent;
class QLabel;
class StatusLine;
class QMenu;
class QProgressBar;
class QTextBrowser;
class DbQueryBuilder;
struct SearchOptions;
struct Ui_MainWindow;

class PeakListPlot;
class RangeCursors;

class MainWindow : public QMainWindow, public DialogHost {
    Q_OBJECT
public:
    enum MouseAction {
        NoZoom = 0,
        HorizontalZoom = 1,
        RectangleZoom = 2,
        Pan = 3,
        AddBackgroundPoint = 4,
        DeleteBackgroundPoint = 5,
        AddPeak = 6,
        DeletePeak = 7,
        NoAction = 8
    };
    Q_ENUM(MouseAction)
    enum RecentFileType { Input = 0, Data = 1, Structure = 2, Project = 3 };
    Q_ENUM(RecentFileType)

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static void setDataFolder(const QString& folder);
    static QString dataFolder();

    // Entries of the core's callbacks and of the dialogs.
    XpdViewWidget* xpdView() const;
    /// The core's curves are in: the work takes the core's wavelength and
    /// the plot is rescaled.
    void finishCoreRedraw();
    void setStatusText(const QString& text);
    QString statusText() const;
    /// A line the core says (a reader's warning): shown, and kept for the
    /// action that called the core, whose own line then says it too.
    void sayCoreText(const QString& text);
    void onPeaksChanged();
    /// The flag is not read: each group has one fixed effect.
    void setEnabledActions(EnabledActions action, bool on = true) override;
    void showSearchProgress(int done, int total);

    // Remembered state.
    void setMenuActionsEnabled(QWidget* widget, bool on);
    void saveActionStates() override;
    void restoreActionStates() override;
    void setMouseAction(MouseAction action);
    void setMouseAction(int action) override { setMouseAction(static_cast<MouseAction>(action)); }
    void applyMouseAction(MouseAction action, bool store);
    void saveMouseAction() override;
    void restoreSavedMouseAction() override;
    void applyPendingMouseAction() override;
    MouseAction mouseAction() const { return currentMouseAction; }
    void addRecentFile(const QString& path, const QString& type);
    void setCurrentFile(const QString& path, const QString& type);
    void updateRecentFilesMenu();
    void updateReport();

    // Search flows.
    void startSearchMatch();
    void onRestraintsSearchMatch();
    void loadCardsWithRestraints(bool merge);
    void executeSearch(DbQueryBuilder& builder, bool merge);
    void searchByComposition(const SearchOptions& options);
    void plotSelectedCards(const QList<CardType>& cards);
    void updateResultActions();
    bool isSearchRunning() const { return searchRunning_; }

    // Residual search, rescoring, a card by id.
    void residualSearch(const CardType& card);
    void recalculateFoms(const QString& extraText);

    // Project file.
    bool saveProject(const QString& path);
    void loadProject(const QString& path);
    QString currentFilePath() const { return currentFile; }
    QString projectFilePath() const { return projectFile; }
    bool isProjectSaved() const { return projectSaved; }

    // Card page.
    void showCardInfo(const QString& id);

    // Pattern and file actions.
    void importPatterns(const QStringList& paths);
    /// The bookkeeping after a pattern file (and count - 1 more) was
    /// opened: current file, window title, recent files, enabled actions,
    /// the peaks, the status line (the wavelength came with the redraw),
    /// which names the pattern and then says what the readers `said`.
    void adoptOpenedPattern(const QString& path, int count = 1, const QStringList& said = {});

    /// The widget tree (object names as the saved layout knows them).
    Ui_MainWindow* form() const { return ui; }
    RestraintsDialog* restraints() const { return restraintsDialog; }

public slots:
    void closeEvent(QCloseEvent* event) override;
    void zoomGroupTriggered(QAction* action);
    void plotStyleClosed(QDialogButtonBox::StandardButton button);
    void onActionNewTriggered();
    void openRecentFile();
    void onActionImportDiffractionPatternTriggered();
    void onActionLoadProjectTriggered();
    void onActionSaveProjectTriggered();
    void onActionSaveProjectAsTriggered();
    void onActionExportDiffractionPattern();
    void onActionImagePowderPatternTriggered();
    void onActionPrintTriggered();
    void onActionFileDropped(const QStringList& fileList);
    void onActionRangeTriggered();
    void onActionBackgroundTriggered();
    void onActionBackgroundExportTriggered();
    void onActionSubtractBackgroundTriggered();
    void onActionSmoothingTriggered();
    void onActionKAlpha2StrippingTriggered();
    void onActionPeakSearchTriggered();
    void onActionPeakSearchConditionsTriggered();
    void onActionLoadPeaksTriggered();
    void onActionSavePeaksTriggered();
    void onActionPlotStyleTriggered();
    void onActionResetZoomTriggered();
    void onActionAutoscaleTriggered();
    void onActionSearchMatchTriggered();
    void onActionSearchMatchOptionsTriggered();
    void actionRestraintsTriggered();
    void actionManageDatabasesTriggered();
    void onActionCancelSearchTriggered();
    void onActionTestDatabaseTriggered();
    void onActionLoadAddTriggered();
    void onActionRecalculateFomTriggered();
    void onActionDefaultLayoutTriggered();
    void onActionDocumentationHtmlTriggered();
    void onActionDocumentationPdfTriggered();
    void onActionCheckForUpdatesTriggered();
    void onActionAboutTriggered();

protected:
    /// The tab bars of docks stacked on one another show whole titles.
    void childEvent(QChildEvent* event) override;

private:
    void createDialogs();
    void connectActions();
    void restoreMouseActionSetting();
    void restoreLayoutState();
    void collectActionStates(QMenu* menu);
    void savePlotStyles();
    void restorePlotStyleDefaults();
    void handOffResults(const QList<CardType>& cards, bool merge);
    bool beginSearch(const QString& status);
    void endSearch();
    bool searchFailed(const QString& title);
    void enablePatternState(bool on);
    void clearWork();
    void clearCardPage();
    void keepCardPageInTheWork();
    bool mayReplacePattern();
    bool maybeSaveChanges(const QString& title, const QString& text);
    void enableRecentFileEntries();
    /// The title, with the place of the mark that unsaved work shows.
    void setWorkTitle(const QString& title);
    /// The work changed: it is unsaved until the next save.  Unsaved work
    /// marks the title; a status line that still says the project was saved
    /// says it has changed since.
    void markWorkChanged();
    /// The work is as saved (or there is none to save): the mark goes.
    void markWorkSaved();

    /// The numbers under which the core keeps the work a processing dialog
    /// found at its opening.
    enum WorkSlot : int32_t { NoWorkSlot = 0, PeakSearchWork = 1, BackgroundWork = 2, SmoothingWork = 3, RangeWork = 4 };
    void connectProcessingDialogs();
    void onProcessingDialogOpening(QDialog* dialog);
    void onProcessingDialogFinished(QDialog* dialog);
    WorkSlot workSlot(const QDialog* dialog) const;
    /// "Number of peaks: N", followed by what the core said of the peaks.
    void showPeakCount(const QStringList& said = {});
    void showPeakCountAgain();
    /// The lines the core says while `run` runs.
    template <class Run>
    QStringList coreLinesOf(Run run) {
        QStringList lines;
        QStringList* outer = std::exchange(coreSaid_, &lines);
        run();
        coreSaid_ = outer;
        return lines;
    }
    void followCorePeaks();
    void takeObservedPeaks();
    /// The wavelength (Å) of the work: the core's current pattern's first,
    /// as the call interface gives it (the default radiation without a
    /// pattern).  The window holds it and hands it to the plot, the
    /// comparison, the card page and the searches.
    double currentWavelength() const { return wavelength_; }
    /// Takes the core's wavelength and hands it to the plot and the
    /// comparison; the card page is renewed only when it changed.
    void takeCoreWavelength();
    void exportPattern(bool background);

    void onStatusMessageChanged(const QString& message);
    void onDeleteSelectedPeaks(const QList<int>& selected);
    void onAddDeletePoint(int action, double xp, double yp, int& ier);
    void showPlotContextMenu(const QPoint& pos);
    void onLegendToggled(bool checked);
    void onApplyOffsetRequested(double offset);
    void onRedrawRequested();
    void onResultStateChanged();
    void onAcceptSelectedEntries();
    void onDeleteSelectedEntries();
    void onChangeColor();
    void onCardColorChanged(const QString& id);
    void onCardsSelected(const QList<CardType>& cards);
    void onCardDataSelected(const CardType& card);
    void onEntrySelectionChanged(bool hasSelection);
    void onPhaseAccepted(const CardType& card);
    void onPhaseRemoved(const CardType& card);
    void onCompareSelectionChanged(const QList<double>& tth, const QList<double>& intensity,
                                   const QList<QColor>& colors);
    void onLoadCardsRequested();
    void onLoadAndMergeCardsRequested();
    void startUpdaterWhenDone(class MaintenanceTool* tool, int state);

    PeakListPlot* peakPlot_ = nullptr;
    RangeCursors* rangeCursors_ = nullptr;

    Ui_MainWindow* ui = nullptr;
    StatusLine* statusLabel = nullptr;
    QStringList* coreSaid_ = nullptr;  // where coreLinesOf keeps the core's lines
    QProgressBar* progressBar = nullptr;
    MouseAction currentMouseAction = NoAction;
    MouseAction savedMouseAction = NoAction;
    MouseAction pendingMouseAction = NoAction;
    QMap<QAction*, bool> savedActionStates;
    PeakSearchDialog* peakSearchDialog = nullptr;
    PlotStyleDialog* plotStyleDialog = nullptr;
    BackgroundDialog* backgroundDialog = nullptr;
    RestraintsDialog* restraintsDialog = nullptr;
    SmoothingDialog* smoothingDialog = nullptr;
    AboutDialog* aboutDialog = nullptr;
    RangeDialog* rangeDialog = nullptr;
    QString currentFile;
    QString projectFile;
    bool projectSaved = true;  // changed only by markWorkChanged and markWorkSaved
    QList<QAction*> recentFileActions;
    QByteArray defaultLayoutState;

    bool searchRunning_ = false;
    // The core's peaks were found by its peak search, with the conditions
    // it holds (not read from a file, nor a project's without them).
    bool peaksSearched_ = false;
    QString shownCardId_;  // the card on the card page
    double wavelength_ = default_wavelength();  // the work's (Å), from the core
    QMap<QAction*, bool> searchActionStates_;
    QSet<const QDialog*> workKept_;  // dialogs whose work of their opening the core keeps

    static QString dataFolder_;
};

/// The main window, set at the end of its constructor; the core's
/// callbacks reach the window through it.
extern MainWindow* theMainWindow;
