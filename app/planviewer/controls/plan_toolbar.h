#pragma once

#include "core/plan/plan_enums.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class PlanScaleMenu;
class PlanViewerSession;
class QComboBox;
class QFrame;
class QToolButton;

// The plan viewer's primary tool row: the measuring tools, the markup kind, the scale menu and
// the file actions of the active plan. Follows the page's refreshes in place.
class PlanToolbar : public QWidget {
    Q_OBJECT
public:
    explicit PlanToolbar(PlanViewerSession& page, QWidget* parent = nullptr);

    // A compact toolbar cell with the icon and label; disabled without an action. The tooltip is
    // the hint, or label + " – " + hint when the hint neither equals nor starts with the label.
    static QToolButton* compactToolTap(bool selected, const QString& icon, const QString& label,
                                       std::function<void()> action, const QString& hint, QWidget* parent);
    static void setCellSelected(QToolButton* cell, bool selected);
    static QString markupKindLabel(PlanMarkupKind kind);

    PlanScaleMenu* scaleMenu() const { return m_scale; }
    void refreshState();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* toolButton(PlanTool tool, const QString& icon, const QString& label, const char* name);
    QToolButton* fileButton(const QString& icon, const QString& label, const char* name, std::function<void()> action);
    void chooseMarkupKind(int index);
    void applyTheme();

    PlanViewerSession& m_page;
    QList<std::pair<PlanTool, QToolButton*>> m_tools;
    QComboBox* m_markupKind = nullptr;
    PlanScaleMenu* m_scale = nullptr;
    QList<QToolButton*> m_fileButtons;
    QList<QFrame*> m_dividers;
    int m_fullWidth = 0;
    bool m_fileButtonsCompact = false;
};
