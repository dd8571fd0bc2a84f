#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/domain/company_profile.h"
#include "core/profile/profile_directory.h"
#include "modules.h"
#include "shell/shell_cloud.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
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
    EXPECT_EQ(p, (UserProfile{.name = QStringLiteral("Anna"),
                              .firm = QStringLiteral("Muster AG"),
                              .email = QStringLiteral("anna@muster.at")}));
    // A user name that is an address is no name; without an own firm the cloud company's.
    p = ShellCloud::profilePrefill(QStringLiteral("anna@muster.at"), CompanyProfile{}, QStringLiteral("Cloud GmbH"),
                                   QString());
    EXPECT_EQ(p, (UserProfile{.firm = QStringLiteral("Cloud GmbH")}));
}

TEST(ShellProfile, OnlyANewNonBlankNameBecomesTheSigner)
{
    CompanyProfile company;
    company.name = QStringLiteral("Muster AG");
    company.userName = QStringLiteral(" Anna Muster ");
    struct Case {
        QString name;
        std::optional<QString> signer;
    };
    for (const Case& c : {Case{QStringLiteral("Anna Muster"), std::nullopt}, Case{QStringLiteral("   "), std::nullopt},
                          Case{QStringLiteral(" Anna Huber "), QStringLiteral("Anna Huber")}}) {
        const std::optional<CompanyProfile> changed = ShellCloud::withSignerName(UserProfile{.name = c.name}, company);
        EXPECT_EQ(changed ? std::optional<QString>(changed->userName) : std::nullopt, c.signer) << c.name.toStdString();
        if (changed) {
            EXPECT_EQ(changed->name, QStringLiteral("Muster AG"));
        }
    }
}

TEST(ShellProfile, TheMenusDialogSavesTheNameAsTheCompanysSigner)
{
    freshStart();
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

    ShellCloud::openMyProfile(state);
    QDialog* dialog = shell.findChild<QDialog*>("profile");
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("profile.name");
    EXPECT_EQ(name->text(), "Anna Muster");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("profile.firm")->text(), "Muster AG");
    name->setText("Anna Huber");
    QTest::mouseClick(dialog->findChild<QPushButton*>("profile.save"), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return state.companyProfile.userName == "Anna Huber"; }));
    EXPECT_EQ(ProfileDirectory::instance().own().name, "Anna Huber");
    const ordered_json stored = ordered_json::parse(
        WorkspaceRepository(ZarnDatabase::instance()).readAppSetting("company.profile")->toStdString());
    EXPECT_EQ(stored["userName"], "Anna Huber");
    EXPECT_EQ(stored["name"], "Muster AG");
    EXPECT_EQ(state.userName(), "Anna Huber");

    // The next state of this process starts from the empty copies again.
    CompanyProfileRepository().save(CompanyProfile{});
    bool cleared = false;
    ProfileDirectory::instance().saveOwn(
        UserProfile{}, std::nullopt, true, [&](std::optional<QString>) { cleared = true; },
        [&](std::exception_ptr) { cleared = true; });
    ASSERT_TRUE(settle([&] { return cleared; }));
}

} // namespace
