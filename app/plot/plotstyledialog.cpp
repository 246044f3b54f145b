/*
 * Builds a tabbed plot options window and moves its settings between editors and a plot view.
 * loadFromPlot fills the editors from the view and keeps a snapshot; applyToPlot compares editors
 * with the view and pushes what differs; revertPlot puts the snapshot back into the view and
 * reruns applyToPlot without storing. The observed and reflection tabs share one set of editors
 * among several items, so edits there go straight into working lists, while the other tabs are
 * read when applying. Button presses are announced through dialogClosed, and the plot methods take
 * the view as an argument, so loading has to come before applying or reverting.
 */
#include "app/plot/plotstyledialog.hpp"

#include "app/plot/plotstyledialog_ui.hpp"
#include "app/plot/xpdviewwidget.hpp"
#include "app/text/numbertext.hpp"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <list>

namespace {

// Uses the same translation context as the dialog's own tr(), so free functions and setupUi find
// their texts in the same place as the constructor does.
QString tr2(const char* text) { return QCoreApplication::translate("PlotStyleDialog", text); }

// The parent passed here owns the new widget. The object name matters as well: connectSlotsByName
// in the constructor finds widgets by it, so renaming one can silently cut off its
// on_<name>_<signal> slot.
template <class T>
T* named(QWidget* parent, const char* name) {
    T* w = new T(parent);
    w->setObjectName(name);
    return w;
}

// Takes the untranslated source text and looks it up here; a caller that passed an already
// translated string would have it looked up a second time.
QCheckBox* check(QWidget* parent, const char* name, const char* text) {
    QCheckBox* c = named<QCheckBox>(parent, name);
    c->setText(tr2(text));
    return c;
}

// Hands back the page and, through the reference, its new vertical layout. setupUi reuses the same
// two variables for page after page, so widgets must be added to a layout before the next call
// overwrites the pointer.
QWidget* tab(QTabWidget* tabs, const char* name, const char* title, QVBoxLayout*& layout) {
    QWidget* t = named<QWidget>(tabs, name);
    layout = new QVBoxLayout(t);
    tabs->addTab(t, tr2(title));
    return t;
}

// An axis draws its base line, ticks and subticks with three separate pens; setting them together
// keeps the axis in one style. The grid has a pen of its own and is handled apart from this.
void setAxisPen(QCPAxis* axis, const QPen& pen) {
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
}

// The pen with the editor's style, colour and width.
QPen penFrom(QPen pen, const LineStyleWidget* w) {
    // The pen arrives by value as the starting point, so properties the editor does not offer,
    // such as cap and join style, carry over from the stored pen.
    pen.setStyle(w->penStyle());
    pen.setColor(w->color());
    pen.setWidthF(w->width());
    return pen;
}

// Compares shape, size and pen only; two styles that differ just in brush or custom path count as
// equal.
bool scatterDiffers(const QCPScatterStyle& a, const QCPScatterStyle& b) {
    return a.shape() != b.shape() || a.size() != b.size() || a.pen() != b.pen();
}

// Ties the legend entry to visibility, so a hidden graph does not leave its name in the legend.
// Adding a graph that is already listed changes nothing.
void showGraph(QCPGraph* g, bool visible) {
    g->setVisible(visible);
    if (visible) g->addToLegend();
    else g->removeFromLegend();
}

}  // namespace

// Creates the widgets and layouts but connects nothing except the label's buddy; signals are wired
// later by the constructor. Inside this Ui member, the leading :: on the editor types makes the
// names resolve to the global classes rather than to anything of the same name in Ui.
void Ui::PlotStyleDialog::setupUi(QDialog* d) {
    d->setObjectName("PlotStyleDialog");
    d->resize(707, 432);
    auto* top = new QVBoxLayout(d);
    tabWidget = named<QTabWidget>(d, "tabWidget");
    top->addWidget(tabWidget);
    // The slot on_buttonBox_clicked is bound through this object name. The Apply button in the
    // list below is also required, because other methods fetch it with button() and use the result
    // without a null check.
    buttonBox = named<QDialogButtonBox>(d, "buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply |
                                  QDialogButtonBox::RestoreDefaults);
    top->addWidget(buttonBox);

    QVBoxLayout* l = nullptr;
    QWidget* t = tab(tabWidget, "tabObserved", "Observed", l);
    // This name and that of reflComboBox further down are matched by the
    // on_..._currentIndexChanged slots that swap the shown item.
    observedComboBox = named<QComboBox>(t, "observedComboBox");
    obsCheckBox = check(t, "obsCheckBox", "Show observed plot");
    observedLineWidget = named<::LineStyleWidget>(t, "observedLineWidget");
    observedMarkerWidget = named<::MarkerStyleWidget>(t, "observedMarkerWidget");
    for (QWidget* w : std::initializer_list<QWidget*>{observedComboBox, obsCheckBox, observedLineWidget,
                                                      observedMarkerWidget})
        l->addWidget(w);
    l->addStretch();

    t = tab(tabWidget, "tab_2", "Background", l);
    backCheckBox = check(t, "backCheckBox", "Show background plot");
    backgroundLineWidget = named<::LineStyleWidget>(t, "backgroundLineWidget");
    backpCheckBox = check(t, "backpCheckBox", "Show background points");
    backgroundPointWidget = named<::MarkerStyleWidget>(t, "backgroundPointWidget");
    for (QWidget* w : std::initializer_list<QWidget*>{backCheckBox, backgroundLineWidget, backpCheckBox,
                                                      backgroundPointWidget})
        l->addWidget(w);
    l->addStretch();

    t = tab(tabWidget, "tab", "Calculated", l);
    calcCheckBox = check(t, "calcCheckBox", "Show calculated plot");
    calculatedLineWidget = named<::LineStyleWidget>(t, "calculatedLineWidget");
    l->addWidget(calcCheckBox);
    l->addWidget(calculatedLineWidget);
    l->addStretch();

    t = tab(tabWidget, "tab_3", "Difference", l);
    diffCheckBox = check(t, "diffCheckBox", "Show difference plot");
    differenceLineWidget = named<::LineStyleWidget>(t, "differenceLineWidget");
    cDiffCheckBox = check(t, "cDiffCheckBox", "Show cumulative chi2 plot");
    cumulativeLineWidget = named<::LineStyleWidget>(t, "cumulativeLineWidget");
    for (QWidget* w : std::initializer_list<QWidget*>{diffCheckBox, differenceLineWidget, cDiffCheckBox,
                                                      cumulativeLineWidget})
        l->addWidget(w);
    l->addStretch();

    t = tab(tabWidget, "tab_4", "Reflections", l);
    reflComboBox = named<QComboBox>(t, "reflComboBox");
    reflCheckBox = check(t, "reflCheckBox", "Show reflections ticks");
    reflectionsLineWidget = named<::LineStyleWidget>(t, "reflectionsLineWidget");
    for (QWidget* w : std::initializer_list<QWidget*>{reflComboBox, reflCheckBox, reflectionsLineWidget})
        l->addWidget(w);
    l->addStretch();

    t = tab(tabWidget, "tab_5", "Peaks", l);
    peaksCheckBox = check(t, "peaksCheckBox", "Show peaks");
    peaksLineWidget = named<::LineStyleWidget>(t, "peaksLineWidget");
    l->addWidget(peaksCheckBox);
    l->addWidget(peaksLineWidget);
    l->addStretch();

    t = tab(tabWidget, "tab_6", "Axis", l);
    auto* row = new QHBoxLayout();
    // Radio buttons exclude each other within one parent widget. Giving abscissa and scale a group
    // box each keeps them as two independent choices; with a common parent, picking a scale would
    // clear the abscissa.
    auto* abscissa = named<QGroupBox>(t, "groupBox");
    abscissa->setTitle(tr2("Abscissa"));
    auto* al = new QVBoxLayout(abscissa);
    // This button and oneOverD2RadioButton get their text in the constructor, where the Greek
    // letter and the superscript are given as character codes.
    tthetaRadioButton = named<QRadioButton>(abscissa, "tthetaRadioButton");
    dRadioButton = named<QRadioButton>(abscissa, "dRadioButton");
    dRadioButton->setText(tr2("d-spacing"));
    oneOverDRadioButton = named<QRadioButton>(abscissa, "oneOverDRadioButton");
    oneOverDRadioButton->setText(tr2("1/d"));
    oneOverD2RadioButton = named<QRadioButton>(abscissa, "oneOverD2RadioButton");
    for (QWidget* w : std::initializer_list<QWidget*>{tthetaRadioButton, dRadioButton, oneOverDRadioButton,
                                                      oneOverD2RadioButton})
        al->addWidget(w);
    auto* scale = named<QGroupBox>(t, "groupBox_2");
    scale->setTitle(tr2("Scale"));
    auto* sl = new QVBoxLayout(scale);
    linearRadioButton = named<QRadioButton>(scale, "linearRadioButton");
    linearRadioButton->setText(tr2("Linear"));
    logarithmicRadioButton = named<QRadioButton>(scale, "logarithmicRadioButton");
    logarithmicRadioButton->setText(tr2("Logarithmic"));
    sl->addWidget(linearRadioButton);
    sl->addWidget(logarithmicRadioButton);
    row->addWidget(abscissa);
    row->addWidget(scale);
    l->addLayout(row);
    auto* selRow = new QHBoxLayout();
    auto* label4 = named<QLabel>(t, "label_4");
    label4->setText(tr2("Selection:"));
    axisComboBox = named<QComboBox>(t, "axisComboBox");
    // The order of these entries must match the order in which the pages are added to
    // axisStackedWidget below, because the combo index is passed on directly as the page index:
    // entry 2, "x axis 2", opens the third page.
    for (const char* s : {"x axis 1", "y axis 1", "x axis 2", "y axis 2"}) axisComboBox->addItem(tr2(s));
    label4->setBuddy(axisComboBox);
    selRow->addWidget(label4);
    selRow->addWidget(axisComboBox);
    selRow->addStretch();
    l->addLayout(selRow);
    axisStackedWidget = named<QStackedWidget>(t, "axisStackedWidget");
    l->addWidget(axisStackedWidget);
    QWidget* page = named<QWidget>(axisStackedWidget, "xAxis");
    auto* pl = new QVBoxLayout(page);
    xAxisLSWidget = named<::LineStyleWidget>(page, "xAxisLSWidget");
    xGridLSWidget = named<::LineStyleWidget>(page, "xGridLSWidget");
    xAxisTickLabelsCheckBox = check(page, "xAxisTickLabelsCheckBox", "Show Tick Labels");
    for (QWidget* w : std::initializer_list<QWidget*>{xAxisLSWidget, xGridLSWidget, xAxisTickLabelsCheckBox})
        pl->addWidget(w);
    axisStackedWidget->addWidget(page);
    page = named<QWidget>(axisStackedWidget, "yAxis");
    pl = new QVBoxLayout(page);
    yAxisLSWidget = named<::LineStyleWidget>(page, "yAxisLSWidget");
    yGridLSWidget = named<::LineStyleWidget>(page, "yGridLSWidget");
    pl->addWidget(yAxisLSWidget);
    pl->addWidget(yGridLSWidget);
    auto* yRow = new QHBoxLayout();
    yAxisTickLabelsCheckBox = check(page, "yAxisTickLabelsCheckBox", "Show Tick Labels");
    yOffsetCheckBox = check(page, "yOffsetCheckBox", "Y Offset");
    yOffsetLineEdit = named<QLineEdit>(page, "yOffsetLineEdit");
    // Start values that fit the unchecked offset box; setPlotStyles replaces both the text and the
    // enabled state with those of the plot.
    yOffsetLineEdit->setText("1000");
    yOffsetLineEdit->setEnabled(false);
    yRow->addWidget(yAxisTickLabelsCheckBox);
    yRow->addWidget(yOffsetCheckBox);
    yRow->addWidget(yOffsetLineEdit);
    pl->addLayout(yRow);
    axisStackedWidget->addWidget(page);
    page = named<QWidget>(axisStackedWidget, "xAxis2");
    pl = new QVBoxLayout(page);
    xAxis2LSWidget = named<::LineStyleWidget>(page, "xAxis2LSWidget");
    pl->addWidget(xAxis2LSWidget);
    axisStackedWidget->addWidget(page);
    page = named<QWidget>(axisStackedWidget, "yAxis2");
    pl = new QVBoxLayout(page);
    yAxis2LSWidget = named<::LineStyleWidget>(page, "yAxis2LSWidget");
    pl->addWidget(yAxis2LSWidget);
    axisStackedWidget->addWidget(page);

    // Built without tab(), since that helper installs a vertical layout and a widget can hold only
    // one layout, while this page needs a form layout.
    t = named<QWidget>(tabWidget, "tab_7");
    auto* fl = new QFormLayout(t);
    backgroundWidget = named<::ColorWidget>(t, "backgroundWidget");
    layerWidget = named<::ColorWidget>(t, "layerWidget");
    legendCheckBox = named<QCheckBox>(t, "legendCheckBox");
    fl->addRow(tr2("Background Color"), backgroundWidget);
    fl->addRow(tr2("Layer Color"), layerWidget);
    fl->addRow(tr2("Display Legend"), legendCheckBox);
    tabWidget->addTab(t, tr2("View"));

    tabWidget->setCurrentIndex(0);
    d->setWindowTitle(tr2("Plot Options"));
}

// The order counts: setupUi has to fill the ui pointers first, and connectSlotsByName can bind
// only to children that already exist and have their names.
PlotStyleDialog::PlotStyleDialog(QWidget* parent) : QDialog(parent), ui(new Ui::PlotStyleDialog) {
    ui->setupUi(this);
    ui->tthetaRadioButton->setText(QStringLiteral("2") + QChar(0x03B8));
    ui->oneOverD2RadioButton->setText(QStringLiteral("q=1/d") + QChar(0x00B2));
    ui->xGridLSWidget->setTitle(tr("Grid"));
    ui->yGridLSWidget->setTitle(tr("Grid"));
    ui->yOffsetLineEdit->setValidator(new QDoubleValidator(ui->yOffsetLineEdit));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Goes to the dialog's own reject(), so the Cancel button takes the same route as Escape and
    // announces the cancellation there.
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &PlotStyleDialog::reject);
    QMetaObject::connectSlotsByName(this);
    connectEditors();
}

// Frees the struct of pointers; the widgets themselves have parents within the dialog and go with
// it.
PlotStyleDialog::~PlotStyleDialog() { delete ui; }

// Wires user edits to the state that applyToPlot reads. Handlers for the shared observed and
// reflection editors write to the working list entry chosen in the combo box; handlers for the
// other editors just enable Apply, as their widgets hold the value. Check boxes and radio buttons
// use clicked, which setChecked does not emit, so filling the dialog from code does not count as
// an edit.
void PlotStyleDialog::connectEditors() {
    auto obsIndex = [this] { return ui->observedComboBox->currentIndex(); };
    auto reflIndex = [this] { return ui->reflComboBox->currentIndex(); };
    // An empty combo box reports index -1, and the lists may be empty too, so each write to a list
    // is guarded by this test.
    auto inRange = [](int i, qsizetype n) { return i >= 0 && i < n; };

    // The helper lambdas are captured by copy because the connection outlives this function; a
    // reference to them would dangle after the return.
    connect(ui->obsCheckBox, &QCheckBox::clicked, this, [=, this](bool on) {
        if (inRange(obsIndex(), observedVisible.size())) observedVisible[obsIndex()] = on;
        enableApplyButton();
    });
    auto* olw = ui->observedLineWidget;
    connect(olw, &LineStyleWidget::lineColorChanged, this, [=, this](QColor c) {
        if (inRange(obsIndex(), observedPens.size())) observedPens[obsIndex()].setColor(c);
        enableApplyButton();
    });
    connect(olw, &LineStyleWidget::lineWidthChanged, this, [=, this](int w) {
        if (inRange(obsIndex(), observedPens.size())) observedPens[obsIndex()].setWidthF(w);
        enableApplyButton();
    });
    connect(olw, &LineStyleWidget::lineStyleChanged, this, [=, this](Qt::PenStyle s) {
        if (inRange(obsIndex(), observedPens.size())) observedPens[obsIndex()].setStyle(s);
        enableApplyButton();
    });
    auto* omw = ui->observedMarkerWidget;
    connect(omw, &MarkerStyleWidget::markerShapeChanged, this, [=, this](QCPScatterStyle::ScatterShape s) {
        if (inRange(obsIndex(), observedScatterStyles.size())) observedScatterStyles[obsIndex()].setShape(s);
        enableApplyButton();
    });
    // A scatter style hands out its pen by value, so the colour is changed on a copy and the pen
    // set again; its width and line style stay as they were.
    connect(omw, &MarkerStyleWidget::markerColorChanged, this, [=, this](QColor c) {
        if (inRange(obsIndex(), observedScatterStyles.size())) {
            QPen p = observedScatterStyles[obsIndex()].pen();
            p.setColor(c);
            observedScatterStyles[obsIndex()].setPen(p);
        }
        enableApplyButton();
    });
    connect(omw, &MarkerStyleWidget::markerSizeChanged, this, [=, this](int size) {
        if (inRange(obsIndex(), observedScatterStyles.size())) observedScatterStyles[obsIndex()].setSize(size);
        enableApplyButton();
    });
    connect(ui->reflCheckBox, &QCheckBox::clicked, this, [=, this](bool on) {
        if (inRange(reflIndex(), phaseVisible.size())) phaseVisible[reflIndex()] = on;
        enableApplyButton();
    });
    auto* rlw = ui->reflectionsLineWidget;
    connect(rlw, &LineStyleWidget::lineColorChanged, this, [=, this](QColor c) {
        if (inRange(reflIndex(), phasePens.size())) phasePens[reflIndex()].setColor(c);
        enableApplyButton();
    });
    connect(rlw, &LineStyleWidget::lineWidthChanged, this, [=, this](int w) {
        if (inRange(reflIndex(), phasePens.size())) phasePens[reflIndex()].setWidthF(w);
        enableApplyButton();
    });
    connect(rlw, &LineStyleWidget::lineStyleChanged, this, [=, this](Qt::PenStyle s) {
        if (inRange(reflIndex(), phasePens.size())) phasePens[reflIndex()].setStyle(s);
        enableApplyButton();
    });
    const QRadioButton* abscissa[] = {ui->tthetaRadioButton, ui->dRadioButton, ui->oneOverDRadioButton,
                                      ui->oneOverD2RadioButton};
    // The position k is the abscissa number used by PlotSettings and by the arrays in
    // setPlotStyles and applyToPlot, so the three lists must keep the same order.
    for (int k = 0; k < 4; ++k)
        connect(abscissa[k], &QRadioButton::clicked, this, [this, k] {
            // clicked also fires when the button is already checked. With d-spacing (1) chosen,
            // another click on it returns here and leaves Apply as it is.
            if (chosenAbscissa_ == k) return;
            chosenAbscissa_ = k;
            enableApplyButton();
        });
    // Here k is the y scale type: 0 for linear, 1 for logarithmic, matching the values of
    // QCPAxis::ScaleType to which applyToPlot casts it.
    const QRadioButton* scales[] = {ui->linearRadioButton, ui->logarithmicRadioButton};
    for (int k = 0; k < 2; ++k)
        connect(scales[k], &QRadioButton::clicked, this, [this, k] {
            if (chosenYScale_ == k) return;
            chosenYScale_ = k;
            enableApplyButton();
        });
    // The offset box has its own handler rather than a place in the list below, because it must
    // also unlock the number field. The number stays in the field when the box is cleared.
    connect(ui->yOffsetCheckBox, &QCheckBox::clicked, this, [this](bool on) {
        ui->yOffsetLineEdit->setEnabled(on);
        if (on) ui->yOffsetLineEdit->setFocus();
        enableApplyButton();
    });
    connect(ui->axisComboBox, &QComboBox::currentIndexChanged, ui->axisStackedWidget,
            &QStackedWidget::setCurrentIndex);
    // textEdited reports typing only, so the setText call in setPlotStyles does not enable Apply.
    connect(ui->yOffsetLineEdit, &QLineEdit::textEdited, this, &PlotStyleDialog::enableApplyButton);
    for (QCheckBox* c : {ui->backCheckBox, ui->backpCheckBox, ui->calcCheckBox, ui->diffCheckBox,
                         ui->cDiffCheckBox, ui->peaksCheckBox, ui->xAxisTickLabelsCheckBox,
                         ui->yAxisTickLabelsCheckBox, ui->legendCheckBox})
        connect(c, &QCheckBox::clicked, this, &PlotStyleDialog::enableApplyButton);
    for (LineStyleWidget* w : {ui->backgroundLineWidget, ui->calculatedLineWidget, ui->differenceLineWidget,
                               ui->cumulativeLineWidget, ui->peaksLineWidget, ui->xAxisLSWidget,
                               ui->yAxisLSWidget, ui->xAxis2LSWidget, ui->yAxis2LSWidget, ui->xGridLSWidget,
                               ui->yGridLSWidget}) {
        connect(w, &LineStyleWidget::lineColorChanged, this, &PlotStyleDialog::enableApplyButton);
        connect(w, &LineStyleWidget::lineWidthChanged, this, &PlotStyleDialog::enableApplyButton);
        connect(w, &LineStyleWidget::lineStyleChanged, this, &PlotStyleDialog::enableApplyButton);
    }
    auto* bpw = ui->backgroundPointWidget;
    connect(bpw, &MarkerStyleWidget::markerColorChanged, this, &PlotStyleDialog::enableApplyButton);
    connect(bpw, &MarkerStyleWidget::markerSizeChanged, this, &PlotStyleDialog::enableApplyButton);
    connect(bpw, &MarkerStyleWidget::markerShapeChanged, this, &PlotStyleDialog::enableApplyButton);
    connect(ui->backgroundWidget, &ColorWidget::colorWidgetChanged, this, &PlotStyleDialog::enableApplyButton);
    connect(ui->layerWidget, &ColorWidget::colorWidgetChanged, this, &PlotStyleDialog::enableApplyButton);
}

bool PlotStyleDialog::isApplyEnabled() const { return ui->buttonBox->button(QDialogButtonBox::Apply)->isEnabled(); }

void PlotStyleDialog::enableApplyButton() { ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(true); }

// dialogClosed is emitted for Apply and RestoreDefaults too, although the window stays open for
// them; receivers have to look at the button code. Cancel falls into the default branch because
// reject() announces it, and handling it here as well would send the signal twice.
void PlotStyleDialog::on_buttonBox_clicked(QAbstractButton* button) {
    switch (ui->buttonBox->standardButton(button)) {
    case QDialogButtonBox::Ok:
        emit dialogClosed(QDialogButtonBox::Ok);
        break;
    case QDialogButtonBox::Apply:
        emit dialogClosed(QDialogButtonBox::Apply);
        // Disabled after the signal, so a directly connected receiver has finished its work and
        // any later edit enables the button again.
        ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(false);
        break;
    case QDialogButtonBox::RestoreDefaults:
        emit dialogClosed(QDialogButtonBox::RestoreDefaults);
        // Values set through setPlotStyles do not enable Apply, since the editors are blocked
        // there, so it is enabled here to let the user confirm the defaults.
        enableApplyButton();
        break;
    default:
        break;
    }
}

// Escape, the window's close button and Cancel all end up here. The signal goes out before the
// base class hides the dialog.
void PlotStyleDialog::reject() {
    emit dialogClosed(QDialogButtonBox::Cancel);
    QDialog::reject();
}

// Clearing a combo box reports index -1, which names no item and must not reach the lists.
void PlotStyleDialog::on_observedComboBox_currentIndexChanged(int index) {
    if (index >= 0) showObservedStyle(index);
}

void PlotStyleDialog::on_reflComboBox_currentIndexChanged(int index) {
    if (index >= 0) showReflectionStyle(index);
}

// Copies one entry of the working lists into the shared editors, from which edits flow back to the
// same entry. An index outside the pen list, such as -1 from an empty combo box, leaves the
// editors alone.
void PlotStyleDialog::showObservedStyle(int i) {
    if (i < 0 || i >= observedPens.size()) return;
    ui->obsCheckBox->setChecked(observedVisible.value(i));
    // Without the blockers, change signals sent while the editors are being filled would run the
    // handlers from connectEditors, which write to the lists and enable Apply as if the user had
    // edited something.
    const QSignalBlocker b1(ui->observedLineWidget), b2(ui->observedMarkerWidget);
    ui->observedLineWidget->setPen(observedPens[i]);
    ui->observedMarkerWidget->setScatterStyle(observedScatterStyles.value(i));
}

// The reflection counterpart of showObservedStyle: same range test and same blocking, but with a
// line editor only.
void PlotStyleDialog::showReflectionStyle(int i) {
    if (i < 0 || i >= phasePens.size()) return;
    ui->reflCheckBox->setChecked(phaseVisible.value(i));
    const QSignalBlocker b(ui->reflectionsLineWidget);
    ui->reflectionsLineWidget->setPen(phasePens[i]);
}

// Starts an editing session: drops the old working lists, reads the view and takes the snapshot
// that revertPlot needs. Calling it again makes the current state of the plot the new point of
// return.
void PlotStyleDialog::loadFromPlot(XpdViewWidget* view) {
    applied_ = false;
    observedPens.clear();
    observedScatterStyles.clear();
    observedVisible.clear();
    // List position, combo box position and the view's series index are the same number i
    // throughout, so the lists and the combo box must be filled in the same order.
    for (const PlotSeries& s : view->observedSeries()) {
        observedPens.append(s.pen());
        observedScatterStyles.append(s.scatterStyle());
        observedVisible.append(s.isVisible());
    }
    observedChanged = QList<bool>(observedPens.size(), false);
    // From here on the two sets part: the working lists follow the user's edits, while the saved
    // ones stay fixed until the next load.
    savedObservedPens_ = observedPens;
    savedObservedScatter_ = observedScatterStyles;
    savedObservedVisible_ = observedVisible;
    {
        // Clearing and filling move the current index and would call the selection slot halfway
        // through loading. The braces end the block early, so later selections by the user work
        // normally.
        const QSignalBlocker block(ui->observedComboBox);
        ui->observedComboBox->clear();
        for (const PlotSeries& s : view->observedSeries()) ui->observedComboBox->addItem(s.name());
    }
    savedBackgroundPen_ = view->series(PlotSeries::Background).pen();
    savedCalculatedPen_ = view->series(PlotSeries::Calculated).pen();
    savedDifferencePen_ = view->series(PlotSeries::Difference).pen();
    savedCumulativePen_ = view->series(PlotSeries::Cumulative).pen();
    savedPeaksPen_ = view->series(PlotSeries::Peaks).pen();
    savedBackgroundPoints_ = view->series(PlotSeries::BackgroundPoints).scatterStyle();
    // This order is shared with revertPlot and with the visibility arguments of setPlotStyles
    // below: savedVisible_[1] belongs to the background points, [5] to the peaks.
    const int kinds[6] = {PlotSeries::Background, PlotSeries::BackgroundPoints, PlotSeries::Calculated,
                          PlotSeries::Difference, PlotSeries::Cumulative, PlotSeries::Peaks};
    for (int i = 0; i < 6; ++i) savedVisible_[i] = view->series(kinds[i]).isVisible();

    const QList<PlotSeries> rows = view->reflectionSeries();
    phasePens.clear();
    phaseVisible.clear();
    for (const PlotSeries& s : rows) {
        phasePens.append(s.pen());
        phaseVisible.append(s.isVisible());
    }
    phaseChanged = QList<bool>(phasePens.size(), false);
    savedPhaseVisible_ = phaseVisible;
    savedPhasePens_ = phasePens;
    {
        const QSignalBlocker block(ui->reflComboBox);
        ui->reflComboBox->clear();
        for (const PlotSeries& s : rows) ui->reflComboBox->addItem(s.name());
    }
    // Without phases there is nothing to select or edit, so the reflection editors are greyed out
    // instead of showing the style of a previous plot as editable.
    const bool phases = !rows.isEmpty();
    ui->reflComboBox->setEnabled(phases);
    ui->reflCheckBox->setEnabled(phases);
    ui->reflectionsLineWidget->setEnabled(phases);

    savedSettings_ = view->plotSettings();
    setPlotStyles(true, savedBackgroundPen_, savedBackgroundPoints_, savedCalculatedPen_, savedDifferencePen_,
                  savedCumulativePen_, savedPeaksPen_, view->plotSettings(), savedVisible_[0], savedVisible_[1],
                  savedVisible_[2], savedVisible_[3], savedVisible_[4], savedVisible_[5]);
    // Comes last, so that a freshly loaded dialog starts with nothing to apply.
    ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(false);
}

// Fills the editors from given values without touching the plot or the working lists. With first
// set, the combo boxes go to their first item; otherwise the current selection is kept and
// redisplayed.
void PlotStyleDialog::setPlotStyles(bool first, const QPen& backgroundPen, const QCPScatterStyle& backgroundPoints,
                                    const QPen& calculatedPen, const QPen& differencePen,
                                    const QPen& cumulativePen, const QPen& peaksPen, const PlotSettings& s,
                                    bool backgroundVisible, bool backgroundPointsVisible, bool calculatedVisible,
                                    bool differenceVisible, bool cumulativeVisible, bool peaksVisible) {
    // Programmatic settings are not user edits: the editors stay quiet.
    std::list<QSignalBlocker> blockers;
    // The blockers live until the function returns and then restore each widget's former state.
    // Check boxes and radio buttons are not in the list because their handlers listen to clicked,
    // which setChecked does not emit.
    for (QObject* o : std::initializer_list<QObject*>{
             ui->backgroundLineWidget, ui->backgroundPointWidget, ui->calculatedLineWidget,
             ui->differenceLineWidget, ui->cumulativeLineWidget, ui->peaksLineWidget, ui->xAxisLSWidget,
             ui->yAxisLSWidget, ui->xAxis2LSWidget, ui->yAxis2LSWidget, ui->xGridLSWidget, ui->yGridLSWidget,
             ui->backgroundWidget, ui->layerWidget})
        blockers.emplace_back(o);
    ui->backgroundLineWidget->setPen(backgroundPen);
    ui->backgroundPointWidget->setScatterStyle(backgroundPoints);
    ui->calculatedLineWidget->setPen(calculatedPen);
    ui->differenceLineWidget->setPen(differencePen);
    ui->cumulativeLineWidget->setPen(cumulativePen);
    ui->peaksLineWidget->setPen(peaksPen);
    ui->backCheckBox->setChecked(backgroundVisible);
    ui->backpCheckBox->setChecked(backgroundPointsVisible);
    ui->calcCheckBox->setChecked(calculatedVisible);
    ui->diffCheckBox->setChecked(differenceVisible);
    ui->cDiffCheckBox->setChecked(cumulativeVisible);
    ui->peaksCheckBox->setChecked(peaksVisible);
    ui->backgroundWidget->setColors(s.backgroundColorType, s.backgroundColor, s.backgroundColor1,
                                    s.backgroundColor2);
    ui->layerWidget->setColors(s.layerColorType, s.layerColor, s.layerColor1, s.layerColor2);
    // The chosen numbers are set along with the buttons, because the click handlers compare
    // against them; a stale number would make the next click look like no change, or a repeated
    // one like a change.
    chosenAbscissa_ = s.abscissa();
    QRadioButton* abscissa[] = {ui->tthetaRadioButton, ui->dRadioButton, ui->oneOverDRadioButton,
                                ui->oneOverD2RadioButton};
    if (chosenAbscissa_ >= 0 && chosenAbscissa_ < 4) abscissa[chosenAbscissa_]->setChecked(true);
    chosenYScale_ = s.yScaleType;
    (chosenYScale_ == 0 ? ui->linearRadioButton : ui->logarithmicRadioButton)->setChecked(true);
    ui->xAxisLSWidget->setPen(s.xAxisPen);
    ui->yAxisLSWidget->setPen(s.yAxisPen);
    ui->xAxis2LSWidget->setPen(s.xAxis2Pen);
    ui->yAxis2LSWidget->setPen(s.yAxis2Pen);
    ui->yOffsetLineEdit->setText(numbertext::significant(s.yOffset, 6));
    ui->yOffsetLineEdit->setEnabled(s.yOffsetEnabled);
    ui->yOffsetCheckBox->setChecked(s.yOffsetEnabled);
    ui->xAxisTickLabelsCheckBox->setChecked(s.xTickLabels);
    ui->yAxisTickLabelsCheckBox->setChecked(s.yTickLabels);
    ui->xGridLSWidget->setPen(s.xGridPen);
    ui->yGridLSWidget->setPen(s.yGridPen);
    ui->legendCheckBox->setChecked(s.legendVisible);
    // loadFromPlot filled the combo boxes with their signals blocked, and the index is usually 0
    // by then, so setCurrentIndex(0) sends no signal. The explicit show calls are what fill the
    // editors.
    if (first) {
        if (ui->observedComboBox->count() > 0) {
            ui->observedComboBox->setCurrentIndex(0);
            showObservedStyle(0);
        }
        if (!phasePens.isEmpty()) {
            ui->reflComboBox->setCurrentIndex(0);
            showReflectionStyle(0);
        }
    } else {
        showObservedStyle(ui->observedComboBox->currentIndex());
        if (!phasePens.isEmpty()) showReflectionStyle(ui->reflComboBox->currentIndex());
    }
}

// Works in two modes over the same comparisons. With store true, a differing editor value is
// written to the series or settings and then drawn. With store false, nothing is taken from the
// editors: a difference only marks an item whose stored value must be drawn again, which is how
// revertPlot uses it.
void PlotStyleDialog::applyToPlot(XpdViewWidget* view, bool store) {
    bool visibilityChanged = false, changed = false;

    // Observed patterns: positions present on both sides only.
    const int nObs = std::min(view->observedCount(), int(observedPens.size()));
    for (int i = 0; i < nObs; ++i) {
        PlotSeries& s = view->observed(i);
        // Example: the plot was loaded with a red pen and blue was applied. When storing, s
        // becomes blue and so does the graph. In the revert pass s is already red again while the
        // list still says blue, so the test holds and the graph gets red.
        if (s.pen() != observedPens[i]) {
            if (store) s.setPen(observedPens[i]);
            // Takes the pen from the series, not from the list, so the line is right in both
            // modes. A series may have no graph, in which case only its stored style changes.
            if (s.hasGraph()) s.graph()->setPen(s.pen());
            changed = true;
        }
        if (i < observedScatterStyles.size() && scatterDiffers(s.scatterStyle(), observedScatterStyles[i])) {
            if (store) s.setScatterStyle(observedScatterStyles[i]);
            if (s.hasGraph()) s.graph()->setScatterStyle(s.scatterStyle());
            changed = true;
        }
        if (i < observedVisible.size() && s.isVisible() != observedVisible[i]) {
            if (store) s.setVisible(observedVisible[i]);
            if (s.hasGraph()) showGraph(s.graph(), s.isVisible());
            visibilityChanged = true;
        }
    }

    // The fixed series, each on its own graph.
    struct Fixed { int kind; QCheckBox* box; LineStyleWidget* line; };
    // Handles visibility first, then the style, for one series whose check box and editor belong
    // to it alone. It captures by reference, so it can raise the two change flags of the enclosing
    // function.
    auto applyFixed = [&](const Fixed& f) {
        PlotSeries& s = view->series(f.kind);
        if (s.isVisible() != f.box->isChecked()) {
            if (store) s.setVisible(f.box->isChecked());
            if (s.hasGraph()) {
                showGraph(s.graph(), s.isVisible());
                visibilityChanged = true;
            }
        }
        // The background points have a marker editor and carry a null line pointer, so this branch
        // must be taken before anything reads f.line.
        if (f.kind == PlotSeries::BackgroundPoints) {
            const MarkerStyleWidget* m = ui->backgroundPointWidget;
            if (m->differsFrom(s.scatterStyle())) {
                if (store) {
                    // Edits a copy of the stored style, so its brush and the pen's width survive;
                    // only shape, colour and size come from the editor.
                    QCPScatterStyle sc = s.scatterStyle();
                    sc.setShape(m->shape());
                    QPen p = sc.pen();
                    p.setColor(m->color());
                    sc.setPen(p);
                    sc.setSize(m->size());
                    s.setScatterStyle(sc);
                }
                if (s.hasGraph()) {
                    s.graph()->setScatterStyle(s.scatterStyle());
                    changed = true;
                }
            }
        } else if (f.line->differsFrom(s.pen())) {
            if (store) s.setPen(penFrom(s.pen(), f.line));
            if (s.hasGraph()) {
                s.graph()->setPen(s.pen());
                changed = true;
            }
        }
    };
    for (const Fixed& f : {Fixed{PlotSeries::Background, ui->backCheckBox, ui->backgroundLineWidget},
                           Fixed{PlotSeries::BackgroundPoints, ui->backpCheckBox, nullptr},
                           Fixed{PlotSeries::Calculated, ui->calcCheckBox, ui->calculatedLineWidget},
                           Fixed{PlotSeries::Difference, ui->diffCheckBox, ui->differenceLineWidget},
                           Fixed{PlotSeries::Cumulative, ui->cDiffCheckBox, ui->cumulativeLineWidget}})
        applyFixed(f);

    // Tick rows.
    const int nRows = std::min(view->reflectionCount(), int(phasePens.size()));
    // A row can be drawn by a tick item, by a graph, or by both, and the tick pointer may be null,
    // so each is checked before it is updated.
    for (int j = 0; j < nRows; ++j) {
        PlotSeries& s = view->reflection(j);
        TickRowItem* ticks = view->reflectionTicks(j);
        if (j < phaseVisible.size() && phaseVisible[j] != s.isVisible()) {
            if (store) s.setVisible(phaseVisible[j]);
            if (ticks) ticks->setVisible(s.isVisible());
            if (s.hasGraph()) showGraph(s.graph(), s.isVisible());
            visibilityChanged = true;
        }
        if (phasePens[j] != s.pen()) {
            if (store) s.setPen(phasePens[j]);
            if (s.hasGraph()) {
                // The scatter style carries its own pen, so changing the graph's pen alone would
                // not recolour the ticks; the style is rebuilt with the new one. QCustomPlot
                // scales a custom path by size/6, so size 6 draws the line from -10 to 10 at its
                // own length of 20.
                QPainterPath tick;
                tick.moveTo(0, -10);
                tick.lineTo(0, 10);
                s.graph()->setPen(s.pen());
                s.graph()->setScatterStyle(QCPScatterStyle(tick, s.pen(), Qt::NoBrush, 6));
            }
            if (ticks) ticks->setPen(s.pen());
            changed = true;
        }
    }

    applyFixed(Fixed{PlotSeries::Peaks, ui->peaksCheckBox, ui->peaksLineWidget});

    // Whole-plot settings on a copy that the view takes at the end.
    PlotSettings S = view->plotSettings();
    // The colours must be in S before applyBackground runs, because it is S that is applied. In
    // the revert pass S already holds the restored colours and they are applied unchanged.
    if (ui->backgroundWidget->differsFrom(S.backgroundColorType, S.backgroundColor, S.backgroundColor1,
                                          S.backgroundColor2)) {
        if (store)
            ui->backgroundWidget->getColors(S.backgroundColorType, S.backgroundColor, S.backgroundColor1,
                                            S.backgroundColor2);
        S.applyBackground(view);
        changed = true;
    }
    if (ui->layerWidget->differsFrom(S.layerColorType, S.layerColor, S.layerColor1, S.layerColor2)) {
        if (store) ui->layerWidget->getColors(S.layerColorType, S.layerColor, S.layerColor1, S.layerColor2);
        S.applyLayerColor(view);
        changed = true;
    }
    // The pen pointers refer to the local copy S, so writing through them prepares the settings
    // handed to the view at the end. The grid flag sends the pen to the axis's grid instead of its
    // line and ticks.
    struct AxisPen { LineStyleWidget* w; QPen* pen; QCPAxis* axis; bool grid; };
    for (const AxisPen& a : {AxisPen{ui->xAxisLSWidget, &S.xAxisPen, view->xAxis, false},
                             AxisPen{ui->yAxisLSWidget, &S.yAxisPen, view->yAxis, false},
                             AxisPen{ui->xAxis2LSWidget, &S.xAxis2Pen, view->xAxis2, false},
                             AxisPen{ui->yAxis2LSWidget, &S.yAxis2Pen, view->yAxis2, false},
                             AxisPen{ui->yGridLSWidget, &S.yGridPen, view->yAxis, true},
                             AxisPen{ui->xGridLSWidget, &S.xGridPen, view->xAxis, true}}) {
        if (!a.w->differsFrom(*a.pen)) continue;
        if (store) *a.pen = penFrom(*a.pen, a.w);
        if (a.grid) a.axis->grid()->setPen(*a.pen);
        else setAxisPen(a.axis, *a.pen);
        changed = true;
    }
    if (ui->legendCheckBox->isChecked() != S.legendVisible) {
        if (store) S.legendVisible = ui->legendCheckBox->isChecked();
        view->legend->setVisible(S.legendVisible);
        changed = true;
    }

    const QRadioButton* abscissa[] = {ui->tthetaRadioButton, ui->dRadioButton, ui->oneOverDRadioButton,
                                      ui->oneOverD2RadioButton};
    // Starts from the stored abscissa, so if no button is checked the comparison below finds no
    // change.
    int checked = view->plotSettings().abscissa();
    for (int k = 0; k < 4; ++k)
        if (abscissa[k]->isChecked()) checked = k;
    const int current = view->plotSettings().abscissa();
    if (checked != current) {
        // The view still holds its old settings at this point, so both ends of the conversion are
        // passed explicitly. With 0 stored and button 1 checked, storing converts from 0 to 1; the
        // other mode swaps the arguments and converts from 1 to 0.
        if (store) {
            view->convertAbscissa(view->graphWavelengths(), view->reflectionSeries(), current, checked);
            S.setAbscissa(checked);
        } else {
            view->convertAbscissa(view->graphWavelengths(), view->reflectionSeries(), checked, current);
        }
        // Value 1 is d-spacing, which falls as the diffraction angle grows; reversing the axis
        // keeps low angles on the left. S must hold the new abscissa by now, and the ranges are
        // computed only after the data have been converted.
        view->xAxis->setRangeReversed(S.abscissa() == 1);
        view->computeDataRanges();
        view->xAxis->rescale();
        changed = true;
    }

    if (chosenYScale_ != S.yScaleType) {
        S.yScaleType = store ? chosenYScale_ : S.yScaleType;
        // Scale type and label are both read from S, so S.yScaleType has to be settled first.
        view->yAxis->setScaleType(QCPAxis::ScaleType(S.yScaleType));
        view->yAxis->setLabel(S.yAxisLabel());
        changed = true;
    }

    if (ui->xAxisTickLabelsCheckBox->isChecked() != S.xTickLabels) {
        if (store) S.xTickLabels = ui->xAxisTickLabelsCheckBox->isChecked();
        view->xAxis->setTickLabels(S.xTickLabels);
        changed = true;
    }
    if (ui->yAxisTickLabelsCheckBox->isChecked() != S.yTickLabels) {
        if (store) S.yTickLabels = ui->yAxisTickLabelsCheckBox->isChecked();
        view->yAxis->setTickLabels(S.yTickLabels);
        changed = true;
    }

    const double number = ui->yOffsetLineEdit->text().toDouble();  // not a number: 0
    // Switching the offset on or off takes the typed number along but sends 0 when it is off: with
    // 1000 in the field, checking the box requests 1000 and clearing it requests 0. A new number
    // alone matters only while the box stays checked.
    if (ui->yOffsetCheckBox->isChecked() != S.yOffsetEnabled) {
        if (store) {
            S.yOffsetEnabled = ui->yOffsetCheckBox->isChecked();
            S.yOffset = number;
        }
        // The offset travels as an argument because a directly connected receiver would still find
        // the old settings in the view; they are replaced further down.
        emit applyOffsetRequested(S.yOffsetEnabled ? S.yOffset : 0.0);
        changed = true;
    } else if (ui->yOffsetCheckBox->isChecked() && number != S.yOffset) {
        if (store) S.yOffset = number;
        emit applyOffsetRequested(S.yOffset);
        changed = true;
    }

    // The settings copy reaches the view only if something changed. A visibility change asks the
    // owner for a redraw, while pure style changes need just a queued replot, which merges with
    // others pending in the event loop.
    if (changed || visibilityChanged) {
        view->setPlotSettings(S);
        if (visibilityChanged) emit redrawRequested();
        else view->replot(QCustomPlot::rpQueuedReplot);
        // Tells revertPlot that the plot was modified since loading; loadFromPlot clears it.
        applied_ = true;
    }
}

// Undoes applied changes in two steps: the snapshot goes back into the view's series and settings,
// then applyToPlot draws from them. If nothing was applied, the plot was not modified by the
// dialog and there is nothing to do.
void PlotStyleDialog::revertPlot(XpdViewWidget* view) {
    if (!applied_) return;
    // The view may have gained or lost patterns since loading; the smaller count avoids reading
    // past either list and leaves additional patterns untouched. The reflection rows below follow
    // the same rule.
    const int nObs = std::min(view->observedCount(), int(savedObservedPens_.size()));
    for (int i = 0; i < nObs; ++i) {
        PlotSeries& s = view->observed(i);
        s.setPen(savedObservedPens_[i]);
        s.setScatterStyle(savedObservedScatter_.value(i));
        s.setVisible(savedObservedVisible_.value(i));
    }
    view->setPlotSettings(savedSettings_);
    view->series(PlotSeries::Background).setPen(savedBackgroundPen_);
    view->series(PlotSeries::BackgroundPoints).setScatterStyle(savedBackgroundPoints_);
    view->series(PlotSeries::Calculated).setPen(savedCalculatedPen_);
    view->series(PlotSeries::Difference).setPen(savedDifferencePen_);
    view->series(PlotSeries::Cumulative).setPen(savedCumulativePen_);
    view->series(PlotSeries::Peaks).setPen(savedPeaksPen_);
    const int kinds[6] = {PlotSeries::Background, PlotSeries::BackgroundPoints, PlotSeries::Calculated,
                          PlotSeries::Difference, PlotSeries::Cumulative, PlotSeries::Peaks};
    for (int i = 0; i < 6; ++i) view->series(kinds[i]).setVisible(savedVisible_[i]);
    const int nRows = std::min(view->reflectionCount(), int(savedPhasePens_.size()));
    for (int j = 0; j < nRows; ++j) {
        view->reflection(j).setPen(savedPhasePens_[j]);
        view->reflection(j).setVisible(savedPhaseVisible_.value(j));
    }
    // Has to come after all the restoring above, and the editors must not be reloaded before it:
    // their remaining values are what reveals the differences, and with matching values no graph
    // would be updated.
    applyToPlot(view, false);
}
