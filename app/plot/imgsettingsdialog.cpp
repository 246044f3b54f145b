/*
 * Builds a small fixed-size dialog for the image scale and transparency, and completes file names
 * from the chosen name filter. The constructor lays out the widgets and decides from the format
 * whether the transparency box can be used. The two getters read the widgets directly, so they are
 * valid only while the dialog exists. They ignore how it was closed, so a caller has to check the
 * dialog result itself.
 */
#include "app/plot/imgsettingsdialog.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace Ui {
// Holds plain pointers only. The widgets are children of the dialog, which destroys them; deleting
// this struct frees none of them.
struct ImgSettingsDialog {
    QVBoxLayout* verticalLayout;
    QFormLayout* formLayout;
    QLabel* label;
    QDoubleSpinBox* scaleSpinBox;
    QLabel* label_2;
    QCheckBox* transparentCheckBox;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* d) {
        d->setObjectName("ImgSettingsDialog");
        d->setMinimumSize(240, 115);
        d->setMaximumSize(240, 115);
        d->resize(240, 115);
        d->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        verticalLayout = new QVBoxLayout(d);
        verticalLayout->setObjectName("verticalLayout");
        formLayout = new QFormLayout();
        formLayout->setObjectName("formLayout");
        label = new QLabel(d);
        label->setObjectName("label");
        scaleSpinBox = new QDoubleSpinBox(d);
        scaleSpinBox->setObjectName("scaleSpinBox");
        scaleSpinBox->setDecimals(1);
        scaleSpinBox->setMinimum(0.1);
        // Stepping down from 1.0 stops at the minimum 0.1, and the next step up gives 1.1.
        scaleSpinBox->setSingleStep(1);
        scaleSpinBox->setValue(1.0);
        formLayout->addRow(label, scaleSpinBox);
        label_2 = new QLabel(d);
        label_2->setObjectName("label_2");
        transparentCheckBox = new QCheckBox(d);
        transparentCheckBox->setObjectName("transparentCheckBox");
        formLayout->addRow(label_2, transparentCheckBox);
        verticalLayout->addLayout(formLayout);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, d);
        buttonBox->setObjectName("buttonBox");
        verticalLayout->addWidget(buttonBox);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, d, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, d, &QDialog::reject);
        d->setWindowTitle(QCoreApplication::translate("ImgSettingsDialog", "Dialog"));
        label->setText(QCoreApplication::translate("ImgSettingsDialog", "Scale"));
        label_2->setText(QCoreApplication::translate("ImgSettingsDialog", "Transparent"));
    }
};
}  // namespace Ui

ImgSettingsDialog::ImgSettingsDialog(QWidget* parent, const QString& format)
    : QDialog(parent), ui(new Ui::ImgSettingsDialog) {
    ui->setupUi(this);
    // Exactly "png": a suffix written otherwise ("PNG") keeps the box off.
    ui->transparentCheckBox->setEnabled(format == QLatin1String("png"));
}

ImgSettingsDialog::~ImgSettingsDialog() { delete ui; }

double ImgSettingsDialog::scale() const { return ui->scaleSpinBox->value(); }

bool ImgSettingsDialog::isTransparent() const {
    return ui->transparentCheckBox->isEnabled() && ui->transparentCheckBox->isChecked();
}

// For example "plot" with "JPEG (*.jpg *.jpeg)" becomes "plot.jpg", as the first pattern wins. A
// name such as "run.v2" already counts as having a suffix and stays as it is.
QString imagePathWithSuffix(const QString& path, const QString& selectedFilter) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9]+))");
    const QRegularExpressionMatch m = pattern.match(selectedFilter);
    // A filter such as "All files (*)" names no suffix.
    if (!m.hasMatch()) return path;
    // "plot." has an empty suffix too; dropping its trailing dots avoids "plot..png".
    QString base = path;
    while (base.endsWith(QLatin1Char('.'))) base.chop(1);
    return base + "." + m.captured(1).toLower();
}
