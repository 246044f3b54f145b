/*
 * Builds the main window's widget tree in code: actions with icons, the plot area with its scroll
 * bar and read-outs, menus, docks and tool bars. setupUi stores the objects in the fields of
 * Ui_MainWindow and ends with retranslateUi, which gives them their visible texts. The helpers
 * ahead of it keep repeated steps together: actionIcon picks an icon from several sources, and the
 * make functions create an object and name it. Ownership follows Qt's parent links, so the window
 * deletes the tree when it goes. No signals are connected here, so the actions do nothing by
 * themselves.
 */
#include "app/shell/ui_mainwindow.hpp"

#include "app/shell/resources.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace {

// A small drawn symbol for actions whose image is not among the resources
// and that the icon theme does not know: a glyph on a tinted tile.
QIcon glyphIcon(const QString& glyph, const QColor& colour) {
    // Four sizes are drawn one by one so that tool bars, menus and dense screens get a pixmap near
    // the size they ask for, not a blurred scaling of a single one. Pixmaps and
    // QApplication::font() need a running QApplication.
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QPainterPath tile;
        // The half-pixel offset centres the 1 pixel outline on the edge pixels. For size 16 the
        // rectangle runs from 0.5 to 15.5, and the pen, reaching half a pixel to each side, covers
        // 0 to 16 exactly; starting at 0 would cut off half of the line. The corner radius is
        // about 2.7 there and 8 for size 48, so the tile keeps its shape at all four sizes.
        tile.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        p.fillPath(tile, colour.lighter(185));
        p.setPen(QPen(colour.darker(120), 1));
        p.drawPath(tile);
        QFont f = QApplication::font();
        f.setBold(true);
        // The font is set in pixels, not points, so the glyph follows the pixmap whatever the
        // screen's resolution. int() cuts the fraction off: 16 * 0.62 = 9.92 gives 9, 48 * 0.62 =
        // 29.76 gives 29.
        f.setPixelSize(int(size * 0.62));
        p.setFont(f);
        p.setPen(colour.darker(160));
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
        // The painter has to let go of the pixmap before addPixmap takes it; a QPixmap should not
        // be copied while it is being painted on.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The image of the resources, else the theme's icon, else a style icon or
// a drawn glyph.
QIcon actionIcon(const QString& resource, const QString& theme, QStyle::StandardPixmap standard,
                 const QString& glyph = QString(), const QColor& colour = QColor(40, 90, 160)) {
    // The sources are tried in order and the first that can deliver wins. QFile::exists is needed
    // because QIcon accepts the path of a missing file without complaint and would then show
    // nothing. An empty resource name must skip the test, as what is left is the path of the
    // folder itself, which can exist as well.
    if (!resource.isEmpty() && QFile::exists(":/images/images/" + resource))
        return QIcon(":/images/images/" + resource);
    // hasThemeIcon is asked first because fromTheme returns an empty icon for a name the theme
    // lacks, which would end the search with nothing to show.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
    // A glyph takes precedence over the style icon, so the standard argument counts only for calls
    // that pass no glyph: actionExit can end at SP_DialogCloseButton, while actionDelete, which
    // passes a glyph, cannot reach SP_DialogDiscardButton.
    if (!glyph.isEmpty()) return glyphIcon(glyph, colour);
    return QApplication::style()->standardIcon(standard);
}

// The action is a child of w, which deletes it with the window; the menus and tool bars it is
// added to later only refer to it.
QAction* makeAction(QMainWindow* w, const char* name) {
    auto* a = new QAction(w);
    a->setObjectName(name);
    return a;
}

// Makes a dock in three layers: the dock, a plain contents widget and a vertical layout in it. The
// last two go back through the reference arguments, because the caller needs contents as the
// parent of its own widget and layout to place that widget. The dock has no place in the window
// yet; the caller still has to pass it to addDockWidget.
QDockWidget* makeDock(QMainWindow* w, const char* name, const char* contentsName, QWidget*& contents,
                      const char* layoutName, QVBoxLayout*& layout, bool zeroMargins) {
    auto* dock = new QDockWidget(w);
    dock->setObjectName(name);
    // contents starts without a parent and would leak if left so; setWidget below hands it to the
    // dock, which owns it from then on.
    contents = new QWidget();
    contents->setObjectName(contentsName);
    layout = new QVBoxLayout(contents);
    layout->setObjectName(layoutName);
    if (zeroMargins) layout->setContentsMargins(0, 0, 0, 0);
    dock->setWidget(contents);
    return dock;
}

// The name matters beyond look-up: QMainWindow::saveState and restoreState recognise tool bars and
// docks by objectName, so a renamed one is not put back in its saved place.
QToolBar* makeToolBar(QMainWindow* w, const char* name) {
    auto* bar = new QToolBar(w);
    bar->setObjectName(name);
    return bar;
}

}  // namespace

// The parts depend on each other in order: actions before the menus and tool bars that show them,
// parents before children, and retranslateUi after everything, because it writes to objects from
// all the earlier steps.
void Ui_MainWindow::setupUi(QMainWindow* w) {
    // Has to come before the first actionIcon call: the test for an image is made at that moment,
    // and one registered later would already have been replaced by a theme icon or a glyph.
    initShellResources();
    if (w->objectName().isEmpty()) w->setObjectName("MainWindow");
    w->resize(843, 600);

    // Tints for the drawn tiles only; images and theme icons are unaffected. Green goes with
    // accepting and adding points or peaks, red with deleting, blue with loading, search options
    // and the view tools, orange with the restraints and colour actions.
    const QColor blue(40, 90, 160), green(30, 130, 60), red(180, 40, 40), orange(200, 120, 20);
    actionTestDatabase = makeAction(w, "actionTestDatabase");
    // A hidden action takes no room in a menu, so this one does not appear although it is added to
    // menuDatabase below; setVisible(true) is enough to bring it up there.
    actionTestDatabase->setVisible(false);
    actionLoad_Add = makeAction(w, "actionLoad_Add");
    actionLoad_Add->setIcon(actionIcon("load_entry.png", "", QStyle::SP_FileDialogNewFolder, "+", blue));
    actionAccept_Selected_Entries = makeAction(w, "actionAccept_Selected_Entries");
    actionAccept_Selected_Entries->setIcon(
        actionIcon("accept_entry.png", "", QStyle::SP_DialogApplyButton, QString::fromUtf8("\u2713"), green));
    actionDelete = makeAction(w, "actionDelete");
    actionDelete->setIcon(
        actionIcon("delete_entry.png", "", QStyle::SP_DialogDiscardButton, QString::fromUtf8("\u2715"), red));
    actionExit = makeAction(w, "actionExit");
    actionExit->setIcon(actionIcon("quit.png", "application-exit", QStyle::SP_DialogCloseButton));
    actionNew = makeAction(w, "actionNew");
    actionNew->setIcon(actionIcon("", "document-new", QStyle::SP_FileIcon));
    actionImportDiffractionPattern = makeAction(w, "actionImportDiffractionPattern");
    actionImportDiffractionPattern->setIcon(actionIcon("", "document-open", QStyle::SP_DialogOpenButton));
    actionRange = makeAction(w, "actionRange");
    actionBackground = makeAction(w, "actionBackground");
    actionAdd_Background_Point = makeAction(w, "actionAdd_Background_Point");
    actionAdd_Background_Point->setIcon(
        actionIcon("addpoint.png", "", QStyle::SP_ArrowUp, QString::fromUtf8("+\u2022"), green));
    actionDelete_Background_Point = makeAction(w, "actionDelete_Background_Point");
    actionDelete_Background_Point->setIcon(
        actionIcon("deletepoint.xpm", "", QStyle::SP_ArrowDown, QString::fromUtf8("\u2212\u2022"), red));
    actionPeak_Search = makeAction(w, "actionPeak_Search");
    actionPeak_Search_Conditions = makeAction(w, "actionPeak_Search_Conditions");
    actionAdd_Peak = makeAction(w, "actionAdd_Peak");
    actionAdd_Peak->setIcon(actionIcon("addpeak.xpm", "", QStyle::SP_ArrowUp, QString::fromUtf8("+\u25b2"), green));
    actionLoad_Peaks = makeAction(w, "actionLoad_Peaks");
    actionSave_Peaks = makeAction(w, "actionSave_Peaks");
    actionDelete_Peak = makeAction(w, "actionDelete_Peak");
    actionDelete_Peak->setIcon(
        actionIcon("delpeak.xpm", "", QStyle::SP_ArrowDown, QString::fromUtf8("\u2212\u25b2"), red));
    actionSubtract_Background = makeAction(w, "actionSubtract_Background");
    actionSearch_Match = makeAction(w, "actionSearch_Match");
    actionSearch_Match->setIcon(actionIcon("search_match.png", "edit-find", QStyle::SP_FileDialogContentsView));
    actionManage_Databases = makeAction(w, "actionManage_Databases");
    actionRestraints = makeAction(w, "actionRestraints");
    actionRestraints->setIcon(actionIcon("filter.png", "", QStyle::SP_FileDialogListView,
                                         QString::fromUtf8("\u2261"), orange));
    actionSearch_Match_Options = makeAction(w, "actionSearch_Match_Options");
    actionSearch_Match_Options->setIcon(
        actionIcon("search_match_options.png", "preferences-system", QStyle::SP_FileDialogDetailedView,
                   QString::fromUtf8("\u2699"), blue));
    actionRecalculate_FOM = makeAction(w, "actionRecalculate_FOM");
    actionChange_Color = makeAction(w, "actionChange_Color");
    actionChange_Color->setIcon(actionIcon("change_color.png", "", QStyle::SP_DesktopIcon,
                                           QString::fromUtf8("\u25d1"), orange));
    actionExport_Background = makeAction(w, "actionExport_Background");
    actionSmoothing = makeAction(w, "actionSmoothing");
    actionK_alpha2_Stripping = makeAction(w, "actionK_alpha2_Stripping");
    actionPlot_Style = makeAction(w, "actionPlot_Style");
    // Takes over the finished icon of actionChange_Color, so that action must have its icon by
    // now. QIcon shares its data, so nothing is drawn twice.
    actionPlot_Style->setIcon(actionChange_Color->icon());
    actionSelection_Mode = makeAction(w, "actionSelection_Mode");
    // Selection, horizontal zoom, rectangle zoom and pan are checkable but are put in no
    // QActionGroup here, and all start unticked. As set up here, ticking one does not untick
    // another.
    actionSelection_Mode->setCheckable(true);
    actionSelection_Mode->setIcon(actionIcon("computermousecursor.png", "", QStyle::SP_ArrowForward,
                                             QString::fromUtf8("\u2196"), blue));
    actionHorizontal_Zoom = makeAction(w, "actionHorizontal_Zoom");
    actionHorizontal_Zoom->setCheckable(true);
    actionHorizontal_Zoom->setIcon(actionIcon("horizontal_zoom.png", "", QStyle::SP_ArrowRight,
                                              QString::fromUtf8("\u2194"), blue));
    actionRectangle_Zoom = makeAction(w, "actionRectangle_Zoom");
    actionRectangle_Zoom->setCheckable(true);
    actionRectangle_Zoom->setIcon(actionIcon("rectangle_zoom.png", "zoom-in", QStyle::SP_TitleBarMaxButton,
                                             QString::fromUtf8("\u2b1a"), blue));
    actionPan = makeAction(w, "actionPan");
    actionPan->setCheckable(true);
    actionPan->setIcon(actionIcon("pan_121784.png", "", QStyle::SP_BrowserReload, QString::fromUtf8("\u2725"), blue));
    actionReset_Zoom = makeAction(w, "actionReset_Zoom");
    actionReset_Zoom->setIcon(actionIcon("reset_zoom.xpm", "zoom-original", QStyle::SP_BrowserReload,
                                         QString::fromUtf8("\u27f2"), blue));
    actionAutoscale = makeAction(w, "actionAutoscale");
    actionAutoscale->setIcon(actionIcon("autoscale.xpm", "zoom-fit-best", QStyle::SP_ArrowUp,
                                        QString::fromUtf8("\u2195"), blue));
    actionLegend = makeAction(w, "actionLegend");
    actionLegend->setCheckable(true);
    {
        QIcon legend;
        const QString on = ":/images/images/legendaon.xpm", off = ":/images/images/legendaoff.xpm";
        // Both images are required, since the icon has to cover the ticked and the unticked state.
        // If one is missing, a single drawn glyph serves for both, and the state shows only in how
        // the button or menu entry is drawn.
        if (QFile::exists(on) && QFile::exists(off)) {
            legend.addFile(on, QSize(), QIcon::Normal, QIcon::Off);
            legend.addFile(off, QSize(), QIcon::Normal, QIcon::On);
        } else {
            legend = glyphIcon(QString::fromUtf8("\u2630"), blue);
        }
        actionLegend->setIcon(legend);
    }
    actionSave_Project = makeAction(w, "actionSave_Project");
    actionSave_Project->setIcon(actionIcon("", "document-save", QStyle::SP_DialogSaveButton));
    actionSave_Project_As = makeAction(w, "actionSave_Project_As");
    actionSave_Project_As->setIcon(actionIcon("", "document-save-as", QStyle::SP_DialogSaveButton));
    actionOpen_Project = makeAction(w, "actionOpen_Project");
    actionDocumentation_HTML = makeAction(w, "actionDocumentation_HTML");
    actionDocumentation_PDF = makeAction(w, "actionDocumentation_PDF");
    actionCheck_for_Updates = makeAction(w, "actionCheck_for_Updates");
    actionAbout = makeAction(w, "actionAbout");
    actionImage_Powder_Pattern = makeAction(w, "actionImage_Powder_Pattern");
    actionPrint = makeAction(w, "actionPrint");
    actionOpen_Project_2 = makeAction(w, "actionOpen_Project_2");
    actionExport_Diffraction_Pattern = makeAction(w, "actionExport_Diffraction_Pattern");
    actionDefault_Layout = makeAction(w, "actionDefault_Layout");
    actionCancel_Search = makeAction(w, "actionCancel_Search");
    actionCancel_Search->setIcon(actionIcon("stop.png", "process-stop", QStyle::SP_BrowserStop));

    centralwidget = new QWidget(w);
    centralwidget->setObjectName("centralwidget");
    verticalLayout_2 = new QVBoxLayout(centralwidget);
    verticalLayout_2->setObjectName("verticalLayout_2");
    xpdWidget = new XpdViewWidget(centralwidget);
    xpdWidget->setObjectName("xpdWidget");
    xpdWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(xpdWidget);
    horizontalScrollBar = new QScrollBar(Qt::Horizontal, centralwidget);
    horizontalScrollBar->setObjectName("horizontalScrollBar");
    verticalLayout_2->addWidget(horizontalScrollBar);
    // The cursor, point and reflection read-outs: the one of what the
    // pointer is over (the point's, or the reflection's over a row of
    // ticks) gets the width its text needs first, the other two share what
    // is left, and none of them makes the window wider than the user left it.
    horizontalLayout = new ReadoutRowLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    // The array holds the addresses of the three fields, so the loop can fill them: for i = 1 it
    // makes the label named plotLabel2 and stores it in the field plotLabel2. Both arrays must
    // stay in the same order, or names and fields no longer match.
    ReadoutLabel** labels[] = {&plotLabel1, &plotLabel2, &plotLabel3};
    const char* labelNames[] = {"plotLabel1", "plotLabel2", "plotLabel3"};
    for (int i = 0; i < 3; ++i) {
        auto* l = new ReadoutLabel(centralwidget);
        l->setObjectName(labelNames[i]);
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        horizontalLayout->addWidget(l);
        *labels[i] = l;
    }
    verticalLayout_2->addLayout(horizontalLayout);
    w->setCentralWidget(centralwidget);

    menubar = new QMenuBar(w);
    menubar->setObjectName("menubar");
    menubar->setGeometry(QRect(0, 0, 843, 23));
    auto makeMenu = [&](QWidget* parent, const char* name) {
        auto* m = new QMenu(parent);
        m->setObjectName(name);
        return m;
    };
    // A parent only settles who deletes a menu. Showing it takes the addAction calls with
    // menuAction() below, and their order, not this one, is the order in the bar. menuRecent goes
    // into menuFile as a submenu.
    menuDatabase = makeMenu(menubar, "menuDatabase");
    menuFile = makeMenu(menubar, "menuFile");
    menuRecent = makeMenu(menuFile, "menuRecent");
    menuPattern = makeMenu(menubar, "menuPattern");
    menuView = makeMenu(menubar, "menuView");
    menuEntry = makeMenu(menubar, "menuEntry");
    menuHelp = makeMenu(menubar, "menuHelp");
    menuWindow = makeMenu(menubar, "menuWindow");
    w->setMenuBar(menubar);
    statusBar = new QStatusBar(w);
    statusBar->setObjectName("statusBar");
    w->setStatusBar(statusBar);

    // makeDock fills dockWidgetContents and verticalLayout during the call, so both can be used
    // from the next line on. The docks below follow the same pattern: make the dock, make its
    // widget inside the contents, add it to the layout, hand the dock to the window. This dock
    // alone keeps the margins of the style.
    dockWidgetResults = makeDock(w, "dockWidgetResults", "dockWidgetContents", dockWidgetContents, "verticalLayout",
                                 verticalLayout, false);
    resultsWidget = new DbResultsWidget(dockWidgetContents);
    resultsWidget->setObjectName("resultsWidget");
    verticalLayout->addWidget(resultsWidget);
    w->addDockWidget(Qt::BottomDockWidgetArea, dockWidgetResults);

    peakDockWidget = makeDock(w, "peakDockWidget", "dockWidgetContents_2", dockWidgetContents_2, "verticalLayout_3",
                              verticalLayout_3, true);
    verticalLayout_3->setSpacing(0);
    peakListWidget = new PeakListWidget(dockWidgetContents_2);
    peakListWidget->setObjectName("peakListWidget");
    verticalLayout_3->addWidget(peakListWidget);
    // Docks added to the right area without tabifyDockWidget share it one below the other, in the
    // order of the calls: peaks, card, quantitative, compare, report.
    w->addDockWidget(Qt::RightDockWidgetArea, peakDockWidget);

    toolBarPattern = makeToolBar(w, "toolBarPattern");
    // All five tool bars go to the top area, and the order of the addToolBar calls sets their
    // default order there: pattern, entry, zoom, file, search.
    w->addToolBar(Qt::TopToolBarArea, toolBarPattern);

    dockWidgetCard = makeDock(w, "dockWidgetCard", "dockWidgetContents_3", dockWidgetContents_3, "layoutCard",
                              layoutCard, true);
    cardBrowser = new QTextBrowser(dockWidgetContents_3);
    cardBrowser->setObjectName("cardBrowser");
    layoutCard->addWidget(cardBrowser);
    w->addDockWidget(Qt::RightDockWidgetArea, dockWidgetCard);

    dockWidgetQuant = makeDock(w, "dockWidgetQuant", "dockWidgetContents_4", dockWidgetContents_4, "layoutQuant",
                               layoutQuant, true);
    quantWidget = new QuantWidget(dockWidgetContents_4);
    quantWidget->setObjectName("quantWidget");
    layoutQuant->addWidget(quantWidget);
    w->addDockWidget(Qt::RightDockWidgetArea, dockWidgetQuant);

    dockWidgetCompare = makeDock(w, "dockWidgetCompare", "dockWidgetContents_5", dockWidgetContents_5,
                                 "layoutCompare", layoutCompare, true);
    peakCompareWidget = new PeakCompareWidget(dockWidgetContents_5);
    peakCompareWidget->setObjectName("peakCompareWidget");
    layoutCompare->addWidget(peakCompareWidget);
    w->addDockWidget(Qt::RightDockWidgetArea, dockWidgetCompare);

    dockWidgetReport = makeDock(w, "dockWidgetReport", "dockWidgetContents_8", dockWidgetContents_8, "layoutReport",
                                layoutReport, true);
    reportWidget = new ReportWidget(dockWidgetContents_8);
    reportWidget->setObjectName("reportWidget");
    layoutReport->addWidget(reportWidget);
    w->addDockWidget(Qt::RightDockWidgetArea, dockWidgetReport);

    toolBarEntry = makeToolBar(w, "toolBarEntry");
    w->addToolBar(Qt::TopToolBarArea, toolBarEntry);
    toolBarZoom = makeToolBar(w, "toolBarZoom");
    w->addToolBar(Qt::TopToolBarArea, toolBarZoom);
    toolBar = makeToolBar(w, "toolBar");
    w->addToolBar(Qt::TopToolBarArea, toolBar);
    toolBarSearch = makeToolBar(w, "toolBarSearch");
    w->addToolBar(Qt::TopToolBarArea, toolBarSearch);

    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuView->menuAction());
    menubar->addAction(menuPattern->menuAction());
    menubar->addAction(menuDatabase->menuAction());
    menubar->addAction(menuEntry->menuAction());
    menubar->addAction(menuWindow->menuAction());
    menubar->addAction(menuHelp->menuAction());

    menuFile->addAction(actionNew);
    menuFile->addSeparator();
    menuFile->addAction(actionImportDiffractionPattern);
    menuFile->addAction(actionOpen_Project);
    menuFile->addAction(menuRecent->menuAction());
    menuFile->addSeparator();
    menuFile->addAction(actionSave_Project);
    menuFile->addAction(actionSave_Project_As);
    menuFile->addSeparator();
    menuFile->addAction(actionExport_Diffraction_Pattern);
    menuFile->addAction(actionImage_Powder_Pattern);
    menuFile->addSeparator();
    menuFile->addAction(actionPrint);
    menuFile->addSeparator();
    menuFile->addAction(actionExit);

    menuView->addAction(actionReset_Zoom);
    menuView->addAction(actionAutoscale);
    menuView->addAction(actionLegend);
    menuView->addSeparator();
    menuView->addAction(actionSelection_Mode);
    menuView->addAction(actionHorizontal_Zoom);
    menuView->addAction(actionRectangle_Zoom);
    menuView->addAction(actionPan);
    menuView->addSeparator();
    menuView->addAction(actionPlot_Style);

    menuPattern->addAction(actionRange);
    menuPattern->addSeparator();
    menuPattern->addAction(actionBackground);
    menuPattern->addAction(actionSubtract_Background);
    menuPattern->addAction(actionAdd_Background_Point);
    menuPattern->addAction(actionDelete_Background_Point);
    menuPattern->addAction(actionExport_Background);
    menuPattern->addSeparator();
    menuPattern->addAction(actionPeak_Search);
    menuPattern->addAction(actionPeak_Search_Conditions);
    menuPattern->addAction(actionAdd_Peak);
    menuPattern->addAction(actionDelete_Peak);
    menuPattern->addAction(actionLoad_Peaks);
    menuPattern->addAction(actionSave_Peaks);
    menuPattern->addSeparator();
    menuPattern->addAction(actionSmoothing);
    menuPattern->addAction(actionK_alpha2_Stripping);

    menuDatabase->addAction(actionSearch_Match);
    menuDatabase->addAction(actionSearch_Match_Options);
    menuDatabase->addAction(actionRestraints);
    menuDatabase->addAction(actionTestDatabase);
    menuDatabase->addSeparator();
    menuDatabase->addAction(actionRecalculate_FOM);
    menuDatabase->addSeparator();
    menuDatabase->addAction(actionManage_Databases);

    // QMenu hides separators at its start and end and merges neighbouring ones by default, so this
    // one shows only once an action is put ahead of it. The one at the end of menuWindow likewise
    // waits for an action to follow.
    menuEntry->addSeparator();
    menuEntry->addAction(actionAccept_Selected_Entries);
    menuEntry->addAction(actionDelete);
    menuEntry->addAction(actionChange_Color);
    menuEntry->addSeparator();
    menuEntry->addAction(actionLoad_Add);

    menuWindow->addAction(actionDefault_Layout);
    menuWindow->addSeparator();

    menuHelp->addAction(actionDocumentation_HTML);
    menuHelp->addAction(actionDocumentation_PDF);
    menuHelp->addAction(actionCheck_for_Updates);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout);

    // The tool bars show the same QAction objects as the menus, not copies. Disabling, ticking or
    // renaming an action therefore changes the button and the menu entry together, and one
    // connection to triggered serves both.
    toolBarPattern->addAction(actionAdd_Background_Point);
    toolBarPattern->addAction(actionDelete_Background_Point);
    toolBarPattern->addAction(actionAdd_Peak);
    toolBarPattern->addAction(actionDelete_Peak);
    toolBarEntry->addAction(actionAccept_Selected_Entries);
    toolBarEntry->addAction(actionDelete);
    toolBarEntry->addAction(actionChange_Color);
    toolBarEntry->addAction(actionLoad_Add);
    toolBarZoom->addAction(actionSelection_Mode);
    toolBarZoom->addAction(actionHorizontal_Zoom);
    toolBarZoom->addAction(actionRectangle_Zoom);
    toolBarZoom->addAction(actionPan);
    toolBarZoom->addAction(actionReset_Zoom);
    toolBarZoom->addAction(actionAutoscale);
    toolBarZoom->addAction(actionLegend);
    toolBar->addAction(actionNew);
    toolBar->addAction(actionImportDiffractionPattern);
    toolBar->addAction(actionExit);
    toolBarSearch->addAction(actionSearch_Match);
    toolBarSearch->addAction(actionSearch_Match_Options);
    toolBarSearch->addAction(actionRestraints);
    toolBarSearch->addAction(actionCancel_Search);

    retranslateUi(w);
}

// Sets texts, shortcuts and tips and creates nothing, so it can be called again after a change of
// language. Each call also puts the window title back to the translated "MainWindow"; a title set
// in between has to be set anew. A new action needs its text here, or it appears without one.
void Ui_MainWindow::retranslateUi(QMainWindow* w) {
    // Ui_MainWindow is not a QObject and has no tr() of its own. The lambda supplies the context
    // "MainWindow", under which the translation files must list these texts; a text with no entry
    // there comes back unchanged.
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };
    w->setWindowTitle(tr("MainWindow"));
    actionTestDatabase->setText(tr("Test Database"));
    actionLoad_Add->setText(tr("Load/Add Entry by ID..."));
    // The key goes through tr as well, so a translation can assign another one; the translated
    // text must still be one that QKeySequence understands.
    actionLoad_Add->setShortcut(QKeySequence(tr("Ctrl+E")));
    actionAccept_Selected_Entries->setText(tr("Accept Selected Entries"));
    actionAccept_Selected_Entries->setShortcut(QKeySequence(tr("Ctrl+Return")));
    actionAccept_Selected_Entries->setToolTip(tr("Accept selected phases for quantitative analysis"));
    actionDelete->setText(tr("Delete Selected Entries"));
    // Shortcuts of an action work in its whole window by default, so Del triggers this from any
    // widget in it that does not use the key itself.
    actionDelete->setShortcut(QKeySequence(tr("Del")));
    actionExit->setText(tr("Quit"));
    actionNew->setText(tr("New"));
    actionNew->setShortcut(QKeySequence(tr("Ctrl+N")));
    const QString newTip = tr("Restart from scratch: clear the graphics area and all lists, as if the program "
                              "had just been launched");
    actionNew->setToolTip(newTip);
    actionNew->setStatusTip(newTip);
    actionImportDiffractionPattern->setText(tr("Import Diffraction Pattern"));
    actionRange->setText(tr("Range"));
    actionRange->setToolTip(tr("Set the angular range of the diffraction pattern"));
    actionRange->setStatusTip(tr("Set the angular range of the diffraction pattern"));
    actionBackground->setText(tr("Generate Background"));
    actionAdd_Background_Point->setText(tr("Add Background Point"));
    actionDelete_Background_Point->setText(tr("Delete Background Point"));
    actionPeak_Search->setText(tr("Peak Search"));
    actionPeak_Search_Conditions->setText(tr("Peak Search Conditions"));
    actionAdd_Peak->setText(tr("Add Peak"));
    actionLoad_Peaks->setText(tr("Load Peaks"));
    actionSave_Peaks->setText(tr("Save Peaks"));
    actionDelete_Peak->setText(tr("Delete Peak"));
    actionSubtract_Background->setText(tr("Subtract Background"));
    actionSearch_Match->setText(tr("Search-Match"));
    actionManage_Databases->setText(tr("Manage Databases"));
    actionRestraints->setText(tr("Restraints"));
    actionSearch_Match_Options->setText(tr("Search-Match Options"));
    actionRecalculate_FOM->setText(tr("Recalculate FOMs"));
    const QString fomTip =
        tr("Recompute the figure of merit of all cards using the current experimental peaks and search options");
    actionRecalculate_FOM->setToolTip(fomTip);
    actionRecalculate_FOM->setStatusTip(fomTip);
    actionChange_Color->setText(tr("Change Color"));
    actionExport_Background->setText(tr("Export Background"));
    actionSmoothing->setText(tr("Smoothing"));
    actionK_alpha2_Stripping->setText(QCoreApplication::translate("MainWindow", "K-\u03b12 Stripping"));
    actionPlot_Style->setText(tr("Plot Style"));
    actionSelection_Mode->setText(tr("Selection Mode"));
    actionSelection_Mode->setToolTip(tr("Selection Mode"));
    actionHorizontal_Zoom->setText(tr("Horizontal Zoom"));
    actionHorizontal_Zoom->setToolTip(tr("Horizontal Zoom"));
    actionRectangle_Zoom->setText(tr("Rectangle Zoom"));
    actionRectangle_Zoom->setToolTip(tr("Rectangle Zoom"));
    actionPan->setText(tr("Pan"));
    actionPan->setToolTip(tr("Pan"));
    actionReset_Zoom->setText(tr("Reset Zoom"));
    actionReset_Zoom->setShortcut(QKeySequence(tr("Ctrl+0")));
    actionAutoscale->setText(tr("Autoscale"));
    actionAutoscale->setToolTip(tr("Autoscale"));
    actionLegend->setText(tr("Legend"));
    actionLegend->setToolTip(tr("Display Legend"));
    actionSave_Project->setText(tr("Save Project"));
    actionSave_Project_As->setText(tr("Save Project As"));
    actionOpen_Project->setText(tr("Open Project"));
    actionOpen_Project->setToolTip(tr("Open an existing project (.vlp)"));
    actionOpen_Project->setStatusTip(tr("Open an existing project (.vlp)"));
    actionDocumentation_HTML->setText(tr("Documentation (HTML)"));
    actionDocumentation_PDF->setText(tr("Documentation (PDF)"));
    actionCheck_for_Updates->setText(tr("Check for Updates"));
    actionAbout->setText(tr("About"));
    actionImage_Powder_Pattern->setText(tr("Export Image"));
    actionPrint->setText(tr("Print..."));
    actionPrint->setShortcut(QKeySequence(tr("Ctrl+P")));
    actionOpen_Project_2->setText(tr("Open Project"));
    actionExport_Diffraction_Pattern->setText(tr("Export Diffraction Pattern"));
    actionDefault_Layout->setText(tr("Default Layout"));
    actionCancel_Search->setText(tr("Cancel Search"));

    menuDatabase->setTitle(tr("&Search"));
    menuFile->setTitle(tr("File"));
    menuRecent->setTitle(tr("Load Recent Files"));
    menuPattern->setTitle(tr("&Pattern"));
    menuView->setTitle(tr("&View"));
    menuEntry->setTitle(tr("&Entry"));
    menuHelp->setTitle(tr("&Help"));
    menuWindow->setTitle(tr("&Window"));

    // Besides the title bar, these names appear in the menu that QMainWindow opens on a right
    // click on a dock or tool bar, where docks and tool bars are switched on and off.
    dockWidgetResults->setWindowTitle(tr("Results List"));
    peakDockWidget->setWindowTitle(tr("Peaks"));
    dockWidgetCard->setWindowTitle(tr("Card"));
    dockWidgetQuant->setWindowTitle(tr("Quantitative"));
    dockWidgetCompare->setWindowTitle(tr("Compare"));
    dockWidgetReport->setWindowTitle(tr("Report"));
    toolBarPattern->setWindowTitle(tr("Pattern Toolbar"));
    toolBarEntry->setWindowTitle(tr("toolBar"));
    toolBarZoom->setWindowTitle(tr("Zoom Toolbar"));
    toolBar->setWindowTitle(tr("File Toolbar"));
    toolBarSearch->setWindowTitle(tr("Search Toolbar"));
}
