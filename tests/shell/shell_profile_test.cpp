/*
 * Checks how a user's profile is prefilled, when its name replaces the company's signer, and how
 * the profile dialog carries both through to storage and sync. The first two tests call plain
 * functions with values. The dialog test works on the database and the profile directory shared by
 * the whole process, so it stores its company before the state loads it and empties both profiles
 * at the end.
 */
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/domain/company_profile.h"
#include "core/profile/profile_directory.h"
#include "modules.h"
#include "shell/shell_cloud.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/fake_cloud.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using ShellTest::freshStart;
using ShellTest::settle;

TEST(ShellProfile, ThePrefillTakesTheUserNameTheFirmAndTheSessionsEmail)
{
    CompanyProfile company;
    company.name = QStringLiteral("Muster AG");
    UserProfile p = ShellCloud::profilePrefill(QStringLiteral("Anna"), company, QStringLiteral("Cloud GmbH"),
                                               QStringLiteral("anna@muster.at"));
    // The fields not named here keep their defaults, so the comparison also fails if the prefill
    // sets anything else.
    EXPECT_EQ(p, (UserProfile{.name = QStringLiteral("Anna"),
                              .firm = QStringLiteral("Muster AG"),
                              .email = QStringLiteral("anna@muster.at")}));
    // A user name that is an address is no name; without an own firm the cloud company's.
    p = ShellCloud::profilePrefill(QStringLiteral("anna@muster.at"), CompanyProfile{}, QStringLiteral("Cloud GmbH"),
                                   QString());
    // The address given as user name is dropped, not moved to the email field, which stays empty
    // because the session's email was empty.
    EXPECT_EQ(p, (UserProfile{.firm = QStringLiteral("Cloud GmbH")}));
}

TEST(ShellProfile, OnlyANewNonBlankNameBecomesTheSigner)
{
    CompanyProfile company;
    company.name = QStringLiteral("Muster AG");
    // The stored signer has blanks around it on purpose: "Anna Muster" in the first case must
    // still count as the same name.
    company.userName = QStringLiteral(" Anna Muster ");
    struct Case {
        QString name;
        std::optional<QString> signer;
    };
    // An unchanged name and a blank one give no new company; " Anna Huber " gives one whose signer
    // is trimmed to "Anna Huber".
    for (const Case& c : {Case{QStringLiteral("Anna Muster"), std::nullopt}, Case{QStringLiteral("   "), std::nullopt},
                          Case{QStringLiteral(" Anna Huber "), QStringLiteral("Anna Huber")}}) {
        const std::optional<CompanyProfile> changed = ShellCloud::withSignerName(UserProfile{.name = c.name}, company);
        // Turns the optional company into an optional name, so that "no change" and "changed to
        // this name" fit into one comparison.
        EXPECT_EQ(changed ? std::optional<QString>(changed->userName) : std::nullopt, c.signer) << c.name.toStdString();
        if (changed) {
            EXPECT_EQ(changed->name, QStringLiteral("Muster AG"));
        }
    }
}

// Signed in: a new signer name is followed by one sync run.
TEST(ShellProfile, TheMenusDialogSavesTheNameAsTheCompanysSigner)
{
    freshStart();
    FakeCloud cloud;
    // The session's address is the one expected in the dialog's email field further down.
    cloud.signedInAs = CloudSession{QStringLiteral("u-1"), QStringLiteral("anna@muster.at"), {}};
    // Has to be written before `loadCompanyProfile` runs, since the dialog's name and firm are
    // expected to come from this setting.
    WorkspaceRepository(ZarnDatabase::instance())
        .writeAppSetting("company.profile", R"({"name":"Muster AG","userName":"Anna Muster"})");
    ZarnovaShellState state{ShellModules::standard()};
    bool loaded = false;
    state.loadCompanyProfile([&] { loaded = true; });
    ASSERT_TRUE(settle([&] { return loaded; }));
    QWidget shell;
    state.setShellWidget(&shell);
    shell.resize(1024, 700);
    shell.show();

    // The dialog is looked up among the children of `shell`. The visibility check skips one that
    // has closed but is not yet deleted, which matters for the second call.
    auto openDialog = [&shell, &state]() -> QDialog* {
        ShellCloud::openMyProfile(state);
        for (QDialog* dialog : shell.findChildren<QDialog*>("profile"))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("profile.name");
    EXPECT_EQ(name->text(), "Anna Muster");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("profile.firm")->text(), "Muster AG");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("profile.email")->text(), "anna@muster.at");
    name->setText("Anna Huber");
    QTest::mouseClick(dialog->findChild<QPushButton*>("profile.save"), Qt::LeftButton);
    // Saving goes on after the click returns, so the new signer and the sync run are waited for
    // before anything is compared.
    ASSERT_TRUE(settle([&] { return state.companyProfile.userName == "Anna Huber"; }));
    ASSERT_TRUE(settle([&] { return cloud.syncRuns == 1; }));
    EXPECT_EQ(ProfileDirectory::instance().own().name, "Anna Huber");
    // Reads the setting back from the database instead of trusting the state, and shows that the
    // new signer left the firm's name as it was.
    const ordered_json stored = ordered_json::parse(
        WorkspaceRepository(ZarnDatabase::instance()).readAppSetting("company.profile")->toStdString());
    EXPECT_EQ(stored["userName"], "Anna Huber");
    EXPECT_EQ(stored["name"], "Muster AG");
    EXPECT_EQ(state.userName(), "Anna Huber");

    // The same name again: no sync run, nothing stored.
    const QPointer<QDialog> again = openDialog();
    // The QPointer turns null once the dialog is deleted; the test uses that below as the sign
    // that the second save has closed it.
    ASSERT_NE(again, nullptr);
    QTest::mouseClick(again->findChild<QPushButton*>("profile.save"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return again.isNull(); }));
    // The condition never becomes true, so this waits up to its limit and gives an unwanted second
    // sync run time to show up. Comparing the counter at once could miss it.
    ZarnSettle::until([] { return false; }, 200);
    EXPECT_EQ(cloud.syncRuns, 1);

    // The next state of this process starts from the empty copies again.
    CompanyProfileRepository().save(CompanyProfile{});
    bool cleared = false;
    // Success and failure both set `cleared`, so the test waits for the end of the save, whatever
    // its outcome.
    ProfileDirectory::instance().saveOwn(
        UserProfile{}, std::nullopt, true, [&](std::optional<QString>) { cleared = true; },
        [&](std::exception_ptr) { cleared = true; });
    ASSERT_TRUE(settle([&] { return cleared; }));
}

} // namespace
