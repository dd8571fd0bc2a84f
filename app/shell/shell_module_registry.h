#pragma once

#include "core/ui/app_export.h"
#include "shell/shell_help.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;
class ZarnovaShellState;

// One named module: its index, an icon name and its German label.
struct ShellModuleItem {
    int index = 0;
    QString icon;
    QString label;
};

// Where a module stands in the sidebar.
enum class ShellSidebarArea {
    none,    // no entry (reached from other pages)
    top,     // the entries above the sections
    section, // inside the foldable section `ShellSidebarEntry::section`
    pinned,  // below the scrolling list
};

struct ShellSidebarEntry {
    ShellSidebarArea area = ShellSidebarArea::none;
    QString section; // key of the navigation section, for ShellSidebarArea::section
    QString label;
    QString icon;
};

// The view settings and working data of one module room; each room derives its own struct.
struct ShellModuleState {
    virtual ~ShellModuleState() = default;
};

// Builds the page of a module; the index is the module shown, so one factory can serve several.
using ShellModulePage = std::function<QWidget*(ZarnovaShellState& state, int moduleIndex)>;

// Everything the shell knows of one module.
struct ShellModuleDescriptor {
    int index = 0;
    // The module's name in the top bar, on its placeholder and for the help centre.
    QString label;
    // The icon of the module's item; a module without one is not a named module item.
    QString icon;
    ShellSidebarEntry sidebar;
    QString helpArticle;
    // Null: the page of a module without a page of its own.
    ShellModulePage page;
    // Modules of one room share its state; empty: the module is a room of its own.
    QString room;
    std::function<std::unique_ptr<ShellModuleState>()> makeState;

    template <class T> static std::function<std::unique_ptr<ShellModuleState>()> stateOf()
    {
        return [] { return std::make_unique<T>(); };
    }
};

// What the top bar needs of the cloud; empty (signed out) until the cloud hooks fill it in.
struct ShellCloudStatus {
    bool running = false;
    std::optional<QDateTime> lastSync; // local time
};
struct ShellCloudPort {
    std::function<bool()> signedIn;
    std::function<QString()> email;
    std::function<QString()> companyName;
    std::function<ShellCloudStatus()> status;
    std::function<void()> sync;
    std::function<void()> openMyProfile;
    std::function<void()> signOut;
};

// What the defect report dialog is opened with.
struct ShellDefectReportRequest {
    QString projectId;
    QString projectLocation;
    QString projectName;
    QString projectNumber;
    bool includeTasks = false;
    QStringList selectedIssueIds;
};

// A model to show in the 3D view, with the element to select.
struct ShellModelView {
    QString cacheFolder;
    QString modelId;
    QString filePath;
    QString projectId;
    QString modelName;
    QString selectGuid;
};

// The neighbouring services one shell works with; each shell has its own.
struct ShellServices {
    ShellCloudPort cloud;
    ShellHelp::Hooks help;
    // The project list's step after a cloud run: `done` gets true when it shared local projects
    // into the cloud, `failed` any error. Empty: nothing is reconciled.
    std::function<void(ZarnovaShellState&, std::function<void(bool shared)> done,
                       std::function<void(std::exception_ptr)> failed)>
        projectPresence;
    // The program started for the detached plan viewer; empty: this executable.
    std::function<QString()> planViewerProgram;
    // The defect report dialog; `done` once it has closed. Empty until the report dialog is there.
    std::function<void(ZarnovaShellState&, const ShellDefectReportRequest&, std::function<void()> done)> defectReport;
    // Opens a model in the 3D view over the shell. Empty until the 3D view is there.
    std::function<void(ZarnovaShellState&, const ShellModelView&)> openModel3d;
};

// The modules of one shell, in the order the sidebar lists them, and the shell's services.
class ZARN_APP_EXPORT ShellModuleRegistry {
public:
    static inline const QString defaultHelpArticle = QStringLiteral("erste-schritte");

    // A descriptor with an index already registered takes the place of the old one.
    void add(ShellModuleDescriptor descriptor);
    // The page of an index without a descriptor or page factory.
    void setPlaceholder(ShellModulePage page) { m_placeholder = std::move(page); }

    const QList<ShellModuleDescriptor>& modules() const { return m_modules; }
    const ShellModuleDescriptor* find(int index) const;

    // The named module items by index.
    QList<ShellModuleItem> moduleItems() const;
    // The module's label; "ZARNOVA" for an index without one.
    QString label(int index) const;
    // The help article of the module; the first steps for one without its own.
    QString helpArticle(int index) const;
    // The key of the sidebar section holding the module, or none.
    std::optional<QString> sectionOf(int index) const;
    // The modules with an entry in the area (and section), in sidebar order.
    QList<const ShellModuleDescriptor*> sidebarEntries(ShellSidebarArea area, const QString& section = {}) const;
    // The page for a module index: its own page, else (also when its factory gives none) the
    // placeholder.
    QWidget* page(ZarnovaShellState& state, int index) const;

    // One fresh state per room, keyed by room.
    std::map<QString, std::unique_ptr<ShellModuleState>> createStates() const;
    // The room of a module (its own index when it names none).
    static QString roomOf(const ShellModuleDescriptor& descriptor);
    QString roomOf(int index) const;

    ShellServices services;

private:
    QList<ShellModuleDescriptor> m_modules;
    ShellModulePage m_placeholder;
};
