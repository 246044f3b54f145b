// The core's card computation behind the builder's card seam.
#include "app/dbbuild/cifcrystalinfo.hpp"

#include <QFile>

#include <string>

#include "bridge/cif_card.hpp"

namespace {

int coreCard(const QString& path, bool inorganicOnly, CifCrystalInfo& info) {
    // The bridge takes only a pointer, so the encoded path has to stay in `bytes` until the call
    // is over.
    const QByteArray bytes = QFile::encodeName(path);
    std::string refusal, notice;
    const int status = bridge::cif_card(bytes.constData(), inorganicOnly, info, refusal, &notice);
    // A refusal text is passed on only with a non-zero status, a notice only with status 0.
    if (status != 0) setCifCardRefusal(QString::fromStdString(refusal));
    else if (!notice.empty()) setCifCardNotice(QString::fromStdString(notice));
    return status;
}

}  // namespace

bool installCoreCardFunction() {
    setCifCardFunction(coreCard);
    markCoreCardFunction();
    return true;
}
