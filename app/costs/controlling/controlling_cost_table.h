#pragma once

#include "core/ava/controlling_columns.h"
#include "core/data/zarn_row.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"
#include "costs/controlling/controlling_page_state.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class ControllingCostHeader;
class ControllingCostDelegate;

// One cost row of the table, listed by its zarn_id, with its level and heading flag as the page
// gave them at the reload.
struct ControllingCostLine {
    QString id;
    ControllingRow row;
    int level = 1;
    bool heading = false;
    bool operator==(const ControllingCostLine&) const = default;
};

// The cost rows under the shown columns (each column's fixed width and alignment as its heading
// role; the text as the cell shows it, for tooltips and accessibility).
class ZARN_APP_EXPORT ControllingCostModel : public ZarnListModel<ControllingCostLine> {
    Q_OBJECT
public:
    ControllingCostModel(const ControllingPageState& state, std::vector<ControllingColumns::ControlColumn> shown,
                         QObject* parent = nullptr);

    const std::vector<ControllingColumns::ControlColumn>& shown() const { return m_shown; }
    // The page's rows as lines, in the page's order.
    static std::vector<ControllingCostLine> linesOf(const ControllingPageState& state);

private:
    std::vector<ControllingColumns::ControlColumn> m_shown;
};

// The table of the tab "Kosten" ("controlling.costs.table"): fixed column widths without an
// inset, the painted two-level heading (the group band "controlling.groupBand" 22 high over the
// heading row 36 high), rows 38 high painted by their level, and an always visible horizontal
// scroll bar. A click selects the row in the page, a double click opens the row editor.
class ZARN_APP_EXPORT ControllingCostView : public ZarnTableView {
    Q_OBJECT
public:
    ControllingCostView(ControllingPageState& state, QWidget* parent = nullptr);

    ControllingCostModel* costModel() const { return m_model; }
    // The page's rows shown again: a diff by zarn_id (kept rows keep their place on screen).
    void showRows();
    // A new set of shown columns: a new model under the same rows.
    void showColumns();
    // The painted parts a probe or test can press: "controlling.costs.row.<zarn_id>" (the row),
    // "controlling.costs.edit.<zarn_id>" (the row double-clicked) and
    // "controlling.costs.cell.<column key>.<zarn_id>" (one cell); their rectangle in viewport
    // coordinates, none for a key no row or shown column has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the part, scrolled into view first (both ways); false when there is none.
    bool press(const QString& key);

private:
    QModelIndex indexOf(const QString& key) const;

    ControllingPageState& m_state;
    ControllingCostModel* m_model = nullptr;
    ControllingCostHeader* m_costHeader = nullptr;
    ControllingCostDelegate* m_costDelegate = nullptr;
};

// The tab "Kosten" ("controlling.view.costs"): the toolbar card (label "Gliederung", the four
// system chips "controlling.costs.system.<code>" that always reload, the button "Spalten"
// ("controlling.costs.columns"), the search field "controlling.costs.search" with its arrow
// "controlling.costs.searchGo"), a gap of 10 and the table card (title
// "controlling.costs.title", count "controlling.costs.count", the table or
// "Keine Einträge gefunden."). It follows the page state's change signal.
class ZARN_APP_EXPORT ControllingCostTable : public QWidget {
    Q_OBJECT
public:
    explicit ControllingCostTable(ControllingPageState& state, QWidget* parent = nullptr);

    ControllingCostView* view() const { return m_view; }

private:
    QWidget* buildToolbar();
    QWidget* buildCard();
    void refresh(ControllingChanges changes);
    void refreshChrome();

    ControllingPageState& m_state;
    QList<QPushButton*> m_chips;
    QLineEdit* m_search = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QStackedLayout* m_stack = nullptr;
    ControllingCostView* m_view = nullptr;
};
