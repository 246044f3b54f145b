/*
 * Reads a file record by record and gathers consecutive records with the same card number into one
 * card, which is emitted when the number changes, at a K record or at the end of the file.
 * RecordSource hides whether the file has line ends, so parseLine sees 80 columns in either case
 * and branches on the type in column 80. The journal names are loaded before the first record,
 * since the reference records look them up. A separate check of the first records can explain
 * beforehand why a file is unsuitable.
 */
#include "app/dbbuild/pdf2reader.hpp"

#include "app/dbbuild/buildlog.hpp"
#include "core/util/textedit.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

constexpr int kRecord = 80;

// Columns are 1-based and inclusive, as in the card-image layout.
QString field(const QByteArray& r, int first, int last) {
    // Columns 73 to 78, for example, become offset 72 and length 6. The record must reach the last
    // column, as there is no length check; padding to 80 columns guarantees that. Latin-1 maps
    // each byte to one character, so columns stay aligned.
    return QString::fromLatin1(r.constData() + first - 1, last - first + 1).trimmed();
}

char column(const QByteArray& r, int col) { return r.at(col - 1); }

// The whole trimmed field must be a number: "5.43" is read, while "5.43(2)", a blank or an
// out-of-range value gives no result. The conversion does not depend on the locale.
std::optional<double> number(const QByteArray& r, int first, int last) {
    const QByteArray t = r.mid(first - 1, last - first + 1).trimmed();
    if (t.isEmpty()) return {};
    double v = 0;
    const char* begin = t.constData();
    // std::from_chars does not accept a leading plus sign.
    if (*begin == '+') ++begin;
    const auto res = std::from_chars(begin, t.constData() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.constData() + t.size()) return {};
    return v;
}

// As strict as number(): "4.0" gives no result, nor does a value too large for int.
std::optional<int> integer(const QByteArray& r, int first, int last) {
    const QByteArray t = r.mid(first - 1, last - first + 1).trimmed();
    if (t.isEmpty()) return {};
    int v = 0;
    const auto res = std::from_chars(t.constData(), t.constData() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.constData() + t.size()) return {};
    return v;
}

// Marks an absent value as -1, so users of the cell and line values must test the sign before
// taking them as real.
double orMinusOne(const std::optional<double>& v) { return v ? *v : -1.0; }

// Record layout of the file: plain 80-byte records, or 80-column lines with
// line ends (LF or CR LF), which are read line by line.
enum class Layout { Records, Lines, Invalid };

// Peeks, so the read position stays at the start for the reading that follows. The 328 bytes
// looked at cover four records with CR LF. A line feed among them means lines, a carriage return
// alone is refused, and neither, as in an empty file, means plain records.
Layout detectLayout(QFile& file) {
    const QByteArray head = file.peek(4 * (kRecord + 2));
    const qsizetype firstEnd = head.indexOf('\n');
    if (firstEnd < 0) return head.contains('\r') ? Layout::Invalid : Layout::Records;
    // A line end inside the first record means lines, however long they are.
    return Layout::Lines;
}

// The records of a file in either layout, one at a time: 80 bytes, or a
// line without its end padded to 80 columns.  An empty record at the end or
// a refusal (a line longer than 80 columns) ends the reading.
class RecordSource {
public:
    explicit RecordSource(QFile& file) : file_(file), layout_(detectLayout(file)) {}
    Layout layout() const { return layout_; }
    // False at the end; `tooLong` is set when a line is longer than a record.
    bool next(QByteArray& r, bool& tooLong) {
        tooLong = false;
        if (layout_ == Layout::Invalid || file_.atEnd()) return false;
        if (layout_ == Layout::Records) {
            // A remainder shorter than 80 bytes ends the reading and is dropped.
            r = file_.read(kRecord);
            return r.size() == kRecord;
        }
        r = file_.readLine();
        while (r.endsWith('\n') || r.endsWith('\r')) r.chop(1);
        // An empty last line is the end, whereas one in the middle of the file is padded and
        // returned as a blank record.
        if (r.isEmpty() && file_.atEnd()) return false;
        // A carriage return left inside the line is refused through the same flag. The test has to
        // come after the line end is cut off, or a full 80-column line would count as too long.
        if (r.size() > kRecord || r.contains('\r')) {
            tooLong = true;
            return false;
        }
        r = r.leftJustified(kRecord, ' ');
        return true;
    }

private:
    QFile& file_;
    Layout layout_;
};

// How many leading records the check of a file's kind looks at.
constexpr int kHeadRecords = 64;

}  // namespace

// Judges by form alone: a digit or capital in column 80, and digits or hyphens in columns 73-78.
// Blanks around the number are allowed, blanks within it are not, so "  1234" passes and "12 345"
// fails.
bool Pdf2Reader::isCardRecord(const QByteArray& r) {
    if (r.size() < kRecord) return false;
    const char type = r.at(kRecord - 1);
    if (!((type >= '0' && type <= '9') || (type >= 'A' && type <= 'Z'))) return false;
    const QByteArray number = r.mid(72, 6).trimmed();
    if (number.isEmpty()) return false;
    for (const char ch : number)
        if (!(ch >= '0' && ch <= '9') && ch != '-') return false;
    return true;
}

// An empty result means no objection. One card record among the first 64 is enough, so unrelated
// text before it does no harm.
QString Pdf2Reader::notCardImageReason(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("the file %1 cannot be opened").arg(path);
    const QString notPdf2 = QStringLiteral("the file %1 is not a PDF-2 card-image file: ").arg(path);
    RecordSource records(file);
    if (records.layout() == Layout::Invalid)
        return notPdf2 + QStringLiteral("it has carriage returns without line feeds");
    QByteArray r;
    bool tooLong = false;
    int seen = 0, nonBlank = 0;
    while (seen < kHeadRecords && records.next(r, tooLong)) {
        ++seen;
        const QByteArray text = r.trimmed();
        if (text.isEmpty()) continue;
        ++nonBlank;
        if (isCardRecord(r)) return QString();
        // A data block header before any card record: a CIF.
        if (text.startsWith("data_") || text.startsWith("#\\#CIF"))
            return notPdf2 + QStringLiteral("it is a CIF file (a CIF folder is built with --cifdir)");
    }
    if (tooLong) return notPdf2 + QString::fromStdString(textutil::line_ref(seen + 1)) + " is longer than 80 columns";
    // Empty or blank: read as it is, and refused then for want of cards.
    if (nonBlank == 0) return QString();
    return notPdf2 + QStringLiteral("none of its first %1 records carries a card number (columns 73-78) "
                                    "and a record type (column 80)")
                         .arg(seen);
}

// A missing letter is a null character and falls to the default, an empty name.
QString Pdf2Card::crystalSystemName() const {
    switch (crystalSystem.toLatin1()) {
        case 'A': return "Triclinic";
        case 'C': return "Cubic";
        case 'F': return "Trigonal (hexagonal axes)";
        case 'H': return "Hexagonal";
        case 'M': return "Monoclinic";
        case 'O': return "Orthorhombic";
        case 'R': return "Trigonal (rhombohedral axes)";
        case 'T': return "Tetragonal";
        default: return QString();
    }
}

// Registering the type lets cards travel through queued signal connections, as between threads.
Pdf2Reader::Pdf2Reader(QObject* parent) : QObject(parent) { qRegisterMetaType<Pdf2Card>(); }

// Looks for codens.dat beside the data file. Without it the build goes on, and the references keep
// their bare codes instead of journal names.
void Pdf2Reader::loadCodens(const QString& path) {
    codens_.clear();
    const QString folder = QFileInfo(path).absolutePath();
    QFile f(folder + "/codens.dat");
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcBuild).noquote() << "Pdf2Reader: codens.dat not found in" << folder;
        return;
    }
    const bool lines = detectLayout(f) == Layout::Lines;
    while (!f.atEnd()) {
        QByteArray r = lines ? f.readLine() : f.read(kRecord);
        if (lines) {
            while (r.endsWith('\n') || r.endsWith('\r')) r.chop(1);
            // Longer lines are cut to 80 columns here, while in the data file they are refused.
            r = r.leftJustified(kRecord, ' ', true);
        }
        if (r.size() < kRecord) break;
        const QString code = field(r, 1, 6);
        if (!code.isEmpty()) codens_.insert(code, field(r, 8, 80));
    }
}

// Once the file is open, finished is emitted on every way out, even after a refusal or a stop,
// with the number of cards already sent. The return value alone tells whether the file was read to
// its end; cards sent before a refusal are not taken back.
bool Pdf2Reader::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcBuild).noquote() << "Pdf2Reader: cannot open" << path;
        return false;
    }
    loadCodens(path);
    // The state of an earlier run is cleared so that the reader can be used again. This includes
    // the stop flag: a stop asked for before this point has no effect.
    card_ = Pdf2Card();
    cardOpen_ = false;
    formulaContinues_ = false;
    stopRequested_ = false;
    cardsEmitted_ = 0;
    recordsRead_ = 0;
    linesWithoutIntensity_ = 0;
    foreignRecords_ = 0;
    totalBytes_ = file.size();

    RecordSource records(file);
    const Layout layout = records.layout();
    bool refused = layout == Layout::Invalid;
    QByteArray r;
    bool tooLong = false;
    // The stop is tested before the next record is fetched, so it takes effect between two
    // records.
    while (!refused && !stopRequested_ && records.next(r, tooLong)) {
        ++recordsRead_;
        parseLine(r);
    }
    if (tooLong) {
        qCWarning(lcBuild).noquote() << "Pdf2Reader:" << path << "line" << recordsRead_ + 1
                                     << "is longer than 80 columns; not a PDF-2 card-image file";
        refused = true;
    }
    if (layout == Layout::Invalid)
        qCWarning(lcBuild).noquote() << "Pdf2Reader:" << path << "has carriage returns without line feeds;"
                                     << "not a PDF-2 card-image file";
    if (refused) {
        // The card in progress is dropped, as its remaining records will not be read.
        cardOpen_ = false;
        emit finished(cardsEmitted_);
        return false;
    }
    // No later record closes the last card, so it is sent here; after a stop it may be incomplete
    // and is left out.
    if (cardOpen_ && !stopRequested_) emitCard();
    if (linesWithoutIntensity_ > 0)
        qCInfo(lcBuild).noquote() << "Pdf2Reader:" << linesWithoutIntensity_
                                  << "lines without an intensity were stored with the intensity 0";
    if (foreignRecords_ > 0)
        qCInfo(lcBuild).noquote() << "Pdf2Reader:" << foreignRecords_ << "of" << recordsRead_ << "records of" << path
                                  << "are no card records and were passed over";
    emit finished(cardsEmitted_);
    return !stopRequested_;
}

void Pdf2Reader::parseLine(const QByteArray& r) {
    const char type = column(r, 80);
    // Tested before the card number, so a K record closes the card whatever its other columns
    // hold.
    if (type == 'K') {
        if (cardOpen_) emitCard();
        return;
    }
    const QString cardNumber = field(r, 73, 78);
    // Records without a number are skipped without being counted as foreign.
    if (cardNumber.isEmpty()) return;
    // Text that merely reaches column 73 (a CIF, a listing) carries no card.
    if (!isCardRecord(r)) {
        ++foreignRecords_;
        return;
    }
    // A new number closes the card even if no K record came. Records of a card must therefore
    // stand together: a number that returns after another one starts a second card.
    if (cardOpen_ && card_.id != cardNumber) emitCard();
    if (!cardOpen_) {
        card_ = Pdf2Card();
        card_.id = cardNumber;
        // recordsRead_ is raised before this call, so the first record of the file is number 1.
        card_.firstRecord = recordsRead_;
        cardOpen_ = true;
        formulaContinues_ = false;
    }
    switch (type) {
        case '1':
            card_.a = orMinusOne(number(r, 1, 9));
            card_.b = orMinusOne(number(r, 10, 18));
            card_.c = orMinusOne(number(r, 19, 27));
            card_.alpha = orMinusOne(number(r, 28, 35));
            card_.beta = orMinusOne(number(r, 36, 43));
            card_.gamma = orMinusOne(number(r, 44, 51));
            card_.crystalSystem = QChar::fromLatin1(column(r, 79));
            break;
        case '3': {
            const QString sg = field(r, 1, 8);
            if (!sg.isEmpty()) card_.spaceGroup = sg;
            // Here and in the fields below, a blank, unreadable or negative value leaves the
            // member as it was.
            if (auto v = number(r, 31, 35); v && *v >= 0) card_.calculatedDensity = float(*v);
            if (auto v = number(r, 39, 43); v && *v >= 0) card_.measuredDensity = float(*v);
            if (auto v = number(r, 61, 69); v && *v >= 0) card_.volume = float(*v);
            break;
        }
        case '4':
            if (auto v = integer(r, 23, 28); v && *v > 0) card_.z = *v;
            if (auto v = number(r, 39, 43); v && *v >= 0) card_.mu = float(*v);
            break;
        case '5':
            // Columns 1 to 4 hold one code each. The longer codes fill three columns from 6, 10,
            // 14 and 18 and count only if their second character is a capital, so "ABC" is taken
            // and "Abc" is not.
            for (int col = 1; col <= 4; ++col)
                if (column(r, col) != ' ') card_.subfileCodes << QString(QChar::fromLatin1(column(r, col)));
            for (int first : {6, 10, 14, 18}) {
                const QString code = field(r, first, first + 2);
                if (code.size() >= 2 && code.at(1).isUpper()) card_.subfileCodes << code;
            }
            break;
        case '6': {
            // The mark decides which name is set; with other marks the record is ignored. A later
            // record with the same kind of mark replaces the earlier name.
            const char mark = column(r, 69);
            if (mark == ' ' || mark == 'F' || mark == 'P')
                card_.name = field(r, 1, 67);
            else if (mark == 'M')
                card_.mineralName = field(r, 1, 67);
            break;
        }
        case '7':
            // Parts are joined without a separator; a continuation keeps its
            // leading blanks ("(S" + " O4)3" gives "(S O4)3"), trailing
            // blanks of every part are dropped.
            if (card_.formula.isEmpty() || formulaContinues_) {
                // Taken raw, because field() would trim the leading blanks that a continuation
                // needs.
                QString part = QString::fromLatin1(r.constData(), 67);
                while (part.endsWith(' ')) part.chop(1);
                card_.formula = (card_.formula + part).trimmed();
                // Column 70 announces that another part follows. Without the 'C', further records
                // of this type are ignored once a formula is set.
                formulaContinues_ = column(r, 70) == 'C';
            }
            break;
        case '9': {
            const char part = column(r, 70);
            // The first reference with a code wins, and records marked 2 to 9 are passed over. A
            // blank code leaves the journal empty, so a later record can still fill it.
            if ((part >= '2' && part <= '9') || !card_.journal.isEmpty()) break;
            const QString code = field(r, 1, 6);
            // An unknown code stands in for its own name.
            card_.journal = codens_.value(code, code);
            card_.journalVolume = field(r, 7, 10);
            card_.page = field(r, 11, 15);
            card_.journalYear = field(r, 17, 20);
            card_.authors = field(r, 21, 69);
            break;
        }
        case 'B':
            if (column(r, 68) == 'C' && column(r, 69) == 'L') card_.color = field(r, 1, 66);
            break;
        case 'G':
            // A 'D' in column 72 takes precedence over the mark in column 25.
            card_.qualityMark = QChar::fromLatin1(column(r, 72) == 'D' ? 'D' : column(r, 25));
            if (auto v = number(r, 5, 10); v && *v > 0) card_.rir = float(*v);
            break;
        case 'I':
            // Three groups of 23 columns start at columns 1, 24 and 47, each with d in seven
            // columns and the intensity in the next three. The second group thus has d in 24-30
            // and the intensity in 31-33.
            for (int k = 0; k < 3; ++k) {
                const int first = 23 * k + 1;
                if (column(r, first + 1) == ' ') continue;
                const double d = orMinusOne(number(r, first, first + 6));
                double intensity = orMinusOne(number(r, first + 7, first + 9));
                // Dropped before the intensity is looked at, so that a group without a usable d is
                // not counted as a line lacking its intensity.
                if (d <= 0) continue;
                if (intensity < 0) {  // absent: stored as 0, counted for the log
                    ++linesWithoutIntensity_;
                    intensity = 0;
                }
                card_.lines.append({float(d), float(intensity)});
            }
            break;
        default:
            break;
    }
}

void Pdf2Reader::emitCard() {
    // Largest d first, with equal spacings kept in file order. The populator depends on this order
    // to merge repeated lines and to write its list of d values.
    std::stable_sort(card_.lines.begin(), card_.lines.end(),
                     [](const QPair<float, float>& x, const QPair<float, float>& y) { return x.first > y.first; });
    emit cardReady(card_);
    ++cardsEmitted_;
    // Sent at every 10000th card. The position is reckoned as 80 bytes a record, so for a file
    // with line ends it is an estimate against the true size.
    if (cardsEmitted_ % 10000 == 0) emit progress(cardsEmitted_, qint64(recordsRead_) * kRecord, totalBytes_);
    // A fresh card keeps values of this one from showing up where the next has no such record.
    card_ = Pdf2Card();
    cardOpen_ = false;
}
