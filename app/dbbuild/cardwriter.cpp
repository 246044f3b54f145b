#include "app/dbbuild/cardwriter.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbfiles/dbcreator.hpp"

#include <QSqlError>

#include <charconv>
#include <string>

QString formatReal6(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return QString::fromLatin1(buf, r.ptr - buf);
}

namespace {

// The list built as bytes and made a text once: a card has up to 500
// lines in six lists, and a text grown number by number costs the build
// more than the row it goes into.
template <class T, class Format>
QString commaList(const T* values, const int* order, std::size_t count, Format format) {
    std::string bytes;
    bytes.reserve(count * 12);
    char buf[64];
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = format(buf, buf + sizeof buf, values[order ? std::size_t(order[i]) : i]);
        bytes.append(buf, r.ptr);
        bytes += ',';
    }
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

QString commaListText(const float* values, const int* order, std::size_t count) {
    return commaList(values, order, count, [](char* first, char* last, float v) {
        return std::to_chars(first, last, double(v), std::chars_format::fixed, 6);
    });
}

QString commaListText(const std::int32_t* values, const int* order, std::size_t count) {
    return commaList(values, order, count, [](char* first, char* last, std::int32_t v) {
        return std::to_chars(first, last, v);
    });
}

QSqlQuery CardWriter::prepare(QSqlDatabase db, const char* name, const QString& sql) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) setFailed(QStringLiteral("%1 statement cannot be prepared: %2").arg(name, q.lastError().text()));
    return q;
}

void CardWriter::setFailed(const QString& reason) {
    if (!failed_) {
        failed_ = true;
        failure_ = reason;
        qCWarning(lcBuild).noquote() << reason;
    }
}

bool CardWriter::begin() {
    for (QSqlDatabase& db : connections_) {
        if (!db.transaction()) {
            setFailed("cannot begin a transaction on " + db.databaseName() + ": " + db.lastError().text());
            return false;
        }
    }
    transactionOpen_ = true;
    return true;
}

bool CardWriter::commit() {
    transactionOpen_ = false;
    bool ok = true;
    for (QSqlDatabase& db : connections_) {
        if (!db.commit()) {
            setFailed("cannot commit the cards to " + db.databaseName() + ": " + db.lastError().text());
            ok = false;
        }
    }
    // The committed pages go to the disk while the build goes on, not all
    // at its end.
    for (QSqlDatabase& db : connections_) VelmoDbCreator::startWriteback(db.databaseName());
    return ok;
}

bool CardWriter::cardDone() {
    ++cards_;
    if (cards_ % kCardsPerTransaction != 0) return true;
    return commit() && begin();
}

bool CardWriter::exec(QSqlQuery& query, const char* table, const QString& id, const QString& extra) {
    if (query.exec()) return true;
    qCWarning(lcBuild).noquote() << QString(table) + " INSERT error:" << query.lastError().text() << "id=" << id
                                 << extra;
    return false;
}
