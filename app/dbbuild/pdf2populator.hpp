// Writes the cards of a database built from a PDF-2 data file: per card its
// rows in chemical, id, subfiles and info (.sq) and top (.sq.search), and,
// at the end, infodb and the statistics tables.
#pragma once

#include "app/dbbuild/cardwriter.hpp"
#include "app/dbbuild/pdf2reader.hpp"
#include "app/dbbuild/statistics.hpp"

#include <QObject>

class VelmoDbCreator;

/// Element tokens of a PDF-2 formula text, in order of first appearance.
QStringList formulaElements(const QString& formula);

class VelmoDbPopulator : public QObject {
    Q_OBJECT
public:
    explicit VelmoDbPopulator(VelmoDbCreator* creator, QObject* parent = nullptr);

    bool failed() const { return writer_.failed() || lost_ > 0; }
    QString failure() const;

public slots:
    void onCardReady(const Pdf2Card& card);
    void onFinished(int totalCards);

private:
    void collectStatistics(const Pdf2Card& card);

    VelmoDbCreator* creator_;
    CardWriter writer_;
    QSqlQuery chemical_, id_, subfiles_, info_, top_;
    int idRows_ = 0;
    int lost_ = 0;
    StatisticsSet stats_{true};
};
