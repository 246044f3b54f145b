// Writes the cards of a database built from CIF files: per card its rows
// in chemical, id and subfiles (.sq), info (.sq.info) and top (.sq.search),
// and, at the end, infodb and the statistics tables.
#pragma once

#include "app/dbbuild/cardids.hpp"
#include "app/dbbuild/cardwriter.hpp"
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/statistics.hpp"

#include <QObject>

class VelmoDbCreator;

class CifDbPopulator : public QObject {
    Q_OBJECT
public:
    explicit CifDbPopulator(VelmoDbCreator* creator, QObject* parent = nullptr);

    /// Ids of the pre-scan: running numbers for files without a COD number
    /// stay above them.
    CardIdAssigner& cardIds() { return ids_; }

    /// True when cards were or would be lost (a statement, transaction or
    /// commit failed); the build must stop and report failure.
    bool failed() const { return writer_.failed() || lost_ > 0; }
    QString failure() const;
    int cardsInserted() const { return writer_.cards(); }

public slots:
    void onCifReady(const QString& filePath, const CifCrystalInfo& info);
    void onFinished(int totalFiles);

private:
    void collectStatistics(const QString& id, const CifCrystalInfo& info, const QString& spaceGroup,
                           const QString& crystalSystem);

    VelmoDbCreator* creator_;
    CardWriter writer_;
    QSqlQuery id_, chemical_, subfiles_, info_, top_;
    int idRows_ = 0;
    int lost_ = 0;
    CardIdAssigner ids_;
    StatisticsSet stats_{false};
};
