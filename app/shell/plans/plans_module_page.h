#pragma once

#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"
#include "shell/shell_context.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class PlanViewerPage;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class ZarnElidedLabel;

// The embedded plan viewer of module 2: a bar naming project, plan and revision with the way back
// to the plan manager, over the plan viewer page of the active project. It lives as long as the
// module and the project stay; another plan of that project goes to the same page as a tab.
class ZARN_APP_EXPORT EmbeddedPlanViewer : public QWidget {
    Q_OBJECT
public:
    explicit EmbeddedPlanViewer(ShellContext& context, QWidget* parent = nullptr);
    ~EmbeddedPlanViewer() override;

    PlanViewerPage* page() const { return m_page; }
    const std::optional<ProjectPlan>& shownPlan() const { return m_plan; }
    const std::optional<PlanRevision>& shownRevision() const { return m_revision; }

    // Closes the viewer page, which writes its final save (once, however often it is asked).
    void closePage();

private:
    void follow();
    void followActiveTab();
    void refreshBar();
    void restyle();
    void openInPage(const ProjectPlan& plan, const PlanRevision& revision);

    ShellGuard m_context;
    std::optional<ProjectPlan> m_plan;
    std::optional<PlanRevision> m_revision;
    // The active tab's label while it holds a PDF of no plan; the bar then names it without a pill.
    std::optional<QString> m_looseTab;
    PlanViewerPage* m_page = nullptr;
    QWidget* m_bar = nullptr;
    QHBoxLayout* m_barRow = nullptr;
    QLabel* m_buildingIcon = nullptr;
    QLabel* m_project = nullptr;
    QLabel* m_placeholder = nullptr;
    QLabel* m_chevron = nullptr;
    ZarnElidedLabel* m_planLabel = nullptr;
    QWidget* m_pill = nullptr;
    QString m_pillText;
    QRgb m_pillBackground = 0;
};

// Module 2's page: the plan manager while the viewer is closed, else the embedded viewer. It
// follows the redraws itself, because the shell builds it once per module and project.
class ZARN_APP_EXPORT PlansModulePage : public QWidget {
    Q_OBJECT
public:
    explicit PlansModulePage(ShellContext& context, QWidget* parent = nullptr);

    QWidget* manager() const { return m_manager; }
    EmbeddedPlanViewer* viewer() const { return m_viewer; }

private:
    void follow();

    ShellGuard m_context;
    QString m_projectId;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_manager;
    QPointer<EmbeddedPlanViewer> m_viewer;
};
