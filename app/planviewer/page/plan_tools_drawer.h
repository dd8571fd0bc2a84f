#pragma once

#include "planviewer/document/plan_viewer_model.h"

#include <QFrame>
#include <QList>
#include <QString>

class PlanExportController;
class PlanMenuController;
class PlanToolCell;

// "Werkzeugkasten": every tool as a large labelled button, grouped like the toolbar, lying over
// the right edge of its parent from top to bottom while the page state's drawer flag is set. A
// button stays open after a click; only its close button and the toolbar's button close it.
class PlanToolsDrawer : public QFrame {
    Q_OBJECT
public:
    static constexpr int drawerWidth = 326;

    PlanToolsDrawer(PlanMenuController& menu, PlanExportController& exports, const PlanViewerModel& model,
                    QWidget* parent);

    void refreshState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        const char* label;
        const char* word;
    };

    void addSection(const QString& title, const QList<Item>& items);
    void placeOverParent();
    void applyTheme();

    PlanMenuController& m_menuModel;
    PlanExportController& m_exports;
    PlanViewerModel m_viewer;
    QWidget* m_list = nullptr;
    QList<PlanToolCell*> m_buttons;
};
