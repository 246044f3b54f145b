// What both card populators share: statements prepared once, transactions
// of 500 cards over the card connections, and a failure state that stops
// the build when a statement cannot be prepared or a transaction cannot be
// opened or committed (cards would be lost without it).
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <vector>

class CardWriter {
public:
    static constexpr int kCardsPerTransaction = 500;

    /// Prepares `sql` on `db`; a failure marks the writer failed.
    QSqlQuery prepareStatement(QSqlDatabase db, const char* name, const QString& sql);
    void setConnections(std::vector<QSqlDatabase> connections) { connections_ = std::move(connections); }

    bool beginTransaction();
    bool commitTransaction();
    /// Opens a transaction when none is open (false when it cannot).
    bool ensureTransaction() { return transactionOpen_ || beginTransaction(); }
    /// Counts one card; commits and reopens at every 500th.
    bool cardDone();
    /// Commits an open transaction.
    bool finish() { return !transactionOpen_ || commitTransaction(); }

    /// Runs a bound statement; a failure is logged with the table and the
    /// card id and leaves the writer usable.
    bool execCard(QSqlQuery& query, const char* table, const QString& id, const QString& extra = {});

    void setFailed(const QString& reason);
    bool failed() const { return failed_; }
    const QString& failure() const { return failure_; }
    int cards() const { return cards_; }

private:
    std::vector<QSqlDatabase> connections_;
    bool transactionOpen_ = false;
    bool failed_ = false;
    QString failure_;
    int cards_ = 0;
};
