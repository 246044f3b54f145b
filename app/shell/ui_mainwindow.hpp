// The widget tree of the main window, built in code.  The object names are
// the ones the saved window layout refers to.
#pragma once

#include "app/plot/readouts.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/results/dbresultswidget.hpp"
#include "app/results/peakcomparewidget.hpp"
#include "app/results/quantwidget.hpp"
#include "app/results/reportwidget.hpp"
#include "app/shell/peaklistwidget.hpp"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// A plain struct without initialisers or a destructor. Until setupUi has run, the pointers hold no
// usable address, and after the window is deleted they dangle, since the window owns the objects
// through Qt's parent links. Copying the struct copies only the pointers, not the widgets.
struct Ui_MainWindow {
    QAction *actionTestDatabase, *actionLoad_Add, *actionAccept_Selected_Entries, *actionDelete, *actionExit,
        *actionNew, *actionImportDiffractionPattern, *actionRange, *actionBackground, *actionAdd_Background_Point,
        *actionDelete_Background_Point, *actionPeak_Search, *actionPeak_Search_Conditions, *actionAdd_Peak,
        *actionLoad_Peaks, *actionSave_Peaks, *actionDelete_Peak, *actionSubtract_Background, *actionSearch_Match,
        *actionManage_Databases, *actionRestraints, *actionSearch_Match_Options, *actionRecalculate_FOM,
        *actionChange_Color, *actionExport_Background, *actionSmoothing, *actionK_alpha2_Stripping,
        *actionPlot_Style, *actionSelection_Mode, *actionHorizontal_Zoom, *actionRectangle_Zoom, *actionPan,
        *actionReset_Zoom, *actionAutoscale, *actionLegend, *actionSave_Project, *actionSave_Project_As,
        *actionOpen_Project, *actionDocumentation_HTML, *actionDocumentation_PDF, *actionCheck_for_Updates,
        *actionAbout, *actionImage_Powder_Pattern, *actionPrint, *actionOpen_Project_2,
        *actionExport_Diffraction_Pattern, *actionDefault_Layout, *actionCancel_Search;

    QWidget* centralwidget;
    QVBoxLayout* verticalLayout_2;
    XpdViewWidget* xpdWidget;
    QScrollBar* horizontalScrollBar;
    ReadoutRowLayout* horizontalLayout;
    // Filled by a loop in setupUi that lists these three fields by address; a fourth label must be
    // added to its arrays and its count as well.
    ReadoutLabel *plotLabel1, *plotLabel2, *plotLabel3;

    QMenuBar* menubar;
    QMenu *menuDatabase, *menuFile, *menuRecent, *menuPattern, *menuView, *menuEntry, *menuHelp, *menuWindow;
    QStatusBar* statusBar;

    // Each dock comes as four fields: the dock, its contents widget, the layout of the contents
    // and the widget shown there. Further widgets for a dock belong in the layout, as a
    // QDockWidget holds just one widget directly.
    QDockWidget* dockWidgetResults;
    QWidget* dockWidgetContents;
    QVBoxLayout* verticalLayout;
    DbResultsWidget* resultsWidget;
    QDockWidget* peakDockWidget;
    QWidget* dockWidgetContents_2;
    QVBoxLayout* verticalLayout_3;
    PeakListWidget* peakListWidget;
    QDockWidget* dockWidgetCard;
    QWidget* dockWidgetContents_3;
    QVBoxLayout* layoutCard;
    QTextBrowser* cardBrowser;
    QDockWidget* dockWidgetQuant;
    QWidget* dockWidgetContents_4;
    QVBoxLayout* layoutQuant;
    QuantWidget* quantWidget;
    QDockWidget* dockWidgetCompare;
    QWidget* dockWidgetContents_5;
    QVBoxLayout* layoutCompare;
    PeakCompareWidget* peakCompareWidget;
    QDockWidget* dockWidgetReport;
    QWidget* dockWidgetContents_8;
    QVBoxLayout* layoutReport;
    ReportWidget* reportWidget;

    QToolBar *toolBarPattern, *toolBarEntry, *toolBarZoom, *toolBar, *toolBarSearch;

    // Must run exactly once for a window, before any field is read; a second call would build a
    // second set of widgets and lose the pointers to the first.
    void setupUi(QMainWindow* window);
    // Valid only after setupUi, as it writes through the pointers without testing them.
    void retranslateUi(QMainWindow* window);
};
