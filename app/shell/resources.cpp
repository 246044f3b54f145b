#include "app/shell/resources.hpp"

#include <QtCore/qglobal.h>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerImages() { Q_INIT_RESOURCE(images); }

void initShellResources() {
    static const bool done = [] {
        registerImages();
        return true;
    }();
    (void)done;
}
