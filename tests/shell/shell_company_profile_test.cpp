/*
 * Checks that loading the company profile takes the stored setting into the shell state and passes
 * its user name on.
 */
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "modules.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <gtest/gtest.h>

namespace {

using ShellTest::freshStart;
using ShellTest::settle;

TEST(ShellCompanyProfile, TheStartsLoadKeepsTheStoredProfileAndTakesItsUserName)
{
    freshStart();
    // Written straight to the settings, past the profile repository, so its cached copy does not
    // know these values yet.
    WorkspaceRepository(ZarnDatabase::instance())
        .writeAppSetting("company.profile", R"({"name":"Muster AG","userName":"Anna Muster","userRole":"Bauleitung"})");
    ZarnovaShellState state{ShellModules::standard()};
    // Before loading, the state holds whatever the repository has cached in this process, which is
    // why the test ends by saving an empty profile.
    EXPECT_EQ(state.companyProfile, CompanyProfileRepository::cached());

    bool loaded = false;
    state.loadCompanyProfile([&] { loaded = true; });
    ASSERT_TRUE(settle([&] { return loaded; }));
    EXPECT_EQ(state.companyProfile.name, "Muster AG");
    EXPECT_EQ(state.companyProfile.userRole, "Bauleitung");
    EXPECT_EQ(state.companyUserName, "Anna Muster");
    EXPECT_EQ(state.userName(), "Anna Muster");

    // The next state of this process starts from the empty copy again.
    CompanyProfileRepository().save(CompanyProfile{});
}

} // namespace
