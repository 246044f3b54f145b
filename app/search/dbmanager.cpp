#include "app/search/dbmanager.hpp"

#include "app/search/appstate.hpp"
#include "app/search/dbconnection.hpp"
#include "app/search/dbcreator.hpp"
#include "core/pattern/figure_of_merit.hpp"
#include "app/search/patterncore.hpp"
#include "app/search/scopedtimer.hpp"
#include "app/search/searchlog.hpp"
#include "app/search/searchoptions.hpp"
#include "core/numerics/vector_state.hpp"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {
PatternCore*& corePointer() {
    static PatternCore* core = nullptr;
    return core;
}

QStringList splitIds(const QString& text) { return text.split(',', Qt::SkipEmptyParts); }

QString sqlText(const QSqlQuery& q) { return q.lastError().text(); }

using StepClock = std::chrono::steady_clock;
double msSince(StepClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(StepClock::now() - t0).count();
}
}  // namespace

PatternCore* patternCore() { return corePointer(); }
void setPatternCore(PatternCore* core) { corePointer() = core; }

// ---------------------------------------------------------------- HELPERS

int intersectIdLists(const QStringList& a, const QStringList& b, QStringList& out) {
    const QSet<QString> inB(b.begin(), b.end());
    for (const QString& id : a)
        if (inB.contains(id)) out.append(id);
    return int(out.size());
}

namespace {

char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return char16_t(static_cast<unsigned char>(c)); }
QString itemText(const QChar* p, qsizetype n) { return QString(p, n); }
QString itemText(const char* p, qsizetype n) { return QString::fromLatin1(p, n); }

// A plain decimal ("-"? digits with at most one "."), the form the builders
// write: read with from_chars, which rounds as QString::toDouble does.
// Anything else is left to QString::toDouble.
template <typename Char>
bool plainDecimal(const Char* p, qsizetype n, double& v) {
    char buf[48];
    if (n == 0 || n >= qsizetype(sizeof buf)) return false;
    int digits = 0, points = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = unit(p[i]);
        if (c >= u'0' && c <= u'9') ++digits;
        else if (c == u'.') ++points;
        else if (!(c == u'-' && i == 0)) return false;
        buf[i] = char(c);
    }
    if (digits == 0 || points > 1) return false;
    const auto [ptr, ec] = std::from_chars(buf, buf + n, v);
    return ec == std::errc() && ptr == buf + n;
}

// One line of table top: the first min(n, maximum) non-empty items of the
// comma-separated dval, each that parses; `out` is reused between rows.
// Text as UTF-16 or as ASCII bytes.
template <typename Char>
void parseStrongestInto(const Char* p, const Char* end, int n, int maximum, QList<double>& out) {
    out.clear();
    int take = std::min(std::max(n, 0), maximum);
    for (bool last = false; take > 0 && !last;) {
        const Char* comma = std::find(p, end, Char(','));
        const qsizetype len = comma - p;
        const Char* item = p;
        last = comma == end;
        if (!last) p = comma + 1;
        if (len == 0) continue;
        --take;
        double v = 0;
        if (plainDecimal(item, len, v)) {
            out.append(v);
            continue;
        }
        bool ok = false;
        v = itemText(item, len).trimmed().toDouble(&ok);
        if (ok) out.append(v);
    }
}

}  // namespace

QList<double> parseStrongestDValues(const QString& dval, int n, int maximum) {
    QList<double> out;
    parseStrongestInto(dval.constData(), dval.constData() + dval.size(), n, maximum, out);
    return out;
}

bool strongestLinesMatch(const QList<double>& obsD, const QList<double>& obsTolerance,
                         const QList<double>& cardD) {
    if (obsD.size() != obsTolerance.size()) return false;
    if (cardD.size() > obsD.size()) return false;
    const int count = int(obsD.size());
    auto within = [&](int i, double b) { return obsTolerance[i] >= std::fabs(b - obsD[i]); };
    for (double b : cardD) {
        int lo = 0, hi = count - 1;
        bool matched = false;
        while (lo <= hi) {  // the observed d-values descend
            const int mid = (lo + hi) / 2;
            if (within(mid, b)) {
                matched = true;
                break;
            }
            if (obsD[mid] < b) hi = mid - 1; else lo = mid + 1;
        }
        for (int i = std::max(lo - 1, 0); !matched && i <= std::min(lo + 1, count - 1); ++i)
            matched = within(i, b);
        if (!matched) return false;
    }
    return true;
}

namespace {

bool asciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// "-"? digits with at most one ".", 15 digits at most (the builders' "%f"):
// the digits as an integer m < 2^53 and m / 10^k are both exact inputs of
// one correctly rounded division, so the value equals from_chars'.
bool shortDecimal(const char* a, const char* b, double& v) {
    static constexpr double tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = a < b && *a == '-';
    if (negative) ++a;
    std::int64_t m = 0;
    int digits = 0, fraction = -1;
    for (; a < b; ++a) {
        if (*a >= '0' && *a <= '9') {
            if (++digits > 15) return false;
            m = m * 10 + (*a - '0');
            if (fraction >= 0) ++fraction;
        } else if (*a == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    v = double(m) / tens[std::max(fraction, 0)];
    if (negative) v = -v;
    return true;
}

// One item of a number list: blanks around it dropped, an optional "+",
// then a finite number in the C locale filling the whole item.
bool numberItem(const char* a, const char* b, double& v) {
    while (a < b && asciiSpace(static_cast<unsigned char>(*a))) ++a;
    while (b > a && asciiSpace(static_cast<unsigned char>(b[-1]))) --b;
    if (a == b) return false;
    if (*a == '+') ++a;
    if (shortDecimal(a, b, v)) return true;
    const auto [ptr, ec] = std::from_chars(a, b, v);
    return ec == std::errc() && ptr == b && std::isfinite(v);
}

// The same for text as the SQL layer hands it over (UTF-16): an item with a
// character beyond ASCII never parses, as its UTF-8 bytes would not.
bool numberItem(const QChar* a, const QChar* b, double& v) {
    char small[64];
    std::string large;
    const qsizetype n = b - a;
    char* buf = small;
    if (n > qsizetype(sizeof small)) {
        large.resize(size_t(n));
        buf = large.data();
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = a[i].unicode();
        if (c > 0x7f) return false;
        buf[i] = char(c);
    }
    return numberItem(buf, buf + n, v);
}

template <typename Char, typename Out>
void decodeNumbers(const Char* p, const Char* end, Out& out) {
    while (p < end) {
        const Char* itemEnd = std::find(p, end, Char(','));
        double v = 0;
        if (numberItem(p, itemEnd, v)) out.push_back(v);
        if (itemEnd == end) break;
        p = itemEnd + 1;
    }
}

bool asciiOnly(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) > 0x7f) return false;
    return true;
}

// A stored number list into a reused vector: ASCII text from its bytes in
// place, anything else as the SQL layer returns it (text, or bytes for a
// true BLOB).
void decodeNumberColumn(const SqliteRows& row, int column, std::vector<double>& out) {
    out.clear();
    int bytes = 0;
    const char* text = row.text(column, bytes);
    if (text && asciiOnly(text, bytes)) {
        decodeNumbers(text, text + bytes, out);
        return;
    }
    const QVariant value = row.value(column);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        decodeNumbers(text.constData(), text.constData() + text.size(), out);
    } else {
        const QByteArray bytes = value.toByteArray();
        decodeNumbers(bytes.constData(), bytes.constData() + bytes.size(), out);
    }
}

}  // namespace

QList<double> decodeNumberList(const QByteArray& bytes) {
    // Parsed from the bytes with "." as separator whatever the locale.
    QList<double> out;
    decodeNumbers(bytes.constData(), bytes.constData() + bytes.size(), out);
    return out;
}

QList<int> decodeIntList(const QString& text) {
    QList<int> out;
    for (const QString& item : text.split(',', Qt::SkipEmptyParts)) out.append(item.trimmed().toInt());
    return out;
}

QString embeddedIdList(const QStringList& ids) {
    QStringList quoted;
    quoted.reserve(ids.size());
    for (const QString& id : ids) {
        bool ok = false;
        const qlonglong v = id.trimmed().toLongLong(&ok);
        if (!ok) {
            qCWarning(lcSearch).noquote() << "Ignoring a card id that is not a number:" << id.left(40);
            continue;
        }
        quoted << "'" + QString::number(v) + "'";
    }
    return quoted.join(',');
}

void sortByFomAndCut(QList<CardType>& cards, int maxEntries) {
    std::stable_sort(cards.begin(), cards.end(),
                     [](const CardType& x, const CardType& y) { return x.fom() > y.fom(); });
    if (cards.size() > maxEntries) cards.resize(std::max(maxEntries, 0));
}

void rankAndCut(QList<CardType>& cards, int maxEntries) {
    if (cards.size() <= maxEntries) return;
    std::sort(cards.begin(), cards.end(),
              [](const CardType& x, const CardType& y) { return x.fom() > y.fom(); });
    cards.resize(std::max(maxEntries, 0));
}

// ---------------------------------------------------------------- SEARCH STEPS

int preparePattern() {
    PatternCore* core = patternCore();
    if (!core) return 0;
    core->subtractBackground();
    const int n = core->peakCount();
    if (n != 0) return n;
    core->runPeakSearch();
    return core->peakCount();
}

int passObservedPeaks() {
    ObservedPeakSet& set = AppState::observedPeaks();
    PatternCore* core = patternCore();
    const int n = core ? core->peakCount() : 0;
    if (n <= 0) {
        set.clear();
        return 0;
    }
    std::vector<float> d(n), dt(n), tth(n), in(n), fw(n);
    const double wave = core->getSearchPeaks(d.data(), dt.data(), tth.data(), in.data(), fw.data(),
                                             SearchOptionSettings::delta2theta());
    set.clear();
    for (int i = 0; i < n; ++i) {
        set.dValues.append(d[i]);
        set.dTolerances.append(dt[i]);
        set.twoTheta.append(tth[i]);
        set.workingIntensities.append(in[i]);
        set.intensities.append(in[i]);
        set.fwhm.append(fw[i]);
    }
    set.wavelength = wave;
    set.valid = true;
    return n;
}

void fillQueryFromOptions(DbQueryBuilder& builder, const ObservedPeakSet& peaks) {
    builder = DbQueryBuilder();
    builder.setVerbose(true);
    builder.setDValues(peaks.dValues, peaks.dTolerances);
    builder.setWavelength(peaks.wavelength);
    builder.setComputeFom(true);
    builder.setMinFom(SearchOptionSettings::minFom());
    builder.setWeight2thetaD(SearchOptionSettings::weight2thetaD());
    builder.setWeightIntensity(SearchOptionSettings::weightIntensity());
    builder.setWeightPhases(SearchOptionSettings::weightPhases());
    builder.setDelta2theta(SearchOptionSettings::delta2theta());
}

// ---------------------------------------------------------------- MANAGER

VelmoDbManager::VelmoDbManager() = default;

VelmoDbManager::~VelmoDbManager() { closeDatabases(); }

bool VelmoDbManager::openDatabases(const QString& basePath) {
    QStringList missing;
    for (const QString& suffix : VelmoDbCreator::suffixes())
        if (!QFileInfo(basePath + suffix).isFile()) missing << basePath + suffix;
    if (!missing.isEmpty()) {
        reportDatabaseError(QStringLiteral("The database %1 is incomplete; missing: %2. Build it again.")
                                .arg(basePath, missing.join(", ")));
        return false;
    }
    if (!(openSqliteConnection(main_, basePath + ".sq") && openSqliteConnection(info_, basePath + ".sq.info") &&
          openSqliteConnection(stat_, basePath + ".sq.infostat") &&
          openSqliteConnection(search_, basePath + ".sq.search")))
        return false;
    // The four files must come from one build.  A database built before
    // files carried an identifier is accepted when none of them has one.
    const QString names[4] = {main_, info_, stat_, search_};
    const QString mainId = readBuildId(connectionDatabase(main_));
    QStringList strangers;
    for (int i = 1; i < 4; ++i)
        if (readBuildId(connectionDatabase(names[i])) != mainId)
            strangers << basePath + VelmoDbCreator::suffixes()[i];
    if (strangers.isEmpty()) return true;
    closeDatabases();
    reportDatabaseError(QStringLiteral("The files of the database %1 come from different builds: %2 %3 not belong "
                                       "to %4. Build the database again.")
                            .arg(basePath, strangers.join(", "), strangers.size() == 1 ? "does" : "do",
                                 basePath + ".sq"));
    return false;
}

void VelmoDbManager::closeDatabases() {
    closeSqliteConnection(main_);
    closeSqliteConnection(info_);
    closeSqliteConnection(stat_);
    closeSqliteConnection(search_);
}

bool VelmoDbManager::isOpen() const {
    return isSqliteConnectionOpen(main_) && isSqliteConnectionOpen(info_) &&
           isSqliteConnectionOpen(stat_) && isSqliteConnectionOpen(search_);
}

void VelmoDbManager::readDatabaseInfo(const QString& connection, int& cardCount,
                                      QString& contentType) const {
    QSqlQuery q(connectionDatabase(connection));
    if (!q.exec("SELECT ncard, type FROM infodb")) return;
    if (q.next()) {
        cardCount = q.value(0).toInt();
        contentType = q.value(1).toString();
    } else {
        cardCount = 0;
        contentType.clear();
    }
}

void VelmoDbManager::fail(const QString& what, const QString& driverText) {
    qCCritical(lcSearch).noquote() << what << driverText;
    if (queryError_.isEmpty()) queryError_ = what + " " + driverText;
}

void VelmoDbManager::makeQueryStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                        const SearchProgress& progress) {
    cancel_ = false;
    queryError_.clear();
    times_ = {};
    ScopedTimer timer("VelmoDbManager::makeQueryStrongest->makeQueryInfoIdsWithFom");
    auto t0 = StepClock::now();
    // Every search scans the whole table: read in place, not row by row
    // through the SQL layer's cache.
    SqliteRows q(search_, "SELECT id, n, dval FROM top");
    if (!q.isValid()) {
        fail("Failed to execute strongest query:", q.errorText());
        return;
    }
    const QList<double> obsD = builder.dValues(), obsTol = builder.dTolerances();
    QStringList candidates;
    QList<double> cardD;
    for (int row = 0; q.next(); ++row) {
        if (cancel_) {
            qCInfo(lcSearch) << "Search canceled while scanning strongest table at" << row;
            break;
        }
        ++times_.scanned;
        numutil::clear_upper_vector_state();
        int nBytes = 0, dvalBytes = 0;
        const char* nText = q.text(1, nBytes);
        const int n = (nText && nBytes == 1 && nText[0] >= '0' && nText[0] <= '9') ? nText[0] - '0'
                                                                                  : q.value(1).toInt();
        const char* dval = q.text(2, dvalBytes);
        if (dval && asciiOnly(dval, dvalBytes)) {
            parseStrongestInto(dval, dval + dvalBytes, n, 3, cardD);
        } else {
            const QString text = q.value(2).toString();
            parseStrongestInto(text.constData(), text.constData() + text.size(), n, 3, cardD);
        }
        if (strongestLinesMatch(obsD, obsTol, cardD)) candidates.append(q.value(0).toString());
        if ((row + 1) % 500 == 0) {
            processPendingEvents();
            // Closed meanwhile: the scan ends, as a query of the SQL layer would.
            if (!isSqliteConnectionOpen(search_)) break;
        }
    }
    if (q.stepFailed()) {
        fail("Failed to execute strongest query:", q.errorText());
        return;
    }
    qCInfo(lcSearch) << "Number of strongest matches:" << candidates.size();
    times_.preselectMs = msSince(t0);
    t0 = StepClock::now();
    int count = int(candidates.size());
    filterIdsWithRestraints(builder, candidates, count);
    qCInfo(lcSearch) << "Number of candidates after restraints:" << count;
    times_.restraintMs = msSince(t0);
    times_.candidates = int(candidates.size());
    if (candidates.isEmpty()) return;
    makeQueryInfoIdsWithFom(embeddedIdList(candidates), builder, count, results, progress, false);
}

void VelmoDbManager::makeQueryWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                               const SearchProgress& progress) {
    cancel_ = false;
    queryError_.clear();
    times_ = {};
    ScopedTimer timer("VelmoDbManager::makeQueryWithoutStrongest");
    const bool restrained = !builder.cellQueryList().isEmpty() || !builder.symmetryQueryText().isEmpty() ||
                            !builder.colorQueryText().isEmpty() || !builder.densityQueryList().isEmpty() ||
                            !builder.mainQuery().isEmpty() || !builder.entryIdQueryText().isEmpty();
    if (!restrained) {
        makeQueryInfoIdsWithFom(QString(), builder, 0, results, progress, true);
    } else {
        auto t0 = StepClock::now();
        QString sql = "SELECT id FROM id";
        if (builder.checkDeleted()) sql += QStringLiteral(" WHERE ") + notDeletedCondition();
        QSqlQuery q(connectionDatabase(main_));
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            fail("Failed to fetch candidate ids:", sqlText(q));
            return;
        }
        QStringList ids;
        for (int row = 0; q.next(); ++row) {
            if (cancel_) {
                qCInfo(lcSearch) << "Search canceled while fetching candidate ids at" << row;
                break;
            }
            ++times_.scanned;
            ids.append(q.value(0).toString());
            if ((row + 1) % 500 == 0) processPendingEvents();
        }
        qCInfo(lcSearch) << "makeQueryWithoutStrongest: total candidates =" << ids.size();
        times_.preselectMs = msSince(t0);
        t0 = StepClock::now();
        int count = int(ids.size());
        filterIdsWithRestraints(builder, ids, count);
        qCInfo(lcSearch) << "makeQueryWithoutStrongest: after restraints =" << count;
        times_.restraintMs = msSince(t0);
        times_.candidates = int(ids.size());
        if (ids.isEmpty()) return;
        makeQueryInfoIdsWithFom(embeddedIdList(ids), builder, count, results, progress, false);
    }
    qCInfo(lcSearch) << "makeQueryWithoutStrongest: accepted =" << results.size();
}

// The statistics restraints (cell, density, symmetry, colour) as one id set;
// given is true when at least one of them was set.
bool VelmoDbManager::statisticsRestraints(const DbQueryBuilder& builder, bool joinLog,
                                          QStringList& set, bool& given) {
    given = false;
    auto add = [&](const QString& ids, const char* label) {
        const QStringList next = splitIds(ids);
        if (!given) {
            set = next;
            given = true;
            return;
        }
        QStringList out;
        intersectIdLists(set, next, out);
        if (joinLog)
            qCInfo(lcSearch).noquote() << label << set.size() << " - " << next.size() << " -> " << out.size();
        set = out;
    };
    QString ids;
    if (!builder.cellQueryList().isEmpty()) {
        makeQueryCell(builder.cellQueryList(), ids);
        add(ids, "Inner join cell: ");
    }
    if (!builder.densityQueryList().isEmpty()) {
        makeQueryCell(builder.densityQueryList(), ids);
        add(ids, "Inner join density: ");
    }
    if (!builder.symmetryQueryText().isEmpty()) {
        makeQuerySymmetry(builder.symmetryQueryText(), ids);
        add(ids, "Inner join: ");
    }
    if (!builder.colorQueryText().isEmpty()) {
        makeQuerySymmetry(builder.colorQueryText(), ids);
        add(ids, "Inner join color: ");
    }
    return given;
}

void VelmoDbManager::filterIdsWithRestraints(const DbQueryBuilder& builder, QStringList& candidates,
                                             int& count) {
    if (candidates.isEmpty()) return;
    QStringList set;
    bool given = false;
    statisticsRestraints(builder, false, set, given);
    if (given) {
        QStringList kept;
        if (!set.isEmpty()) intersectIdLists(candidates, set, kept);
        candidates = kept;
        count = int(candidates.size());
        if (candidates.isEmpty()) return;
    }

    const SqlPart entry = builder.entryIdQueryText(), mainPart = builder.mainQuery();
    if (entry.isEmpty() && mainPart.isEmpty()) return;
    SqlPart statement = entry.joined(" intersect ", mainPart);
    statement.text += " INTERSECT SELECT id FROM id WHERE id IN (" + embeddedIdList(candidates) + ")";
    QSqlQuery q(connectionDatabase(main_));
    q.setForwardOnly(true);
    candidates.clear();
    count = 0;
    if (!execPart(q, statement)) {
        // A restraint that cannot be applied must not be dropped: no cards.
        fail("Failed to apply the restraints:", sqlText(q));
        return;
    }
    while (q.next()) candidates.append(q.value(0).toString());
    count = int(candidates.size());
}

void VelmoDbManager::makeQueryInfoIdsWithFom(const QString& ids, const DbQueryBuilder& builder, int count,
                                             QList<CardType>& results, const SearchProgress& progress,
                                             bool loadAll) {
    if (ids.isEmpty() && !loadAll) return;
    ScopedTimer timer("VelmoDbManager::makeQueryInfoIdsWithFom");
    const auto loadStart = StepClock::now();
    double scoreMs = 0;
    qCInfo(lcSearch) << "Start queryIds";
    QString sql = "Select id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, "
                  "dvalue, intensita, n from id";
    const QString notDeleted = notDeletedCondition();
    if (!ids.isEmpty())
        sql += builder.checkDeleted() ? " where " + notDeleted + " and id in (" + ids + ")"
                                      : " where id in (" + ids + ")";
    else if (builder.checkDeleted())
        sql += " where " + notDeleted;
    if (count < 1) count = countQueryRows(main_, {sql, {}});

    fommod::PatternView pattern;
    const ObservedPeakSet& observed = AppState::observedPeaks();
    if (builder.computeFom()) {
        PatternCore* core = patternCore();
        if (!core || observed.twoTheta.isEmpty()) {
            fail("Cannot score the cards:", "no observed pattern or peaks");
            qCInfo(lcSearch) << "End queryIds";
            return;
        }
        pattern = core->currentPattern();
    }

    // Read in place: only the kept cards' texts are converted, and the line
    // lists are parsed from the stored bytes.
    SqliteRows q(main_, sql);
    if (!q.isValid()) {
        fail("Failed to load the cards:", q.errorText());
    } else {
        int lastPercent = -1;
        const bool score = builder.computeFom();
        const double lambda = builder.wavelength(), minFom = builder.minFom();
        const double w1 = builder.weight2thetaD(), w2 = builder.weightIntensity(), w3 = builder.weightPhases();
        const double delta = builder.delta2theta();
        // Reused for every row: the card's lines, then those that have a 2θ.
        std::vector<double> d, in, tth, inten;
        bool closed = false;
        for (int i = 0; !closed && q.next(); ++i) {
            if (cancel_) {
                qCInfo(lcSearch) << "Search canceled at" << i << "of" << count;
                break;
            }
            const int percent = count < 1 ? 0 : int(float(i + 1) * 100.0f / float(count));
            if (progress && percent != lastPercent) {
                progress(i + 1, count);
                lastPercent = percent;
                closed = !isSqliteConnectionOpen(main_);  // by the caller's event processing
            }
            ++times_.loaded;
            // The SQL layer leaves the wide registers dirty on every row.
            numutil::clear_upper_vector_state();
            CardType card;
            if (score) {
                decodeNumberColumn(q, 8, d);
                decodeNumberColumn(q, 9, in);
                // The lines that have a 2θ, each with its own intensity.
                tth.clear();
                inten.clear();
                double t = 0;
                for (size_t k = 0; k < d.size() && k < in.size(); ++k) {
                    if (!dToTwoTheta(d[k], lambda, t)) continue;
                    tth.push_back(t);
                    inten.push_back(in[k]);
                }
                if (tth.empty()) continue;
                const auto scoreStart = StepClock::now();
                double fom = 0, ppos = 0, pint = 0, scale = 0;
                fommod::compute_figure_of_merit(tth.data(), inten.data(), int(tth.size()), fom, w1, w2, w3, delta,
                                                ppos, pint, scale, observed.twoTheta.constData(),
                                                observed.workingIntensities.constData(),
                                                int(observed.twoTheta.size()), pattern);
                scoreMs += msSince(scoreStart);
                if (!(fom > minFom)) continue;
                card.setDValues(QList<double>(d.begin(), d.end()), lambda);
                card.setIntensities(QList<double>(in.begin(), in.end()));
                card.setFom(fom);
                card.setFomPeakPos(ppos);
                card.setFomIntensity(pint);
                card.setScale(scale);
            }
            card.setId(q.value(0).toString());
            card.setName(q.value(1).toString());
            card.setMineral(q.value(2).toString());
            card.setFormula(q.value(3).toString());
            card.setSpaceGroup(q.value(4).toString());
            card.setQuality(q.value(5).toString());
            card.setRir(q.value(6).toString());
            results.append(card);
            ++times_.kept;
        }
        if (q.stepFailed()) fail("Failed to load the cards:", q.errorText());
    }
    times_.scoreMs += scoreMs;
    times_.loadMs += msSince(loadStart) - scoreMs;
    qCInfo(lcSearch) << "End queryIds";
}

int VelmoDbManager::queryStatIds(const SqlPart& statement, QString& ids) {
    ids.clear();
    QSqlQuery q(connectionDatabase(stat_));
    q.setForwardOnly(true);
    if (!execPart(q, statement)) {
        fail("Failed to run a statistics restraint:", sqlText(q));
        return 0;
    }
    int n = 0;
    QStringList parts;
    while (q.next()) {
        parts << q.value(0).toString();
        n += q.value(1).toInt();
    }
    ids = parts.join(',');
    return n;
}

int VelmoDbManager::makeQuerySymmetry(const SqlPart& statement, QString& ids) {
    qCInfo(lcSearch) << "Start query symmetry";
    ids.clear();
    const QString connection = statement.text.contains("from spgrstat") ? info_ : stat_;
    QSqlQuery q(connectionDatabase(connection));
    q.setForwardOnly(true);
    int n = 0;
    if (!execPart(q, statement)) {
        fail("Failed to run a symmetry restraint:", sqlText(q));
    } else {
        QStringList parts;
        while (q.next()) {
            parts << q.value(0).toString();
            n += q.value(1).toInt();
        }
        ids = parts.join(',');
    }
    qCInfo(lcSearch) << "N: " << n;
    qCInfo(lcSearch) << "End query symmetry";
    return n;
}

int VelmoDbManager::makeQueryCell(const QList<SqlPart>& statements, QString& ids) {
    ids.clear();
    int count = 0;
    for (int i = 0; i < statements.size(); ++i) {
        qCInfo(lcSearch) << "Start query cell parameter n. " << i;
        if (i == 0) {
            count = queryStatIds(statements[i], ids);
        } else {
            QString next;
            queryStatIds(statements[i], next);
            const QStringList a = splitIds(ids), b = splitIds(next);
            QStringList out;
            intersectIdLists(a, b, out);
            qCInfo(lcSearch).noquote() << "Inner join: " << a.size() << " - " << b.size() << " -> " << out.size();
            ids = out.join(',');
            count = int(out.size());
        }
        qCInfo(lcSearch) << "N: " << count;
        qCInfo(lcSearch) << "End query cell parameter n. " << i;
    }
    return count;
}

QList<CardType> VelmoDbManager::makeQueryRestraints(const DbQueryBuilder& builder,
                                                    const SearchProgress& progress) {
    cancel_ = false;
    queryError_.clear();
    times_ = {};
    auto t0 = StepClock::now();
    QStringList set;
    bool given = false;
    statisticsRestraints(builder, true, set, given);
    SqlPart statement = builder.entryIdQueryText().joined(" intersect ", builder.mainQuery());
    if (given && set.isEmpty()) return {};
    const QString setList = given ? embeddedIdList(set) : QString();
    if (given && !statement.isEmpty())
        // Through table id, so that cards without element rows still count.
        statement.text += " intersect select id from id where id in (" + setList + ")";
    if (statement.isEmpty()) {
        times_.restraintMs = msSince(t0);
        times_.candidates = given ? int(set.size()) : 0;
        return given ? makeQueryInfoIds(setList, builder, int(set.size()), progress) : QList<CardType>{};
    }

    const int v = countQueryRows(main_, statement);
    qCInfo(lcSearch) << "NCOUNT: " << v;
    qCInfo(lcSearch) << "Start query for idsString";
    QSqlQuery q(connectionDatabase(main_));
    q.setForwardOnly(true);
    if (!execPart(q, statement)) {
        fail("Failed to run the restraint query:", sqlText(q));
        return {};
    }
    QStringList ids;
    for (int row = 0; q.next(); ++row) {
        if (cancel_) {
            qCInfo(lcSearch) << "Search canceled while building id list";
            break;
        }
        ids << q.value(0).toString();
        if ((row + 1) % 500 == 0) processPendingEvents();
    }
    qCInfo(lcSearch) << "End query for idsString";
    times_.restraintMs = msSince(t0);
    times_.candidates = int(ids.size());
    return makeQueryInfoIds(embeddedIdList(ids), builder, v, progress);
}

QList<CardType> VelmoDbManager::makeQueryInfoIds(const QString& ids, const DbQueryBuilder& builder, int count,
                                                 const SearchProgress& progress) {
    QList<CardType> cards;
    makeQueryInfoIdsWithFom(ids, builder, count, cards, progress, false);
    return cards;
}

StatisticsList VelmoDbManager::statistics(const QString& statement) {
    StatisticsList list;
    if (!isSqliteConnectionOpen(stat_)) return list;
    QSqlQuery q(connectionDatabase(stat_));
    q.setForwardOnly(true);
    if (!q.exec(statement)) return list;
    while (q.next()) list.append({q.value(0).toString(), q.value(1).toInt()});
    return list;
}

StatisticsList VelmoDbManager::colorStatistics() {
    return statistics("SELECT val, n FROM stat_color ORDER BY n DESC");
}

StatisticsList VelmoDbManager::spaceGroupStatistics() {
    return statistics("SELECT val, n FROM stat_spgr ORDER BY n DESC");
}

CardDetails VelmoDbManager::loadCard(const QString& id) {
    CardDetails card;
    {
        QSqlQuery q(connectionDatabase(main_));
        if (execPart(q, {"SELECT id, name, mineralname, chemical_formula, spacegroup, quality, rir, nrec, nd, "
                         "dvalue, intensita FROM id WHERE id = ?",
                         {id}}) &&
            q.next()) {
            card.id = q.value(0).toString();
            card.name = q.value(1).toString().trimmed();
            card.mineralName = q.value(2).toString().trimmed();
            card.formula = q.value(3).toString().trimmed();
            card.spaceGroup = q.value(4).toString().trimmed();
            card.quality = q.value(5).toString().trimmed();
            card.rir = q.value(6).toString().trimmed();
            card.nrec = q.value(7).toInt();
            card.nd = q.value(8).toInt();
            card.dValues = decodeNumberList(q.value(9).toByteArray());
            card.intensities = decodeNumberList(q.value(10).toByteArray());
            card.found = true;
        }
    }
    // Table info lies in the main file of a PDF-2 database and in the
    // information file of a CIF one.
    const QString infoHolder = connectionDatabase(main_).tables().contains("info") ? main_ : info_;
    QSqlQuery q(connectionDatabase(infoHolder));
    if (execPart(q, {"SELECT authors, journal, journal_year, journal_volume, page_start, page_end, color, "
                     "crystal_density, type, volume, density, z, a, b, c, alpha, beta, gamma, \"mu(CuKa)\", "
                     "h, k, l FROM info WHERE id = ?",
                     {id}}) &&
        q.next()) {
        card.authors = q.value(0).toString().trimmed();
        card.journal = q.value(1).toString().trimmed();
        card.journalYear = q.value(2).toInt();
        card.journalVolume = q.value(3).toString().trimmed();
        card.pageStart = q.value(4).toString().trimmed();
        card.pageEnd = q.value(5).toString().trimmed();
        card.color = q.value(6).toString().trimmed();
        card.crystalDensity = q.value(7).toDouble();
        card.type = q.value(8).toString().trimmed();
        card.volume = q.value(9).toDouble();
        card.density = q.value(10).toDouble();
        card.z = q.value(11).toInt();
        card.a = q.value(12).toDouble();
        card.b = q.value(13).toDouble();
        card.c = q.value(14).toDouble();
        card.alpha = q.value(15).toDouble();
        card.beta = q.value(16).toDouble();
        card.gamma = q.value(17).toDouble();
        card.mu = q.value(18).toDouble();
        card.h = decodeIntList(q.value(19).toString());
        card.k = decodeIntList(q.value(20).toString());
        card.l = decodeIntList(q.value(21).toString());
    }
    return card;
}
