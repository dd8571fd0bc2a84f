#pragma once

#include "core/data/zarn_row.h"

#include <QWidget>

class AvaPageState;
class LvListModel;
class QLabel;
class QStackedWidget;
class ZarnTableView;

// The LV stage's list: the head row with the import and new buttons and the count, four tiles of
// key figures, and the table of the project's LVs (a painted list model) or its empty state. A tap
// on a row opens the LV in the editor; its delete action asks first. Built for the state as it is;
// the page builds it anew when the counter is raised.
class AvaLvListStage : public QWidget {
    Q_OBJECT
public:
    explicit AvaLvListStage(AvaPageState& state, QWidget* parent = nullptr);

    // The table of LVs (null while loading or empty).
    ZarnTableView* table() const { return m_table; }
    LvListModel* model() const { return m_model; }

    // The table's column of the row action.
    static constexpr int actionColumn = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTenders(const ZarnRows& tenders);
    // Four tiles in a row where they have room for their figures, else two rows of two.
    void placeTiles();
    QWidget* buildEmpty();

    AvaPageState& m_state;
    QLabel* m_badge = nullptr;
    QWidget* m_tiles = nullptr;
    QList<QWidget*> m_cards;
    int m_tileColumns = 0;
    QStackedWidget* m_body = nullptr;
    ZarnTableView* m_table = nullptr;
    LvListModel* m_model = nullptr;
};

// The body of stage 0: the LV editor of the open tender (keyed "lveditor-" + id + "-" + counter),
// else the LV list.
QWidget* makeAvaLvStage(AvaPageState& state);
