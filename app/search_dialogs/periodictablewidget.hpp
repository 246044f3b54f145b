// The periodic table as a grid of element buttons, coloured by category,
// for picking one element (single selection) or a set of elements
// (multiple selection, with buttons that pick whole periods and groups).
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

class QLabel;

class ElementButton : public QPushButton {
    Q_OBJECT
public:
    ElementButton(int atomicNumber, const QString& symbol, const QString& name, const QColor& color,
                  QWidget* parent = nullptr);

    int atomicNumber() const { return atomicNumber_; }
    QString symbol() const { return symbol_; }
    QColor color() const { return color_; }
    bool isSelected() const { return selected_; }
    /// Repaints only when the state changes.
    void setSelected(bool selected);

signals:
    void elementClicked(QString symbol, int atomicNumber);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int atomicNumber_;
    QString symbol_;
    QColor color_;
    bool selected_ = false;
};

class PeriodicTableWidget : public QWidget {
    Q_OBJECT
public:
    /// mode 1: multiple selection; any other value: single selection.
    explicit PeriodicTableWidget(int mode = 0, QWidget* parent = nullptr);

    void clearSelection();
    /// Selects every listed element, or unselects them when all already are.
    void selectElements(const QStringList& symbols);
    void setHeaderButtonsVisible(bool visible);
    /// Symbols of the selected buttons, sorted (case-sensitive).
    QStringList selectedSymbols() const;

    ElementButton* button(const QString& symbol) const { return buttons_.value(symbol); }
    const QList<QPushButton*>& headerButtons() const { return headerButtons_; }
    bool isMultipleSelection() const { return mode_ == 1; }

    static QColor categoryColor(const QString& category);
    static QLabel* makeLegendLabel(const QString& text, const QColor& color);
    static QPushButton* makeHeaderButton(const QString& text, const QColor& color);

signals:
    void elementSelected(QString symbol, int atomicNumber);
    void selectionChanged(QStringList symbols);

public slots:
    void onElementClicked(const QString& symbol, int atomicNumber);

private:
    void buildTable();
    void buildHeaderButtons();

    int mode_;
    QMap<QString, ElementButton*> buttons_;
    QString current_;
    QList<QPushButton*> headerButtons_;
    QMap<int, QStringList> periods_;
    QMap<int, QStringList> groups_;
    QStringList lanthanides_, actinides_;
    bool headerButtonsVisible_ = false;
};
