#include "shell/admin/admin_module.h"

#include "planviewer/classification_page.h"
#include "shell/admin/admin_area.h"
#include "shell/services/admin_navigation.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

class AreaNavigation : public AdminNavigation {
public:
    void openSection(ShellContext& context, const QString& key) override
    {
        if (auto* state = context.findModuleState<ShellAdminState>())
            state->adminSection = key;
        // One redraw: the area follows it when it already shows.
        context.goToModule(ShellAdminState::moduleIndex);
    }
    QString section(const ShellContext& context) const override
    {
        const auto* state = context.findModuleState<ShellAdminState>();
        return state ? state->adminSection : ShellAdminState::firstSection;
    }
};

} // namespace

void registerAdminModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor administration = ShellModuleDescriptor::named(
        ShellAdminState::moduleIndex, QStringLiteral("Administration"), QString(),
        {ShellSidebarArea::pinned, QString(), QStringLiteral("Administration"), QStringLiteral("tune")},
        QStringLiteral("datensicherung"));
    administration.page = [](ShellContext& context, int) -> QWidget* { return new AdminArea(context); };
    administration.makeState = ShellModuleDescriptor::stateOf<ShellAdminState>();
    modules.add(administration);
    modules.addAdminSection({QStringLiteral("klassifikation"), QStringLiteral("Klassifikation"), QString(),
                             QStringLiteral("account_tree"),
                             [](ShellContext&) -> QWidget* { return new ClassificationPage; }});
    modules.services.provide<AdminNavigation>(std::make_shared<AreaNavigation>());
}
