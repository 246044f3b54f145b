/*
 * Writes cards in batches, with one transaction on each card connection at a time. Failed
 * preparations, begins and commits go through setFailed and leave the writer failed for good,
 * while a failed insert is only logged, so callers check failed() before the next card.
 */
#include "app/dbbuild/cardwriter.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "app/dbfiles/dbcreator.hpp"

#include <QSqlError>

QSqlQuery CardWriter::prepareStatement(QSqlDatabase db, const char* name, const QString& sql) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) setFailed(QStringLiteral("%1 statement cannot be prepared: %2").arg(name, q.lastError().text()));
    return q;
}

// Keeps the first reason only; later failures neither replace the text nor are logged.
void CardWriter::setFailed(const QString& reason) {
    if (!failed_) {
        failed_ = true;
        failure_ = reason;
        qCWarning(lcBuild).noquote() << reason;
    }
}

bool CardWriter::beginTransaction() {
    for (QSqlDatabase& db : connections_) {
        if (!db.transaction()) {
            setFailed("cannot begin a transaction on " + db.databaseName() + ": " + db.lastError().text());
            return false;
        }
    }
    transactionOpen_ = true;
    return true;
}

// A failed commit does not end the loop, so the other connections still get theirs. The flag falls
// first, so finish() will not commit the same batch again.
bool CardWriter::commitTransaction() {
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
    // Cards 1 to 499 return here; card 500 commits and opens the next batch.
    if (cards_ % kCardsPerTransaction != 0) return true;
    return commitTransaction() && beginTransaction();
}

bool CardWriter::execCard(QSqlQuery& query, const char* table, const QString& id, const QString& extra) {
    if (query.exec()) return true;
    qCWarning(lcBuild).noquote() << QString(table) + " INSERT error:" << query.lastError().text() << "id=" << id
                                 << extra;
    return false;
}
