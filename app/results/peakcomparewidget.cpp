#include "app/results/peakcomparewidget.hpp"

#include "app/results/cardcolor.hpp"
#include "app/results/tableparts.hpp"
#include "app/search/peakmatch.hpp"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Cell {
    double twoTheta = 0;
    double intensity = 0;
    double score = 0;  // clamped to [0, 1]
    bool valid = false;
};

struct Row {
    double key = 0;
    double obsTwoTheta = 0;
    double obsIntensity = 0;
    bool hasObserved = false;
    bool currentMatched = false;
    bool explained = false;
    QList<Cell> phases;
    Cell current;
};

// A card's matches against the observed peaks: one entry per peak.
QList<PeakMatch> matchCard(const ObservedPeakSet& obs, const CardType& card, const QList<double>& scaled,
                           double tolerance) {
    QList<PeakMatch> none(obs.twoTheta.size());
    if (obs.twoTheta.isEmpty() || card.twoThetaValues().isEmpty()) return none;
    QList<PeakMatch> m = matchPeaks(obs.twoTheta, obs.workingIntensities, card.twoThetaValues(), scaled, tolerance);
    if (m.size() != obs.twoTheta.size()) return none;
    return m;
}

Cell lineCell(const CardType& card, const QList<double>& scaled, const PeakMatch& m) {
    Cell c;
    const int j = m.lineIndex;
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
    return QColor::fromHsvF(h, float(sat * s), float(1 - (1 - v) * s), 1.0f);
}

}  // namespace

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

    model_ = new QStandardItemModel(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PeakCompareWidget::onSelectionChanged);
    setColumnDelegates(3);
}

void PeakCompareWidget::setObservedPeaks(const ObservedPeakSet& peaks) {
    observed_ = peaks;
    updateTable();
}

void PeakCompareWidget::addPhase(const CardType& card) {
    phases_.append(card);
    updateTable();
}

void PeakCompareWidget::removePhase(const QString& id) {
    for (qsizetype i = 0; i < phases_.size(); ++i) {
        if (phases_[i].id() == id) {
            phases_.removeAt(i);
            break;
        }
    }
    updateTable();
}

void PeakCompareWidget::clearPhases() {
    phases_.clear();
    updateTable();
}

void PeakCompareWidget::setCurrentCard(const CardType& card, const QString& id, double delta2Theta) {
    currentCard_ = card;
    currentId_ = id;
    delta2Theta_ = delta2Theta;
    hasCurrent_ = true;
    updateTable();
}

void PeakCompareWidget::clearCurrentCard() {
    hasCurrent_ = false;
    updateTable();
}

void PeakCompareWidget::refresh() { updateTable(); }

void PeakCompareWidget::setColumnDelegates(int count) {
    for (int c = 0; c < count; ++c) {
        const bool intensity = c == 1 || (c > 1 && (c - 2) % 2 == 1);
        auto* old = table_->itemDelegateForColumn(c);
        auto* current = qobject_cast<results::FloatDelegate*>(old);
        const int decimals = intensity ? 2 : 4;
        if (current && current->decimals() == decimals) continue;
        table_->setItemDelegateForColumn(c, new results::FloatDelegate(this, decimals));
        delete old;
    }
}

void PeakCompareWidget::updateTable() {
    const int n = int(observed_.twoTheta.size());
    const QList<double> obsI = observed_.workingIntensities;
    const int k = int(phases_.size());

    QList<QList<double>> scaled;
    QList<QList<PeakMatch>> matches;
    for (const CardType& p : phases_) {
        scaled.append(p.scaledIntensities());
        matches.append(matchCard(observed_, p, scaled.back(), delta2Theta_));
    }
    QList<double> curScaled;
    QList<PeakMatch> curMatches;
    QList<bool> curLineUsed;
    if (hasCurrent_) {
        curScaled = currentCard_.scaledIntensities();
        curMatches = matchCard(observed_, currentCard_, curScaled, delta2Theta_);
        curLineUsed = QList<bool>(currentCard_.twoThetaValues().size(), false);
        for (const PeakMatch& m : curMatches)
            if (m.lineIndex >= 0 && m.lineIndex < curLineUsed.size()) curLineUsed[m.lineIndex] = true;
    }

    QList<Row> rows;
    for (int i = 0; i < n; ++i) {
        Row r;
        r.key = r.obsTwoTheta = observed_.twoTheta[i];
        r.obsIntensity = i < obsI.size() ? obsI[i] : 0;
        r.hasObserved = true;
        double residual = r.obsIntensity;
        for (int p = 0; p < k; ++p) {
            const Cell c = lineCell(phases_[p], scaled[p], matches[p][i]);
            r.phases.append(c);
            if (c.valid) residual -= c.intensity;
        }
        r.explained = k > 0 && residual <= 0;
        if (hasCurrent_) {
            r.current = lineCell(currentCard_, curScaled, curMatches[i]);
            r.currentMatched = r.current.valid;
        }
        rows.append(r);
    }
    if (hasCurrent_) {
        const QList<double> tth = currentCard_.twoThetaValues();
        for (int j = 0; j < tth.size(); ++j) {
            if (curLineUsed[j]) continue;
            Row r;
            r.key = tth[j];
            r.current = {tth[j], j < curScaled.size() ? curScaled[j] : 0, 0, true};
            r.phases = QList<Cell>(k);
            rows.append(r);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });

    QStringList headers{QStringLiteral("2θ exp"), QStringLiteral("I exp")};
    for (const CardType& p : phases_) headers << "2θ [" + p.id() + "]" << "I [" + p.id() + "]";
    if (hasCurrent_) headers << "2θ [" + currentId_ + "]" << "I [" + currentId_ + "]";
    model_->clear();
    model_->setColumnCount(int(headers.size()));
    model_->setHorizontalHeaderLabels(headers);
    model_->setRowCount(int(rows.size()));
    setColumnDelegates(int(headers.size()));

    QList<QColor> phaseColors;
    for (const CardType& p : phases_) phaseColors.append(cardColor(p.id()));
    const QColor currentColor = cardColor(currentId_);

    auto put = [&](int row, int column, const QVariant& value, const QColor& background = QColor()) {
        auto* item = new QStandardItem;
        item->setData(value, Qt::DisplayRole);
        if (background.isValid()) item->setBackground(QBrush(background));
        model_->setItem(row, column, item);
    };
    const QVariant dash = QStringLiteral("-");
    for (int r = 0; r < int(rows.size()); ++r) {
        const Row& row = rows[r];
        if (row.hasObserved) {
            const QColor grey = row.explained ? QColor(180, 180, 180) : QColor();
            put(r, 0, row.obsTwoTheta, grey);
            put(r, 1, row.obsIntensity, grey);
        } else {
            put(r, 0, dash);
            put(r, 1, dash);
        }
        for (int p = 0; p < k; ++p) {
            const Cell& c = p < row.phases.size() ? row.phases[p] : Cell{};
            if (c.valid) {
                const QColor t = tint(phaseColors[p], c.score);
                put(r, 2 + 2 * p, c.twoTheta, t);
                put(r, 3 + 2 * p, c.intensity, t);
            } else {
                put(r, 2 + 2 * p, dash);
                put(r, 3 + 2 * p, dash);
            }
        }
        if (hasCurrent_) {
            const int c0 = 2 + 2 * k;
            if (row.currentMatched) {
                const QColor t = tint(currentColor, row.current.score);
                put(r, c0, row.current.twoTheta, t);
                put(r, c0 + 1, row.current.intensity, t);
            } else if (!row.hasObserved && row.current.valid) {
                put(r, c0, row.current.twoTheta);
                put(r, c0 + 1, row.current.intensity);
            } else {
                put(r, c0, dash);
                put(r, c0 + 1, dash);
            }
        }
    }
    table_->resizeColumnsToContents();
    onSelectionChanged();
}

bool PeakCompareWidget::cellNumber(int row, int column, double* value) const {
    if (row < 0 || column < 0 || row >= model_->rowCount() || column >= model_->columnCount()) return false;
    const QVariant data = model_->index(row, column).data(Qt::DisplayRole);
    bool ok = false;
    const double v = data.toDouble(&ok);
    if (ok && value) *value = v;
    return ok;
}

void PeakCompareWidget::onSelectionChanged() {
    QList<double> tth, intensity;
    QList<QColor> colors;
    QList<QPair<int, int>> used;
    const int columns = model_->columnCount();
    for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
        if (!index.isValid()) continue;
        const int c = index.column() % 2 == 0 ? index.column() : index.column() - 1;
        if (c + 1 >= columns) continue;
        const QPair<int, int> pair{index.row(), c};
        if (used.contains(pair)) continue;
        used.append(pair);
        double t = 0, i = 0;
        if (!cellNumber(index.row(), c, &t) || !cellNumber(index.row(), c + 1, &i)) continue;
        QColor color;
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
