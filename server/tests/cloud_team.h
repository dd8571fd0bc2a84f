/*
 * Gives tests a fixture with two ways into the test cloud: an HTTPS client that acts as a
 * signed-up user, and a direct database connection for looking behind the server. SetUp() only
 * opens these two; a test creates accounts with user() or the whole cast with buildTeam(). The
 * helpers rpc(), get() and change() send a user's token as bearer, so the rights under test are
 * those of the user passed in.
 */
#pragma once

#include "cloud_env.h"
#include "pg.h"

#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

// Accounts, a company and a shared project on the test cloud, for the tests of the team tables
// and of what builds on them.
namespace CloudTests {

// The token is the one from the sign-up answer and is not renewed here.
struct TeamUser {
    std::string email;
    std::string id;
    std::string token;
};

// Percent-encodes every byte except ASCII letters, digits and "-_.~", so that a value can stand in
// a query: a space becomes %20, a slash %2F, and a UTF-8 "ä" its two bytes %C3%A4.
inline std::string encoded(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// A company C of owner A with admin M and member N, its shared project P with the viewer B of
// another firm and the lead L; S belongs to nothing. Built anew per test, with fresh accounts.
class CloudTeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp() with both pointers still null; the test body then does
        // not run.
        if (!CloudEnv::info())
            GTEST_SKIP() << "Die Test-Cloud (cloud_env) läuft nicht.";
        client = std::make_unique<CloudEnv::Client>(CloudEnv::info()->port);
        admin = std::make_unique<ZarnCloud::PgConnection>(
            ZarnCloud::PgConnectParams{{"host", CloudEnv::info()->pgSocket},
                                       {"dbname", CloudEnv::info()->pgDatabase},
                                       {"user", CloudEnv::info()->pgUser}});
    }

    TeamUser user(const std::string& tag, const std::string& name)
    {
        TeamUser u;
        u.email = CloudEnv::freshEmail(tag);
        const nlohmann::json answer = CloudEnv::signUp(*client, u.email, "geheim-123", name);
        u.token = answer.value("access_token", "");
        u.id = answer["user"].value("id", "");
        // EXPECT instead of ASSERT, because ASSERT needs a function that returns void.
        EXPECT_FALSE(u.token.empty()) << answer.dump();
        return u;
    }
    CloudEnv::Reply rpc(const TeamUser& u, const std::string& function,
                        const nlohmann::json& params = nlohmann::json::object())
    {
        return client->send("POST", "/rest/v1/rpc/" + function, params, u.token);
    }
    CloudEnv::Reply get(const TeamUser& u, const std::string& query)
    {
        return client->send("GET", "/rest/v1/" + query, nullptr, u.token);
    }
    // Uses sendRaw() because send() cannot carry the Prefer header. The default asks for no rows
    // in the answer; a test that wants to see them passes another preference.
    CloudEnv::Reply change(const TeamUser& u, const std::string& method, const std::string& query,
                           const nlohmann::json& values = nullptr, const std::string& prefer = "return=minimal")
    {
        return client->sendRaw(method, "/rest/v1/" + query, values.is_null() ? std::string() : values.dump(),
                               {{"Authorization", "Bearer " + u.token}, {"Prefer", prefer}});
    }
    // The result is JSON text, so a string keeps its quotes: Kita comes back as "Kita" with them.
    // Unless exactly one row is found, the raw answer is returned, which makes a failed comparison
    // show what came instead.
    std::string value(const TeamUser& u, const std::string& query, const char* key)
    {
        const CloudEnv::Reply reply = get(u, query);
        return reply.body.is_array() && reply.body.size() == 1 ? reply.body[0][key].dump() : reply.text;
    }
    // The invitee signs in and takes over what was offered.
    void invite(const TeamUser& by, const TeamUser& who, const nlohmann::json& params)
    {
        nlohmann::json body = params;
        body["p_email"] = who.email;
        const CloudEnv::Reply invited = rpc(by, "zarn_invite", body);
        // A failed ASSERT leaves only this helper; the caller goes on with the failure recorded.
        ASSERT_EQ(invited.status, 200) << invited.text;
        const CloudEnv::Reply accepted = rpc(who, "zarn_accept_invitations");
        ASSERT_EQ(accepted.status, 200) << accepted.text;
    }
    void buildTeam()
    {
        a = user("a", "Anna Inhaber");
        m = user("m", "Max Admin");
        n = user("n", "Nina Mitglied");
        b = user("b", "Bernd Planer");
        l = user("l", "Lena Leitung");
        s = user("s", "Sven Fremd");
        const CloudEnv::Reply created = rpc(a, "zarn_create_company", {{"p_name", " Bau Muster GmbH "}});
        ASSERT_EQ(created.status, 200) << created.text;
        company = created.body.get<std::string>();
        // The process id and the start of the owner's id keep the name apart from other runs. It
        // holds a space and a slash on purpose of nothing but its format, so queries need
        // projectQ: "P 4711/ab12cd34" becomes "P%204711%2Fab12cd34".
        project = "P " + std::to_string(::getpid()) + "/" + a.id.substr(0, 8);
        projectQ = encoded(project);
        const CloudEnv::Reply shared =
            rpc(a, "zarn_share_project",
                {{"p_project", project}, {"p_company", company}, {"p_number", "2026-01"}, {"p_name", "Kita"}});
        ASSERT_EQ(shared.status, 200) << shared.text;
        invite(a, m, {{"p_company", company}, {"p_role", "admin"}});
        invite(a, n, {{"p_company", company}, {"p_role", "member"}});
        invite(a, b,
               {{"p_company", company},
                {"p_project", project},
                {"p_role", "viewer"},
                {"p_firm", "Planer GmbH"},
                {"p_functions", {"termine"}}});
        // The inviter is M, so this must follow M's own invitation, whose acceptance gives M the
        // admin role.
        invite(m, l, {{"p_company", company}, {"p_project", project}, {"p_role", "lead"}});
    }
    // Counts the rows that the request role sees for the given user id, bypassing the server. Role
    // and id are both local to the transaction, so the ROLLBACK returns the shared connection to
    // its own role. The count comes back as text, such as "3".
    std::string countAsApi(const std::string& uid, const std::string& table)
    {
        admin->execScript("BEGIN; SET LOCAL ROLE zarn_api");
        admin->exec("SELECT set_config('zarn.uid', $1, true)", {uid});
        const std::string count = admin->exec("SELECT count(*) FROM zarn." + admin->identifier(table)).scalar();
        admin->execScript("ROLLBACK");
        return count;
    }

    std::unique_ptr<CloudEnv::Client> client;
    std::unique_ptr<ZarnCloud::PgConnection> admin;
    TeamUser a, m, n, b, l, s;
    std::string company, project, projectQ;
};

} // namespace CloudTests
