#pragma once

#include "core/ava/controlling_execution.h"

#include <QList>
#include <QWidget>
#include <vector>

class ControllingPageState;
class ControllingTableCard;
class ControllingExecutionStore;
class KpiCard;
struct ControllingTableRow;
struct KpiFigure;

// The tabs "Nachträge", "Regie" and "Rechnungen": the cards of the kind, for change orders the
// buttons "Mitteilungen" and "Nachtrag mit Schadensumlage", and the list of the entries with
// their status pills and, for invoices, the approval dots that open the approval dialog. The list
// comes from the page's execution store: read when the tab shows, after a reload and when the
// execution version rises; the amount toggle only redraws.
class ControllingExecutionView : public QWidget {
    Q_OBJECT
public:
    ControllingExecutionView(ControllingPageState& state, const ControllingExecution::Kind& kind,
                             QWidget* parent = nullptr);

    ControllingTableCard* table() const { return m_table; }
    const QList<KpiCard*>& cards() const { return m_cards; }

    // What the view shows for the data (none: empty), without widgets: the cards and the rows.
    static std::vector<KpiFigure> cardsOf(const ControllingExecution::Data* data,
                                          const ControllingExecution::Kind& kind, bool gross, double vatPct);
    static std::vector<ControllingTableRow> rowsOf(const ControllingExecution::Data* data,
                                                   const ControllingExecution::Kind& kind, bool gross, double vatPct);

private:
    void refresh();
    void tapped(int row, int column);

    ControllingPageState& m_state;
    ControllingExecutionStore& m_store;
    ControllingExecution::Kind m_kind;
    ControllingTableCard* m_table = nullptr;
    QList<KpiCard*> m_cards;
    // The entries the table's rows were made from; a tap reaches its entry here.
    QList<ControllingExecution::Entry> m_shown;
};

// The view of one of the three tabs, by its title; null for another tab.
QWidget* makeControllingExecutionView(ControllingPageState& state, const QString& tab);
