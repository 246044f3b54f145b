#include "app/shell/peaklistwidget.hpp"

#include "app/widgets/prompts.hpp"
#include "bridge/velmo_core.h"

#if __has_include("app/widgets/floatdelegate.hpp")
#include "app/widgets/floatdelegate.hpp"
#define VELMO_HAVE_FLOAT_DELEGATE 1
#endif

#include <QAction>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

class Ui_PeakListWidget {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QTableView* peakTableView = nullptr;

    void setupUi(QWidget* w) {
        if (w->objectName().isEmpty()) w->setObjectName("PeakListWidget");
        w->resize(344, 480);
        verticalLayout = new QVBoxLayout(w);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(6);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        peakTableView = new QTableView(w);
        peakTableView->setObjectName("peakTableView");
        verticalLayout->addWidget(peakTableView);
        retranslateUi(w);
    }
    void retranslateUi(QWidget* w) { w->setWindowTitle(QCoreApplication::translate("PeakListWidget", "Form")); }
};

namespace {

#ifndef VELMO_HAVE_FLOAT_DELEGATE
// Fixed decimals for the peak table's numbers (the program's shared
// delegate takes this place where the build has it).
class FloatDelegate : public QStyledItemDelegate {
public:
    FloatDelegate(QObject* parent, int decimals) : QStyledItemDelegate(parent), decimals_(decimals) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* e = new QLineEdit(parent);
        auto* v = new QDoubleValidator(e);
        v->setDecimals(decimals_);
        e->setValidator(v);
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const float v = index.data(Qt::EditRole).toFloat();
        static_cast<QLineEdit*>(editor)->setText(QLocale().toString(v, 'f', decimals_));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const float v = QLocale().toFloat(static_cast<QLineEdit*>(editor)->text());
        model->setData(index, QVariant::fromValue(v), Qt::DisplayRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok ? locale.toString(v, 'f', decimals_) : QStringLiteral("-");
    }
    int decimals() const { return decimals_; }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = index.data(Qt::DisplayRole).toString() == QLatin1String("-")
                                       ? Qt::AlignCenter
                                       : (Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    int decimals_;
};
#endif

// Why the table refused a typed position: the core's status (1 to 3), or
// 4 for a d-spacing too large for any angle; typed is the value as the user
// wrote it.
QString refusal(int32_t status, const QString& typed, bool fresh) {
    QString why;
    switch (status) {
    case 1:
        why = PeakListWidget::tr("The 2θ %1° is not a peak's: a peak lies above 0° and below 180°.").arg(typed);
        break;
    case 2:
        why = PeakListWidget::tr("The d-spacing %1 Å is not a peak's: a d-spacing is a positive number.").arg(typed);
        break;
    case 3:
        why = PeakListWidget::tr("No 2θ below 180° reaches the d-spacing %1 Å at the pattern's wavelength.").arg(typed);
        break;
    default:  // a d-spacing so large that its 2θ is 0
        why = PeakListWidget::tr("No 2θ above 0° reaches the d-spacing %1 Å at the pattern's wavelength.").arg(typed);
        break;
    }
    return why + "\n" + (fresh ? PeakListWidget::tr("No peak was added.") : PeakListWidget::tr("The peak was left as it was."));
}

// A text typed into the 2θ or d cell that is no number.
QString notANumber(int column, const QString& typed, bool fresh) {
    const QString why =
        column == 0
            ? (typed.isEmpty() ? PeakListWidget::tr("No 2θ was typed: a peak lies above 0° and below 180°.")
                               : PeakListWidget::tr("\"%1\" is not a 2θ: a peak lies above 0° and below 180°.").arg(typed))
            : (typed.isEmpty() ? PeakListWidget::tr("No d-spacing was typed: a d-spacing is a positive number.")
                               : PeakListWidget::tr("\"%1\" is not a d-spacing: a d-spacing is a positive number.").arg(typed));
    return why + "\n" + (fresh ? PeakListWidget::tr("No peak was added.") : PeakListWidget::tr("The peak was left as it was."));
}

// The 2θ and d cells take any text: what is no number is refused in words
// (a validator would only keep the editor open without saying why), and a
// text left as the editor showed it changes nothing.
class PeakCellDelegate : public FloatDelegate {
public:
    using Commit = std::function<void(const QModelIndex&, const QString&)>;
    PeakCellDelegate(QObject* parent, int decimals, Commit commit)
        : FloatDelegate(parent, decimals), commit_(std::move(commit)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return new QLineEdit(parent);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* line = static_cast<QLineEdit*>(editor);
        const QVariant v = index.data(Qt::EditRole);
        line->setText(v.isValid() ? QLocale().toString(v.toFloat(), 'f', decimals()) : QString());
        line->setProperty("shown", line->text());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const auto* line = static_cast<QLineEdit*>(editor);
        if (line->text() == line->property("shown").toString() && !line->text().isEmpty()) return;
        commit_(index, line->text());
    }
    // Tab ends the edit as Enter does: the 2θ and the d of a row are one
    // position, and the next cell would only edit it again.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                if (auto* editor = qobject_cast<QWidget*>(object)) {
                    emit commitData(editor);
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                    return true;
                }
            }
        }
        return FloatDelegate::eventFilter(object, event);
    }

private:
    Commit commit_;
};

float cellValue(const PeakTableModel* model, int row, int column) {
    const QVariant v = model->index(row, column).data(Qt::DisplayRole);
    return v.isValid() ? v.toFloat() : 0.0f;  // an empty cell reads 0
}

}  // namespace

PeakListWidget::PeakListWidget(QWidget* parent) : QWidget(parent), ui(new Ui_PeakListWidget) {
    ui->setupUi(this);
    model_ = new PeakTableModel(this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);

    QTableView* view = ui->peakTableView;
    view->setModel(proxy_);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    view->verticalHeader()->hide();
    view->setShowGrid(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* positions = new PeakCellDelegate(this, 5, [this](const QModelIndex& index, const QString& text) {
        commitTyped(proxy_->mapToSource(index), text);
    });
    auto* values = new FloatDelegate(this, 3);
    view->setItemDelegateForColumn(0, positions);
    view->setItemDelegateForColumn(1, positions);
    // A row added and left without a position goes when its editor closes,
    // however it closes (Escape, Tab, a click elsewhere).
    connect(positions, &QAbstractItemDelegate::closeEditor, this, &PeakListWidget::dropBlankRows);
    view->setItemDelegateForColumn(2, values);
    view->setItemDelegateForColumn(3, values);
    view->setContextMenuPolicy(Qt::CustomContextMenu);

    addAction_ = new QAction(tr("Add Peak"), this);
    deleteAction_ = new QAction(tr("Delete Peaks"), this);
    clearAction_ = new QAction(tr("Clear Selection"), this);
    clearAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    clearAction_->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(clearAction_);
    connect(addAction_, &QAction::triggered, this, &PeakListWidget::addPeak);
    connect(deleteAction_, &QAction::triggered, this, &PeakListWidget::deletePeaks);
    connect(clearAction_, &QAction::triggered, this, &PeakListWidget::clearSelection);

    connect(model_, &PeakTableModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&) { peakListTableChanged(topLeft); });
    connect(view, &QTableView::customContextMenuRequested, this, &PeakListWidget::createContextMenu);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeakListWidget::markSelectedPeaks);
}

PeakListWidget::~PeakListWidget() = default;

QTableView* PeakListWidget::tableView() const { return ui->peakTableView; }

void PeakListWidget::refresh() {
    reloadFromCore();
    ui->peakTableView->resizeColumnsToContents();
}

// Until the first peaks come the columns have the view's default width,
// which the dock cannot show whole: on the first show they take the width
// of their titles (a refresh sizes them to titles and numbers alike).
void PeakListWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (titlesFitted_) return;
    titlesFitted_ = true;
    ui->peakTableView->resizeColumnsToContents();
}

namespace {

std::vector<PeakRow> coreList() {
    std::vector<PeakRow> rows(static_cast<std::size_t>(std::max(peak_count(), 0)));
    if (!rows.empty()) get_peaks(rows.data());
    return rows;
}

bool sameRow(const PeakRow& a, const PeakRow& b) {
    return a.twotheta == b.twotheta && a.d == b.d && a.intensity == b.intensity && a.fwhm == b.fwhm;
}

}  // namespace

void PeakListWidget::rememberCoreList() { shownCoreList_ = coreList(); }

bool PeakListWidget::showsCoreList() const {
    const std::vector<PeakRow> now = coreList();
    return std::equal(now.begin(), now.end(), shownCoreList_.begin(), shownCoreList_.end(), sameRow);
}

void PeakListWidget::reloadFromCore() {
    changeHandlingEnabled = false;
    shownCoreList_ = coreList();
    model_->setPeaks(shownCoreList_);
    changeHandlingEnabled = true;
}

QList<int> PeakListWidget::selectedSourceRows() const {
    QList<int> rows;
    const QItemSelectionModel* sel = ui->peakTableView->selectionModel();
    if (!sel) return rows;
    for (const QModelIndex& i : sel->selectedRows(0)) rows << proxy_->mapToSource(i).row();
    return rows;
}

void PeakListWidget::createContextMenu(QPoint pos) {
    QMenu menu(this);
    menu.addAction(addAction_);
    menu.addAction(deleteAction_);
    menu.addSeparator();
    menu.addAction(clearAction_);
    deleteAction_->setEnabled(ui->peakTableView->indexAt(pos).isValid());
    clearAction_->setEnabled(!selectedSourceRows().isEmpty());
    menu.exec(ui->peakTableView->viewport()->mapToGlobal(pos));
    deleteAction_->setEnabled(true);
    clearAction_->setEnabled(true);
}

void PeakListWidget::addPeak() {
    changeHandlingEnabled = false;
    model_->appendEmptyRow();
    changeHandlingEnabled = true;
    const QModelIndex index = proxy_->mapFromSource(model_->index(model_->rowCount() - 1, 0));
    ui->peakTableView->selectRow(index.row());
    ui->peakTableView->edit(index);
}

void PeakListWidget::peakListTableChanged(const QModelIndex& topLeft) {
    if (!changeHandlingEnabled || !topLeft.isValid()) return;
    const int r = topLeft.row(), column = topLeft.column();
    if (column > 1) return;  // only 2θ and d are edited
    PeakRow row{cellValue(model_, r, 0), cellValue(model_, r, 1), cellValue(model_, r, 2), cellValue(model_, r, 3)};
    // As the user wrote it, when it came through the editor.
    const QString typed = typed_.isEmpty() ? QLocale().toString(column == 0 ? row.twotheta : row.d, 'g', 7) : typed_;
    typed_.clear();
    const bool fresh = r >= peak_count();
    const float sent = column == 0 ? row.twotheta : row.d;
    int32_t status = 0;
    peak_table_edited(&row, r + 1, column + 1, &status);
    rememberCoreList();
    // No angle reaches a d-spacing either below half the wavelength or so
    // large that its 2θ is 0: which one, the value tells.
    if (status == 3 && sent > 1.0f) status = 4;

    changeHandlingEnabled = false;
    auto put = [&](int c, float v) { model_->setData(model_->index(r, c), QVariant::fromValue(v), Qt::EditRole); };
    if (status != 0) {
        // The row shows its peak as it was; a new row stays empty.
        if (fresh) model_->setData(topLeft, QVariant(), Qt::EditRole);
        else put(column, column == 0 ? row.twotheta : row.d);
        changeHandlingEnabled = true;
        // Said once the editor has closed: a box inside its commit would
        // let the editor commit the refused text again.
        refuse(refusal(status, typed, fresh));
        return;
    }
    if (column != 0) put(0, row.twotheta);
    else put(1, row.d);
    put(2, row.intensity);
    put(3, row.fwhm);
    model_->setSortKey(r, row.twotheta);
    model_->sort(0, Qt::AscendingOrder);
    changeHandlingEnabled = true;

    updatePlotPeaks();
    markSelectedPeaks();
    emit peaksEdited();
}

// Said once the editor has closed: a box inside its commit would let the
// editor commit the refused text again.
void PeakListWidget::refuse(const QString& text) {
    QMetaObject::invokeMethod(this, [this, text] { prompts::warning(this, tr("Peak List"), text); },
                              Qt::QueuedConnection);
}

// What the editor of a 2θ or d cell gives: a number goes into the table
// (and from there to the core); anything else, or a number beyond what
// the table holds, is refused as it was typed.
void PeakListWidget::commitTyped(const QModelIndex& index, const QString& text) {
    if (!index.isValid()) return;
    const QString typed = text.trimmed();
    const int column = index.column();
    const bool fresh = index.row() >= peak_count();
    bool ok = false;
    double v = QLocale().toDouble(typed, &ok);
    if (!ok) v = QLocale::c().toDouble(typed, &ok);
    if (!ok || !std::isfinite(v)) {
        refuse(notANumber(column, typed, fresh));
        return;
    }
    if (std::fabs(v) > double(FLT_MAX)) {
        // No peak lies there: a 2θ out of range, a d-spacing no angle reaches.
        refuse(refusal(column == 0 ? 1 : (v > 0 ? 4 : 2), typed, fresh));
        return;
    }
    typed_ = typed;
    model_->setData(index, QVariant::fromValue(float(v)), Qt::DisplayRole);
    typed_.clear();
}

// Rows added and never given a position, once no editor is open on them.
void PeakListWidget::dropBlankRows() {
    const int n = peak_count();
    changeHandlingEnabled = false;
    for (int r = model_->rowCount() - 1; r >= n; --r) {
        bool blank = true;
        for (int c = 0; c < 2; ++c) blank = blank && !model_->index(r, c).data().isValid();
        if (blank) model_->removeRow(r);
    }
    changeHandlingEnabled = true;
}

void PeakListWidget::updatePlotPeaks() {
    if (!plot_) return;
    const int n = get_curve_size(VELMO_CURVE_PEAKS);
    if (n <= 0) {
        plot_->removePeaksGraph();
        return;
    }
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    float wavelength = 0.0f;
    get_curve_arrays(x.data(), y.data(), &wavelength, VELMO_CURVE_PEAKS);
    plot_->setPeaksData(QList<double>(x.begin(), x.end()), QList<double>(y.begin(), y.end()), wavelength);
}

void PeakListWidget::markSelectedPeaks() {
    if (!plot_) return;
    // The plot takes a row beyond its curve as the last peak: send only
    // rows that the core's list holds.
    const int n = peak_count();
    QList<int> rows;
    for (int r : selectedSourceRows())
        if (r >= 0 && r < n) rows << r;
    plot_->markSelectedPeaks(rows);
}

int PeakListWidget::deleteCorePeaks(const QList<int>& rows) {
    const int n = peak_count();
    std::vector<int32_t> valid;
    for (int r : rows)
        if (r >= 0 && r < n) valid.push_back(r);
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    if (!valid.empty()) delete_peaks(valid.data(), static_cast<int32_t>(valid.size()));
    return static_cast<int>(valid.size());
}

void PeakListWidget::deletePeaks() {
    QList<int> rows = selectedSourceRows();
    if (rows.isEmpty()) return;
    const int before = peak_count();
    changeHandlingEnabled = false;
    if (plot_) {
        // The plot announces the marked peaks for deletion; the window then
        // deletes them and may already have reloaded this table.
        markSelectedPeaks();
        plot_->deleteSelectedPeaks();
    }
    if (peak_count() == before) {
        // No plot, no peak curve in it, or only rows never entered: the
        // rows go here, and the peaks behind them.
        deleteCorePeaks(rows);
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        for (int r : rows) model_->removeRow(r);
        rememberCoreList();
        if (peak_count() != before) emit peaksEdited();
    } else if (!showsCoreList()) {
        reloadFromCore();
    }
    changeHandlingEnabled = true;
}

void PeakListWidget::clearSelection() { ui->peakTableView->clearSelection(); }
