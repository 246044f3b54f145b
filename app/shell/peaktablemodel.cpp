/*
 * Keeps the peak table as a vector of rows, each with four optional numbers and a separate sort
 * key, and tells the views of each change through the model signals. setPeaks refills the table
 * and takes the keys from 2θ. Edits through setData leave the key alone, so a row moves only after
 * setSortKey and a later sort.
 */
#include "app/shell/peaktablemodel.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <limits>
#include <numeric>

PeakTableModel::PeakTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int PeakTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PeakTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PeakTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= 4) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const std::optional<float>& cell = row.cells[static_cast<std::size_t>(index.column())];
    return cell ? QVariant::fromValue(*cell) : QVariant();
}

bool PeakTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= 4) return false;
    Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role != Qt::DisplayRole && role != Qt::EditRole) return false;
    std::optional<float>& cell = row.cells[static_cast<std::size_t>(index.column())];
    std::optional<float> now;
    // An invalid QVariant empties the cell; two empty cells compare equal, so clearing an empty
    // cell emits nothing.
    if (value.isValid()) now = value.toFloat();
    if (cell == now) return true;  // the same number again changes nothing
    cell = now;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant PeakTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    switch (section) {
    case 0: return QStringLiteral("2θ");
    case 1: return QStringLiteral("d");
    case 2: return QCoreApplication::translate("PeakListWidget", "Intensity");
    case 3: return QCoreApplication::translate("PeakListWidget", "FWHM");
    default: return {};
    }
}

Qt::ItemFlags PeakTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() < 2) f |= Qt::ItemIsEditable;  // 2θ and d; intensity and FWHM follow them
    return f;
}

bool PeakTableModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    // Qt expects the last row inclusive, while erase takes an end past it: row 2 with count 3
    // announces 2 to 4 and erases up to, but not including, 5.
    beginRemoveRows({}, row, row + count - 1);
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    endRemoveRows();
    return true;
}

void PeakTableModel::sort(int column, Qt::SortOrder order) {
    if (column != 0 || rows_.empty()) return;
    std::vector<int> order_(rows_.size());
    std::iota(order_.begin(), order_.end(), 0);
    auto key = [this](int r) { return rows_[static_cast<std::size_t>(r)].sortKey; };
    // The descending case swaps the operands instead of reversing the result, which would turn
    // equal keys around.
    if (order == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return key(a) < key(b); });
    else
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return key(b) < key(a); });
    // Row numbers still in rising order mean that nothing moves, so the views are spared a layout
    // change.
    if (std::is_sorted(order_.begin(), order_.end())) return;

    // Has to come before persistentIndexList is read, since views may create persistent indexes in
    // response to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRow(rows_.size());
    // Inverts the permutation: order_ gives the old row for each new place, newRow the new place
    // of each old row. Keys 30, 10, 20 give order_ 1, 2, 0 and newRow 2, 0, 1.
    for (std::size_t i = 0; i < order_.size(); ++i) newRow[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) to << index(newRow[static_cast<std::size_t>(i.row())], i.column());
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int r : order_) sorted.push_back(rows_[static_cast<std::size_t>(r)]);
    rows_ = std::move(sorted);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PeakTableModel::setPeaks(const std::vector<PeakRow>& peaks) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(peaks.size());
    for (const PeakRow& p : peaks) rows_.push_back({{p.twotheta, p.d, p.intensity, p.fwhm}, p.twotheta});
    endResetModel();
}

void PeakTableModel::appendEmptyRow() {
    const int n = rowCount();
    beginInsertRows({}, n, n);
    rows_.push_back({{}, std::numeric_limits<float>::infinity()});
    endInsertRows();
}

void PeakTableModel::setSortKey(int row, float key) {
    // Emits no signal and moves nothing; a row number out of range is ignored.
    if (row >= 0 && row < rowCount()) rows_[static_cast<std::size_t>(row)].sortKey = key;
}
