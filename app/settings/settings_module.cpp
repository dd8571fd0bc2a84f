/*
 * Hooks the settings pages and the profile dialog into the shell. Registration only hands over
 * factories; a page is built when its factory is called with a ShellContext. The callbacks made
 * here that reach the shell hold a ShellGuard by value and test it first, because they may run
 * after the shell has gone.
 */
#include "settings/settings_module.h"

#include "core/profile/profile_directory.h"
#include "settings/appearance_page.h"
#include "settings/backup_page.h"
#include "settings/company_profile_page.h"
#include "settings/my_profile_dialog.h"
#include "settings/templates_page.h"
#include "shell/services/profile_dialog.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

namespace {

// A page's notices and failures go to the shell's snack bar while the shell is there.
template <class Inputs> void showMessagesInTheShell(const ShellGuard& guard, Inputs& inputs)
{
    // Fits only inputs that have both notice and failure. Each lambda copies the guard, as the
    // caller's local one ends with the factory.
    inputs.notice = [guard](const QString& text, int milliseconds) {
        if (guard)
            guard->showSnack(text, milliseconds);
    };
    inputs.failure = [guard](const QString& text) {
        if (guard)
            guard->showErrorSnack(text);
    };
}

QWidget* companyProfilePage(ShellContext& context)
{
    const ShellGuard guard(context);
    CompanyProfilePageInputs inputs;
    inputs.onSaved = [guard](const CompanyProfile& profile) {
        if (guard)
            guard->setOwnCompany(profile);
    };
    showMessagesInTheShell(guard, inputs);
    return new CompanyProfilePage(std::move(inputs));
}

QWidget* backupPage(ShellContext& context)
{
    const ShellGuard guard(context);
    BackupPageInputs inputs;
    showMessagesInTheShell(guard, inputs);
    return new BackupPage(std::move(inputs));
}

QWidget* templatesPage(ShellContext& context)
{
    const ShellGuard guard(context);
    TemplatesPageInputs inputs;
    // Set by hand, since TemplatesPageInputs has no notice for the helper above to fill. The store
    // stays unset, so the page takes the one in the data folder.
    inputs.failure = [guard](const QString& text) {
        if (guard)
            guard->showErrorSnack(text);
    };
    return new TemplatesPage(std::move(inputs));
}

class MyProfile : public ProfileDialog {
public:
    void showMyProfile(ShellContext& context, const UserProfile& prefill,
                       std::function<void(std::optional<UserProfile>)> answer) override
    {
        const ShellGuard guard(context);
        MyProfileDialog::Callbacks callbacks;
        callbacks.answer = std::move(answer);
        // Captures the guard rather than context, so the callback does not rely on that reference
        // still being valid when it runs.
        callbacks.note = [guard](const QString& text) {
            if (guard)
                guard->showSnack(text);
        };
        MyProfileDialog::open(context.dialogParent(), ProfileDirectory::instance(), prefill, std::move(callbacks));
    }
};

} // namespace

void registerSettingsModule(ShellModuleRegistry& modules)
{
    // One MyProfile is shared through the service; it adds no fields, so a call leaves nothing
    // behind in it.
    modules.services.provide<ProfileDialog>(std::make_shared<MyProfile>());
    modules.addAdminSection(
        {QStringLiteral("firma"), QStringLiteral("Firma"), QString(), QStringLiteral("business"), companyProfilePage});
    modules.addAdminSection({QStringLiteral("vorlagen"), QStringLiteral("Vorlagen"), QString(),
                             QStringLiteral("description"), templatesPage});
    modules.addAdminSection(
        {QStringLiteral("darstellung"), QStringLiteral("Darstellung"), QString(), QStringLiteral("palette"),
         [](ShellContext& context) -> QWidget* { return new AppearancePage(context.themeController()); }});
    modules.addAdminSection(
        {QStringLiteral("sicherung"), QStringLiteral("Sicherung"), QString(), QStringLiteral("backup"), backupPage});
}
