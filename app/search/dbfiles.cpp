#include "app/search/dbfiles.hpp"

#include <QSqlQuery>
#include <QVariant>

const QStringList& databaseFileSuffixes() {
    static const QStringList s{".sq", ".sq.info", ".sq.infostat", ".sq.search"};
    return s;
}

QString readBuildId(QSqlDatabase db) {
    if (!db.isOpen()) return {};
    QSqlQuery q(db);
    if (!q.exec("SELECT id FROM build") || !q.next()) return {};
    return q.value(0).toString();
}
