#include "app/shell/dialoghost.hpp"

#include <QWidget>

DialogHost* dialogHost(QWidget* parent) { return dynamic_cast<DialogHost*>(parent); }

#include <QDialogButtonBox>
#include <QPushButton>

void makeNoButtonDefault(QDialogButtonBox* box) {
    if (!box) return;
    for (QAbstractButton* b : box->buttons()) {
        if (auto* pb = qobject_cast<QPushButton*>(b)) {
            pb->setDefault(false);
            pb->setAutoDefault(false);
        }
    }
}
