#pragma once

#include "core/ui/app_export.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

class QWidget;
class ShellContext;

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

    static ShellSidebarEntry top(const QString& label, const QString& icon)
    {
        return {ShellSidebarArea::top, QString(), label, icon};
    }
    static ShellSidebarEntry in(const QString& section, const QString& label, const QString& icon)
    {
        return {ShellSidebarArea::section, section, label, icon};
    }
};

// What the frame tells every module room.
enum class ShellEvent {
    projectSwitched, // the shell shows another project
    moduleShown,     // navigation showed the module of the given index
};

// The view settings and working data of one module room; each room derives its own struct.
struct ShellModuleState {
    virtual ~ShellModuleState() = default;
    // Called inside the frame's redraw of the event; `moduleIndex` is the module shown.
    virtual void shellEvent(ShellContext& context, ShellEvent event, int moduleIndex) {}
};

// Builds the page of a module; the index is the module shown, so one factory can serve several.
using ShellModulePage = std::function<QWidget*(ShellContext& context, int moduleIndex)>;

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
    // A module without a page of its own yet: it shows the placeholder.
    static ShellModuleDescriptor named(int index, const QString& label, const QString& icon, ShellSidebarEntry sidebar,
                                       const QString& helpArticle)
    {
        ShellModuleDescriptor descriptor;
        descriptor.index = index;
        descriptor.label = label;
        descriptor.icon = icon;
        descriptor.sidebar = std::move(sidebar);
        descriptor.helpArticle = helpArticle;
        return descriptor;
    }
};

// The services the modules of one shell provide to each other, found by their interface type
// (the small classes in shell/services/); each shell has its own. find<T>() is null while no module
// provides T, and the caller then goes without.
class ShellServices {
public:
    template <class T> void provide(std::shared_ptr<T> service)
    {
        m_services[std::type_index(typeid(T))] = std::move(service);
    }
    template <class T> void withdraw() { m_services.erase(std::type_index(typeid(T))); }
    template <class T> T* find() const
    {
        const auto found = m_services.find(std::type_index(typeid(T)));
        return found == m_services.end() ? nullptr : static_cast<T*>(found->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
};

// One section of the administration area (module 16), offered by the module that owns its page.
struct ShellAdminSection {
    QString key; // "firma", "konto", …
    QString label;
    QString subtitle;
    QString icon;
    // The page beside the area's rail; null: the area shows its placeholder.
    std::function<QWidget*(ShellContext& context)> page;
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
    QWidget* page(ShellContext& context, int index) const;

    // A section with a key already registered takes the place of the old one.
    void addAdminSection(ShellAdminSection section);
    // The section of the key, or null when no module offers it.
    const ShellAdminSection* adminSection(const QString& key) const;
    const QList<ShellAdminSection>& adminSections() const { return m_adminSections; }

    // One fresh state per room, keyed by room.
    std::map<QString, std::unique_ptr<ShellModuleState>> createStates() const;
    // The room of a module (its own index when it names none).
    static QString roomOf(const ShellModuleDescriptor& descriptor);
    QString roomOf(int index) const;

    ShellServices services;

private:
    QList<ShellModuleDescriptor> m_modules;
    QList<ShellAdminSection> m_adminSections;
    ShellModulePage m_placeholder;
};
