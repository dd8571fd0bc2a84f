#pragma once

#include "core/ava/ava_page_rules.h"
#include "core/ui/zarn_list_model.h"

#include <QDate>
#include <QWidget>
#include <vector>

class AvaPageState;
class QLabel;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class ZarnTableView;

// What a line of an execution list gives besides its cells.
enum class AvaExecutionRole {
    // "ava.approval." + code on an invoice that is not cancelled, else empty.
    approvalKey,
};

// The column kinds of an execution list; which of them a kind shows is its column list.
enum class AvaExecutionColumn { number, title, contract, due, net, gross, approval, status, actions };

// An execution list's lines by id: a reload changes, moves, adds and removes lines without a
// reset, so the view keeps its scroll position and selection.
class AvaExecutionModel : public ZarnListModel<AvaPageRules::ExecutionLine, AvaExecutionRole> {
    Q_OBJECT
public:
    explicit AvaExecutionModel(const QString& kind, QObject* parent = nullptr);

    const QString& kind() const { return m_kind; }
    AvaExecutionColumn columnKind(int column) const { return m_columns[static_cast<size_t>(column)]; }
    int columnOf(AvaExecutionColumn kind) const;

protected:
    QVariant roleValue(const AvaPageRules::ExecutionLine& line, AvaExecutionRole role) const override;

private:
    QString m_kind;
    std::vector<AvaExecutionColumn> m_columns;
};

// A total tile: its label small and muted over the amount in bold tabular figures; an emphasised
// tile on the alternate surface with a larger figure.
class AvaExecutionTile : public QWidget {
    Q_OBJECT
public:
    explicit AvaExecutionTile(const AvaPageRules::ExecutionTile& tile, QWidget* parent = nullptr);

    void setTile(const AvaPageRules::ExecutionTile& tile);
    const AvaPageRules::ExecutionTile& tile() const { return m_tile; }
    QString valueText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AvaPageRules::ExecutionTile m_tile;
};

// Stages 8 to 10 of the AVA page: the head row (for change orders "Mitteilungen" and "Nachtrag mit
// Schadensumlage"), the add button, the explanatory line, the list in a bordered box (a skeleton
// while the first load runs, the empty text, or the table) and the footer with the count and the
// total tiles. The stage lives across reloads: reload() reads the list again and updates the
// lines by id.
class AvaExecutionStage : public QWidget {
    Q_OBJECT
public:
    AvaExecutionStage(AvaPageState& state, const AvaPageRules::ExecutionKind& kind, QWidget* parent = nullptr);

    const AvaPageRules::ExecutionKind& kind() const { return m_kind; }
    // Reads the list again; the shown lines stay until the answer arrives.
    void reload();
    // Whether an answer (or a failure) has arrived since the stage was built.
    bool loaded() const { return m_loaded; }
    AvaExecutionModel* model() const { return m_model; }
    ZarnTableView* table() const { return m_table; }
    QString footerText() const;
    QList<AvaPageRules::ExecutionTile> tiles() const;
    // The status menu of a line, its entries named "ava.status.<value>"; choosing one runs
    // chooseStatus. The caller shows (and owns) it.
    QMenu* statusMenu(int row);
    // The status menu's choice for a line.
    void chooseStatus(int row, const QString& status);
    // The day before which an invoice is overdue: the day the stage was built.
    QDate today() const { return m_today; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* headRow();
    void showLines(std::vector<AvaPageRules::ExecutionLine> lines);
    void showTotals();
    // A click at `pos` of the table's viewport: the approval dots, the status menu, the two
    // invoice actions, or an invoice line's editor.
    void clicked(const QPoint& pos);

    AvaPageState& m_state;
    AvaPageRules::ExecutionKind m_kind;
    QDate m_today;
    int m_load = 0;
    bool m_loaded = false;
    AvaExecutionModel* m_model = nullptr;
    ZarnTableView* m_table = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_footer = nullptr;
    QHBoxLayout* m_tileRow = nullptr;
    QList<AvaExecutionTile*> m_tiles;
};
