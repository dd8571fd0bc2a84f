/*
 * Shows the offers of one tender side by side as a price table that is read once and never edited.
 * The stage puts up an empty panel at once, has the comparison loaded and indexed away from the
 * widgets, and then swaps in a panel with the table. Model and table belong to the panel of the
 * moment, so a swap replaces all three together. The model keeps the finished comparison and
 * answers the view's questions from it, marking missing prices on the cell and on the total of the
 * offer concerned.
 */
#include "costs/ava_price_comparison_stage.h"

#include "core/ava/offer_check_summary.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_page_state.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

// Nothing changes the comparison after this, so the model emits no change or reset signals; new
// figures need a new model.
AvaPriceComparisonModel::AvaPriceComparisonModel(AvaPriceComparison comparison, QObject* parent)
    : QAbstractTableModel(parent), m_comparison(std::move(comparison))
{
}

// The table is flat: a valid parent is a cell, and cells have no children. The views rely on 0
// here.
int AvaPriceComparisonModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_comparison.rowCount();
}

int AvaPriceComparisonModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_comparison.columnCount();
}

QVariant AvaPriceComparisonModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return m_comparison.cellText(row, column);
    case Qt::ToolTipRole:
        // A missing price is tested before the total, so a cell that is both gets the tip for the
        // single price.
        if (m_comparison.isMissing(row, column))
            return OfferCheckSummary::kindLabel(OfferFindingKind::missing);
        if (incompleteTotal(row, column))
            return OfferCheckSummary::incompleteTip;
        // Column 1 repeats its text as a tip because the table cuts long text off on the right and
        // does not wrap it.
        return column == 1 ? m_comparison.cellText(row, column) : QVariant();
    case Qt::DecorationRole:
        // The offer check's mark of a missing price: on the cell and on the offer's total.
        if (m_comparison.isMissing(row, column) || incompleteTotal(row, column))
            return ZarnIcons::icon(QStringLiteral("error"), int(ZarnTableLook::markerSize), zarn().warning.toQColor());
        return {};
    case Qt::TextAlignmentRole:
        // Columns 0 and 1 hold text and stand left; from column 2 on the figures stand right.
        // headerData splits at the same column, so change both together.
        return int(Qt::AlignVCenter | (column >= 2 ? Qt::AlignRight : Qt::AlignLeft));
    default:
        break;
    }
    if (role == zarnRole(ZarnCellRole::kind)) {
        // The total row comes first, so its cells are strong in every column, including those that
        // would otherwise count as numbers.
        if (m_comparison.isTotalRow(row))
            return static_cast<int>(ZarnCellKind::strong);
        return static_cast<int>(column >= 2 ? ZarnCellKind::number : ZarnCellKind::text);
    }
    return {};
}

bool AvaPriceComparisonModel::incompleteTotal(int row, int column) const
{
    // Turns a table column into an index into offers(): with two fixed columns, column 4 is offer
    // 2. A fixed column gives a negative index, which the range check below rejects before
    // offers() is read.
    const int offer = column - AvaPriceComparison::fixedColumns;
    return m_comparison.isTotalRow(row) && offer >= 0 && offer < m_comparison.offers().size() &&
           m_comparison.offers()[offer].incomplete;
}

QVariant AvaPriceComparisonModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows have no heads; only the columns are described.
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_comparison.headText(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter | (section >= 2 ? Qt::AlignRight : Qt::AlignLeft));
    if (role == zarnRole(ZarnCellRole::width))
        return double(AvaPriceComparison::columnWidth(section));
    return {};
}

AvaPriceComparisonStage::AvaPriceComparisonStage(AvaPageState& state, const QString& tenderId, QWidget* parent)
    : QWidget(parent)
{
    // The name carries tender and reload counter, for example "price-T1-3" for tender T1 at
    // counter 3, so stages of different loads can be told apart.
    setObjectName(QStringLiteral("price-%1-%2").arg(tenderId).arg(state.reloadCounter()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Fills the stage until the answer arrives. If loading fails, this panel simply stays, since
    // the failure callback only logs.
    show({});
    // Loaded and indexed on the database worker; a reload builds a new stage, this one's answer is dropped.
    ZarnAsync::run(
        this,
        [tenderId] {
            // The job captures the tender id by value and touches no widget, because it runs
            // outside the GUI thread.
            return AvaPriceComparison(
                CostControllingRepository(ZarnDatabase::instance()).avaPriceComparisonOffers(tenderId));
        },
        [this](AvaPriceComparison comparison) { show(std::move(comparison)); },
        [](std::exception_ptr error) {
            // Shown as the empty comparison, as the Part asks.
            ErrorLog::info(QStringLiteral("Preisspiegel nicht geladen: ") + ErrorLog::describe(error));
        });
}

// Replaces the whole panel instead of updating it; called once with an empty comparison and again
// with the loaded one.
void AvaPriceComparisonStage::show(AvaPriceComparison comparison)
{
    if (m_content) {
        m_column->removeWidget(m_content);
        // deleteLater acts only once control is back in the event loop, so the old panel is hidden
        // now to keep it from showing beside the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    // Both objects are children of the old panel and die with it; cleared here, model() and
    // table() never return a dangling pointer.
    m_model = nullptr;
    m_table = nullptr;
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("ava.price.panel"));
    panel->setProperty("avaRole", QStringLiteral("box"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(1, 1, 1, 1);
    if (comparison.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Noch keine Angebote für den Preisspiegel."));
        none->setObjectName(QStringLiteral("ava.price.none"));
        none->setProperty("avaRole", QStringLiteral("muted"));
        none->setFont(zarnFont(12.5, 400));
        none->setContentsMargins(16, 16, 16, 16);
        column->addWidget(none);
        column->addStretch(1);
    } else {
        // The comparison is moved away here, so isEmpty has to be asked before. The panel owns the
        // model.
        m_model = new AvaPriceComparisonModel(std::move(comparison), panel);
        m_table = new ZarnTableView(m_model);
        m_table->setObjectName(QStringLiteral("ava.price.table"));
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_table->setTextElideMode(Qt::ElideRight);
        m_table->setWordWrap(false);
        column->addWidget(m_table, 1);
    }
    m_content = panel;
    // Adding the panel to the layout also makes the stage its parent, which settles its ownership.
    m_column->addWidget(panel, 1);
}
