/*
 * Builds a table that sets each observed peak beside the matching lines of the accepted phases and
 * of the current card, with a position and an intensity column for each. The setters store their
 * input and call scheduleUpdate; updateTable then matches the cards against the peaks, sorts the
 * rows and hands them whole to TableModel, which makes cells on request. Readers go through
 * flushUpdate first, so a pending change is applied before they look. onSelectionChanged turns
 * selected cells back into points. Headers, data(), delegates and selection share one column
 * order, so a change to it must reach all four.
 */
#include "app/results/peakcomparewidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/widgets/floatdelegate.hpp"
#include "app/search/peakmatch.hpp"

#include <QHeaderView>
#include <QAbstractTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One card line as a table entry. The numbers count only while valid is set.
struct Cell {
    double twoTheta = 0;
    double intensity = 0;
    double score = 0;  // clamped to [0, 1]
    bool valid = false;
};

// Either an observed peak with the lines matched to it or, with hasObserved false, a line of the
// current card that matched no peak. The table is sorted by key, the 2θ of the peak or of that
// line.
struct Row {
    double key = 0;
    double obsTwoTheta = 0;
    double obsIntensity = 0;
    bool hasObserved = false;
    bool currentMatched = false;
    bool explained = false;
    // The phases with a line at this row, by ascending phase index.
    std::vector<std::pair<int, Cell>> phases;
    Cell current;

    // A binary search, which needs phases in ascending index order; updateTable provides it by
    // handling the phases from 0 up. Null means the phase has no line at this row.
    const Cell* phase(int p) const {
        const auto it = std::lower_bound(phases.begin(), phases.end(), p,
                                         [](const std::pair<int, Cell>& e, int q) { return e.first < q; });
        return it != phases.end() && it->first == p ? &it->second : nullptr;
    }
};

// A card's matches against the observed peaks: one entry per peak.
QList<PeakMatch> matchCard(const ObservedPeakSet& obs, const CardType& card, const QList<double>& scaled,
                           double tolerance) {
    // Each way out returns as many entries as there are observed peaks, so updateTable can index
    // the result by peak without a check.
    QList<PeakMatch> none(obs.twoTheta.size());
    if (obs.twoTheta.isEmpty() || card.twoThetaValues().isEmpty()) return none;
    QList<PeakMatch> m = matchPeaks(obs.twoTheta, obs.workingIntensities, card.twoThetaValues(), scaled, tolerance);
    if (m.size() != obs.twoTheta.size()) return none;
    return m;
}

Cell lineCell(const CardType& card, const QList<double>& scaled, const PeakMatch& m) {
    Cell c;
    const int j = m.lineIndex;
    // Positions and scaled intensities are separate lists, so the index is checked against both;
    // if it fails, the cell stays invalid.
    if (j < 0 || j >= card.twoThetaValues().size() || j >= scaled.size()) return c;
    c.twoTheta = card.twoThetaValues()[j];
    c.intensity = scaled[j];
    c.score = std::clamp(m.score, 0.0, 1.0);
    c.valid = true;
    return c;
}

// White at score 0, the full card colour at 1.
QColor tint(const QColor& color, double s) {
    float h, sat, v, a;
    color.getHsvF(&h, &sat, &v, &a);
    if (h < 0) h = 0;  // achromatic
    // As s falls to 0, saturation goes to 0 and value to 1. A colour of saturation 0.8 and value
    // 0.6 at s = 0.5 gets saturation 0.4 and value 1 - 0.4 * 0.5 = 0.8.
    return QColor::fromHsvF(h, float(sat * s), float(1 - (1 - v) * s), 1.0f);
}

}  // namespace

// The table's model: the rows as computed, their cells made when the view
// asks for them, so that a table of many peaks and phases costs no item per
// cell.  Each cell shows a number or "-", its background the tint of its
// score.
class PeakCompareWidget::TableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    struct Contents {
        QStringList headers;
        std::vector<Row> rows;
        QList<QColor> phaseColors;
        QColor currentColor;
        bool hasCurrent = false;
    };

    void setContents(Contents c) {
        // The swap happens between the two reset calls, so views drop their old indexes and sizes
        // instead of applying them to the new rows.
        beginResetModel();
        c_ = std::move(c);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(c_.rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(c_.headers.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < c_.headers.size())
            return c_.headers[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
        if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::BackgroundRole) return {};
        const Row& row = c_.rows[std::size_t(index.row())];
        const int column = index.column();
        const bool second = column % 2 == 1;  // the intensity of a pair
        const int k = int(c_.phaseColors.size());
        auto cell = [&](double twoTheta, double intensity, const QColor& background) -> QVariant {
            if (role == Qt::BackgroundRole) return background.isValid() ? QVariant(QBrush(background)) : QVariant();
            return second ? intensity : twoTheta;
        };
        // The dash does not convert to a number, so cellNumber fails on it and onSelectionChanged
        // leaves such a pair out.
        auto dash = [&]() -> QVariant { return role == Qt::BackgroundRole ? QVariant() : QVariant(QStringLiteral("-")); };
        if (column < 2) {
            if (!row.hasObserved) return dash();
            // An invalid colour becomes an empty variant in cell(), which leaves the view's normal
            // background.
            return cell(row.obsTwoTheta, row.obsIntensity, row.explained ? QColor(180, 180, 180) : QColor());
        }
        // After the observed pair comes one pair per phase, then the current card. With k = 2,
        // column 5 gives p = 1 and is odd, so it is the intensity of phase 1; columns 6 and 7 give
        // p = 2 = k, the current card.
        const int p = (column - 2) / 2;
        if (p < k) {
            const Cell* c = row.phase(p);
            if (!c || !c->valid) return dash();
            return cell(c->twoTheta, c->intensity, tint(c_.phaseColors[p], c->score));
        }
        if (!c_.hasCurrent || p != k) return {};
        if (row.currentMatched)
            return cell(row.current.twoTheta, row.current.intensity, tint(c_.currentColor, row.current.score));
        // A card line without a peak has no match score, so it gets no tint. On an observed row
        // current.valid equals currentMatched, so an unmatched one goes on to the dash.
        if (!row.hasObserved && row.current.valid) return cell(row.current.twoTheta, row.current.intensity, QColor());
        return dash();
    }

private:
    Contents c_;
};

PeakCompareWidget::PeakCompareWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("PeakCompareWidget");
    resize(500, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableView(this);
    table_->setObjectName("tableView");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);

    model_ = new TableModel(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column widths from the rows in sight (the cells of a column are
    // numbers of one format): measuring a thousand rows of every phase's
    // columns costs seconds in a table of many phases.
    table_->horizontalHeader()->setResizeContentsPrecision(0);
    // The selection model is created by setModel, so this connection has to come after it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PeakCompareWidget::onSelectionChanged);
    setColumnDelegates(3);
}

void PeakCompareWidget::setObservedPeaks(const ObservedPeakSet& peaks) {
    observed_ = peaks;
    scheduleUpdate();
}

void PeakCompareWidget::addPhase(const CardType& card) {
    phases_.append(card.atWavelength(wavelength_));
    scheduleUpdate();
}

// Changes in a row (a project's phases added one by one) rebuild the table
// once: when control returns to the event loop, or at once when the table
// is read before that.
void PeakCompareWidget::scheduleUpdate() {
    // One queued call serves all the changes made before it runs. It goes through flushUpdate, so
    // it does nothing if a reader has rebuilt the table in the meantime.
    if (updatePending_) return;
    updatePending_ = true;
    QMetaObject::invokeMethod(this, [this] { flushUpdate(); }, Qt::QueuedConnection);
}

// Const so that the const readers can call it; the cast is needed because a rebuild changes the
// widget.
void PeakCompareWidget::flushUpdate() const {
    if (updatePending_) const_cast<PeakCompareWidget*>(this)->updateTable();
}

QAbstractItemModel* PeakCompareWidget::model() const {
    // model_ is created once and then refilled, so a pointer kept by the caller stays good for the
    // widget's life, but it shows later changes only after the next rebuild.
    flushUpdate();
    return model_;
}

QTableView* PeakCompareWidget::tableView() const {
    flushUpdate();
    return table_;
}

void PeakCompareWidget::removePhase(const QString& id) {
    for (qsizetype i = 0; i < phases_.size(); ++i) {
        if (phases_[i].id() == id) {
            phases_.removeAt(i);
            break;
        }
    }
    scheduleUpdate();
}

void PeakCompareWidget::clearPhases() {
    phases_.clear();
    scheduleUpdate();
}

void PeakCompareWidget::setCurrentCard(const CardType& card, const QString& id, double delta2Theta) {
    currentCard_ = card.atWavelength(wavelength_);
    currentId_ = id;
    delta2Theta_ = delta2Theta;
    hasCurrent_ = true;
    scheduleUpdate();
}

void PeakCompareWidget::clearCurrentCard() {
    // The card and its id stay stored; hasCurrent_ alone decides whether they appear in the table.
    hasCurrent_ = false;
    scheduleUpdate();
}

void PeakCompareWidget::setWavelength(double wavelength) {
    // The negated test refuses NaN as well as 0 and negative values. Compared as float,
    // wavelengths that differ only beyond that precision count as equal and cause no rebuild.
    if (!(wavelength > 0) || float(wavelength) == float(wavelength_)) return;
    wavelength_ = wavelength;
    for (CardType& card : phases_) card = card.atWavelength(wavelength);
    // A cleared card can be left alone, since setCurrentCard converts the next one itself.
    if (hasCurrent_) currentCard_ = currentCard_.atWavelength(wavelength);
    scheduleUpdate();
}

// Rebuilds at once, whether or not a change is pending; a queued call still waiting then finds the
// flag clear and does nothing.
void PeakCompareWidget::refresh() { updateTable(); }

void PeakCompareWidget::setColumnDelegates(int count) {
    if (!positionDelegate_) {
        positionDelegate_ = new FloatDelegate(this, 4);
        intensityDelegate_ = new FloatDelegate(this, 2);
    }
    for (int c = 0; c < count; ++c) {
        const bool intensity = c == 1 || (c > 1 && (c - 2) % 2 == 1);
        QAbstractItemDelegate* wanted = intensity ? intensityDelegate_ : positionDelegate_;
        if (table_->itemDelegateForColumn(c) != wanted) table_->setItemDelegateForColumn(c, wanted);
    }
}

void PeakCompareWidget::updateTable() {
    // Cleared first: with the flag still set, onSelectionChanged at the end would return without
    // sending points.
    updatePending_ = false;
    const int n = int(observed_.twoTheta.size());
    const QList<double>& obsI = observed_.workingIntensities;
    const int k = int(phases_.size());

    TableModel::Contents t;
    std::vector<Row>& rows = t.rows;
    rows.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        Row& r = rows[std::size_t(i)];
        r.key = r.obsTwoTheta = observed_.twoTheta[i];
        // A peak with no entry in the intensity list counts as 0.
        r.obsIntensity = i < obsI.size() ? obsI[i] : 0;
        r.hasObserved = true;
    }
    // Phase by phase, so that only one phase's matches are held at a time;
    // each row keeps the phases that have a line there.
    for (int p = 0; p < k; ++p) {
        const QList<double> scaled = phases_[p].scaledIntensities();
        const QList<PeakMatch> matches = matchCard(observed_, phases_[p], scaled, delta2Theta_);
        for (int i = 0; i < n; ++i) {
            const Cell c = lineCell(phases_[p], scaled, matches[i]);
            // A peak has one match entry per phase, so a row gets at most one line of each phase;
            // phases without one take no space here.
            if (!c.valid) continue;
            rows[std::size_t(i)].phases.emplace_back(p, c);
        }
    }
    for (int i = 0; i < n; ++i) {
        Row& r = rows[std::size_t(i)];
        // As the intensities are taken off one phase after the other.
        double residual = r.obsIntensity;
        for (const auto& [p, c] : r.phases) residual -= c.intensity;
        // An observed 100 with phase lines of 60 and 45 leaves -5, so the peak is explained and
        // shown grey; with the 60 alone, 40 remains and it is not. Without phases nothing is
        // explained, even at intensity 0.
        r.explained = k > 0 && residual <= 0;
    }
    if (hasCurrent_) {
        const QList<double> curScaled = currentCard_.scaledIntensities();
        const QList<PeakMatch> curMatches = matchCard(observed_, currentCard_, curScaled, delta2Theta_);
        // Unlike a phase, the current card also shows its lines that hit no peak: the matched ones
        // are marked here, and the others get rows of their own below.
        QList<bool> curLineUsed(currentCard_.twoThetaValues().size(), false);
        for (const PeakMatch& m : curMatches)
            if (m.lineIndex >= 0 && m.lineIndex < curLineUsed.size()) curLineUsed[m.lineIndex] = true;
        for (int i = 0; i < n; ++i) {
            Row& r = rows[std::size_t(i)];
            r.current = lineCell(currentCard_, curScaled, curMatches[i]);
            r.currentMatched = r.current.valid;
        }
        const QList<double> tth = currentCard_.twoThetaValues();
        for (int j = 0; j < tth.size(); ++j) {
            if (curLineUsed[j]) continue;
            Row r;
            r.key = tth[j];
            // Marked valid with score 0, while currentMatched stays false: data() then shows the
            // numbers without a tint.
            r.current = {tth[j], j < curScaled.size() ? curScaled[j] : 0, 0, true};
            rows.push_back(std::move(r));
        }
    }
    // The added lines stand after the peaks until now. A stable sort moves them to their 2θ and
    // keeps an observed peak ahead of an added line with the same key.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });

    t.headers = QStringList{QStringLiteral("2θ exp"), QStringLiteral("I exp")};
    // Headers and colours follow the order of phases_, which is also the phase index stored in the
    // rows; the current card comes last, where data() expects it.
    for (const CardType& p : phases_) t.headers << "2θ [" + p.id() + "]" << "I [" + p.id() + "]";
    if (hasCurrent_) t.headers << "2θ [" + currentId_ + "]" << "I [" + currentId_ + "]";
    for (const CardType& p : phases_) t.phaseColors.append(cardColor(p.id()));
    t.currentColor = cardColor(currentId_);
    t.hasCurrent = hasCurrent_;
    // Taken before the move, after which t can no longer be relied on.
    const int columns = int(t.headers.size());
    model_->setContents(std::move(t));
    setColumnDelegates(columns);
    table_->resizeColumnsToContents();
    // The model reset drops the selection without a selectionChanged signal, so the slot is called
    // directly; it then sends empty lists and the old points go.
    onSelectionChanged();
}

bool PeakCompareWidget::cellNumber(int row, int column, double* value) const {
    flushUpdate();
    if (row < 0 || column < 0 || row >= model_->rowCount() || column >= model_->columnCount()) return false;
    // A dash fails the conversion. On failure *value is left as it was, and value may be null when
    // only the answer matters.
    const QVariant shown = model_->index(row, column).data(Qt::DisplayRole);
    bool ok = false;
    const double v = shown.toDouble(&ok);
    if (ok && value) *value = v;
    return ok;
}

void PeakCompareWidget::onSelectionChanged() {
    // While a rebuild is pending, phases_ and hasCurrent_ may no longer fit the columns on show,
    // and points could get the colour of another card.
    if (updatePending_) return;  // the rebuild that is due sends the points
    QList<double> tth, intensity;
    QList<QColor> colors;
    QList<QPair<int, int>> used;
    const int columns = model_->columnCount();
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
        if (!index.isValid()) continue;
        // Either cell of a pair leads to its even column, so selecting both still gives one point:
        // columns 4 and 5 both give c = 4, which is phase 1.
        const int c = index.column() % 2 == 0 ? index.column() : index.column() - 1;
        if (c + 1 >= columns) continue;
        const QPair<int, int> pair{index.row(), c};
        if (used.contains(pair)) continue;
        used.append(pair);
        double t = 0, i = 0;
        if (!cellNumber(index.row(), c, &t) || !cellNumber(index.row(), c + 1, &i)) continue;
        QColor color;
        // For the observed pair this is -1; c == 0 is tested first and sends an invalid colour.
        const int phase = (c - 2) / 2;
        if (c == 0)
            color = QColor();
        else if (hasCurrent_ && phase == phases_.size())
            color = cardColor(currentId_);
        else if (phase >= 0 && phase < phases_.size())
            color = cardColor(phases_[phase].id());
        tth.append(t);
        intensity.append(i);
        colors.append(color);
    }
    emit selectedComparePointsChanged(tth, intensity, colors);
}
