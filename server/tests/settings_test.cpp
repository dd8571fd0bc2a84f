/*
 * Gives single name=value strings to setAssignment() and compares whether it throws SettingsError
 * with the verdict listed beside each string.
 */
#include "settings.h"

#include <gtest/gtest.h>

TEST(CloudSettings, AssignmentsAreCheckedByName)
{
    struct Case {
        const char* assignment;
        bool accepted;
    };
    const Case cases[] = {
        {"port=0", true},
        {"port=65536", false},
        {"threads=abc", false},
        {"refresh_reuse_interval=0", true},
        {"confirm=admin", true},
        {"confirm=mail", false},
        {"anon_key=zarn_publishable_Qm4tPzR8wVn2Jc6hXd0Ls5Fb7Ke3Ug9", true},
        {"anon_key=zarn_publishable_short", false},
        {"anon_key=other_publishable_Qm4tPzR8wVn2Jc6hXd0Ls5Fb7Ke3Ug9", false},
        {"no_such_setting=1", false},
        {"=1", false},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps an accepted value from influencing the next one. An
        // exception of another type is not caught and fails the test.
        ZarnCloud::Settings settings;
        bool accepted = true;
        try {
            settings.setAssignment(c.assignment);
        } catch (const ZarnCloud::SettingsError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.assignment;
    }
}
