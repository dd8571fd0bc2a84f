#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <memory>

class IssueCenterView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class ShellContext;
class IssueCounts;
struct ShellIssueCenterState;

// The page of one issue kind of the active project (modules 4, 5, 6). Its state lives in the
// shell's issue center state, so filters, sort and selection are shared by the three kinds; the
// page loads its list when the key of project, kind, search and change stamp moves and rebuilds
// from the state on every changed().
class ZARN_APP_EXPORT IssueCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit IssueCenterPage(ShellContext& context, QWidget* parent = nullptr);
    ~IssueCenterPage() override;

    ProjectIssueKind kind() const { return m_kind; }
    IssueCenterView* view() const { return m_view; }

    // Starts the load when its key moved and shows the state; runs after every redraw.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ColumnHeader;

    ShellIssueCenterState& center();
    // The frame's issue counts, or null.
    const IssueCounts* counts() const;
    QWidget* buildHeader();
    QWidget* buildFilterBar();
    QWidget* buildSelectionBar();
    QWidget* buildEmptyState();
    QComboBox* filterDropdown(const QString& key, const QStringList& options, QString ShellIssueCenterState::*field);
    void ensureLoad(const QString& projectId);
    void scheduleRefresh();
    void restyle();
    void connectView();
    // The visible issue of that selection key, or none.
    std::optional<ProjectIssue> visibleIssue(const QString& key);

    ShellContext& m_context;
    std::unique_ptr<ShellIssueCenterState> m_ownState;
    int m_module;
    ProjectIssueKind m_kind;
    QColor m_kindColor;
    bool m_refreshPending = false;

    QLabel* m_kindIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_project = nullptr;
    QLabel* m_openValue = nullptr;
    QLabel* m_overdueValue = nullptr;
    QLabel* m_doneValue = nullptr;
    QList<QComboBox*> m_filters;
    QPushButton* m_doneChip = nullptr;
    QLabel* m_countLabel = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionLabel = nullptr;
    ColumnHeader* m_columns = nullptr;
    QStackedLayout* m_body = nullptr;
    QWidget* m_skeleton = nullptr;
    IssueCenterView* m_view = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    QPushButton* m_clearSearch = nullptr;
};
