// The rows of accepted cards carry each line's Miller indices, so that the
// read-out names the reflection under the pointer as the card page does.
#include "viewfixture.hpp"

#include "app/search/cardtype.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

struct IndexCase {
    const char* what;
    QList<double> d;
    bool withIndices;
    // Expected (h, k, l) of each tick, in tick order.
    QList<QList<int>> ticks;
};

class CardIndices : public ViewTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(CardIndices, TicksTakeTheIndicesOfTheirLines) {
    const IndexCase& c = GetParam();
    redraw({ramp(0, 101, 10, 100, 0, 1000)});
    CardType card;
    card.setId("9008877");
    card.setName("Zinc oxide");
    card.setDValues(c.d, 1.54056);
    if (c.withIndices) {
        QList<int> h, k, l;
        for (int i = 0; i < c.d.size(); ++i) {
            h << i + 1;
            k << 0;
            l << 2 * i;
        }
        card.setMillerIndices(h, k, l);
    }
    view->addPhaseReflections(card, Qt::red);
    const QList<PhaseTicks> rows = view->phaseTicks();
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows[0].reflections.size(), c.ticks.size()) << c.what;
    for (int j = 0; j < c.ticks.size(); ++j) {
        const ReflectionItem& r = rows[0].reflections[j];
        EXPECT_EQ((QList<int>{r.h, r.k, r.l}), c.ticks[j]) << c.what << ", tick " << j;
        EXPECT_DOUBLE_EQ(r.position, card.twoThetaValues()[j]) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardIndices,
    ::testing::Values(
        IndexCase{"every line", {2.81, 2.60, 2.47}, true, {{1, 0, 0}, {2, 0, 2}, {3, 0, 4}}},
        // Lines of d below half the wavelength have no 2θ and no tick: the
        // ticks keep the indices of their own lines.
        IndexCase{"lines without 2θ", {2.81, 0.70, 2.47, 0.5}, true, {{1, 0, 0}, {3, 0, 4}}},
        IndexCase{"no indices", {2.81, 2.60}, false, {{0, 0, 0}, {0, 0, 0}}}));

TEST_F(ViewTest, TheReadOutNamesTheIndicesOfAnAcceptedCardsLine) {
    redraw({ramp(0, 101, 10, 100, 0, 1000)});
    CardType card;
    card.setId("9008877");
    card.setName("Zinc oxide");
    card.setDValues({2.8143, 2.6033, 2.4759}, 1.54056);
    card.setMillerIndices({1, 0, 1}, {0, 0, 0}, {0, 2, 1});
    view->addPhaseReflections(card, Qt::red);
    QLabel cursor, point, reflection;
    reflection.setMinimumWidth(1600);
    view->setStatusLabels(&cursor, &point, &reflection);
    view->replot();
    const PlotSeries row = view->reflectionSeries()[0];
    const QPoint at = pixel(card.twoThetaValues()[2], row.tickBase() + 0.5 * row.tickLength());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    EXPECT_TRUE(reflection.text().startsWith("Refl: #3 H: 1 K: 0 L: 1 ")) << reflection.text().toStdString();
}

}  // namespace
