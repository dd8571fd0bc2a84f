/*
 * Puts one object without state of its own behind the shell's help interface and hands each call
 * on to the page, the library, the dialog or the link opener.
 */
#include "help/help_module.h"

#include "core/help/help_library.h"
#include "core/platform/file_opener.h"
#include "help/help_center_page.h"
#include "help/report_problem_dialog.h"
#include "shell/services/help_service.h"
#include "shell/shell_module_registry.h"

namespace {

class HelpRoom : public HelpService {
public:
    QWidget* openHelpCenter(QWidget* over, const QString& articleId, const QString& pageLabel) override
    {
        return HelpCenterPage::open(over, articleId, pageLabel);
    }
    std::optional<QString> articleTitle(const QString& articleId) override
    {
        // An unknown id gives no value instead of an empty title.
        if (const std::optional<HelpArticle> article = HelpLibrary::builtIn().byId(articleId))
            return article->title;
        return std::nullopt;
    }
    void reportProblem(QWidget* over, const QString& pageLabel) override { showReportProblemDialog(over, pageLabel); }
    // The caller logs a failure in its own words.
    bool openLink(const QString& address) override { return FileOpener::tryOpenLink(address); }
};

} // namespace

void registerHelpModule(ShellModuleRegistry& modules)
{
    // Registered under the interface, since the class itself has no name outside this file.
    modules.services.provide<HelpService>(std::make_shared<HelpRoom>());
}
