// Reader of a PDF-2 data file in the NBS*AIDS83 card-image format: records
// of 80 columns, card number in columns 73-78, record type in column 80.
// Several records make one card; each card is handed over by cardReady.
#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

struct Pdf2Card {
    QString id;
    QString name;
    QString mineralName;
    QString formula;
    QString spaceGroup;
    QChar crystalSystem;
    double a = -1, b = -1, c = -1;
    double alpha = -1, beta = -1, gamma = -1;
    float calculatedDensity = -1;
    float measuredDensity = -1;
    float volume = -1;
    QChar qualityMark;
    float rir = 0;
    QList<QPair<float, float>> lines;  // (d, intensity), descending d when emitted
    QStringList subfileCodes;
    QString color;
    int z = 0;
    float mu = -1;
    QString journal;
    QString journalVolume;
    QString journalYear;
    QString page;
    QString authors;
    int firstRecord = 0;  // 1-based position of the card's first record

    QString crystalSystemName() const;
};
Q_DECLARE_METATYPE(Pdf2Card)

class Pdf2Reader : public QObject {
    Q_OBJECT
public:
    explicit Pdf2Reader(QObject* parent = nullptr);

    /// Reads the whole file; false when it cannot be opened, its records
    /// are not 80-column card images, or the reading was stopped.
    bool readFile(const QString& path);
    /// Asks the reader to stop before its next record.
    void stop() { stopRequested_ = true; }

    /// Records of the last file read, and how many of them were passed over
    /// because they are no card record (a card number of digits in columns
    /// 73-78 and a record type, a digit or capital letter, in column 80).
    int recordsRead() const { return recordsRead_; }
    int foreignRecords() const { return foreignRecords_; }

    /// Why the file is plainly not a PDF-2 card-image file, from its first
    /// records (a CIF file, lines longer than 80 columns, no card record
    /// among the first records); empty when it may be one, an empty or blank
    /// file too (it is refused once read, for want of cards).  Reads only.
    static QString notCardImageReason(const QString& path);
    /// True when the 80-column record carries a card number and a record type.
    static bool isCardRecord(const QByteArray& record);

signals:
    void cardReady(const Pdf2Card& card);
    void progress(int cardsEmitted, qint64 bytesRead, qint64 totalBytes);
    void finished(int totalCards);

private:
    void loadCodens(const QString& path);
    void parseLine(const QByteArray& record);
    void emitCard();

    Pdf2Card card_;
    bool cardOpen_ = false;
    bool formulaContinues_ = false;
    bool stopRequested_ = false;
    int cardsEmitted_ = 0;
    int recordsRead_ = 0;
    int linesWithoutIntensity_ = 0;
    int foreignRecords_ = 0;
    qint64 totalBytes_ = 0;
    QHash<QString, QString> codens_;
};
