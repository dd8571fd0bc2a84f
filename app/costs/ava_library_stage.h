#pragma once

#include "core/data/zarn_row.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class AvaPageState;
class LibraryNodeModel;
class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

// The libraries stage: the list of active libraries, or the detail view of the open one with its
// node list (a painted list: a real book holds tens of thousands of nodes) and the pane of the
// selected position, 3 : 1. Built for the state as it is; the page builds it anew when the open
// library changes or the counter is raised.
class AvaLibraryStage : public QWidget {
    Q_OBJECT
public:
    explicit AvaLibraryStage(AvaPageState& state, QWidget* parent = nullptr);

    // The detail view's node list (null in the list view).
    QListView* nodeList() const { return m_nodes; }

private:
    QWidget* buildList();
    void showLibraries(const ZarnRows& rows);
    QWidget* buildDetail(const ZarnRow& library);
    void showNodes(const ZarnRows& nodes);
    void showSelection();

    AvaPageState& m_state;
    QLabel* m_badge = nullptr;
    QStackedWidget* m_body = nullptr;
    QVBoxLayout* m_entries = nullptr;
    QListView* m_nodes = nullptr;
    LibraryNodeModel* m_model = nullptr;
    QVBoxLayout* m_pane = nullptr;
    QWidget* m_paneContent = nullptr;
    ZarnRow m_library;
};
