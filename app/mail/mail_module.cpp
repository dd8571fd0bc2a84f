#include "mail/mail_module.h"

#include "core/workspace/zarn_workspace.h"
#include "mail/mail_page.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

// The page state outlives the page: its fetch goes on while the page is built again, and its
// search text stays for the next project.
struct MailModuleState : ShellModuleState {
    static constexpr int moduleIndex = 20;
    ProjectMailPageState page;
};

QWidget* mailPage(ShellContext& context)
{
    if (context.workspace().projects().isEmpty())
        return nullptr;
    const ProjectInfo& active = context.workspace().activeProject();
    auto* page =
        new ProjectMailPage(context.moduleState<MailModuleState>().page, {active.id, active.number, active.name});
    page->setProperty("moduleIndex", MailModuleState::moduleIndex);
    return page;
}

} // namespace

void registerMailModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor mail = ShellModuleDescriptor::named(
        MailModuleState::moduleIndex, QStringLiteral("Schriftverkehr"), QStringLiteral("mail"),
        ShellSidebarEntry::in(QStringLiteral("documents"), QStringLiteral("Schriftverkehr"), QStringLiteral("mail")),
        QStringLiteral("schriftverkehr"));
    mail.page = [](ShellContext& context, int) { return mailPage(context); };
    mail.makeState = ShellModuleDescriptor::stateOf<MailModuleState>();
    modules.add(mail);
}
