// The core's card computation behind the builder's card seam.
#include "app/dbbuild/cifcrystalinfo.hpp"

#include <QFile>

#include <memory>

namespace {

int coreCard(const QString& path, bool inorganicOnly, CifCrystalInfo& info) {
    // The core writes the record only when it made a card.
    auto rec = std::make_unique<CifCrystalInfo>();
    const QByteArray bytes = QFile::encodeName(path);
    const int status = cifcard::cif_to_card(bytes.constData(), inorganicOnly ? 1 : 0, rec.get());
    if (status == 0) info = *rec;
    else setCifCardRefusal(QString::fromStdString(cifcard::last_card_refusal()));
    return status;
}

}  // namespace

bool installCoreCardFunction() {
    setCifCardFunction(coreCard);
    return true;
}
