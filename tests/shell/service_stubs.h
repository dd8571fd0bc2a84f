/*
 * Lets a test replace services of the shell by objects that pass their calls on to std::function
 * members. A stub is registered in ShellServices under its interface type, so code that asks for
 * the interface gets the stub. The help and cloud stubs start without functions and answer with
 * null, false or empty values until a test sets some. The other three get their function on
 * construction and call it unchecked, so it must not be empty: calling an empty std::function
 * throws std::bad_function_call.
 */
#pragma once

// Services for tests, each answering through the function it is given.

#include "shell/services/cloud_account.h"
#include "shell/services/defect_reports.h"
#include "shell/services/help_service.h"
#include "shell/services/model_viewer.h"
#include "shell/services/plan_viewer_program.h"
#include "shell/shell_module_registry.h"

#include <functional>
#include <memory>

struct PlanViewerProgramStub : PlanViewerProgram {
    explicit PlanViewerProgramStub(std::function<QString()> answer) : answer(std::move(answer)) {}
    // Asks the function anew on each call, so a test can change the path between two calls through
    // a captured variable.
    QString program() const override { return answer(); }
    std::function<QString()> answer;
};

inline void providePlanViewerProgram(ShellServices& services, std::function<QString()> answer)
{
    services.provide<PlanViewerProgram>(std::make_shared<PlanViewerProgramStub>(std::move(answer)));
}

// The help entry points of the program, each replaceable by a function; without one nothing opens.
struct HelpStub : HelpService {
    std::function<QWidget*(QWidget*, const QString&, const QString&)> onOpenHelpCenter;
    std::function<std::optional<QString>(const QString&)> onArticleTitle;
    std::function<bool(const QString&)> onOpenLink;

    QWidget* openHelpCenter(QWidget* over, const QString& articleId, const QString& pageLabel) override
    {
        // Without a function the result is null, which callers see as no help centre opened.
        return onOpenHelpCenter ? onOpenHelpCenter(over, articleId, pageLabel) : nullptr;
    }
    std::optional<QString> articleTitle(const QString& articleId) override
    {
        return onArticleTitle ? onArticleTitle(articleId) : std::nullopt;
    }
    void reportProblem(QWidget*, const QString&) override {}
    // False without a function, so a link counts as opened only when the test's function says so.
    bool openLink(const QString& address) override { return onOpenLink && onOpenLink(address); }
};

// The shell's help as a stub whose functions a test sets.
inline HelpStub& helpStub(ShellServices& services)
{
    // Each call makes and registers a new stub. The reference stays valid only while the stub is
    // still held by its owner, since the local pointer ends here.
    auto stub = std::make_shared<HelpStub>();
    services.provide<HelpService>(stub);
    return *stub;
}

struct CloudAccountStub : CloudAccount {
    std::function<bool()> onSignedIn;
    std::function<QString()> onEmail;
    std::function<QString()> onCompanyName;
    std::function<ShellCloudStatus()> onStatus;
    std::function<void()> onSync;

    // Signed out unless the test's function says otherwise.
    bool signedIn() const override { return onSignedIn && onSignedIn(); }
    QString email() const override { return onEmail ? onEmail() : QString(); }
    QString companyName() const override { return onCompanyName ? onCompanyName() : QString(); }
    ShellCloudStatus status() const override { return onStatus ? onStatus() : ShellCloudStatus{}; }
    // Runs onSync and then done before returning, so a caller's follow-up happens within the call
    // and not later, as it might with a real account.
    void sync(std::function<void()> done) override
    {
        if (onSync)
            onSync();
        if (done)
            done();
    }
    void openMyProfile() override {}
    void signOut() override {}
};

inline CloudAccountStub& cloudStub(ShellServices& services)
{
    auto stub = std::make_shared<CloudAccountStub>();
    services.provide<CloudAccount>(stub);
    return *stub;
}

struct ModelViewerStub : ModelViewer {
    explicit ModelViewerStub(std::function<void(ShellContext&, const ShellModelView&)> onOpen)
        : onOpen(std::move(onOpen))
    {
    }
    void open(ShellContext& context, const ShellModelView& view) override { onOpen(context, view); }
    std::function<void(ShellContext&, const ShellModelView&)> onOpen;
};

struct DefectReportsStub : DefectReports {
    explicit DefectReportsStub(
        std::function<void(ShellContext&, const ShellDefectReportRequest&, std::function<void()>)> onOpen)
        : onOpen(std::move(onOpen))
    {
    }
    void open(ShellContext& context, const ShellDefectReportRequest& request, std::function<void()> done) override
    {
        // Hands done over to the test's function and does not call it here; that function decides
        // whether and when the report counts as finished.
        onOpen(context, request, std::move(done));
    }
    std::function<void(ShellContext&, const ShellDefectReportRequest&, std::function<void()>)> onOpen;
};
