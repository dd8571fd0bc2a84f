#pragma once

#include <QMenuBar>

class PlanMenuController;
class QMenu;

// The menu row above the plan viewer's toolbar: the viewer's eight menus. Each menu is filled
// from the state when it opens, so its enabled entries and labels are always the present ones.
class PlanMenuRow : public QMenuBar {
    Q_OBJECT
public:
    explicit PlanMenuRow(PlanMenuController& model, QWidget* parent = nullptr);

    // The menu under the title; null for none.
    QMenu* menu(const QString& title) const;

private:
    void fill(QMenu* menu, qsizetype index);
    void applyTheme();

    PlanMenuController& m_menuModel;
    QList<QMenu*> m_menus;
};
