#include "help/help_module.h"

#include "help/report_problem_dialog.h"

namespace {

class ProblemReportHelp : public HelpService {
public:
    explicit ProblemReportHelp(std::shared_ptr<HelpService> base) : m_base(std::move(base)) {}

    QWidget* openHelpCenter(QWidget* over, const QString& articleId, const QString& pageLabel) override
    {
        return m_base->openHelpCenter(over, articleId, pageLabel);
    }
    std::optional<QString> articleTitle(const QString& articleId) override { return m_base->articleTitle(articleId); }
    void reportProblem(QWidget* over, const QString& pageLabel) override { showReportProblemDialog(over, pageLabel); }
    bool openLink(const QString& address) override { return m_base->openLink(address); }

private:
    std::shared_ptr<HelpService> m_base;
};

} // namespace

std::shared_ptr<HelpService> helpServiceWithProblemReport(std::shared_ptr<HelpService> base)
{
    return std::make_shared<ProblemReportHelp>(std::move(base));
}
