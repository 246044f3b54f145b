// Zoom, pan, scroll bar, autoscale, point editing clicks, read-out, peak
// marks, comparison markers, range cursors and dropped files.
#include "viewfixture.hpp"

#include "app/plot/abscissa.hpp"
#include "app/plot/readouts.hpp"

#include <QCursor>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One recorded call of the point-editing signal. x and y are kept exactly as the signal passed
// them, so the test can check both the snapping to a point and the conversion back from d.
struct Click {
    int action;
    double x, y;
};

// A pointer move as the window system delivers it (QTest::mouseMove only
// moves the cursor on some platforms).
void moveTo(QWidget* w, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
    // A move event carries no button of its own, so that argument is NoButton. Held buttons belong
    // in the next argument, and the drags in these tests leave it at its default, so a handler
    // that looked there for the left button would not see a drag.
    QMouseEvent ev(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, buttons, {});
    // sendEvent delivers synchronously: the view has handled the move when this returns, and the
    // checks can follow without running the event loop.
    QCoreApplication::sendEvent(w, &ev);
}

}  // namespace

// Walks one view through several actions in turn, so each row also checks that the previous
// action's settings are gone: the row after Pan must no longer have iRangeDrag, and the rows after
// NoZoom must have lost the selection flags.
TEST_F(ViewTest, MouseActionsSetZoomModesInteractionsAndTracer) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    struct Case { int action; int zoom; QCP::Interactions interactions; };
    const Case cases[] = {
        {XpdViewWidget::NoZoom, 0, QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectLegend},
        {XpdViewWidget::HorizontalZoom, 3, QCP::iRangeZoom},
        {XpdViewWidget::RectangleZoom, 1, QCP::iRangeZoom},
        {XpdViewWidget::Pan, 4, QCP::iRangeDrag | QCP::iRangeZoom},
        {XpdViewWidget::AddBackgroundPoint, 5, QCP::iRangeZoom},
        {XpdViewWidget::DeletePeak, 5, QCP::iRangeZoom},
    };
    for (const Case& c : cases) {
        view->setMouseAction(c.action);
        EXPECT_EQ(view->zoomMode(), c.zoom) << c.action;
        EXPECT_EQ(view->interactions(), c.interactions) << c.action;
    }
    // Drag and zoom are horizontal, so they act along the abscissa and leave the count axis alone.
    EXPECT_EQ(view->axisRect()->rangeZoom(), Qt::Horizontal);
    view->setMouseAction(XpdViewWidget::Pan);
    EXPECT_EQ(view->axisRect()->rangeDrag(), Qt::Horizontal);
    view->setMouseAction(XpdViewWidget::AddPeak);
    ASSERT_NE(view->tracer(), nullptr);
    EXPECT_TRUE(view->tracer()->visible());
    EXPECT_EQ(view->tracer()->size(), 20);
    // The tracer rides on graph 0, the observed curve here, but takes its colour from the peak
    // series, since it shows where a peak would be put.
    EXPECT_EQ(view->tracer()->graph(), view->graph(0));
    EXPECT_EQ(view->tracer()->pen().color(), view->series(PlotSeries::Peaks).pen().color());
    view->setMouseAction(XpdViewWidget::Pan);
    EXPECT_FALSE(view->tracer()->visible());
    view->setMouseAction(XpdViewWidget::NoAction);
    EXPECT_EQ(view->zoomMode(), 4);  // NoAction changes nothing
    // The action itself does become NoAction even though the zoom mode stays at Pan's 4, so the
    // two values may differ and neither can be derived from the other.
    EXPECT_EQ(view->mouseAction(), XpdViewWidget::NoAction);
}

TEST_F(ViewTest, RubberBandsZoomOnlyWhenLargerThanThreePixels) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    view->setMouseAction(XpdViewWidget::RectangleZoom);
    const QCPRange x0 = view->xAxis->range(), y0 = view->yAxis->range();
    const QPoint a = pixel(20, 800);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, a);
    // 3 pixels wide and 50 high: the width does not exceed the limit, and that alone rejects the
    // rectangle. The y range must stay as well, although the height would be enough.
    moveTo(view.get(), a + QPoint(3, 50));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, a + QPoint(3, 50));
    EXPECT_EQ(view->xAxis->range(), x0);
    EXPECT_EQ(view->yAxis->range(), y0);

    const QPoint b = pixel(30, 400);
    // The drag runs from (20, 800) to (30, 400), right and downwards, so the release gives the
    // lower count limit and the press the upper one. The tolerances below allow for rounding the
    // corners to whole pixels.
    QTest::mousePress(view.get(), Qt::LeftButton, {}, pixel(20, 800));
    moveTo(view.get(), b);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, b);
    EXPECT_NEAR(view->xAxis->range().lower, 20, 0.2);
    EXPECT_NEAR(view->xAxis->range().upper, 30, 0.2);
    EXPECT_NEAR(view->yAxis->range().lower, 400, 5);
    EXPECT_NEAR(view->yAxis->range().upper, 800, 5);

    // Horizontal band on a reversed (d) axis still gives lower < upper.
    view->setAbscissa(AbscissaD);
    view->replot();
    view->setMouseAction(XpdViewWidget::HorizontalZoom);
    // A height in the middle of the axis keeps both ends of the band inside the plot. The
    // horizontal zoom needs no vertical extent, so press and release share it.
    const double y = view->yAxis->range().center();
    // The press at d = 4.0 has the larger coordinate and the release at 2.5 the smaller, so limits
    // taken in the order of the drag would come out swapped.
    const QPoint c = pixel(4.0, y), d = pixel(2.5, y);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, c);
    moveTo(view.get(), d);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, d);
    EXPECT_LT(view->xAxis->range().lower, view->xAxis->range().upper);
    EXPECT_NEAR(view->xAxis->range().lower, 2.5, 0.05);
    EXPECT_NEAR(view->xAxis->range().upper, 4.0, 0.05);
}

TEST_F(ViewTest, ScrollBarFollowsTheVisibleShareOfTheData) {
    QScrollBar bar(Qt::Horizontal);
    view->setScrollBar(&bar);
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    EXPECT_TRUE(bar.isHidden());
    // The data span 10 to 60, that is 50 units, and 25 of them are now visible. The bar counts in
    // billionths of the whole span: 25 / 50 gives a page step of 500000000, a single step is a
    // fiftieth of the page, and the value is 0 because the view starts at the first point.
    view->xAxis->setRange(10, 35);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.pageStep(), 500000000);
    EXPECT_EQ(bar.singleStep(), 10000000);
    EXPECT_EQ(bar.value(), 0);
    // The way back from bar to axis: half of the span of 50 added to the start at 10 puts the
    // lower limit at 35, and the visible width of 25 is kept, giving 60 as the upper limit.
    bar.setValue(500000000);
    EXPECT_NEAR(view->xAxis->range().lower, 35, 1e-6);
    EXPECT_NEAR(view->xAxis->range().upper, 60, 1e-6);
    view->xAxis->setRange(0, 100);  // zoomed out beyond the data: clamped and hidden
    EXPECT_DOUBLE_EQ(view->xAxis->range().lower, 10);
    EXPECT_DOUBLE_EQ(view->xAxis->range().upper, 60);
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(ViewTest, AutoscaleFitsTheCountsInsideTheVisibleRange) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)}, {{{15, 25}}});
    // The samples lie 0.5 apart and rise by 10 counts each, so the last one inside 20.2 is at 20
    // with 200 counts. The next, 210 at 20.5, is out of view and must not raise the limit.
    view->xAxis->setRange(10, 20.2);
    view->autoscaleY();
    EXPECT_NEAR(view->yAxis->range().upper, 200, 1e-9);
    EXPECT_LT(view->yAxis->range().lower, 0);  // room stays for the tick row
    // A second fit must give exactly the same range. If the room for the ticks were added to the
    // current range rather than worked out from the data, the axis would creep with each call.
    const QCPRange before = view->yAxis->range();
    view->autoscaleY();  // already fitted
    EXPECT_EQ(view->yAxis->range(), before);
}

TEST_F(ViewTest, PointClicksReachTheCoreInTwoTheta) {
    redraw({ramp(0, 101, 20, 60, 0, 1000), points(3, {30, 40}, {100, 110}), points(7, {32, 38}, {900, 400})});
    std::vector<Click> clicks;
    // The receiver reports its result through the reference ier, so it has to run directly, within
    // the emission. Setting 0 lets the view go on.
    QObject::connect(view.get(), &XpdViewWidget::addDeletePointSignal, view.get(),
            [&](int action, double xp, double yp, int& ier) {
                clicks.push_back({action, xp, yp});
                ier = 0;
            });
    view->connectAddDeletePoint();

    view->setMouseAction(XpdViewWidget::DeletePeak);
    // 36 is 4 away from the peak at 32 and 2 away from the one at 38. The signal carries the
    // peak's own position, 38, not the clicked one, and 0 for the counts.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pixel(36, 500));  // nearer 38 than 32
    view->setMouseAction(XpdViewWidget::AddBackgroundPoint);
    // Adding has no point to snap to, so the clicked position itself is passed on, exact to about
    // a pixel. That is why this click is checked with a tolerance and the deletions by equality.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pixel(45, 300));
    view->setMouseAction(XpdViewWidget::DeleteBackgroundPoint);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pixel(30, 100));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pixel(50, 900));  // far from any point
    // Four clicks but three signals: the last lies at (50, 900), while the nearest background
    // point is at (40, 110), so nothing is sent.
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0].action, XpdViewWidget::DeletePeak);
    EXPECT_DOUBLE_EQ(clicks[0].x, 38);
    EXPECT_EQ(clicks[0].y, 0);
    EXPECT_EQ(clicks[1].action, XpdViewWidget::AddBackgroundPoint);
    EXPECT_NEAR(clicks[1].x, 45, 0.1);
    EXPECT_NEAR(clicks[1].y, 300, 5);
    EXPECT_EQ(clicks[2].action, XpdViewWidget::DeleteBackgroundPoint);
    EXPECT_DOUBLE_EQ(clicks[2].x, 30);
    EXPECT_DOUBLE_EQ(clicks[2].y, 100);

    // With d on the axis the core still gets 2θ.
    clicks.clear();
    view->setAbscissa(AbscissaD);
    view->replot();
    view->setMouseAction(XpdViewWidget::AddPeak);
    // The click is placed at the d that belongs to 45° for the wavelength 1.54056, and the view
    // has to invert the Bragg equation with the same wavelength to arrive at 45 again.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pixel(braggD(45, 1.54056), 300));
    view->setMouseAction(XpdViewWidget::DeletePeak);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pixel(braggD(33, 1.54056), 300));
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_NEAR(clicks[0].x, 45, 0.1);
    // 33 is nearest to the peak at 32. The result is the peak's position after a trip to d and
    // back, hence a small tolerance instead of the equality used on the 2θ axis.
    EXPECT_NEAR(clicks[1].x, 32, 1e-4);
}

TEST_F(ViewTest, ReadOutShowsThePointOnceConverted) {
    QLabel cursor, point, reflection;
    // Ample width leaves room for the whole text, since the checks look at its start as well as
    // its end.
    for (QLabel* l : {&cursor, &point, &reflection}) l->resize(2000, 20);
    view->setStatusLabels(&cursor, &point, &reflection);
    redraw({points(0, {19, 20, 21, 26}, {100, 500, 100, 100}), points(2, {19, 21}, {10, 10})}, {{{20, 25}}});
    // Slightly off the point at (20, 500), so the read-out must show the values of the point and
    // not those of the pointer.
    const QPoint near = pixel(20.02, 495);
    moveTo(view.get(), near);
    EXPECT_TRUE(cursor.text().startsWith(abscissaLabel(0) + ": ")) << cursor.text().toStdString();
    // Points are numbered from 1, so the second one, at 20, is #2. Its d is 1.54056 / (2 sin 10°)
    // = 4.4358. Phases, in contrast, are counted from 0.
    EXPECT_TRUE(point.text().startsWith("Count: #2 (20, 500) d: 4.4358")) << point.text().toStdString();
    EXPECT_TRUE(point.text().endsWith("Graph: Observed")) << point.text().toStdString();

    // The pointer over the tick at 25°, at its foot.
    auto onTick = [this](double x) {
        const QPoint p = pixel(x, view->reflectionSeries()[0].tickBase());
        // Pixel y grows downwards, so min pulls a tick foot that lies below the axis rectangle
        // back to its last row, where the pointer is still over the plot.
        return QPoint(p.x(), std::min(p.y(), view->axisRect()->rect().bottom()));
    };
    moveTo(view.get(), onTick(25));
    EXPECT_TRUE(reflection.text().startsWith("Refl: #2 H: 1 K: 1 L: 1")) << reflection.text().toStdString();
    EXPECT_TRUE(reflection.text().endsWith("Phase: 0"));

    view->setAbscissa(AbscissaD);
    view->replot();
    moveTo(view.get(), pixel(braggD(20, 1.54056), 495));
    EXPECT_TRUE(cursor.text().startsWith("d: ")) << cursor.text().toStdString();
    // With d on the axis the roles change: the read-out adds the 2θ of the point, where it added d
    // before.
    EXPECT_NE(point.text().indexOf(abscissaLabel(0) + ": 20"), -1) << point.text().toStdString();
    moveTo(view.get(), onTick(braggD(25, 1.54056)));
    EXPECT_TRUE(reflection.text().startsWith("Refl: #2")) << reflection.text().toStdString();
    EXPECT_NE(reflection.text().indexOf(abscissaLabel(0) + ": 25 "), -1) << reflection.text().toStdString();

    // The pointer leaves the plot for elsewhere: the read-outs tell no
    // place any more.
    QCursor::setPos(view->mapToGlobal(QPoint(view->width() + 50, view->height() + 50)));
    QEvent leave(QEvent::Leave);
    // A Leave event carries no position, so the cursor has to be moved away first: what the view
    // does on leaving depends on where the pointer has gone.
    QCoreApplication::sendEvent(view.get(), &leave);
    for (QLabel* l : {&cursor, &point, &reflection}) EXPECT_TRUE(l->text().isEmpty()) << l->text().toStdString();
}

// A tick is named only where the pointer is over it: on the way down from
// a zincite tick across the anatase row the read-out names no anatase
// tick 0.7° off, nor any tick between the rows or over the data.
TEST_F(ViewTest, ATickIsNamedOnlyUnderThePointer) {
    QLabel cursor, point, reflection;
    for (QLabel* l : {&cursor, &point, &reflection}) l->resize(2000, 20);
    view->setStatusLabels(&cursor, &point, &reflection);
    redraw({ramp(0, 3501, 10, 80, 100, 1000)}, {{{31.77f, 36.26f}}, {{25.28f, 36.95f}}});
    const QList<PlotSeries> rows = view->reflectionSeries();
    ASSERT_EQ(rows.size(), 2);
    auto middle = [](const PlotSeries& r) { return r.tickBase() + 0.5 * r.tickLength(); };
    // The two ticks are 0.69° apart. The test means something only if that is clearly more than
    // the few pixels within which a tick counts as hit; otherwise one pointer position could be
    // over both.
    ASSERT_GT(view->xAxis->coordToPixel(36.95) - view->xAxis->coordToPixel(36.26), 5.0);
    struct Case {
        const char* where;
        double x, y;
        const char* named;  // the read-out's start, "" for none
    };
    // The second and third rows share a height and differ in x alone, the first and second share x
    // and differ in height, so a hit has to match in both directions.
    const Case cases[] = {
        {"on the zincite tick", 36.26, middle(rows[0]), "Refl: #2 H: 1 K: 1 L: 1 2θ: 36.26 d: "},
        {"over the anatase row, below the zincite tick", 36.26, middle(rows[1]), ""},
        {"on the anatase tick", 36.95, middle(rows[1]), "Refl: #2 H: 1 K: 1 L: 1 2θ: 36.95 d: "},
        {"over the data", 36.26, 600, ""},
    };
    for (const Case& c : cases) {
        moveTo(view.get(), pixel(c.x, c.y));
        if (*c.named)
            EXPECT_TRUE(reflection.text().startsWith(QString::fromUtf8(c.named)))
                << c.where << ": " << reflection.text().toStdString();
        else
            EXPECT_TRUE(reflection.text().isEmpty()) << c.where << ": " << reflection.text().toStdString();
    }
    // Two pixels beside a tick is still over it.
    moveTo(view.get(), pixel(36.95, middle(rows[1])) + QPoint(2, 0));
    EXPECT_TRUE(reflection.text().endsWith("Phase: 1")) << reflection.text().toStdString();
}

// The plot above its row of read-outs in a window as narrow as the main
// window's centre at 1024 × 768: the read-out of what the pointer is over
// leads, the reflection's over a row of ticks (whole, its 2θ and d with
// it), the point's over the data (its values, with as much of the graph's
// name as the row holds).  On its way down to a read-out the
// pointer leaves them as they are, so that a tip can be read; off the
// plot and the read-outs they go blank.
TEST_F(ViewTest, TheReadOutOfWhatThePointerIsOverShowsItsValues) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Adding the view to the layout makes it a child of the window, which would delete it on
    // destruction although the fixture owns it.
    column->addWidget(view.get());
    auto* row = new ReadoutRowLayout;
    column->addLayout(row);
    ReadoutLabel* fields[3];
    for (ReadoutLabel*& f : fields) {
        f = new ReadoutLabel(&window);
        f->setFrameShape(QFrame::Panel);
        f->setFrameShadow(QFrame::Sunken);
        row->addWidget(f);
    }
    // Declared after the window and therefore destroyed before it, so the view is detached in
    // time. As a destructor it also runs when an ASSERT leaves the test early.
    struct GiveBack {  // the fixture deletes the view
        XpdViewWidget* view;
        ~GiveBack() { view->setParent(nullptr); }
    } giveBack{view.get()};
    window.resize(700, 500);
    window.show();
    view->setStatusLabels(fields[0], fields[1], fields[2]);
    CoreCurve pattern = ramp(0, 2001, 10.013f, 80.017f, 13.3f, 2093.7f, "TiO2_0p4009-ZnO_0p6010--2min.xrdml");
    redraw({pattern}, {{{25.281f, 36.253f, 47.539f}}});
    QCoreApplication::processEvents();
    const PlotSeries ticks = view->reflectionSeries().value(0);
    // A resize or a new text can post layout requests whose handling posts further events, so a
    // single pass may leave the labels with their old widths.
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };

    moveTo(view.get(), pixel(36.25, ticks.tickBase() + 0.5 * ticks.tickLength()));
    settle();
    const QString refl = fields[2]->readout();
    ASSERT_TRUE(refl.startsWith("Refl: #2 H: 1 K: 1 L: 1 2θ: 36.25")) << refl.toStdString();
    EXPECT_NE(refl.indexOf(" d: 2.4758"), -1) << refl.toStdString();
    // readout() is the full text and text() what the label displays; they are equal as long as
    // nothing had to be cut.
    EXPECT_EQ(fields[2]->text(), refl);  // whole, not cut
    EXPECT_FALSE(fields[1]->readout().isEmpty());
    // As narrow as the plot of the main window at 1024 × 768 (about 450
    // pixels): the reflection's read-out keeps its d and its phase.
    window.resize(450, 500);
    settle();
    moveTo(view.get(), pixel(36.253, ticks.tickBase() + 0.5 * ticks.tickLength()));
    settle();
    EXPECT_EQ(fields[2]->text(), fields[2]->readout());
    EXPECT_TRUE(fields[2]->text().endsWith(" Phase: 0")) << fields[2]->text().toStdString();
    window.resize(700, 500);
    settle();

    moveTo(view.get(), pixel(50.02, 1200));
    settle();
    const QString point = fields[1]->readout();
    ASSERT_TRUE(point.startsWith("Count: #")) << point.toStdString();
    EXPECT_TRUE(point.endsWith("Graph: TiO2_0p4009-ZnO_0p6010--2min.xrdml"));
    // Longer than the row: it shows the point's values, the file's name cut.
    EXPECT_TRUE(fields[1]->text().contains(point.left(point.indexOf(" Graph: ")))) << fields[1]->text().toStdString();

    // Over the ticks again, then down across the axis to the reflection's
    // read-out: it stays whole, its tip with it.
    const int tickX = int(std::lround(view->xAxis->coordToPixel(47.5)));
    // 47.5 is 0.039° beside the tick at 47.539. With 70° spread over fewer than 700 pixels, that
    // is less than half a pixel, so the third tick is hit.
    moveTo(view.get(), pixel(47.5, ticks.tickBase() + 0.5 * ticks.tickLength()));
    // Three pixels above the lower edge of the view, below the axis: still inside the widget but
    // no longer over a tick, and the read-out must hold.
    moveTo(view.get(), QPoint(tickX, view->height() - 3));
    settle();
    const QString last = fields[2]->readout();
    ASSERT_TRUE(last.startsWith("Refl: #3 ")) << last.toStdString();
    EXPECT_EQ(fields[2]->text(), last);
    // The real cursor goes onto the label before the Leave event is sent, which tells this case
    // from leaving for elsewhere: all the read-outs are kept.
    QCursor::setPos(fields[2]->mapToGlobal(fields[2]->rect().center()));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(fields[2]->readout(), last);
    EXPECT_EQ(fields[2]->toolTip(), last);
    EXPECT_FALSE(fields[1]->readout().isEmpty());

    QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 80, 20)));
    // This time the label is left, not the view, and the pointer is outside the window. Leaving
    // one label has to blank all three fields.
    QCoreApplication::sendEvent(fields[2], &leave);
    for (ReadoutLabel* f : fields) EXPECT_TRUE(f->readout().isEmpty()) << f->readout().toStdString();
}

TEST_F(ViewTest, SelectedPeaksAreMarkedAndDeleted) {
    redraw({ramp(0, 101, 10, 60, 0, 1000), points(7, {12, 20, 31, 44}, {900, 400, 300, 200})});
    view->markSelectedPeaks({0, 2, 99});
    const PlotSeries& sel = view->series(PlotSeries::SelectedPeaks);
    ASSERT_TRUE(sel.hasGraph());
    EXPECT_EQ(keys(sel.graph()), (QList<double>{12, 31, 44}));  // 99 is taken as the last
    EXPECT_EQ(sel.graph()->scatterStyle().shape(), QCPScatterStyle::ssTriangleInverted);
    EXPECT_EQ(sel.graph()->scatterStyle().size(), 8);
    view->markSelectedPeaks({});
    // An empty selection empties the graph but keeps it, whereas deleting the peaks further down
    // removes the graph altogether.
    ASSERT_TRUE(sel.hasGraph());
    EXPECT_EQ(sel.graph()->dataCount(), 0);

    view->markSelectedPeaks({0, 2});
    QSignalSpy spy(view.get(), &XpdViewWidget::deleteSelectedPeaksSignal);
    view->deleteSelectedPeaks();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<QList<int>>(), (QList<int>{0, 2}));
    // The indices refer to the list before the deletion: 0 and 2 are 12 and 31, leaving 20 and 44.
    // Removing 0 first and then 2 from the shortened list {20, 31, 44} would take 44 instead of
    // 31.
    EXPECT_EQ(keys(view->series(PlotSeries::Peaks).graph()), (QList<double>{20, 44}));
    EXPECT_FALSE(sel.hasGraph());
    view->deleteSelectedPeaks();  // nothing selected any more
    // The deletion has also cleared the selection, so the repeated call sends no signal with stale
    // indices.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ViewTest, ComparePointsGroupByColourOutsideTheLegend) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    const int legendItems = view->legend->itemCount();
    view->showComparePoints({20, 30, 40}, {100, 200, 300}, {Qt::red, Qt::blue, Qt::red});
    // Three points in two colours make two graphs, one per colour; the red one collects 20 and 40,
    // although the blue point stands between them in the input.
    ASSERT_EQ(view->compareGraphs().size(), 2);
    int reds = 0;
    for (QCPGraph* g : view->compareGraphs())
        if (g->pen().color() == QColor(Qt::red)) {
            ++reds;
            EXPECT_EQ(keys(g), (QList<double>{20, 40}));
        }
    EXPECT_EQ(reds, 1);
    EXPECT_EQ(view->legend->itemCount(), legendItems);
    // One x, two y and no colour: the call draws nothing, and it also takes away the markers of
    // the call before.
    view->showComparePoints({20}, {100, 200}, {});  // mismatched: nothing
    EXPECT_TRUE(view->compareGraphs().isEmpty());
    // The wavelengths are kept one per graph, so removing the comparison graphs must shorten that
    // list too, or later graphs would be paired with the wrong entry.
    EXPECT_EQ(view->graphWavelengths().size(), view->graphCount());
}

TEST_F(ViewTest, RangeCursorsReuseTheirLinesAndStayApart) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    QSignalSpy left(view.get(), &CustomPlotZoom::leftCursorPositionChanged);
    view->setCursors(20, 30);
    QCPItemStraightLine* l = view->leftCursor();
    view->setCursors(22, 30);
    EXPECT_EQ(view->leftCursor(), l);
    EXPECT_EQ(view->layer("cursorLayer"), l->layer());
    // Brings the lines to their new places before the mouse is pressed at 22, where the left
    // cursor must be found.
    view->replot();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, pixel(22, 500));
    // Dragged from 22 to 50, well past the right cursor at 30. The left one stops a single pixel
    // short of it, so the two can neither meet nor change sides.
    moveTo(view.get(), pixel(50, 500));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, pixel(50, 500));
    ASSERT_GE(left.count(), 1);
    // The spy was attached before the cursors were set and may hold earlier positions, so the last
    // entry is the one that counts.
    const double last = left.last()[0].toDouble();
    EXPECT_LT(last, 30);
    EXPECT_NEAR(view->xAxis->coordToPixel(30) - view->xAxis->coordToPixel(last), 1, 0.01);
    view->removeCursors();
    EXPECT_EQ(view->leftCursor(), nullptr);
    EXPECT_EQ(view->layer("cursorLayer"), nullptr);
}

TEST_F(ViewTest, OnlyDroppedLocalFilesAreOpened) {
    QSignalSpy spy(view.get(), &XpdViewWidget::fileDropped);
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        // The enter event comes first, as in a real drag, where Qt delivers the drop to a widget
        // that has accepted the drag.
        QCoreApplication::sendEvent(view.get(), &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.get(), &event);
    };
    drop({QUrl::fromLocalFile("/data/a.xy"), QUrl("https://example.org/b.xy"), QUrl::fromLocalFile("/data/c.xrdml")});
    // The mime data is local to the lambda and gone by now, so the delayed signal has to work from
    // its own copy of the paths.
    EXPECT_EQ(spy.count(), 0);  // only after the drop has returned
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toStringList(), (QStringList{"/data/a.xy", "/data/c.xrdml"}));
    drop({QUrl("https://example.org/b.xy")});
    drop({});
    // The event loop must run again before the count is checked, since a signal wrongly sent for a
    // remote or an empty list would also arrive late.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}
