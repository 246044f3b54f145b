#include "app/search/querybuilder.hpp"

#include "app/search/searchlog.hpp"
#include "app/text/numbertext.hpp"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSearch, "velmo.search")

namespace {

bool isElementSymbol(const QString& symbol) {
    static const QSet<QString> symbols = [] {
        const char* const list[] = {
            "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
            "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge",
            "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd",
            "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd",
            "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",
            "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm",
            "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn",
            "Nh", "Fl", "Mc", "Lv", "Ts", "Og", "D"};
        QSet<QString> set;
        for (const char* s : list) set.insert(QString::fromLatin1(s));
        return set;
    }();
    return symbols.contains(symbol);
}


// Like C's %g: six significant digits, "." whatever the locale.
QString num(double v) { return numbertext::significant(v, 6); }

QString rangeText(double lo, double hi) {
    return QStringLiteral("val >= %1 and val <= %2").arg(num(lo), num(hi));
}

bool rangeSet(double lo, double hi) { return lo > -1 && hi > -1; }

// "col op ? or col op ? ..." with one value per item.
SqlPart alternatives(const QString& column, const QString& op, const QStringList& items) {
    SqlPart part;
    QStringList terms;
    for (const QString& item : items) {
        terms << column + " " + op + " ?";
        part.values << item;
    }
    part.text = terms.join(" or ");
    return part;
}

QString placeholders(qsizetype n) {
    QStringList q;
    for (qsizetype i = 0; i < n; ++i) q << "?";
    return q.join(",");
}

SqlPart elementSelect(const QString& symbol) {
    return {"select id from chemical where chemical_element = ?", {symbol}};
}

// SQLite runs at most 500 selects in one compound select; longer chains
// are cut into pieces of this many, each wrapped as one operand.
constexpr int kCompoundTerms = 400;
// Bound values of the composition part: SQLite takes at most 32766 in one
// statement, and the restraints around it bind theirs too.
constexpr int kCompositionValues = 30000;

// The union of the parts (their ids as one set), wrapped so that it stays
// one operand wherever it is embedded; long unions are united piecewise.
SqlPart unionOf(QList<SqlPart> parts) {
    while (parts.size() > 1) {
        QList<SqlPart> merged;
        for (qsizetype i = 0; i < parts.size(); i += kCompoundTerms) {
            SqlPart u;
            for (qsizetype j = i; j < std::min(parts.size(), i + kCompoundTerms); ++j)
                u = u.joined(" union ", SqlPart{"select id from (" + parts[j].text + ")", parts[j].values});
            merged.append({"select id from (" + u.text + ")", u.values});
        }
        if (merged.size() == 1) return merged.first();
        parts = merged;
    }
    return parts.isEmpty() ? SqlPart{} : SqlPart{"select id from (" + parts.first().text + ")", parts.first().values};
}

QString debugText(const SqlPart& p) {
    QStringList v;
    for (const QVariant& x : p.values) v << x.toString();
    return p.values.isEmpty() ? p.text : p.text + " [" + v.join(", ") + "]";
}

}  // namespace

void DbQueryBuilder::clear() {
    mainQuery_ = symmetryQuery_ = entryIdQuery_ = colorQuery_ = SqlPart{};
    cellQueries_.clear();
    densityQueries_.clear();
    compositionError_.clear();
    chemicalName_.clear();
    subfiles_.clear();
    composition_.clear();
    crystalSystems_.clear();
    spaceGroups_.clear();
    colors_.clear();
    entryIds_.clear();
    for (int i = 0; i < 6; ++i) cellMin_[i] = cellMax_[i] = -1;
    cdensMin_ = cdensMax_ = densMin_ = densMax_ = -1;
    minFom_ = 0.35;
    weight2thetaD_ = weightIntensity_ = weightPhases_ = 0.5;
    delta2theta_ = 0.08;
    computeFom_ = false;
}

void DbQueryBuilder::setCellRange(int index, double minimum, double maximum) {
    if (index < 0 || index > 5) return;
    cellMin_[index] = minimum;
    cellMax_[index] = maximum;
}

void DbQueryBuilder::setCalculatedDensityRange(double minimum, double maximum) {
    cdensMin_ = minimum;
    cdensMax_ = maximum;
}

void DbQueryBuilder::setDensityRange(double minimum, double maximum) {
    densMin_ = minimum;
    densMax_ = maximum;
}

void DbQueryBuilder::setComposition(const QString& v) {
    static const QRegularExpression ops(" (and|or|not) ",
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype pos = 0;
    auto it = ops.globalMatch(v);
    while (it.hasNext()) {
        const auto m = it.next();
        out += v.mid(pos, m.capturedStart() - pos);
        out += " " + m.captured(1).toLower() + " ";
        pos = m.capturedEnd();
    }
    out += v.mid(pos);
    composition_ = out;
}

void DbQueryBuilder::setDValues(const QList<double>& d, const QList<double>& tolerances) {
    dValues_ = d;
    dTolerances_ = tolerances;
    if (verbose_) {
        qCInfo(lcSearch) << "d values: " << d;
        qCInfo(lcSearch) << "delta values: " << tolerances;
    }
}

QList<SqlPart> DbQueryBuilder::cellParameterQueries() const {
    static const char* names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    QList<SqlPart> parts;
    for (int i = 0; i < 6; ++i) {
        if (!rangeSet(cellMin_[i], cellMax_[i])) continue;
        parts.append({QStringLiteral("select ids,n from stat_%1 where (%2)")
                          .arg(names[i], rangeText(cellMin_[i], cellMax_[i])),
                      {}});
    }
    return parts;
}

QList<SqlPart> DbQueryBuilder::densityQueries() const {
    QList<SqlPart> parts;
    if (rangeSet(cdensMin_, cdensMax_))
        parts.append({"select ids,n from stat_cdens where (" + rangeText(cdensMin_, cdensMax_) + ")", {}});
    if (rangeSet(densMin_, densMax_))
        parts.append({"select ids,n from stat_dens where (" + rangeText(densMin_, densMax_) + ")", {}});
    return parts;
}

SqlPart DbQueryBuilder::colorQuery() const {
    if (colors_.isEmpty()) return {};
    SqlPart alt = alternatives("trim(val)", "like", colors_);
    return {"select ids,n from stat_color where " + alt.text, alt.values};
}

SqlPart DbQueryBuilder::symmetryQuery() const {
    if (!spaceGroups_.isEmpty()) {
        // Symbols are compared without blanks on both sides, so that "P21/c"
        // (as the statistics list it) finds "P 21/c".
        QStringList groups;
        for (const QString& g : spaceGroups_) groups << QString(g).remove(' ');
        SqlPart alt = alternatives("replace(trim(spacegroup),' ','')", "=", groups);
        if (!crystalSystems_.isEmpty())
            alt = alt.joined(" or ", alternatives("type", "=", crystalSystems_));
        return {"select ids,n from spgrstat where " + alt.text, alt.values};
    }
    if (!crystalSystems_.isEmpty()) {
        SqlPart alt = alternatives("trim(val)", "like", crystalSystems_);
        return {"select ids,n from stat_type where " + alt.text, alt.values};
    }
    return {};
}

SqlPart DbQueryBuilder::chemicalNameQuery() const {
    const QStringList words = chemicalName_.split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    QStringList patterns;
    for (const QString& w : words) patterns << "%" + w + "%";
    QStringList byName, byMineral;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        byName << "name like ?";
        byMineral << "mineralname like ?";
    }
    return {"select id from id where (" + byName.join(" and ") + ") or (" +
                byMineral.join(" and ") + ")",
            QVariantList(patterns.begin(), patterns.end()) +
                QVariantList(patterns.begin(), patterns.end())};
}

SqlPart DbQueryBuilder::subfilesQuery() const {
    SqlPart part;
    for (const QString& code : subfiles_)
        part = part.joined(" intersect ",
                           SqlPart{"select id from subfiles where subfile = ?", {code}});
    return part;
}

namespace {

// A symbol named twice is one element to the restraint: repeats are
// merged, so that any formula gives a statement SQLite takes (a join of at
// most 64 tables, 500 selects in a compound, 32766 values).
QStringList distinctSymbols(const QStringList& list) {
    QStringList out;
    for (const QString& x : list)
        if (!out.contains(x)) out << x;
    return out;
}

// The composition's words split into symbols (even places) and operators
// (odd places); the reason when they do not alternate or a symbol is not
// an element's.
QString splitComposition(const QString& composition, QStringList& symbols, QStringList& operators) {
    const QStringList pieces = composition.split(' ');
    if (pieces.size() % 2 == 0) {
        qCInfo(lcSearch) << "Something wrong happens";
        return QStringLiteral("expected element symbols separated by single operators: \"%1\"").arg(composition);
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) (i % 2 == 0 ? symbols : operators) << pieces[i];
    for (const QString& s : symbols)
        if (s.isEmpty() || s == "and" || s == "or" || s == "not")
            return QStringLiteral("an element symbol is missing in \"%1\"").arg(composition);
    for (const QString& s : symbols)
        if (!isElementSymbol(s))
            return QStringLiteral("\"%1\" is not an element symbol (symbols are written as Fe, O, Ti)").arg(s);
    return {};
}

// The two list modes read the symbols as one set: "and" joins them (and
// "or" too for contains-any); anything else would be silently ignored.
QString listModeOperatorError(CompositionMode mode, const QStringList& operators, const QString& composition) {
    for (const QString& op : operators) {
        const bool joins = op == "and" || (mode == CompositionMode::ContainsAny && op == "or");
        if (joins) continue;
        return mode == CompositionMode::ExactElements
                   ? QStringLiteral("the operator \"%1\" cannot be used with exact elements in \"%2\" "
                                    "(list the elements joined by AND)")
                         .arg(op, composition)
                   : QStringLiteral("the operator \"%1\" cannot be used with contains-any in \"%2\" "
                                    "(list the elements joined by AND or OR)")
                         .arg(op, composition);
    }
    return {};
}

// The cards whose elements are exactly these: as many rows as symbols,
// each of them one of the symbols.
SqlPart exactElementsPart(const QStringList& symbols) {
    const QStringList set = distinctSymbols(symbols);
    SqlPart part{QStringLiteral("select id from chemical group by id having count(*) = %1 and "
                                "sum(chemical_element in (%2)) = %1")
                     .arg(set.size())
                     .arg(placeholders(set.size())),
                 {}};
    for (const QString& s : set) part.values << s;
    return part;
}

// The cards holding at least one of these elements and no other.
SqlPart containsAnyPart(const QStringList& symbols) {
    const QStringList set = distinctSymbols(symbols);
    SqlPart part{"select distinct id from chemical where chemical_element in (" + placeholders(set.size()) +
                     ") and id not in (select id from chemical where chemical_element not in (" +
                     placeholders(set.size()) + "))",
                 {}};
    for (int round = 0; round < 2; ++round)
        for (const QString& s : set) part.values << s;
    return part;
}

// One "or" alternative of a boolean composition: the cards holding all of
// its "and" elements less those holding any of its "not" elements.
struct Alternative {
    QStringList all, none;
};

// The alternatives of a boolean composition, left to right (a chain of
// intersections and differences comes to that).
QList<Alternative> alternativesOf(const QStringList& symbols, const QStringList& operators) {
    QList<Alternative> alternatives{{{symbols[0]}, {}}};
    for (qsizetype i = 0; i < operators.size(); ++i) {
        const QString& s = symbols[i + 1];
        if (operators[i] == "or")
            alternatives.append({{s}, {}});
        else if (operators[i] == "and")
            alternatives.last().all << s;
        else
            alternatives.last().none << s;
    }
    return alternatives;
}

// One select per distinct alternative (the same one named again is left
// out); `values` counts their bound values.
QList<SqlPart> alternativeTerms(QList<Alternative> alternatives, int& values) {
    QList<SqlPart> terms;
    QSet<QString> seen;
    values = 0;
    for (Alternative& a : alternatives) {
        a.all = distinctSymbols(a.all);
        a.none = distinctSymbols(a.none);
        QStringList key = a.all;
        key.sort();
        QStringList without = a.none;
        without.sort();
        const QString id = key.join(' ') + " / " + without.join(' ');
        if (seen.contains(id)) continue;
        seen.insert(id);
        SqlPart t;
        for (const QString& s : a.all) t = t.joined(" intersect ", elementSelect(s));
        for (const QString& s : a.none) t = t.joined(" except ", elementSelect(s));
        values += int(t.values.size());
        terms.append(t);
    }
    return terms;
}

// Boolean mode: "and" and "not" bind before "or"; "X not Y" leaves out the
// cards that contain Y (set difference).  Each "or" alternative is
// evaluated as a whole, then the alternatives are united.
SqlPart booleanPart(const QStringList& symbols, const QStringList& operators, const QString& composition,
                    QString& error) {
    for (const QString& op : operators)
        if (op != "and" && op != "or" && op != "not") {
            error = QStringLiteral("unknown operator \"%1\" in \"%2\" (use AND, OR, NOT)").arg(op, composition);
            return {};
        }
    if (symbols.size() == 1) return elementSelect(symbols[0]);
    int values = 0;
    const QList<SqlPart> terms = alternativeTerms(alternativesOf(symbols, operators), values);
    // At most 119 "and" and 119 "not" elements in one alternative: each
    // stays within one compound select.  Only the number of alternatives
    // is unbounded.
    if (values > kCompositionValues) {
        error = QStringLiteral("the composition is too long to be searched: its %1 alternatives name %2 "
                               "elements, at most %3 can be searched at once")
                    .arg(terms.size())
                    .arg(values)
                    .arg(kCompositionValues);
        return {};
    }
    return unionOf(terms);
}

}  // namespace

SqlPart DbQueryBuilder::elementsQuery(QString* error) const {
    if (composition_.isEmpty()) return {};
    QStringList symbols, operators;
    QString why = splitComposition(composition_, symbols, operators);
    if (why.isEmpty() && compositionMode_ != CompositionMode::BooleanExpression)
        why = listModeOperatorError(compositionMode_, operators, composition_);
    SqlPart part;
    if (why.isEmpty()) {
        switch (compositionMode_) {
        case CompositionMode::ExactElements: part = exactElementsPart(symbols); break;
        case CompositionMode::ContainsAny: part = containsAnyPart(symbols); break;
        case CompositionMode::BooleanExpression: part = booleanPart(symbols, operators, composition_, why); break;
        }
    }
    if (why.isEmpty()) return part;
    if (error) *error = why;
    return {};
}

SqlPart DbQueryBuilder::entryIdQuery() const {
    if (entryIds_.isEmpty()) return {};
    SqlPart part{"select id from id where id in (" + placeholders(entryIds_.size()) + ")", {}};
    for (const QString& id : entryIds_) part.values << id.trimmed();
    return part;
}

void DbQueryBuilder::buildQueries() {
    cellQueries_ = cellParameterQueries();
    densityQueries_ = densityQueries();
    colorQuery_ = colorQuery();
    if (verbose_)
        for (int i = 0; i < cellQueries_.size(); ++i)
            qCInfo(lcSearch).noquote() << "Query cell parameter " << i << ": " << cellQueries_[i].text;

    symmetryQuery_ = symmetryQuery();
    if (!symmetryQuery_.isEmpty() && verbose_)
        qCInfo(lcSearch).noquote() << "Query symmetry: " << debugText(symmetryQuery_);

    mainQuery_ = chemicalNameQuery();
    if (!mainQuery_.isEmpty() && verbose_)
        qCInfo(lcSearch).noquote() << "Query chemical name: " << debugText(mainQuery_);
    const SqlPart subfiles = subfilesQuery();
    if (!subfiles.isEmpty()) {
        mainQuery_ = mainQuery_.joined(" intersect ", subfiles);
        if (verbose_) qCInfo(lcSearch).noquote() << "Query subfiles: " << debugText(mainQuery_);
    }
    compositionError_.clear();
    const SqlPart elements = elementsQuery(&compositionError_);
    if (!elements.isEmpty()) {
        mainQuery_ = mainQuery_.joined(" intersect ", elements);
        if (verbose_) qCInfo(lcSearch).noquote() << "Query elements: " << debugText(mainQuery_);
    }

    entryIdQuery_ = entryIdQuery();
    if (!entryIdQuery_.isEmpty() && verbose_)
        qCInfo(lcSearch).noquote() << "Query id entry: " << debugText(entryIdQuery_);
}
