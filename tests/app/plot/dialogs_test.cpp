// The plot style dialog's protocol with the main window, the style editors,
// the image settings dialog and image export.
#include "viewfixture.hpp"

#include "app/plot/abscissa.hpp"
#include "app/plot/imgsettingsdialog.hpp"
#include "app/plot/plotstyledialog.hpp"
#include "app/plot/plotstyledialog_ui.hpp"
#include "tests/app/gui_test_environment.hpp"

#include <QBuffer>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the main window does on the dialog's signals.
class StyleProtocol : public ViewTest {
protected:
    // The base set-up runs first because everything below works on its view. The plot has to be
    // drawn before the dialog loads from it, or the dialog would start with no series to edit.
    void SetUp() override {
        ViewTest::SetUp();
        dialog = std::make_unique<PlotStyleDialog>();
        // The view is the context object of these connections, so Qt drops them when the view is
        // destroyed and no handler runs on a dead view, even while the dialog lives on.
        QObject::connect(dialog.get(), &PlotStyleDialog::dialogClosed, view.get(),
                         [this](QDialogButtonBox::StandardButton b) { closed(b); });
        QObject::connect(dialog.get(), &PlotStyleDialog::applyOffsetRequested, view.get(),
                         [this](double o) { view->applyYOffset(o); });
        QObject::connect(dialog.get(), &PlotStyleDialog::redrawRequested, view.get(),
                         [this] { view->updateReflectionTicks(true); });
        // Two observed patterns (kind 0), three computed series and one row of reflections at 22
        // and 27. The second pattern climbs from 50 at 20° to 60 at 30°, numbers the offset test
        // counts on.
        redraw({ramp(0, 11, 20, 30, 100, 200, "a.xy"), ramp(0, 11, 20, 30, 50, 60, "b.xy"),
                ramp(2, 11, 20, 30, 40, 45), ramp(4, 11, 20, 30, -5, 5), ramp(5, 11, 20, 30, 0, 9)},
               {{{22, 27}}});
        // Loading takes the plot's present state as the one a Cancel goes back to. A test that
        // redraws has to load again before it uses the controls.
        dialog->loadFromPlot(view.get());
    }
    // The dialog goes before the base tear-down, so that it never outlives the fixture's view by
    // way of the base class.
    void TearDown() override {
        dialog.reset();
        ViewTest::TearDown();
    }

    // Each button has its own contract with the plot: Apply writes to it, Ok writes what is
    // pending and keeps the styles, Cancel takes applied changes back, and Restore Defaults
    // changes the dialog alone.
    void closed(QDialogButtonBox::StandardButton b) {
        switch (b) {
        case QDialogButtonBox::Apply: dialog->applyToPlot(view.get(), true); break;
        case QDialogButtonBox::Ok:
            if (dialog->isApplyEnabled()) dialog->applyToPlot(view.get(), true);
            // True after an earlier Apply as well as after the one just above, so Apply followed
            // by Ok still saves, while Ok on an untouched dialog does not.
            if (dialog->wasApplied()) {
                view->saveStyles(dialog->observedCount(), dialog->reflectionCount());
                ++saves;
            }
            break;
        case QDialogButtonBox::Cancel: dialog->revertPlot(view.get()); break;
        case QDialogButtonBox::RestoreDefaults: {
            // An observed pattern's defaults depend on its index, so each is asked with its own i:
            // pattern 0 goes back to blue and pattern 1 to red. Series that exist only once are
            // asked with -1 further down.
            for (int i = 0; i < dialog->observedCount(); ++i) {
                dialog->observedPens[i] = view->observed(i).defaultPen(i);
                dialog->observedScatterStyles[i] = view->observed(i).defaultScatterStyle(i);
                dialog->observedVisible[i] = true;
            }
            for (int j = 0; j < dialog->reflectionCount(); ++j) {
                dialog->phasePens[j] = view->reflection(j).defaultPen(j);
                dialog->phaseVisible[j] = true;
            }
            PlotSettings defaults;
            defaults.resetToDefaults();
            auto pen = [this](int kind) { return view->series(kind).defaultPen(-1); };
            // Pens and settings go back to their defaults, but the six visibilities are read from
            // the plot as it stands, so a series hidden by an earlier Apply stays hidden.
            dialog->setPlotStyles(false, pen(PlotSeries::Background),
                                  view->series(PlotSeries::BackgroundPoints).defaultScatterStyle(-1),
                                  pen(PlotSeries::Calculated), pen(PlotSeries::Difference),
                                  pen(PlotSeries::Cumulative), pen(PlotSeries::Peaks), defaults,
                                  view->series(PlotSeries::Background).isVisible(),
                                  view->series(PlotSeries::BackgroundPoints).isVisible(),
                                  view->series(PlotSeries::Calculated).isVisible(),
                                  view->series(PlotSeries::Difference).isVisible(),
                                  view->series(PlotSeries::Cumulative).isVisible(),
                                  view->series(PlotSeries::Peaks).isVisible());
            break;
        }
        default: break;
        }
    }

    // Clicks the real button, so the dialog's own handling runs and its signal comes back through
    // closed(), as in the program.
    void press(QDialogButtonBox::StandardButton b) { ui()->buttonBox->button(b)->click(); }
    Ui::PlotStyleDialog* ui() const { return dialog->form(); }
    /// Picks a colour on a line editor as the user does.
    void chooseColor(LineStyleWidget* w, const QColor& c) {
        // The answer has to be queued before the click, since the click asks for the colour and
        // gets its answer at once. With an empty queue the recorder gives back an invalid colour.
        prompts.colors.push_back(c);
        w->findChild<ColorButton*>("colorButton")->click();
    }
    QCPGraph* graphOf(int kind) { return view->series(kind).graph(); }

    // Declared before the dialog, so its handlers are in place before the dialog exists and are
    // removed only after it is gone.
    PromptRecorder prompts;
    std::unique_ptr<PlotStyleDialog> dialog;
    // Counts the Ok presses that reached saveStyles.
    int saves = 0;
};

}  // namespace

// With nothing pending and nothing applied, closed() skips both the write and the save. The
// missing settings key shows that nothing was stored by another way either.
TEST_F(StyleProtocol, OkWithoutChangesSavesNothingAndCancelChangesNothing) {
    EXPECT_FALSE(dialog->isApplyEnabled());
    EXPECT_EQ(ui()->observedComboBox->count(), 2);
    EXPECT_EQ(ui()->reflComboBox->itemText(0), "Reflections");
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(QSettings().contains("PlotSettings/legendvisible"));
    dialog->loadFromPlot(view.get());
    const QPen before = view->graph(0)->pen();
    dialog->reject();
    EXPECT_EQ(view->graph(0)->pen(), before);
}

TEST_F(StyleProtocol, ApplyThenCancelPutsThePlotBack) {
    // Kept while the abscissa is still 2θ. The change to d recomputes the keys, so Cancel has to
    // bring back the data as well as the pens.
    const QList<double> keys2 = keys(view->graph(1));
    chooseColor(ui()->cumulativeLineWidget, Qt::darkRed);
    ui()->dRadioButton->click();
    ui()->yOffsetCheckBox->click();
    // Typed keys add to the text already in the field, so it is emptied first.
    ui()->yOffsetLineEdit->clear();
    QTest::keyClicks(ui()->yOffsetLineEdit, "500");
    EXPECT_TRUE(dialog->isApplyEnabled());
    press(QDialogButtonBox::Apply);
    // Apply uses up the pending changes but leaves wasApplied() set, and that is what a later Ok
    // goes by.
    EXPECT_FALSE(dialog->isApplyEnabled());
    EXPECT_TRUE(dialog->wasApplied());
    EXPECT_EQ(graphOf(PlotSeries::Cumulative)->pen().color(), QColor(Qt::darkRed));
    EXPECT_EQ(graphOf(PlotSeries::Difference)->pen().color(), QColor(Qt::gray));
    // d falls as 2θ rises, so the axis is reversed to keep low angles on the left.
    EXPECT_TRUE(view->xAxis->rangeReversed());
    EXPECT_EQ(view->plotSettings().abscissa(), AbscissaD);
    EXPECT_TRUE(view->plotSettings().yOffsetEnabled);
    EXPECT_EQ(view->yOffsetInForce(), 500);
    // Keys are sorted by d, so the first point is now the one at 30°, with the smallest d: its
    // value 60 plus the offset 500 gives 560. Back in 2θ the first point is the one at 20°, with
    // 50.
    EXPECT_NEAR(values(view->graph(1)).front(), 560, 1e-9);  // graph 1 stacked by 500
    // By Bragg's law d = 1.54056 / (2 sin 15°), about 2.976.
    EXPECT_NEAR(keys(view->graph(0)).front(), braggD(30, 1.54056), 1e-6);

    // Rejecting after an Apply has to undo what already reached the plot, back to the state last
    // loaded, and not just drop unsaved edits.
    dialog->reject();
    EXPECT_FALSE(view->xAxis->rangeReversed());
    EXPECT_EQ(view->plotSettings().abscissa(), AbscissaTwoTheta);
    EXPECT_FALSE(view->plotSettings().yOffsetEnabled);
    EXPECT_EQ(view->yOffsetInForce(), 0);
    EXPECT_EQ(keys(view->graph(1)), keys2);
    EXPECT_NEAR(values(view->graph(1)).front(), 50, 1e-9);
    EXPECT_EQ(graphOf(PlotSeries::Cumulative)->pen().color(), QColor(Qt::cyan));
    // The pen is held both by the graph and by the series behind it, and both have to be put back.
    EXPECT_EQ(view->series(PlotSeries::Cumulative).pen().color(), QColor(Qt::cyan));
}

TEST_F(StyleProtocol, VisibilityAndColourReachTheViewInOneApply) {
    QSignalSpy redraws(dialog.get(), &PlotStyleDialog::redrawRequested);
    ui()->backCheckBox->click();
    chooseColor(ui()->observedLineWidget, Qt::darkMagenta);
    ui()->reflCheckBox->click();
    ui()->legendCheckBox->click();
    press(QDialogButtonBox::Apply);
    // Four changes in one Apply, one of them hiding a reflection row, ask for a single new layout.
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_FALSE(graphOf(PlotSeries::Background)->visible());
    EXPECT_EQ(view->legend->itemWithPlottable(graphOf(PlotSeries::Background)), nullptr);
    EXPECT_EQ(view->graph(0)->pen().color(), QColor(Qt::darkMagenta));
    // The colour went to the pattern chosen in the combo box alone; the second keeps its default
    // red.
    EXPECT_EQ(view->graph(1)->pen().color(), QColor(Qt::red));
    EXPECT_FALSE(view->reflectionSeries()[0].isVisible());
    EXPECT_EQ(view->reflectionTicks(0), nullptr);  // the relayout leaves a hidden row out
    EXPECT_FALSE(view->plotSettings().legendVisible);
}

TEST_F(StyleProtocol, ReflectionControlsFollowThePhasesOfTheView) {
    // Drawn without reflections, so the controls for them have nothing to act on and must be
    // disabled after the load.
    redraw({ramp(0, 11, 20, 30, 100, 200)});
    dialog->loadFromPlot(view.get());
    EXPECT_FALSE(ui()->reflComboBox->isEnabled());
    EXPECT_FALSE(ui()->reflCheckBox->isEnabled());
    EXPECT_FALSE(ui()->reflectionsLineWidget->isEnabled());
    CardType c;
    c.setId("1");
    c.setName("Zinc oxide");
    c.setDValues({2.81, 2.60}, 1.54056);
    view->addPhaseReflections(c, Qt::red);
    // A second load lets the dialog take in the row just added, which it lists under the card's
    // name.
    dialog->loadFromPlot(view.get());
    EXPECT_TRUE(ui()->reflComboBox->isEnabled());
    EXPECT_EQ(ui()->reflComboBox->itemText(0), "Zinc oxide");
    chooseColor(ui()->reflectionsLineWidget, Qt::blue);
    press(QDialogButtonBox::Apply);
    ASSERT_NE(view->reflectionTicks(0), nullptr);
    EXPECT_EQ(view->reflectionTicks(0)->pen().color(), QColor(Qt::blue));
}

TEST_F(StyleProtocol, KeptStylesComeBackInTheNextSession) {
    chooseColor(ui()->observedLineWidget, Qt::darkGreen);
    chooseColor(ui()->peaksLineWidget, Qt::darkBlue);
    ui()->layerWidget->findChild<QComboBox*>("comboBox")->setCurrentIndex(0);  // black layer
    press(QDialogButtonBox::Apply);
    press(QDialogButtonBox::Ok);  // saves although nothing changed after the Apply
    EXPECT_EQ(saves, 1);
    // With the old view gone, what the next one shows can come only from the kept settings.
    view.reset();

    XpdViewWidget next;
    // Fixed series and plot settings are already restored in a new view, before any curve is
    // drawn.
    EXPECT_EQ(next.series(PlotSeries::Peaks).pen().color(), QColor(Qt::darkBlue));
    EXPECT_EQ(next.plotSettings().layerColorType, 0);
    next.clearPlot();
    const float x[] = {20, 21}, y[] = {5, 6};
    // Observed styles are checked only after plotting, as they belong to curves by index: the
    // first gets the kept green, and the second, never changed, its default red.
    next.plotCurve(x, y, 2, 0, 1, 1.54056f, "a.xy");
    next.plotCurve(x, y, 2, 0, 1, 1.54056f, "b.xy");
    EXPECT_EQ(next.graph(0)->pen().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(next.graph(1)->pen().color(), QColor(Qt::red));
    EXPECT_EQ(next.axisRect()->backgroundBrush().color(), QColor(Qt::black));
}

TEST_F(StyleProtocol, RestoreDefaultsTouchesTheDialogOnlyUntilApplied) {
    chooseColor(ui()->observedLineWidget, Qt::darkGreen);
    ui()->diffCheckBox->click();
    press(QDialogButtonBox::Apply);
    // Left unapplied, so that Restore Defaults has a pending edit to override as well as an
    // applied colour.
    ui()->obsCheckBox->click();  // observed pattern 0 hidden in the dialog
    press(QDialogButtonBox::RestoreDefaults);
    EXPECT_TRUE(dialog->isApplyEnabled());
    // The plot still has the applied green although the dialog already shows the default blue.
    EXPECT_EQ(view->graph(0)->pen().color(), QColor(Qt::darkGreen));
    EXPECT_TRUE(ui()->obsCheckBox->isChecked());
    EXPECT_FALSE(ui()->diffCheckBox->isChecked());  // fixed series keep the plot's visibility
    EXPECT_EQ(ui()->observedLineWidget->color(), QColor(Qt::blue));
    press(QDialogButtonBox::Apply);
    EXPECT_EQ(view->graph(0)->pen().color(), QColor(Qt::blue));
}

TEST(StyleEditors, ProgrammaticValuesAreQuietAndComparedExactly) {
    LineStyleWidget line;
    QSignalSpy styleSpy(&line, &LineStyleWidget::lineStyleChanged);
    // Width 0 is Qt's cosmetic pen, one device pixel wide at any scale. The editor has to keep the
    // 0, since raising it to 1 would make an untouched pen count as changed.
    QPen cosmetic(Qt::red, 0, Qt::DashLine);
    line.setPen(cosmetic);
    EXPECT_EQ(styleSpy.count(), 0);
    EXPECT_EQ(line.width(), 0);
    EXPECT_FALSE(line.differsFrom(cosmetic));
    auto* combo = line.findChild<LineStylesComboBox*>("styleComboBox");
    // Emitted by hand because Qt sends activated only for a user's choice, and sends it even when
    // the same item is chosen again. The editor therefore has to compare before it reports a
    // change.
    emit combo->activated(Qt::DashLine);  // the same style again
    EXPECT_EQ(styleSpy.count(), 0);
    emit combo->activated(Qt::DotLine);
    EXPECT_EQ(styleSpy.count(), 1);
    combo->setCurrentStyle(Qt::CustomDashLine);
    EXPECT_EQ(combo->currentStyle(), Qt::CustomDashLine);

    MarkerStyleWidget marker;
    QCPScatterStyle style(QCPScatterStyle::ssSquare, Qt::blue, 6.7);
    marker.setScatterStyle(style);
    // The editor holds whole sizes, so 6.7 is shown as 6. The comparison is with the exact 6.7,
    // and the style therefore differs right after it was set.
    EXPECT_EQ(marker.size(), 6);
    EXPECT_TRUE(marker.differsFrom(style));
    auto* shapes = marker.findChild<MarkerStylesComboBox*>("shapeComboBox");
    // The entries follow the order of QCustomPlot's scatter shapes, from none at 0 to peace at 15.
    // The count is asserted first because the lines below read by index.
    ASSERT_EQ(shapes->count(), 16);
    EXPECT_EQ(shapes->itemText(10), "TriangleInverted");
    EXPECT_EQ(shapes->itemText(15), "Peace");
}

TEST(StyleEditors, ColourWidgetShowsTheButtonsOfItsType) {
    ColorWidget w;
    // Children of a window that is not shown report isVisible() as false, so every check below
    // would see hidden buttons without this.
    w.show();
    struct Case { int type; bool flat, gradient; };
    for (const Case c : {Case{0, false, false}, Case{1, false, false}, Case{2, true, false}, Case{5, false, true},
                         Case{7, false, true}}) {
        w.setColors(c.type, Qt::red, Qt::green, Qt::blue);
        EXPECT_EQ(w.findChild<ColorButton*>("color0Button")->isVisible(), c.flat) << c.type;
        EXPECT_EQ(w.findChild<ColorButton*>("color1Button")->isVisible(), c.gradient) << c.type;
        EXPECT_EQ(w.findChild<ColorButton*>("color2Button")->isVisible(), c.gradient) << c.type;
    }
    PromptRecorder prompts;
    QSignalSpy spy(&w, &ColorWidget::colorWidgetChanged);
    // The recorder answers a queued invalid colour with the button's present one, so the button
    // gets its own colour back and has no change to signal.
    prompts.colors.push_back(QColor());  // cancelled
    w.findChild<ColorButton*>("color1Button")->click();
    EXPECT_EQ(spy.count(), 0);
    prompts.colors.push_back(Qt::yellow);
    w.findChild<ColorButton*>("color1Button")->click();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(w.differsFrom(7, Qt::red, Qt::green, Qt::blue));
}

TEST(ImageSettings, TransparencyForExactlyPngAndScaleFromAPointOne) {
    ImgSettingsDialog png(nullptr, "png"), pdf(nullptr, "pdf");
    EXPECT_TRUE(png.findChild<QCheckBox*>("transparentCheckBox")->isEnabled());
    EXPECT_FALSE(pdf.findChild<QCheckBox*>("transparentCheckBox")->isEnabled());
    // The ending is compared letter for letter: another case, a trailing space or an empty ending
    // leaves transparency disabled.
    for (const char* other : {"PNG", "Png", "png ", ""})
        EXPECT_FALSE(ImgSettingsDialog(nullptr, other).findChild<QCheckBox*>("transparentCheckBox")->isEnabled())
            << other;
    auto* scale = png.findChild<QDoubleSpinBox*>("scaleSpinBox");
    // The spin box raises 0 to its minimum 0.1, and one step adds 1, giving 1.1 and not a round 1.
    scale->setValue(0);
    EXPECT_DOUBLE_EQ(png.scale(), 0.1);
    scale->stepUp();
    EXPECT_DOUBLE_EQ(png.scale(), 1.1);
    EXPECT_EQ(imagePathWithSuffix("/tmp/plot", "PDF (*.pdf)"), "/tmp/plot.pdf");
    // The ending comes from the filter's first pattern. A path that already has an ending keeps
    // it, even against the chosen filter, and an empty filter adds none.
    EXPECT_EQ(imagePathWithSuffix("/tmp/plot", "JPEG (*.jpeg *jpg *jpe)"), "/tmp/plot.jpeg");
    EXPECT_EQ(imagePathWithSuffix("/tmp/plot.PNG", "PDF (*.pdf)"), "/tmp/plot.PNG");
    EXPECT_EQ(imagePathWithSuffix("/tmp/plot", ""), "/tmp/plot");
}

TEST_F(ViewTest, ImagesAreWrittenInEachFormatAndFailuresReported) {
    redraw({ramp(0, 101, 10, 60, 0, 1000)}, {{{20, 30}}});
    // The image of the ending, any case, as the device gets it.
    auto image = [&](const QString& suffix, double scale, bool transparent, QString* error = nullptr) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const bool ok = view->exportImage(&buffer, suffix, scale, transparent, error);
        // A failed export comes back as an empty array, so callers can test for failure without a
        // second flag.
        return ok ? buffer.data() : QByteArray();
    };
    for (const char* suffix : {"png", "JPG", "jpe", "bmp"}) {
        QString error;
        const QByteArray bytes = image(suffix, 1.0, false, &error);
        ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
        const QString kind = QString(suffix).toLower();
        const QImage read = QImage::fromData(bytes, kind == "png" ? "PNG" : kind == "bmp" ? "BMP" : "JPEG");
        EXPECT_EQ(read.width(), 800) << suffix;
        EXPECT_EQ(read.height(), 600) << suffix;
        // 96 dots per inch are 96 / 0.0254 = 3779.5 dots per metre, stored as a whole number;
        // hence the tolerance of 1.
        EXPECT_NEAR(read.dotsPerMeterX(), 3780, 1) << suffix;  // 96 dots per inch
    }
    const QImage t = QImage::fromData(image("png", 2.0, true), "PNG");
    // The scale multiplies the pixels: 800 at 2.0 gives 1600.
    EXPECT_EQ(t.width(), 1600);
    EXPECT_EQ(qAlpha(t.pixel(1, 1)), 0);
    EXPECT_EQ(view->axisRect()->backgroundBrush().color(), QColor(Qt::white));  // backgrounds restored

    // A page of the plot's size in points.
    const QByteArray pdf = image("pdf", 1.0, false);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 800.000000 600.000000]"));

    QString error;
    QBuffer readOnly;  // a device that takes nothing
    // Opened for reading only, the device refuses every write, so the export fails at the device
    // although the format is known.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(view->exportImage(&readOnly, "png", 1.0, false, &error));
    EXPECT_TRUE(error.contains("could not be written"));
    // An unknown ending has to fail with a message of its own, distinct from that of a failed
    // write.
    EXPECT_TRUE(image("tiff", 1.0, false, &error).isEmpty());
    EXPECT_TRUE(error.contains("Unknown image format"));
}
