#include "app/search/dbmanager.hpp"

#include "app/search/appstate.hpp"
#include "app/search/dbconnection.hpp"
#include "app/search/fom.hpp"
#include "app/search/patterncore.hpp"
#include "app/search/scopedtimer.hpp"
#include "app/search/searchlog.hpp"
#include "app/search/searchoptions.hpp"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cmath>
#include <vector>

namespace {
PatternCore*& corePointer() {
    static PatternCore* core = nullptr;
    return core;
}

QStringList splitIds(const QString& text) { return text.split(',', Qt::SkipEmptyParts); }

QString sqlText(const QSqlQuery& q) { return q.lastError().text(); }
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

QList<double> parseStrongestDValues(const QString& dval, int n, int maximum) {
    const QStringList items = dval.split(',', Qt::SkipEmptyParts);
    const qsizetype take = std::min<qsizetype>({qsizetype(std::max(n, 0)), qsizetype(maximum), items.size()});
    QList<double> out;
    for (qsizetype i = 0; i < take; ++i) {
        bool ok = false;
        const double v = items[i].trimmed().toDouble(&ok);
        if (ok) out.append(v);
    }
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

QList<double> decodeNumberList(const QByteArray& bytes) {
    // Parsed from the bytes with "." as separator whatever the locale; the
    // card loading runs this for every candidate, so no text copies.
    QList<double> out;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        const char* itemEnd = comma ? comma : end;
        const char* a = p;
        const char* b = itemEnd;
        while (a < b && std::isspace(static_cast<unsigned char>(*a))) ++a;
        while (b > a && std::isspace(static_cast<unsigned char>(b[-1]))) --b;
        if (a < b) {
            if (*a == '+') ++a;
            double v = 0;
            const auto [ptr, ec] = std::from_chars(a, b, v);
            if (ec == std::errc() && ptr == b && std::isfinite(v)) out.append(v);
        }
        p = itemEnd + 1;
    }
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
    return openSqliteConnection(main_, basePath + ".sq") &&
           openSqliteConnection(info_, basePath + ".sq.info") &&
           openSqliteConnection(stat_, basePath + ".sq.infostat") &&
           openSqliteConnection(search_, basePath + ".sq.search");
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
    ScopedTimer timer("VelmoDbManager::makeQueryStrongest->makeQueryInfoIdsWithFom");
    QSqlQuery q(connectionDatabase(search_));
    if (!q.exec("SELECT id, n, dval FROM top")) {
        fail("Failed to execute strongest query:", sqlText(q));
        return;
    }
    const QList<double> obsD = builder.dValues(), obsTol = builder.dTolerances();
    QStringList candidates;
    for (int row = 0; q.next(); ++row) {
        if (cancel_) {
            qCInfo(lcSearch) << "Search canceled while scanning strongest table at" << row;
            break;
        }
        const QString id = q.value(0).toString();
        const int n = q.value(1).toInt();
        if (strongestLinesMatch(obsD, obsTol, parseStrongestDValues(q.value(2).toString(), n, 3)))
            candidates.append(id);
        if ((row + 1) % 500 == 0) processPendingEvents();
    }
    qCInfo(lcSearch) << "Number of strongest matches:" << candidates.size();
    int count = int(candidates.size());
    filterIdsWithRestraints(builder, candidates, count);
    qCInfo(lcSearch) << "Number of candidates after restraints:" << count;
    if (candidates.isEmpty()) return;
    makeQueryInfoIdsWithFom(embeddedIdList(candidates), builder, count, results, progress, false);
}

void VelmoDbManager::makeQueryWithoutStrongest(const DbQueryBuilder& builder, QList<CardType>& results,
                                               const SearchProgress& progress) {
    cancel_ = false;
    queryError_.clear();
    ScopedTimer timer("VelmoDbManager::makeQueryWithoutStrongest");
    const bool restrained = !builder.cellQueryList().isEmpty() || !builder.symmetryQueryText().isEmpty() ||
                            !builder.colorQueryText().isEmpty() || !builder.densityQueryList().isEmpty() ||
                            !builder.mainQuery().isEmpty() || !builder.entryIdQueryText().isEmpty();
    if (!restrained) {
        makeQueryInfoIdsWithFom(QString(), builder, 0, results, progress, true);
    } else {
        QString sql = "SELECT id FROM id";
        if (builder.checkDeleted()) sql += QStringLiteral(" WHERE ") + notDeletedCondition();
        QSqlQuery q(connectionDatabase(main_));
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
            ids.append(q.value(0).toString());
            if ((row + 1) % 500 == 0) processPendingEvents();
        }
        qCInfo(lcSearch) << "makeQueryWithoutStrongest: total candidates =" << ids.size();
        int count = int(ids.size());
        filterIdsWithRestraints(builder, ids, count);
        qCInfo(lcSearch) << "makeQueryWithoutStrongest: after restraints =" << count;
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

    QSqlQuery q(connectionDatabase(main_));
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        fail("Failed to load the cards:", sqlText(q));
    } else {
        int lastPercent = -1;
        std::vector<double> tth, inten;
        for (int i = 0; q.next(); ++i) {
            if (cancel_) {
                qCInfo(lcSearch) << "Search canceled at" << i << "of" << count;
                break;
            }
            const int percent = count < 1 ? 0 : int(float(i + 1) * 100.0f / float(count));
            if (progress && percent != lastPercent) {
                progress(i + 1, count);
                lastPercent = percent;
            }
            CardType card;
            if (builder.computeFom()) {
                const QList<double> d = decodeNumberList(q.value(8).toByteArray());
                const QList<double> in = decodeNumberList(q.value(9).toByteArray());
                // The lines that have a 2θ, each with its own intensity.
                tth.clear();
                inten.clear();
                const double lambda = builder.wavelength();
                double t = 0;
                for (qsizetype k = 0; k < d.size() && k < in.size(); ++k) {
                    if (!dToTwoTheta(d[k], lambda, t)) continue;
                    tth.push_back(t);
                    inten.push_back(in[k]);
                }
                if (tth.empty()) continue;
                double fom = 0, ppos = 0, pint = 0, scale = 0;
                fommod::compute_figure_of_merit(tth.data(), inten.data(), int(tth.size()), fom,
                                        builder.weight2thetaD(), builder.weightIntensity(),
                                        builder.weightPhases(), builder.delta2theta(), ppos, pint, scale,
                                        observed.twoTheta.constData(),
                                        observed.workingIntensities.constData(),
                                        int(observed.twoTheta.size()), pattern);
                if (!(fom > builder.minFom())) continue;
                card.setDValues(d, builder.wavelength());
                card.setIntensities(in);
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
        }
    }
    qCInfo(lcSearch) << "End queryIds";
}

int VelmoDbManager::queryStatIds(const SqlPart& statement, QString& ids) {
    ids.clear();
    QSqlQuery q(connectionDatabase(stat_));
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
    QStringList set;
    bool given = false;
    statisticsRestraints(builder, true, set, given);
    SqlPart statement = builder.entryIdQueryText().joined(" intersect ", builder.mainQuery());
    if (given && set.isEmpty()) return {};
    const QString setList = given ? embeddedIdList(set) : QString();
    if (given && !statement.isEmpty())
        // Through table id, so that cards without element rows still count.
        statement.text += " intersect select id from id where id in (" + setList + ")";
    if (statement.isEmpty())
        return given ? makeQueryInfoIds(setList, builder, int(set.size()), progress) : QList<CardType>{};

    const int v = countQueryRows(main_, statement);
    qCInfo(lcSearch) << "NCOUNT: " << v;
    qCInfo(lcSearch) << "Start query for idsString";
    QSqlQuery q(connectionDatabase(main_));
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
