// Reading back the rows of a built database in the tests.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

/// Rows of `sql` on the file, each row's columns joined by "|" (NULL shown
/// as "<null>").
inline QStringList rows(const QString& file, const QString& sql) {
    QStringList out;
    const QString name = "test_" + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(sql)) out << "SQL ERROR " + q.lastError().text();
            while (q.next()) {
                QStringList cols;
                for (int i = 0; i < q.record().count(); ++i)
                    cols << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
                out << cols.join('|');
            }
            q.finish();
            db.close();
        } else {
            out << "CANNOT OPEN " + file;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
