// The widgets of the "Plot Options" dialog, with their object names.
#pragma once

#include "app/plot/styleeditors.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

// Gathers the widgets of the dialog as plain pointers in one struct, which PlotStyleDialog keeps
// as ui and hands out through form(). The pointers have no initial value, so none may be read
// before it has been set. The line, marker and colour editors are whole composite widgets, each
// with its own load and compare methods.
class QDialog;

namespace Ui {
// The leading :: on the editor types is needed: Ui also declares a LineStyleWidget, a
// MarkerStyleWidget and a ColorWidget, which would be found first here.
struct PlotStyleDialog {
    QTabWidget* tabWidget;
    // The dialog's slot on_buttonBox_clicked carries this member's name, so rename both together.
    QDialogButtonBox* buttonBox;
    // Observed
    QComboBox* observedComboBox;
    QCheckBox* obsCheckBox;
    ::LineStyleWidget* observedLineWidget;
    ::MarkerStyleWidget* observedMarkerWidget;
    // Background
    QCheckBox* backCheckBox;
    ::LineStyleWidget* backgroundLineWidget;
    QCheckBox* backpCheckBox;
    ::MarkerStyleWidget* backgroundPointWidget;
    // Calculated
    QCheckBox* calcCheckBox;
    ::LineStyleWidget* calculatedLineWidget;
    // Difference
    QCheckBox* diffCheckBox;
    ::LineStyleWidget* differenceLineWidget;
    QCheckBox* cDiffCheckBox;
    ::LineStyleWidget* cumulativeLineWidget;
    // Reflections
    QComboBox* reflComboBox;
    QCheckBox* reflCheckBox;
    ::LineStyleWidget* reflectionsLineWidget;
    // Peaks
    QCheckBox* peaksCheckBox;
    ::LineStyleWidget* peaksLineWidget;
    // Axis
    QRadioButton *tthetaRadioButton, *dRadioButton, *oneOverDRadioButton, *oneOverD2RadioButton;
    QRadioButton *linearRadioButton, *logarithmicRadioButton;
    QComboBox* axisComboBox;
    QStackedWidget* axisStackedWidget;
    ::LineStyleWidget *xAxisLSWidget, *xGridLSWidget, *yAxisLSWidget, *yGridLSWidget, *xAxis2LSWidget,
        *yAxis2LSWidget;
    QCheckBox *xAxisTickLabelsCheckBox, *yAxisTickLabelsCheckBox, *yOffsetCheckBox;
    QLineEdit* yOffsetLineEdit;
    // View
    ::ColorWidget *backgroundWidget, *layerWidget;
    QCheckBox* legendCheckBox;

    void setupUi(QDialog* dialog);
};
}  // namespace Ui
