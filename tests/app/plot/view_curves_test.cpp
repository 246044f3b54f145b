// The pattern view fed by the core's redraw: graphs, styles, tick rows,
// accepted cards' rows and card sticks.
#include "viewfixture.hpp"

#include "app/plot/abscissa.hpp"


namespace {

CardType card(const QString& id, const QString& name, const QString& mineral, QList<double> d) {
    CardType c;
    c.setId(id);
    c.setName(name);
    c.setMineral(mineral);
    c.setDValues(d, 1.54056);
    QList<double> intensities;
    for (qsizetype i = 0; i < d.size(); ++i) intensities.append(100.0 / double(i + 1));
    c.setIntensities(intensities);
    return c;
}

QList<double> tickXs(XpdViewWidget& v, int row) {
    const TickRowItem* ticks = v.reflectionTicks(row);
    return ticks ? ticks->positions() : QList<double>();
}

// The ticks the plot draws: those of every tick row's item.
int tickCount(const XpdViewWidget& v) {
    int ticks = 0;
    for (int i = 0; i < v.itemCount(); ++i)
        if (const auto* row = dynamic_cast<const TickRowItem*>(v.item(i))) ticks += int(row->positions().size());
    return ticks;
}

}  // namespace

TEST_F(ViewTest, EmptyUntilTheFirstRedrawThenFramed) {
    EXPECT_FALSE(view->axisRect()->visible());
    redraw({ramp(0, 11, 10, 20, 100, 1100)});
    EXPECT_TRUE(view->axisRect()->visible());
    EXPECT_TRUE(view->xAxis2->visible());
    EXPECT_FALSE(view->xAxis2->ticks());
    EXPECT_FALSE(view->yAxis2->tickLabels());
}

TEST_F(ViewTest, ARedrawMakesOneStyledGraphPerCurve) {
    CoreCurve second = ramp(0, 5, 10, 20, 0, 50, "second.xy");
    second.wavelength = 0.7093f;
    redraw({ramp(0, 11, 10, 20, 100, 1100, "first.xy"), second, ramp(2, 11, 10, 20, 80, 90),
            points(3, {11, 15}, {85, 88}), points(7, {12, 17}, {900, 400})});
    ASSERT_EQ(view->graphCount(), 5);
    const QList<PlotSeries> obs = view->observedSeries();
    ASSERT_EQ(obs.size(), 2);
    EXPECT_EQ(obs[0].graph(), view->graph(0));
    EXPECT_EQ(obs[1].graph(), view->graph(1));
    EXPECT_EQ(view->graph(0)->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(view->graph(1)->pen().color(), QColor(Qt::red));
    EXPECT_EQ(view->graph(1)->name(), "second.xy");
    EXPECT_EQ(view->graph(2)->pen().color(), QColor(Qt::magenta));
    const QCPGraph* bgPoints = view->series(PlotSeries::BackgroundPoints).graph();
    EXPECT_EQ(bgPoints->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_EQ(bgPoints->lineStyle(), QCPGraph::lsNone);
    const QCPGraph* peaks = view->series(PlotSeries::Peaks).graph();
    EXPECT_EQ(peaks->lineStyle(), QCPGraph::lsImpulse);
    EXPECT_EQ(peaks->pen().color(), QColor(Qt::black));
    const QList<double> wl = view->graphWavelengths();
    ASSERT_EQ(wl.size(), 5);
    EXPECT_FLOAT_EQ(float(wl[0]), 1.54056f);
    EXPECT_FLOAT_EQ(float(wl[1]), 0.7093f);
    // Rescale fits both axes to the data.
    EXPECT_DOUBLE_EQ(view->yAxis->range().lower, 0);
    EXPECT_DOUBLE_EQ(view->yAxis->range().upper, 1100);
    EXPECT_NEAR(view->xAxis->range().lower, 10, 1e-9);
    EXPECT_NEAR(view->xAxis->range().upper, 20, 1e-9);
}

TEST_F(ViewTest, ALaterRedrawReusesRecordsAndTheirStyles) {
    redraw({ramp(0, 11, 10, 20, 100, 1100), ramp(0, 11, 10, 20, 0, 10)});
    view->observed(0).setPen(QPen(Qt::darkYellow));  // as the style dialog stores it
    redraw({ramp(0, 11, 10, 20, 100, 1100)});
    ASSERT_EQ(view->observedCount(), 2);
    EXPECT_TRUE(view->observedSeries()[0].hasGraph());
    EXPECT_FALSE(view->observedSeries()[1].hasGraph());
    EXPECT_EQ(view->observedSeries()[1].pointCount(), 11);
    EXPECT_EQ(view->graph(0)->pen().color(), QColor(Qt::darkYellow));
}

TEST_F(ViewTest, SpecialCurveKinds) {
    redraw({ramp(0, 11, 10, 20, 100, 1100), points(14, {10, 20}, {5, 6}), points(6, {1}, {1}),
            points(12, {1}, {1})});
    EXPECT_EQ(view->graphCount(), 2);  // kinds 6 and 12 from the core draw nothing
    EXPECT_EQ(view->legend->itemWithPlottable(view->graph(1)), nullptr);
    EXPECT_TRUE(view->rescaleOnPlot());
    view->clearPlot();
    const float x[] = {12}, y[] = {500};
    view->plotCurve(x, y, 1, 9, 1, 1.54056f, QString());
    EXPECT_FALSE(view->rescaleOnPlot());
}

TEST_F(ViewTest, RemovingAGraphLeavesTheOtherSeriesOnTheirOwnGraphs) {
    redraw({ramp(0, 11, 10, 20, 100, 1100), ramp(2, 11, 10, 20, 80, 90), points(7, {12, 17}, {900, 400}),
            ramp(4, 11, 10, 20, -5, 5)});
    QCPGraph* peaks = view->series(PlotSeries::Peaks).graph();
    view->removeSeriesGraph(view->series(PlotSeries::Background));
    EXPECT_EQ(view->graphCount(), 3);
    EXPECT_EQ(view->series(PlotSeries::Peaks).graph(), peaks);
    EXPECT_EQ(view->series(PlotSeries::Peaks).graphIndex(), 1);
    // The peak list sets the peaks from a copy of the series.
    const PlotSeries copy = view->peaksSeries();
    view->setSeriesData(copy, {11, 13, 19}, {10, 20, 30}, 1.54056);
    EXPECT_EQ(keys(peaks), (QList<double>{11, 13, 19}));
    EXPECT_EQ(view->series(PlotSeries::Difference).graph()->pen().color(), QColor(Qt::gray));
    view->setSeriesData(copy, {}, {}, 1.54056);
    EXPECT_FALSE(view->series(PlotSeries::Peaks).hasGraph());
    EXPECT_EQ(view->graphWavelengths().size(), view->graphCount());
}

TEST_F(ViewTest, TickRowsSitUnderTheDataFirstRowOnTop) {
    redraw({ramp(0, 11, 10, 20, 100, 1100)}, {{{12, 15, 18}}, {{11, 14}}});
    ASSERT_EQ(view->reflectionCount(), 2);
    EXPECT_EQ(view->reflectionSeries()[0].name(), "Phase 1");
    EXPECT_EQ(view->reflectionSeries()[1].name(), "Phase 2");
    EXPECT_DOUBLE_EQ(view->yAxis->range().lower, 20);  // 100 - 2 × 4 % of 1000
    EXPECT_DOUBLE_EQ(view->yAxis->range().upper, 1100);
    const TickRowItem* first = view->reflectionTicks(0);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->base(), 60);
    EXPECT_DOUBLE_EQ(first->base() + first->length(), 90);
    EXPECT_EQ(tickXs(*view, 0), (QList<double>{12, 15, 18}));
    EXPECT_DOUBLE_EQ(view->reflectionTicks(1)->base(), 20);

    // A hidden row takes no room; the other moves up under the data.
    view->reflection(0).setVisible(false);
    view->updateReflectionTicks(true);
    EXPECT_DOUBLE_EQ(view->yAxis->range().lower, 60);
    EXPECT_DOUBLE_EQ(view->reflectionTicks(1)->base(), 60);

    redraw({ramp(0, 11, 10, 20, 100, 1100)}, {{{12}}});
    EXPECT_EQ(view->reflectionCount(), 1);
    EXPECT_EQ(view->reflectionSeries()[0].name(), "Reflections");
}

TEST_F(ViewTest, AcceptedCardsKeepTheirRowsThroughCoreRedraws) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    const CardType anatase = card("9015929", "Titanium oxide", "Anatase", {3.52, 2.38, 1.89});
    view->addPhaseReflections(anatase, Qt::darkGreen);
    view->addPhaseReflections(anatase, Qt::darkGreen);  // accepted twice: still one row
    ASSERT_EQ(view->reflectionCount(), 1);
    EXPECT_EQ(view->reflectionSeries()[0].name(), "Titanium oxide [Anatase]");
    EXPECT_EQ(view->legend->itemCount(), 2);

    // The core's redraw sends a phase row of its own: the card's row stays.
    redraw({ramp(0, 101, 10, 60, 0, 1000)}, {{{20, 30}}});
    ASSERT_EQ(view->reflectionCount(), 2);
    const QList<PhaseTicks> rows = view->phaseTicks();
    EXPECT_TRUE(rows[0].cardId.isEmpty());
    EXPECT_EQ(rows[1].cardId, "9015929");
    EXPECT_EQ(view->reflectionSeries()[1].name(), "Titanium oxide [Anatase]");
    EXPECT_EQ(view->reflectionSeries()[1].pen().color(), QColor(Qt::darkGreen));
    ASSERT_EQ(tickXs(*view, 1).size(), 3);
    EXPECT_NEAR(tickXs(*view, 1)[0], anatase.twoThetaValues()[0], 1e-9);

    const CardType zincite = card("9004178", "Zinc oxide", "", {2.81, 2.60});
    view->addPhaseReflections(zincite, Qt::red);
    view->removePhaseReflections("9015929");
    ASSERT_EQ(view->reflectionCount(), 2);
    EXPECT_EQ(view->reflectionSeries()[1].name(), "Zinc oxide");
    EXPECT_EQ(tickXs(*view, 1).size(), 2);
    EXPECT_EQ(tickCount(*view), 4);  // 2 core ticks + 2 zincite ticks, nothing left of anatase
}

// A project's phases go in at once: one row each, in order (a repeated id
// once, at its last place), a tick per line, one item per row; laid out
// again (a row hidden) a row keeps its item and moves it, and clearing the
// rows leaves no tick and no legend entry of them.
TEST_F(ViewTest, ManyPhasesGoInAtOnceAndKeepTheirTicksWhenLaidOutAgain) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    QList<CardType> cards;
    QList<QColor> colors;
    for (int i = 0; i < 200; ++i) {
        cards.append(card(QString::number(9000000 + i), QString("Phase %1").arg(i + 1), "", {3.5, 2.4, 1.9}));
        colors.append(QColor::fromHsv(i % 360, 200, 200));
    }
    cards.append(cards[3]);  // accepted twice
    colors.append(Qt::black);
    view->addPhaseReflections(cards, colors);
    ASSERT_EQ(view->reflectionCount(), 200);
    EXPECT_EQ(view->reflectionSeries().last().name(), "Phase 4");
    EXPECT_EQ(view->reflectionSeries().last().pen().color(), QColor(Qt::black));
    EXPECT_EQ(view->legend->itemCount(), 201);
    EXPECT_EQ(tickCount(*view), 600);
    EXPECT_EQ(view->itemCount(), 200);  // an item per row, not per tick
    // The core's redraw draws everything anew: each row once more, no more.
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    EXPECT_EQ(tickCount(*view), 600);
    const TickRowItem* before = view->reflectionTicks(10);
    ASSERT_NE(before, nullptr);
    const double y = before->base();
    view->reflection(0).setVisible(false);
    view->updateReflectionTicks(true);
    EXPECT_EQ(view->reflectionTicks(10), before);
    EXPECT_GT(before->base(), y);  // moved up into the room of the hidden row
    EXPECT_EQ(tickXs(*view, 10), tickXs(*view, 11));
    // The hidden row's legend entry goes; the others stay, in row order,
    // each once, one entry to a cell.
    EXPECT_EQ(view->legend->itemCount(), 200);
    EXPECT_EQ(view->legend->itemWithPlottable(view->reflection(0).graph()), nullptr);
    QStringList entries;
    for (int i = 0; i < view->legend->itemCount(); ++i)
        if (auto* entry = qobject_cast<QCPPlottableLegendItem*>(view->legend->item(i)))
            entries << entry->plottable()->name();
    EXPECT_EQ(entries.size(), 200);
    EXPECT_EQ(entries.mid(1, 3), (QStringList{"Phase 2", "Phase 3", "Phase 5"}));
    view->reflection(0).setVisible(true);
    view->updateReflectionTicks(true);
    EXPECT_EQ(view->legend->itemCount(), 201);
    ASSERT_NE(view->legend->itemWithPlottable(view->reflection(0).graph()), nullptr);

    view->clearCardRows();
    EXPECT_EQ(view->reflectionCount(), 0);
    EXPECT_EQ(view->legend->itemCount(), 1);
    EXPECT_EQ(tickCount(*view), 0);
}

TEST_F(ViewTest, CardSticksAreImpulsesOfTheScaledIntensities) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    CardPlotData good;
    good.label = "9004178";
    good.color = Qt::red;
    good.twoTheta = {31.8, 34.4};
    good.dValues = {2.81, 2.60};
    good.scaledIntensities = {500, 250};
    CardPlotData broken = good;
    broken.label = "broken";
    broken.scaledIntensities = {1};
    view->setCardPatterns({good, broken});
    ASSERT_EQ(view->cardGraphs().size(), 1);
    QCPGraph* g = view->cardGraphs()[0];
    EXPECT_EQ(g->name(), "9004178");
    EXPECT_EQ(g->lineStyle(), QCPGraph::lsImpulse);
    EXPECT_EQ(g->pen().widthF(), 1.5);
    EXPECT_EQ(keys(g), (QList<double>{31.8, 34.4}));
    EXPECT_EQ(values(g), (QList<double>{500, 250}));
    // They come back after a core redraw and follow the abscissa.
    redraw({ramp(0, 101, 10, 60, 0, 1000)});
    ASSERT_EQ(view->cardGraphs().size(), 1);
    view->setAbscissa(AbscissaD);
    EXPECT_NEAR(keys(view->cardGraphs()[0])[0], braggD(34.4, 1.54056), 1e-9);
    view->setCardPatterns({});
    EXPECT_TRUE(view->cardGraphs().isEmpty());
}

TEST_F(ViewTest, CardRowsAndMarkersTakeTheWavelengthTheOwnerHandsOver) {
    // Before any is handed over the default radiation holds.
    EXPECT_EQ(view->wavelength(), 1.54056);
    CardType zincite = card("9004178", "Zinc oxide", "", {2.81, 2.60});
    zincite.setDValues(zincite.dValues(), double(0.7093f));  // as a search at the pattern gives it
    // The current pattern's curve comes first; a pattern added to it has a
    // wavelength of its own.
    CoreCurve current = ramp(0, 101, 10, 60, 0, 1000), added = ramp(0, 11, 20, 30, 0, 10);
    current.wavelength = 0.7093f;
    added.wavelength = 1.2f;
    redraw({current, added});
    EXPECT_EQ(view->wavelength(), double(0.7093f));
    view->addPhaseReflections(zincite, Qt::red);
    ASSERT_EQ(view->phaseTicks().size(), 1);
    EXPECT_FLOAT_EQ(view->phaseTicks()[0].wavelength, 0.7093f);
    view->showComparePoints({31.8}, {100}, {});
    ASSERT_EQ(view->compareGraphs().size(), 1);
    const int marker = int(view->graphCount()) - 1;
    EXPECT_EQ(view->compareGraphs()[0], view->graph(marker));
    EXPECT_DOUBLE_EQ(view->graphWavelengths()[marker], double(0.7093f));
    EXPECT_DOUBLE_EQ(view->graphWavelengths()[1], double(1.2f));  // the added pattern keeps its own
    // On a d axis the tick and the marker convert with it.
    view->setAbscissa(AbscissaD);
    EXPECT_NEAR(tickXs(*view, 0)[0], braggD(zincite.twoThetaValues()[0], double(0.7093f)), 1e-9);
    EXPECT_NEAR(keys(view->compareGraphs()[0])[0], braggD(31.8, double(0.7093f)), 1e-9);
    view->setAbscissa(AbscissaTwoTheta);

    // The next redraw brings another pattern, and its wavelength with it:
    // the accepted card's ticks move to Bragg's angles there.
    current.wavelength = 1.2f;
    redraw({current});
    EXPECT_EQ(view->wavelength(), double(1.2f));
    const PhaseTicks moved = view->phaseTicks()[0];
    EXPECT_FLOAT_EQ(moved.wavelength, 1.2f);
    ASSERT_EQ(moved.reflections.size(), 2);
    for (int i = 0; i < 2; ++i) {
        double twoTheta = 0;
        ASSERT_TRUE(dToTwoTheta(zincite.dValues()[i], double(1.2f), twoTheta));
        EXPECT_NEAR(moved.reflections[i].position, twoTheta, 1e-4) << i;
        EXPECT_NEAR(tickXs(*view, 0)[i], twoTheta, 1e-4) << i;
    }

    // Handed over between redraws, the wavelength moves what is drawn at
    // once: the ticks and the card's sticks.
    CardPlotData sticks;
    sticks.label = zincite.id();
    placeCardLines(sticks, zincite.dValues(), {500, 250}, double(1.2f));
    view->setCardPatterns({sticks});
    view->setWavelength(double(0.7093f));
    ASSERT_EQ(view->cardGraphs().size(), 1);
    for (int i = 0; i < 2; ++i) {
        double twoTheta = 0;
        ASSERT_TRUE(dToTwoTheta(zincite.dValues()[i], double(0.7093f), twoTheta));
        EXPECT_NEAR(tickXs(*view, 0)[i], twoTheta, 1e-4) << i;
        EXPECT_NEAR(keys(view->cardGraphs()[0])[i], twoTheta, 1e-9) << i;
    }
    EXPECT_EQ(view->cardPatterns()[0].wavelength, double(0.7093f));

    // Only the owner changes it: not a redraw's start, not a wavelength of 0.
    view->clearPlot();
    view->setWavelength(0);
    EXPECT_EQ(view->wavelength(), double(0.7093f));
}

// A card's sticks and an accepted card's ticks stand at its lines' 2θ for
// the wavelength the view shows, each from its d: a line out of reach of a
// longer wavelength comes back at a shorter one.
TEST_F(ViewTest, CardLinesArePlacedFromTheirDAtEachWavelength) {
    CoreCurve pattern = ramp(0, 101, 10, 90, 0, 1000);
    pattern.wavelength = 2.28973f;  // Cr Kα1: the line of 1.0 Å has no 2θ
    redraw({pattern});
    CardType corundum = card("9009682", "Aluminium oxide", "Corundum", {2.55, 1.0});
    corundum.setMillerIndices({0, 1}, {1, 1}, {2, 6});
    view->addPhaseReflections(corundum, Qt::blue);
    view->setCardPatterns(QList<CardType>{corundum}, QList<QColor>{Qt::blue});
    const auto expectLinesAt = [&](double lambda, qsizetype reachable) {
        const CardType at = corundum.atWavelength(lambda);
        ASSERT_EQ(at.twoThetaValues().size(), reachable);
        ASSERT_EQ(view->phaseTicks().size(), 1);
        const PhaseTicks ticks = view->phaseTicks()[0];
        EXPECT_FLOAT_EQ(ticks.wavelength, float(lambda));
        ASSERT_EQ(ticks.reflections.size(), reachable);
        ASSERT_EQ(view->cardPatterns().size(), 1);
        const CardPlotData sticks = view->cardPatterns()[0];
        EXPECT_EQ(sticks.wavelength, lambda);
        EXPECT_EQ(sticks.twoTheta, at.twoThetaValues());
        EXPECT_EQ(sticks.scaledIntensities, at.scaledIntensities().mid(0, reachable));
        for (qsizetype i = 0; i < reachable; ++i) {
            EXPECT_EQ(ticks.reflections[i].position, at.twoThetaValues()[i]) << i;
            EXPECT_EQ(ticks.reflections[i].l, corundum.millerL()[i]) << i;
        }
    };
    expectLinesAt(double(2.28973f), 1);
    pattern.wavelength = 0.70932f;  // Mo Kα1 reaches both
    redraw({pattern});
    expectLinesAt(double(0.70932f), 2);
    pattern.wavelength = 2.28973f;
    redraw({pattern});
    expectLinesAt(double(2.28973f), 1);
}

TEST_F(ViewTest, EveryAbscissaKindDrawsFromTheStoredTwoTheta) {
    redraw({ramp(0, 11, 20, 30, 100, 200), points(7, {22, 27}, {150, 180})}, {{{21, 29}}});
    const QList<double> twoTheta = keys(view->graph(0));
    for (int kind : {AbscissaD, AbscissaOneOverD, AbscissaQ, AbscissaTwoTheta}) {
        view->setAbscissa(kind);
        const QList<double> k = keys(view->graph(0));
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end())) << kind;
        EXPECT_NEAR(k.front(), kind == AbscissaD ? braggD(30, 1.54056) : fromTwoTheta(20, 1.54056f, kind), 1e-6)
            << kind;
        EXPECT_EQ(view->xAxis->rangeReversed(), kind == AbscissaD);
        EXPECT_EQ(view->xAxis->label(), abscissaLabel(kind));
        const QList<double> ticks = tickXs(*view, 0);
        ASSERT_EQ(ticks.size(), 2);
        EXPECT_NEAR(ticks[0], fromTwoTheta(21, 1.54056f, kind), 1e-6) << kind;
    }
    EXPECT_EQ(keys(view->graph(0)), twoTheta);

    // A core redraw while d is shown converts once: stored rows stay 2θ.
    view->setAbscissa(AbscissaD);
    redraw({ramp(0, 11, 20, 30, 100, 200)}, {{{21, 29}}});
    EXPECT_EQ(view->phaseTicks()[0].reflections[0].position, 21);
    EXPECT_NEAR(tickXs(*view, 0)[0], braggD(21, 1.54056f), 1e-6);
    EXPECT_NEAR(keys(view->graph(0)).front(), braggD(30, 1.54056f), 1e-6);
    EXPECT_TRUE(view->xAxis->rangeReversed());
    EXPECT_EQ(view->observedSeries()[0].x().front(), 20);
}

TEST_F(ViewTest, StackingOffsetStaysInForceAcrossRedraws) {
    const std::vector<CoreCurve> three = {ramp(0, 3, 10, 20, 0, 100), ramp(0, 3, 10, 20, 0, 100),
                                          ramp(0, 3, 10, 20, 0, 100)};
    redraw(three);
    view->applyYOffset(500);
    EXPECT_EQ(values(view->graph(1)).front(), 500);
    EXPECT_EQ(values(view->graph(2)).front(), 1000);
    EXPECT_EQ(values(view->graph(0)).front(), 0);
    EXPECT_DOUBLE_EQ(view->yAxis->range().upper, 1100);
    redraw(three);  // the core redraws: the offset is applied again, not lost or doubled
    EXPECT_EQ(values(view->graph(2)).front(), 1000);
    EXPECT_DOUBLE_EQ(view->yAxis->range().upper, 1100);
    view->applyYOffset(0);
    EXPECT_EQ(values(view->graph(2)).front(), 0);
    EXPECT_EQ(view->observedSeries()[2].y().front(), 0);  // the records never shift
}

// A printed plot is the plot as the window shows it, fitted within the area
// it is given: nothing drawn outside it (the page's margin), its labels as
// large beside its frame as on the screen.
TEST_F(ViewTest, APrintedPlotFitsItsAreaAsTheWindowShowsIt) {
    redraw({ramp(0, 200, 10, 90, 10, 1000, "scan")});
    QImage page(1700, 2400, QImage::Format_RGB32);  // a portrait page at 200 dpi
    page.fill(Qt::white);
    const QRect area(100, 100, 1500, 2200);
    {
        QPainter painter(&page);
        view->drawFitted(painter, area);
    }
    QRect drawn;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255)) drawn |= QRect(x, y, 1, 1);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(area.contains(drawn)) << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    // The window's 800 x 600 at the area's full width.
    EXPECT_GE(drawn.width(), 1400);
    EXPECT_LE(drawn.height(), 1500 * 600 / 800 + 1);
    // The same picture as the screen's, scaled: the frame of the axes stands
    // where the window's does, in proportion.
    const QImage screen = view->toPixmap(800, 600, 1.0).toImage();
    const QImage scaled = page.copy(QRect(area.topLeft(), QSize(1500, 1125))).scaled(800, 600);
    int alike = 0;
    for (int y = 0; y < 600; y += 10)
        for (int x = 0; x < 800; x += 10)
            alike += qGray(screen.pixel(x, y)) / 128 == qGray(scaled.pixel(x, y)) / 128;
    EXPECT_GT(alike, 80 * 60 * 9 / 10);
}
