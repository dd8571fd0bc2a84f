#pragma once

#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QPainter;
class QRectF;
class QWidget;
class ShellContext;

// The projects page's search and filters; they live as long as the shell and are not saved.
struct ShellProjectsState : ShellModuleState {
    static constexpr int moduleIndex = 1;
    QString query;
    // None lets every value through (the drop-down's "Alle").
    std::optional<QString> statusFilter;
    std::optional<QString> phaseFilter;
    std::optional<QString> managerFilter;
    bool showArchived = false;
    // While a purge runs: a second purge and the cloud sync wait for its end.
    bool purgeRunning = false;
};

// Where the page's parts stand for a body width.
struct ProjectsPageLayout {
    bool panelBeside = false; // the portfolio panel right of the cards, else below them
    int cardsWidth = 0;
    int columns = 1;
    int cardWidth = 0;
    int tileWidth = 0;

    static constexpr int panelWidth = 312;
    static constexpr int panelGap = 14;
    static constexpr int spacing = 12;

    static ProjectsPageLayout forBodyWidth(int bodyWidth);
};

// What a project card's menu offers.
enum class ProjectMenuAction { edit, duplicate, exportPackage, archive, reactivate, remove };

// The action's key ("edit", "duplicate", "exportPackage", "archive", "reactivate", "delete"),
// which its menu entry carries as data; an unknown key gives none.
ZARN_APP_EXPORT QString name(ProjectMenuAction action);
ZARN_APP_EXPORT std::optional<ProjectMenuAction> parseProjectMenuAction(const QString& key);
inline bool operator==(ProjectMenuAction action, const QString& key)
{
    return name(action) == key;
}

// One entry of a project card's menu: its text and the action handed to handleProjectMenu.
struct ProjectMenuEntry {
    QString text;
    ProjectMenuAction action;
    bool dividerBefore = false;
    bool danger = false;
};

// The portfolio ring: the track, the share drawn clockwise from the top, round caps.
class ZARN_APP_EXPORT PortfolioRingPainter {
public:
    static void paint(QPainter& p, const QRectF& rect, double share, const QColor& track, const QColor& fill,
                      double stroke = 12.0);
};

// The projects module: the portfolio page with its filters and cards, and the dialogs that
// create and edit a project.
class ZARN_APP_EXPORT ShellProjects {
public:
    // The projects page of the shell (module 1).
    static QWidget* page(ShellContext& context, QWidget* parent = nullptr);

    // "Neues Projekt anlegen": creates the project and makes it the active one.
    static void showCreateProjectDialog(ShellContext& context, QWidget* parent);
    // "Projekt bearbeiten" for the project with the id; `closed` runs once the dialog has ended.
    // Nothing but `closed` for an unknown id.
    static void showEditProjectDialog(ShellContext& context, const QString& projectId, QWidget* parent,
                                      std::function<void()> closed = {});
    // "Projektstruktur" of the project with the id: its buildings, levels and rooms, every change
    // saved at once; nothing for an unknown id.
    static void showProjectStructureDialog(ShellContext& context, const QString& projectId, QWidget* parent);
    // The card's camera button: picks a cover, copies it into the images folder and saves; the
    // old cover goes once the saved workspace no longer names it. Nothing for an unknown id.
    static void changeProjectImageDirect(ShellContext& context, const QString& projectId);

    // After the workspace's active project changed, inside the redraw of the change: the old
    // project's issue state goes and every room hears of the switch.
    static void projectSwitched(ShellContext& context);

    // The projects the filters let through, in list order.
    static QList<ProjectInfo> listedProjects(const QList<ProjectInfo>& projects, const ShellProjectsState& filters);
    // "Alle", then the distinct trimmed project managers of all projects, sorted.
    static QStringList managerEntries(const QList<ProjectInfo>& projects);
    // The colour of a project's status pill in the current theme.
    static QColor statusColor(const ProjectInfo& project);
    // An end date as "dd.MM.\nyyyy"; a text that is no date unchanged.
    static QString milestoneBadge(const QString& endDate);

    // The entries of a card's menu, in the order shown. Actions of further project operations
    // are added here, to ProjectMenuAction and to handleProjectMenu.
    static QList<ProjectMenuEntry> projectMenuEntries(const ProjectInfo& project);
    // Runs one card menu action for the project with the id; an unknown id does nothing.
    static void handleProjectMenu(ShellContext& context, const QString& projectId, ProjectMenuAction action,
                                  QWidget* parent = nullptr);
    // The same by the action's key ("edit", "archive", "delete", …); an unknown key does nothing.
    static void handleProjectMenu(ShellContext& context, const QString& projectId, const QString& action,
                                  QWidget* parent = nullptr);

    // "Duplizieren": a copy of the project with its structure, plans and documents.
    static void duplicateProject(ShellContext& context, const QString& projectId, QWidget* parent);

    // Removes a project's previous cover once the record no longer points at it: only a file of
    // the project images folder is deleted; a cover elsewhere is kept and the log says so
    // ("Projektbild nicht gelöscht: " + path). Nothing for an empty path or `keepPath` itself.
    // For every place that replaces or removes a cover (card, edit dialog).
    static void removeReplacedCover(const QString& oldPath, const QString& keepPath = {});

    // "Projekt exportieren": builds the project's package, asks where to save it and writes it;
    // the outcome shows in the snack bar. Nothing for an unknown id.
    static void exportProjectPackage(ShellContext& context, const QString& projectId, QWidget* parent = nullptr);
    // "Projekt importieren": asks for a package file and adds its project (as a copy when it is
    // already there and the user wants one); every failure shows in a dialog.
    static void importProjectPackage(ShellContext& context, QWidget* parent = nullptr);
};
