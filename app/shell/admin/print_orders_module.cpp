/*
 * Registers the print and plot page with the shell, under the index that the page class itself
 * declares.
 */
#include "shell/admin/print_orders_module.h"

#include "core/workspace/zarn_workspace.h"
#include "shell/admin/print_orders_page.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

void registerPrintOrdersModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor orders = ShellModuleDescriptor::named(
        PrintOrdersPage::moduleIndex, QStringLiteral("Druck & Plot"), QStringLiteral("print"),
        ShellSidebarEntry::in(QStringLiteral("documents"), QStringLiteral("Druck & Plot"), QStringLiteral("print")),
        QStringLiteral("druck-plot"));
    orders.page = [](ShellContext& context, int) -> QWidget* {
        // The page reads the active project in its constructor, so without any project none is
        // made.
        if (context.workspace().projects().isEmpty())
            return nullptr;
        return new PrintOrdersPage(context);
    };
    modules.add(orders);
}
