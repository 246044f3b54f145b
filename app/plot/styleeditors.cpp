/*
 * Builds the editors from the bottom up: a button that holds a colour, two combo boxes that hold a
 * pen style or a marker shape, and three composite widgets that arrange these in a row. Values go
 * down through setColors, setPen and setScatterStyle, and user changes come back up as signals
 * that the composites forward or merge into one. The colour button and the two style combo boxes
 * stay silent when they are set from code, while the spin boxes report any change of their number.
 * The differsFrom methods compare a given style with what the editor holds now.
 */
#include "app/plot/styleeditors.hpp"

#include "app/widgets/prompts.hpp"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QPainter>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The Ui structs are not QObjects and have no tr() of their own, so the translation context is
// passed by hand.
QString tr2(const char* context, const char* text) { return QCoreApplication::translate(context, text); }
}  // namespace

// ------------------------------------------------------------- ColorButton

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent) {
    // A click passes -1, the value colorChanged also has as its default.
    connect(this, &QPushButton::clicked, this, [this] { chooseColor(-1); });
}

// Stores the colour and repaints the icon without emitting anything, so a style can be loaded
// without looking like a user's choice.
void ColorButton::setColor(const QColor& c) {
    color_ = c;
    QPixmap pm(20, 20);
    pm.fill(c);
    setIcon(QIcon(pm));
}

void ColorButton::chooseColor(int k) {
    const QColor c = prompts::color(parentWidget(), color_, QString());
    // An invalid colour or the one already held changes nothing and emits nothing, so listeners
    // hear of real changes only.
    if (!c.isValid() || c == color_) return;
    setColor(c);
    // Emitted after setColor, so a listener that calls color() already gets the new value. Every
    // negative k is reported as -1.
    emit colorChanged(c, k < 0 ? -1 : k);
}

// ------------------------------------------------------ LineStylesComboBox

LineStylesComboBox::LineStylesComboBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(QSize(iconWidth_, iconHeight_));
    setMinimumWidth(iconWidth_);
    // The rows follow the values of Qt::PenStyle: NoPen is 0 and row 0, SolidLine is 1 and row 1,
    // up to DashDotDotLine, 5 and row 5. setCurrentStyle uses the value as the row, so a row added
    // or moved here would make it select the wrong one.
    addItem(tr("No Line"), int(Qt::NoPen));
    for (Qt::PenStyle s : {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine}) {
        QPixmap pm(iconWidth_, iconHeight_);
        pm.fill(Qt::white);
        QPainter p(&pm);
        p.setPen(QPen(QBrush(Qt::black), 2.5, s, Qt::SquareCap, Qt::BevelJoin));
        // The square caps add 1.25 pixels at each end, half the pen's width, so the line covers
        // about 0.75 to 119.25 of the 120 pixels and is not clipped.
        p.drawLine(2, 7, 118, 7);
        // Painting must be finished before the pixmap is copied into the icon.
        p.end();
        addItem(QIcon(pm), QString(), int(s));
    }
    // The activated signal comes from user choices only, but also when the same row is picked
    // again, hence the comparison with style_.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const auto s = Qt::PenStyle(itemData(index).toInt());
        if (s == style_) return;
        style_ = s;
        emit lineStyleChanged(s);
    });
}

// Remembers the style even if no row stands for it. CustomDashLine is 6 and there are 6 rows, so
// the box shows no selection (-1), yet currentStyle() still returns CustomDashLine and a pen
// loaded that way does not read as changed.
void LineStylesComboBox::setCurrentStyle(Qt::PenStyle style) {
    style_ = style;
    // Keeps currentIndexChanged from going out while the row is set from code.
    const QSignalBlocker block(this);
    setCurrentIndex(int(style) < count() ? int(style) : -1);
}

// ---------------------------------------------------- MarkerStylesComboBox

MarkerStylesComboBox::MarkerStylesComboBox(QWidget* parent) : QComboBox(parent) {
    // The row labels are read from the meta-object of QCPScatterStyle, so they follow the
    // enumerator names of the library.
    const QMetaObject& mo = QCPScatterStyle::staticMetaObject;
    const QMetaEnum e = mo.enumerator(mo.indexOfEnumerator("ScatterShape"));
    // Starts at ssNone, which is 0, and takes each value in turn, so row and shape value are
    // equal, as setCurrentShape needs. The shapes after ssPeace, ssPixmap and ssCustom, are left
    // out: they need a pixmap or a path besides the shape value.
    for (int v = QCPScatterStyle::ssNone; v <= QCPScatterStyle::ssPeace; ++v) {
        QPixmap pm(15, 15);
        pm.fill(Qt::white);
        QCPPainter p(&pm);
        QCPScatterStyle style(QCPScatterStyle::ScatterShape(v), 10);
        style.setPen(QPen(Qt::black));
        style.applyTo(&p, QPen(Qt::black));
        // A shape of size 10 centred on 7 reaches from 2 to 12, inside the 15 pixel icon.
        style.drawShape(&p, 7, 7);
        p.end();
        // Drops the "ss" prefix: "ssCircle" is listed as "Circle".
        addItem(QIcon(pm), QString(e.valueToKey(v)).mid(2), v);
    }
    connect(this, &QComboBox::activated, this, [this](int index) {
        const auto s = QCPScatterStyle::ScatterShape(itemData(index).toInt());
        if (s == shape_) return;
        shape_ = s;
        emit markerStyleChanged(s);
    });
}

// Works like setCurrentStyle: a shape without a row, such as ssPixmap, leaves the box without a
// selection but is still returned by currentShape().
void MarkerStylesComboBox::setCurrentShape(QCPScatterStyle::ScatterShape shape) {
    shape_ = shape;
    const QSignalBlocker block(this);
    setCurrentIndex(int(shape) < count() ? int(shape) : -1);
}

// ------------------------------------------------------------------- forms

namespace Ui {

// Holds pointers only. The widgets are children of the widget given to setupUi and are deleted
// with it, so deleting this struct frees none of them. The same holds for the two structs below.
struct ColorWidget {
    QHBoxLayout* horizontalLayout;
    QComboBox* comboBox;
    ColorButton *color0Button, *color1Button, *color2Button;

    void setupUi(QWidget* w) {
        w->setObjectName("ColorWidget");
        w->resize(583, 43);
        horizontalLayout = new QHBoxLayout(w);
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        comboBox = new QComboBox(w);
        comboBox->setObjectName("comboBox");
        // The position in this list is the type number that setColors and getColors exchange, and
        // on_comboBox_currentIndexChanged tests 0, 1 and 2 by number. Reordering the texts would
        // change the meaning of types held elsewhere.
        for (const char* t : {"Black", "White", "Flat Color", "Horizontal Gradient", "Vertical Gradient",
                              "Diag. Gradient (From Top Left)", "Diag. Gradient (From Bottom Left)",
                              "Radial Gradient"})
            comboBox->addItem(tr2("ColorWidget", t));
        horizontalLayout->addWidget(comboBox);
        color0Button = new ::ColorButton(w);
        color0Button->setObjectName("color0Button");
        color1Button = new ::ColorButton(w);
        color1Button->setObjectName("color1Button");
        color2Button = new ::ColorButton(w);
        color2Button->setObjectName("color2Button");
        for (auto* b : {color0Button, color1Button, color2Button}) horizontalLayout->addWidget(b);
        // The expanding spacer takes the spare width, so the controls stay together on the left.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        w->setWindowTitle(tr2("ColorWidget", "Form"));
    }
};

struct LineStyleWidget {
    QVBoxLayout* verticalLayout_2;
    QGroupBox* groupBox;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QLabel* styleLabel;
    LineStylesComboBox* styleComboBox;
    QLabel* label_2;
    ::ColorButton* colorButton;
    QLabel* widthLabel;
    QSpinBox* widthSpinBox;

    void setupUi(QWidget* w) {
        w->setObjectName("LineStyleWidget");
        w->resize(490, 100);
        verticalLayout_2 = new QVBoxLayout(w);
        verticalLayout_2->setObjectName("verticalLayout_2");
        groupBox = new QGroupBox(w);
        groupBox->setObjectName("groupBox");
        verticalLayout = new QVBoxLayout(groupBox);
        verticalLayout->setObjectName("verticalLayout");
        // Created without a parent; addLayout below makes it a child of verticalLayout, which then
        // owns it.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        styleLabel = new QLabel(groupBox);
        styleLabel->setObjectName("styleLabel");
        styleLabel->setMinimumWidth(45);
        styleComboBox = new ::LineStylesComboBox(groupBox);
        styleComboBox->setObjectName("styleComboBox");
        styleComboBox->setMinimumWidth(165);
        label_2 = new QLabel(groupBox);
        label_2->setObjectName("label_2");
        colorButton = new ::ColorButton(groupBox);
        colorButton->setObjectName("colorButton");
        widthLabel = new QLabel(groupBox);
        widthLabel->setObjectName("widthLabel");
        widthLabel->setMinimumWidth(45);
        widthSpinBox = new QSpinBox(groupBox);
        widthSpinBox->setObjectName("widthSpinBox");
        // The list type is spelled out because the elements are pointers to different classes,
        // from which no common type would be deduced. Their order is the order on screen.
        for (QWidget* c : std::initializer_list<QWidget*>{styleLabel, styleComboBox, label_2, colorButton,
                                                          widthLabel, widthSpinBox})
            horizontalLayout->addWidget(c);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);
        verticalLayout_2->addWidget(groupBox);
        w->setWindowTitle(tr2("LineStyleWidget", "Form"));
        groupBox->setTitle(tr2("LineStyleWidget", "Line"));
        styleLabel->setText(tr2("LineStyleWidget", "Style"));
        label_2->setText(tr2("LineStyleWidget", "Color"));
        widthLabel->setText(tr2("LineStyleWidget", "Width"));
    }
};

struct MarkerStyleWidget {
    QVBoxLayout* verticalLayout;
    QGroupBox* groupBox;
    QHBoxLayout* horizontalLayout_2;
    QLabel* shapeLabel;
    MarkerStylesComboBox* shapeComboBox;
    QLabel* label_2;
    ::ColorButton* colorButton;
    QLabel* sizeLabel;
    QSpinBox* sizeSpinBox;

    void setupUi(QWidget* w) {
        w->setObjectName("MarkerStyleWidget");
        w->resize(490, 100);
        verticalLayout = new QVBoxLayout(w);
        verticalLayout->setObjectName("verticalLayout");
        groupBox = new QGroupBox(w);
        groupBox->setObjectName("groupBox");
        horizontalLayout_2 = new QHBoxLayout(groupBox);
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        shapeLabel = new QLabel(groupBox);
        shapeLabel->setObjectName("shapeLabel");
        shapeLabel->setMinimumWidth(45);
        shapeComboBox = new ::MarkerStylesComboBox(groupBox);
        shapeComboBox->setObjectName("shapeComboBox");
        shapeComboBox->setMinimumWidth(165);
        label_2 = new QLabel(groupBox);
        label_2->setObjectName("label_2");
        colorButton = new ::ColorButton(groupBox);
        colorButton->setObjectName("colorButton");
        sizeLabel = new QLabel(groupBox);
        sizeLabel->setObjectName("sizeLabel");
        sizeLabel->setMinimumWidth(45);
        sizeSpinBox = new QSpinBox(groupBox);
        sizeSpinBox->setObjectName("sizeSpinBox");
        // A size set from code is clamped to this range too: 120 would be held as 99.
        sizeSpinBox->setRange(0, 99);
        for (QWidget* c : std::initializer_list<QWidget*>{shapeLabel, shapeComboBox, label_2, colorButton,
                                                          sizeLabel, sizeSpinBox})
            horizontalLayout_2->addWidget(c);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(groupBox);
        w->setWindowTitle(tr2("MarkerStyleWidget", "Form"));
        groupBox->setTitle(tr2("MarkerStyleWidget", "Marker"));
        shapeLabel->setText(tr2("MarkerStyleWidget", "Shape"));
        label_2->setText(tr2("MarkerStyleWidget", "Color"));
        sizeLabel->setText(tr2("MarkerStyleWidget", "Size"));
    }
};

}  // namespace Ui

// ------------------------------------------------------------- ColorWidget

ColorWidget::ColorWidget(QWidget* parent) : QWidget(parent), ui(new Ui::ColorWidget) {
    ui->setupUi(this);
    // Connects on_comboBox_currentIndexChanged by the object name "comboBox", so it has to follow
    // setupUi, and the name, the slot and the signal must stay in step.
    QMetaObject::connectSlotsByName(this);
    // The three buttons differ only in the member they write; the new colour is stored before the
    // signal, so getColors is up to date in a listener.
    connect(ui->color0Button, &ColorButton::colorChanged, this, [this](QColor c) {
        color_ = c;
        emit colorWidgetChanged();
    });
    connect(ui->color1Button, &ColorButton::colorChanged, this, [this](QColor c) {
        color1_ = c;
        emit colorWidgetChanged();
    });
    connect(ui->color2Button, &ColorButton::colorChanged, this, [this](QColor c) {
        color2_ = c;
        emit colorWidgetChanged();
    });
    // Filling the combo box selected row 0 before the slot was connected, so the slot is called
    // once by hand to hide the buttons. It emits nothing, as type_ is already 0.
    on_comboBox_currentIndexChanged(0);
}

// Deleted here because the header only declares the Ui struct, and delete needs its full
// definition.
ColorWidget::~ColorWidget() { delete ui; }

// Loads a whole background setting; type is a row of the combo box, 0 to 7. The colours a type
// does not show are stored as well, so getColors gives them back.
void ColorWidget::setColors(int type, const QColor& color, const QColor& color1, const QColor& color2) {
    type_ = type;
    color_ = color;
    color1_ = color1;
    color2_ = color2;
    // Runs the slot if the row changes. As type_ is already the new type, the slot sees no change
    // and emits nothing. For types 0 and 1 it also sets color_ to black or white, which the first
    // button then receives below.
    ui->comboBox->setCurrentIndex(type);
    ui->color0Button->setColor(color_);
    ui->color1Button->setColor(color1_);
    ui->color2Button->setColor(color2_);
}

void ColorWidget::getColors(int& type, QColor& color, QColor& color1, QColor& color2) const {
    type = type_;
    color = color_;
    color1 = color1_;
    color2 = color2_;
}

// Compares all three colours whatever the type is, so a different gradient colour counts even
// while a flat colour is selected.
bool ColorWidget::differsFrom(int type, const QColor& color, const QColor& color1, const QColor& color2) const {
    return type != type_ || color != color_ || color1 != color1_ || color2 != color2_;
}

// Shows the buttons the type needs: none for black and white, the first for a flat colour, the
// other two for the gradients, rows 3 to 7.
void ColorWidget::on_comboBox_currentIndexChanged(int index) {
    if (index == 0 || index == 1) {
        ui->color0Button->hide();
        ui->color1Button->hide();
        ui->color2Button->hide();
        // Black and white have no button, so the colour is set here and getColors returns it like
        // a chosen one.
        color_ = index == 0 ? QColor(Qt::black) : QColor(Qt::white);
    } else if (index == 2) {
        ui->color0Button->show();
        ui->color1Button->hide();
        ui->color2Button->hide();
    } else {
        ui->color0Button->hide();
        ui->color1Button->show();
        ui->color2Button->show();
    }
    // Only a type that differs from the stored one is reported, which keeps the constructor and
    // setColors quiet.
    if (index != type_) {
        type_ = index;
        emit colorWidgetChanged();
    }
}

// --------------------------------------------------------- LineStyleWidget

LineStyleWidget::LineStyleWidget(QWidget* parent) : QWidget(parent), ui(new Ui::LineStyleWidget) {
    ui->setupUi(this);
    // The lambda passes on the colour alone and drops the second argument of colorChanged.
    connect(ui->colorButton, &ColorButton::colorChanged, this, [this](QColor c) { emit lineColorChanged(c); });
    connect(ui->widthSpinBox, &QSpinBox::valueChanged, this, &LineStyleWidget::lineWidthChanged);
    connect(ui->styleComboBox, &LineStylesComboBox::lineStyleChanged, this, &LineStyleWidget::lineStyleChanged);
}

LineStyleWidget::~LineStyleWidget() { delete ui; }

// Loads the pen into the three controls. Style and colour are set silently, but a changed width
// emits lineWidthChanged; as it is set last, a listener already reads the new style and colour.
void LineStyleWidget::setPen(const QPen& pen) {
    ui->styleComboBox->setCurrentStyle(pen.style());
    ui->colorButton->setColor(pen.color());
    // QPen::width() is a whole number, so a pen of width 2.3 is shown as 2.
    ui->widthSpinBox->setValue(pen.width());
}

Qt::PenStyle LineStyleWidget::penStyle() const { return ui->styleComboBox->currentStyle(); }
QColor LineStyleWidget::color() const { return ui->colorButton->color(); }
int LineStyleWidget::width() const { return ui->widthSpinBox->value(); }

// Uses the same whole-number width as setPen, so a pen of width 2.3 does not differ from a 2 in
// the spin box.
bool LineStyleWidget::differsFrom(const QPen& pen) const {
    return pen.style() != penStyle() || pen.color() != color() || pen.width() != width();
}

void LineStyleWidget::setTitle(const QString& title) { ui->groupBox->setTitle(title); }

// ------------------------------------------------------- MarkerStyleWidget

MarkerStyleWidget::MarkerStyleWidget(QWidget* parent) : QWidget(parent), ui(new Ui::MarkerStyleWidget) {
    ui->setupUi(this);
    connect(ui->colorButton, &ColorButton::colorChanged, this, [this](QColor c) { emit markerColorChanged(c); });
    connect(ui->sizeSpinBox, &QSpinBox::valueChanged, this, &MarkerStyleWidget::markerSizeChanged);
    connect(ui->shapeComboBox, &MarkerStylesComboBox::markerStyleChanged, this,
            &MarkerStyleWidget::markerShapeChanged);
}

MarkerStyleWidget::~MarkerStyleWidget() { delete ui; }

// Only the shape, the pen's colour and the size are taken over; the brush and the pen's other
// properties have no control here. As in setPen, the number comes last and emits markerSizeChanged
// if it changes.
void MarkerStyleWidget::setScatterStyle(const QCPScatterStyle& style) {
    ui->shapeComboBox->setCurrentShape(style.shape());
    ui->colorButton->setColor(style.pen().color());
    // The fraction is cut off, not rounded: 6.8 is shown as 6.
    ui->sizeSpinBox->setValue(int(style.size()));
}

QCPScatterStyle::ScatterShape MarkerStyleWidget::shape() const { return ui->shapeComboBox->currentShape(); }
QColor MarkerStyleWidget::color() const { return ui->colorButton->color(); }
int MarkerStyleWidget::size() const { return ui->sizeSpinBox->value(); }

// The size is compared as a double, so 6.0 equals a 6 in the spin box.
bool MarkerStyleWidget::differsFrom(const QCPScatterStyle& style) const {
    return style.shape() != shape() || style.pen().color() != color() || style.size() != double(size());
}
