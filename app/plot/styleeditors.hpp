// Small editors the plot style dialog is made of: a colour button, a
// background colour/gradient editor, pen-style and marker-shape combo boxes
// and the line and marker editors built on them.  None touches the plot.
#pragma once

#include <qcustomplot.h>

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

// Declares editors that keep the value being edited and report changes by signal, leaving it to
// the owner to use them. An owner loads a value with a setter, listens to the signals, and reads
// the result back with the getters or asks differsFrom whether it has moved away from a given
// style. The composite widgets reach their controls through a Ui struct that is only declared
// here, so users of this header do not depend on the layout.
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QSpinBox;

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);
    void setColor(const QColor& c);
    QColor color() const { return color_; }
    /// Asks for a colour; a new valid one is stored and reported with k.
    void chooseColor(int k);
signals:
    // The default lets listeners that need only the colour ignore k.
    void colorChanged(QColor c, int k = -1);
private:
    QColor color_;
};

class LineStylesComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LineStylesComboBox(QWidget* parent = nullptr);
    void setCurrentStyle(Qt::PenStyle style);
    // Returns the stored style, not the selected row, so it is also right for a style the list
    // does not offer.
    Qt::PenStyle currentStyle() const { return style_; }
signals:
    void lineStyleChanged(Qt::PenStyle style);
private:
    // Declared with initial values because the constructor body already uses them for the icons
    // and the minimum width.
    int iconWidth_ = 120, iconHeight_ = 14;
    Qt::PenStyle style_ = Qt::SolidLine;
};

class MarkerStylesComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit MarkerStylesComboBox(QWidget* parent = nullptr);
    void setCurrentShape(QCPScatterStyle::ScatterShape shape);
    QCPScatterStyle::ScatterShape currentShape() const { return shape_; }
signals:
    void markerStyleChanged(QCPScatterStyle::ScatterShape style);
private:
    // ssNone is also the first row, the one a newly filled combo box shows.
    QCPScatterStyle::ScatterShape shape_ = QCPScatterStyle::ssNone;
};

namespace Ui {
// These share their names with the global widget classes below, so code inside Ui needs :: to
// reach the widgets.
struct ColorWidget;
struct LineStyleWidget;
struct MarkerStyleWidget;
}  // namespace Ui

class ColorWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorWidget(QWidget* parent = nullptr);
    ~ColorWidget() override;
    void setColors(int type, const QColor& color, const QColor& color1, const QColor& color2);
    void getColors(int& type, QColor& color, QColor& color1, QColor& color2) const;
    bool differsFrom(int type, const QColor& color, const QColor& color1, const QColor& color2) const;
signals:
    // Carries no values; a listener fetches them with getColors.
    void colorWidgetChanged();
private slots:
    void on_comboBox_currentIndexChanged(int index);
private:
    // Created in the constructor and deleted in the destructor.
    Ui::ColorWidget* ui;
    // Row of the combo box; the slot compares it with the new row to tell a real change.
    int type_ = 0;
    // Used by the black, white and flat types; the gradient types offer the two colours below
    // instead.
    QColor color_ = Qt::black;
    QColor color1_, color2_;
};

class LineStyleWidget : public QWidget {
    Q_OBJECT
public:
    explicit LineStyleWidget(QWidget* parent = nullptr);
    ~LineStyleWidget() override;
    void setPen(const QPen& pen);
    Qt::PenStyle penStyle() const;
    QColor color() const;
    int width() const;
    bool differsFrom(const QPen& pen) const;
    void setTitle(const QString& title);
signals:
    void lineColorChanged(QColor c);
    // Also emitted when setPen changes the number, unlike the other two signals.
    void lineWidthChanged(int i);
    void lineStyleChanged(Qt::PenStyle s);
private:
    Ui::LineStyleWidget* ui;
};

class MarkerStyleWidget : public QWidget {
    Q_OBJECT
public:
    explicit MarkerStyleWidget(QWidget* parent = nullptr);
    ~MarkerStyleWidget() override;
    void setScatterStyle(const QCPScatterStyle& style);
    QCPScatterStyle::ScatterShape shape() const;
    QColor color() const;
    int size() const;
    bool differsFrom(const QCPScatterStyle& style) const;
signals:
    void markerColorChanged(QColor c);
    // Also emitted when setScatterStyle changes the number.
    void markerSizeChanged(int size);
    void markerShapeChanged(QCPScatterStyle::ScatterShape shape);
private:
    Ui::MarkerStyleWidget* ui;
};
