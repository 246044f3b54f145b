// The model behind the peak table: the core's peak list as rows of 2θ, d,
// intensity and FWHM, held as plain numbers, so that a list of 100 000
// peaks is refilled in one pass whatever the table held before.
#pragma once

#include "bridge/velmo_core.h"

#include <QAbstractTableModel>

#include <array>
#include <optional>
#include <vector>

class PeakTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PeakTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    /// Orders the rows by their sort keys (column 0; equal keys keep their
    /// order); selections and other persistent indexes follow their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /// Replaces every row with the peaks, in one model reset.
    void setPeaks(const std::vector<PeakRow>& peaks);
    /// Appends a row of four empty cells, to be filled by the user.
    void appendEmptyRow();
    /// The row's sort key: its 2θ as the core placed it; a row not yet
    /// given a position (a new one) sorts after every peak.
    void setSortKey(int row, float key);

private:
    struct Row {
        std::array<std::optional<float>, 4> cells;
        float sortKey = 0;
    };
    std::vector<Row> rows_;
};
