// The 2θ range dialog: two boxes and two plot cursors choose the range,
// Apply cuts the pattern at once, OK keeps the cut, Cancel puts back the
// pattern of the opening.
#pragma once

#include <QDialog>
#include <QObject>

#include <memory>

class QAbstractButton;
class Ui_RangeDialog;

/// The plot's two range cursors as the range dialog uses them.  The main
/// window hands an adapter over its CustomPlotZoom: setCursors and
/// removeCursors go to the plot's functions of those names, and the plot's
/// leftCursorPositionChanged / rightCursorPositionChanged are re-emitted.
class RangeCursors : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setCursors(double left, double right) = 0;
    virtual void removeCursors() = 0;

signals:
    void leftCursorPositionChanged(double pos);
    void rightCursorPositionChanged(double pos);
};

class RangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit RangeDialog(QWidget* mainWindow = nullptr);
    ~RangeDialog() override;

    /// Reads the pattern's range from the core and puts the cursors on the
    /// plot; called after the dialog was shown.  plot may be null.
    void showWithCursors(RangeCursors* plot);
    /// Ends the cursor mode.
    void removeCursors();

    double minimumValue() const { return minimum; }
    double maximumValue() const { return maximum; }

signals:
    /// The core cut or restored the pattern (its peaks may have changed).
    void patternChanged();

public slots:
    void on_buttonBox_clicked(QAbstractButton* button);
    void setMinimum(double value);
    void setMaximum(double value);
    void lcursorPositionChanged(double pos);
    void rcursorPositionChanged(double pos);
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void moveCursors(double left, double right);

    std::unique_ptr<Ui_RangeDialog> ui;
    double minimum = 0, maximum = 0;
    double savedMinimum = 0, savedMaximum = 0;
    bool changed = false;
    bool followBoxes = true;
    bool active = false;
    bool open_ = false;
    RangeCursors* plot = nullptr;
    QMetaObject::Connection leftConnection, rightConnection;
};
