/*
 * Connects processing dialogs to the window that owns them and gives them a common button row
 * whose buttons can be kept from reacting to Enter.
 */
#include "app/shell/dialoghost.hpp"

#include <QWidget>

DialogHost* dialogHost(QWidget* parent) { return dynamic_cast<DialogHost*>(parent); }

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* addOkCancelDefaultsBox(QDialog* d, QBoxLayout* layout) {
    auto* box = new QDialogButtonBox(d);
    box->setObjectName("buttonBox");
    box->setOrientation(Qt::Horizontal);
    box->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults);
    layout->addWidget(box);
    return box;
}

void makeNoButtonDefault(QDialogButtonBox* box) {
    if (!box) return;
    for (QAbstractButton* b : box->buttons()) {
        if (auto* pb = qobject_cast<QPushButton*>(b)) {
            pb->setDefault(false);
            // Clearing the default alone is not enough: in a dialog, an auto-default button
            // becomes the default again when it gets focus.
            pb->setAutoDefault(false);
        }
    }
}
