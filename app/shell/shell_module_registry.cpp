/*
 * Keeps the descriptors of the shell's modules and admin sections and answers lookups on them by
 * module index or section key. Modules register through add(); the other methods search that list
 * and supply fallbacks for an unknown index or an empty field. Pages come from the descriptors'
 * factories, and modules with the same room share one state object.
 */
#include "shell/shell_module_registry.h"

#include <algorithm>

// An index occurs once: a second registration replaces the first at its old position, so the order
// of the list does not change. Pointers from find() and sidebarEntries() point into this list; do
// not keep them across a call of add().
void ShellModuleRegistry::add(ShellModuleDescriptor descriptor)
{
    for (ShellModuleDescriptor& known : m_modules)
        if (known.index == descriptor.index) {
            known = std::move(descriptor);
            return;
        }
    m_modules.append(std::move(descriptor));
}

const ShellModuleDescriptor* ShellModuleRegistry::find(int index) const
{
    for (const ShellModuleDescriptor& descriptor : m_modules)
        if (descriptor.index == index)
            return &descriptor;
    return nullptr;
}

// Modules without an icon are left out. The result is sorted by index, while sidebarEntries keeps
// the order of registration.
QList<ShellModuleItem> ShellModuleRegistry::moduleItems() const
{
    QList<ShellModuleItem> items;
    for (const ShellModuleDescriptor& descriptor : m_modules)
        if (!descriptor.icon.isEmpty())
            items.append({descriptor.index, descriptor.icon, descriptor.label});
    std::stable_sort(items.begin(), items.end(),
                     [](const ShellModuleItem& a, const ShellModuleItem& b) { return a.index < b.index; });
    return items;
}

QString ShellModuleRegistry::label(int index) const
{
    const ShellModuleDescriptor* descriptor = find(index);
    return descriptor && !descriptor->label.isEmpty() ? descriptor->label : QStringLiteral("ZARNOVA");
}

QString ShellModuleRegistry::helpArticle(int index) const
{
    const ShellModuleDescriptor* descriptor = find(index);
    return descriptor && !descriptor->helpArticle.isEmpty() ? descriptor->helpArticle : defaultHelpArticle;
}

// No value means the module is unknown or sits outside the sections; an empty string would be a
// section without a name.
std::optional<QString> ShellModuleRegistry::sectionOf(int index) const
{
    const ShellModuleDescriptor* descriptor = find(index);
    if (!descriptor || descriptor->sidebar.area != ShellSidebarArea::section)
        return std::nullopt;
    return descriptor->sidebar.section;
}

// `section` matters only for the section area and is ignored for the others.
QList<const ShellModuleDescriptor*> ShellModuleRegistry::sidebarEntries(ShellSidebarArea area,
                                                                        const QString& section) const
{
    QList<const ShellModuleDescriptor*> entries;
    for (const ShellModuleDescriptor& descriptor : m_modules)
        if (descriptor.sidebar.area == area &&
            (area != ShellSidebarArea::section || descriptor.sidebar.section == section))
            entries.append(&descriptor);
    return entries;
}

// The placeholder steps in when the module is unknown, has no page factory or its factory returns
// null. Without a placeholder the result is null, so the caller must check it.
QWidget* ShellModuleRegistry::page(ShellContext& state, int index) const
{
    const ShellModuleDescriptor* descriptor = find(index);
    if (descriptor && descriptor->page)
        if (QWidget* page = descriptor->page(state, index))
            return page;
    return m_placeholder ? m_placeholder(state, index) : nullptr;
}

void ShellModuleRegistry::addAdminSection(ShellAdminSection section)
{
    for (ShellAdminSection& known : m_adminSections)
        if (known.key == section.key) {
            known = std::move(section);
            return;
        }
    m_adminSections.append(std::move(section));
}

const ShellAdminSection* ShellModuleRegistry::adminSection(const QString& key) const
{
    for (const ShellAdminSection& section : m_adminSections)
        if (section.key == key)
            return &section;
    return nullptr;
}

// A module without a room gets one named after its index: index 7 gives "7". A module that names
// its room "7" would therefore share its state.
QString ShellModuleRegistry::roomOf(const ShellModuleDescriptor& descriptor)
{
    return descriptor.room.isEmpty() ? QString::number(descriptor.index) : descriptor.room;
}

QString ShellModuleRegistry::roomOf(int index) const
{
    const ShellModuleDescriptor* descriptor = find(index);
    return descriptor ? roomOf(*descriptor) : QString::number(index);
}

// Creates one state per room, from the first registered descriptor of that room that has a
// factory. The caller owns the states.
std::map<QString, std::unique_ptr<ShellModuleState>> ShellModuleRegistry::createStates() const
{
    std::map<QString, std::unique_ptr<ShellModuleState>> states;
    for (const ShellModuleDescriptor& descriptor : m_modules) {
        const QString room = roomOf(descriptor);
        // Looks the room up before calling the factory, so no second state is built only to be
        // thrown away.
        if (descriptor.makeState && states.find(room) == states.end())
            states.emplace(room, descriptor.makeState());
    }
    return states;
}
