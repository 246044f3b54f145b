// Creates the four files of a new reference database with empty tables.
//
// The files are built under temporary names (each final name + ".part") and
// only replace an existing database of that name when the builder calls
// commitDatabase() after writing its rows; a creator destroyed without a
// commit removes its temporary files and leaves any old database untouched.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class VelmoDbCreator : public QObject {
    Q_OBJECT
public:
    enum Kind { Pdf2 = 0, Cif = 1 };

    explicit VelmoDbCreator(QObject* parent = nullptr);
    ~VelmoDbCreator() override;

    /// Makes the four temporary files with empty tables for base path and
    /// kind (1 CIF, 0 PDF-2) and leaves their connections open.
    bool createDatabase(const QString& basePath, int kind);
    /// Closes the connections and moves the four files into place, replacing
    /// the old database of that base path.  When that database is the one
    /// open in the application it is closed first and opened again after.
    bool commitDatabase();

    QSqlDatabase mainDatabase() const;
    QSqlDatabase infoDatabase() const;
    QSqlDatabase infoStatDatabase() const;
    QSqlDatabase searchDatabase() const;
    void closeConnections();

    static const QStringList& suffixes();  // ".sq", ".sq.info", ".sq.infostat", ".sq.search"

private:
    QString connectionName(const QString& suffix) const;
    QString buildPath(const QString& suffix) const;
    bool openConnection(const QString& suffix);
    bool execStatements(QSqlDatabase db, const QStringList& statements);
    bool createMainTables();
    bool createInfoTables();
    bool createStatTables();
    bool createSearchTables();
    void removeBuildFiles();

    QString basePath_;
    QString tag_;
    int kind_ = 0;
    bool building_ = false;  // temporary files exist and are not committed
};
