/*
 * Checks the auth calls over HTTP against a running test cloud, from sign-up through token refresh
 * and sign-out to the operator's commands. The fixture gives each test its own client, and fresh
 * addresses keep the accounts of the tests apart. Where a test needs other settings it starts an
 * extra server and sends its calls there. The expected phrases and status codes are part of the
 * contract with the client program, so changing one in the server means changing both.
 */
#include "cloud_env.h"

#include <cctype>
#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Upper-cases an address to check that case makes no second account. The cast to unsigned char is
// needed because toupper is undefined for negative values.
std::string shouted(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class CloudAuth : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets the unset
        // client.
        if (!CloudEnv::info())
            GTEST_SKIP() << "Die Test-Cloud (cloud_env) läuft nicht.";
        client = std::make_unique<CloudEnv::Client>(CloudEnv::info()->port);
    }
    CloudEnv::Reply signIn(const std::string& email, const std::string& password)
    {
        return client->send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
    }
    // Tests with an extra server pass its client as via; otherwise the refresh would go to the
    // shared server and its settings.
    CloudEnv::Reply refresh(const std::string& token, CloudEnv::Client* via = nullptr)
    {
        return (via ? via : client.get())
            ->send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
    }
    std::unique_ptr<CloudEnv::Client> client;
};

TEST_F(CloudAuth, PasswordGrantGivesTheSessionTheProgramReads)
{
    const std::string email = CloudEnv::freshEmail("grant");
    // Signs up with blanks around the address, while the sign-in and the expected answer use the
    // bare one, so the blanks have to be trimmed on the way.
    CloudEnv::signUp(*client, "  " + email + " ", "geheim-123", "Anna Bau");

    const CloudEnv::Reply reply = signIn(email, "geheim-123");
    ASSERT_EQ(reply.status, 200) << reply.text;
    for (const char* key : {"access_token", "token_type", "expires_in", "expires_at", "refresh_token", "user"})
        EXPECT_TRUE(reply.body.contains(key)) << key;
    EXPECT_EQ(reply.body["token_type"], "bearer");
    EXPECT_EQ(reply.body["expires_in"], 3600);
    // 43 characters are 32 random bytes in base64url without padding, as newToken makes them.
    EXPECT_EQ(reply.body["access_token"].get<std::string>().size(), 43u);
    EXPECT_NE(reply.body["access_token"], reply.body["refresh_token"]);
    EXPECT_EQ(reply.body["user"]["email"], email);
    EXPECT_EQ(reply.body["user"]["user_metadata"]["display_name"], "Anna Bau");

    const std::string access = reply.body["access_token"];
    // The access token has to lead back to the same user as the sign-in answer.
    const CloudEnv::Reply user = client->send("GET", "/auth/v1/user", nullptr, access);
    ASSERT_EQ(user.status, 200) << user.text;
    EXPECT_EQ(user.body["id"], reply.body["user"]["id"]);

    // The display name changes only the metadata key given.
    const CloudEnv::Reply renamed =
        client->send("PUT", "/auth/v1/user", {{"data", {{"display_name", "Anna B."}}}}, access);
    ASSERT_EQ(renamed.status, 200) << renamed.text;
    EXPECT_EQ(renamed.body["user_metadata"]["display_name"], "Anna B.");
    // This call does not change a password, even with a valid token.
    EXPECT_EQ(client->send("PUT", "/auth/v1/user", {{"password", "neues-passwort"}}, access).status, 422);
}

TEST_F(CloudAuth, FailuresCarryThePhrasesTheProgramMatches)
{
    const std::string email = CloudEnv::freshEmail("fail");
    CloudEnv::signUp(*client, email);
    // One refused call and its expected answer; name only labels a failure in the output.
    struct Case {
        const char* name;
        std::string method;
        std::string target;
        json body;
        int status;
        std::string message;
    };
    // A wrong password and an unknown address expect the same status and message, so the answer
    // does not tell whether an account exists. The second account uses the upper-cased address and
    // still has to count as registered.
    const Case cases[] = {
        {"wrong password",
         "POST",
         "/auth/v1/token?grant_type=password",
         {{"email", email}, {"password", "falsch-123"}},
         400,
         "Invalid login credentials"},
        {"unknown address",
         "POST",
         "/auth/v1/token?grant_type=password",
         {{"email", CloudEnv::freshEmail("nobody")}, {"password", "geheim-123"}},
         400,
         "Invalid login credentials"},
        {"second account",
         "POST",
         "/auth/v1/signup",
         {{"email", shouted(email)}, {"password", "anderes-123"}},
         422,
         "User already registered"},
        {"short password",
         "POST",
         "/auth/v1/signup",
         {{"email", CloudEnv::freshEmail("short")}, {"password", "kurz"}},
         422,
         "Password should be at least 8 characters"},
        {"no address",
         "POST",
         "/auth/v1/signup",
         {{"email", "kein-at-zeichen"}, {"password", "geheim-123"}},
         400,
         "Die E-Mail-Adresse ist ungültig."},
        {"recover",
         "POST",
         "/auth/v1/recover",
         {{"email", email}},
         501,
         "Dieser Cloud-Server verschickt keine E-Mails – das Passwort setzt der Betreiber zurück."},
        {"unknown refresh token",
         "POST",
         "/auth/v1/token?grant_type=refresh_token",
         {{"refresh_token", "nicht-ausgegeben"}},
         400,
         "Die Anmeldung ist nicht mehr gültig – bitte neu anmelden."},
        {"unknown grant", "POST", "/auth/v1/token?grant_type=magic", json::object(), 400,
         "Unbekannte Anmeldeart (grant_type)."},
        {"user without token", "GET", "/auth/v1/user", nullptr, 401,
         "Der Zugangsschlüssel ist abgelaufen oder unbekannt."},
        {"unknown path", "GET", "/auth/v1/nothing", nullptr, 404, "Unbekannter Pfad /auth/v1/nothing."},
    };
    for (const Case& c : cases) {
        const CloudEnv::Reply reply = client->send(c.method, c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
        // value() gives an empty text when msg is missing, so the comparison fails with the case's
        // name instead of throwing.
        EXPECT_EQ(reply.body.value("msg", ""), c.message) << c.name;
    }
    // Goes through sendRaw because the text is no JSON and cannot be passed as a json value.
    const CloudEnv::Reply notJson = client->sendRaw("POST", "/auth/v1/signup", "{kein json", {});
    EXPECT_EQ(notJson.status, 400);
}

TEST_F(CloudAuth, EveryCallNeedsThePublishableKey)
{
    // The first key has the right form and differs from the default key in its last character
    // only, so a check of form or beginning would not be enough. The second lacks the form
    // altogether.
    for (const std::string& key :
         {std::string("zarn_publishable_Qm4tPzR8wVn2Jc6hXd0Ls5Fb7Ke3Ug8"), std::string("falsch")}) {
        CloudEnv::Client wrong(CloudEnv::info()->port, key);
        const CloudEnv::Reply reply =
            wrong.send("POST", "/auth/v1/signup", {{"email", CloudEnv::freshEmail("key")}, {"password", "geheim-123"}});
        EXPECT_EQ(reply.status, 401) << key;
        EXPECT_EQ(reply.body.value("msg", ""), "Invalid API key");
        // The key is asked for even on the health call, which involves no account.
        EXPECT_EQ(wrong.send("GET", "/health").status, 401);
    }
    // A header that is present but empty counts as no key.
    const CloudEnv::Reply missing = client->sendRaw("GET", "/auth/v1/user", "", {{"apikey", ""}});
    EXPECT_EQ(missing.status, 401);
}

TEST_F(CloudAuth, RefreshTokenWorksOnceAndAQuickRetryGetsAnotherPair)
{
    const std::string email = CloudEnv::freshEmail("refresh");
    const json first = CloudEnv::signUp(*client, email);
    ASSERT_TRUE(first.contains("refresh_token")) << first.dump();

    // The same first token is spent here and again in the retry below; refresh_reuse_interval, 10
    // seconds by default, is what lets the second use pass.
    const CloudEnv::Reply second = refresh(first["refresh_token"]);
    ASSERT_EQ(second.status, 200) << second.text;
    EXPECT_NE(second.body["access_token"], first["access_token"]);
    // A client that lost the answer retries within the grace period.
    const CloudEnv::Reply retry = refresh(first["refresh_token"]);
    ASSERT_EQ(retry.status, 200) << retry.text;
    EXPECT_NE(retry.body["refresh_token"], second.body["refresh_token"]);
    // The retry must not end the pair handed out before it, since the client may have received
    // either one.
    for (const CloudEnv::Reply* pair : {&second, &retry})
        EXPECT_EQ(client->send("GET", "/auth/v1/user", nullptr, pair->body["access_token"]).status, 200);
    // A pair from a retry can be refreshed like any other.
    EXPECT_EQ(refresh(retry.body["refresh_token"]).status, 200);
}

TEST_F(CloudAuth, RefreshTokenUsedTwiceWithoutGraceEndsTheSession)
{
    // An interval of 0 leaves no grace, so a second use of the token counts as reuse at once.
    CloudEnv::ExtraServer strict({"refresh_reuse_interval=0"});
    ASSERT_GT(strict.port(), 0);
    CloudEnv::Client via(strict.port());
    const json first = CloudEnv::signUp(via, CloudEnv::freshEmail("reuse"));

    const CloudEnv::Reply newer = refresh(first["refresh_token"], &via);
    ASSERT_EQ(newer.status, 200) << newer.text;
    const CloudEnv::Reply reused = refresh(first["refresh_token"], &via);
    EXPECT_EQ(reused.status, 400) << reused.text;
    // The reuse ends the whole session: the newer access token, valid until then, is refused, and
    // so is its refresh token below.
    EXPECT_EQ(via.send("GET", "/auth/v1/user", nullptr, newer.body["access_token"]).status, 401);
    EXPECT_EQ(refresh(newer.body["refresh_token"], &via).status, 400);
}

TEST_F(CloudAuth, SignOutEndsTheSessionOnly)
{
    const std::string email = CloudEnv::freshEmail("logout");
    const json first = CloudEnv::signUp(*client, email);
    // A second session of the same account, to show below that the sign-out leaves it alone. The
    // password is the one signUp uses when none is given.
    const CloudEnv::Reply other = signIn(email, "geheim-123");
    ASSERT_EQ(other.status, 200);

    EXPECT_EQ(client->send("POST", "/auth/v1/logout?scope=local", json::object(), first["access_token"]).status, 204);
    // The access token ends at once instead of living out its lifetime, and the refresh token of
    // the same session goes with it.
    EXPECT_EQ(client->send("GET", "/auth/v1/user", nullptr, first["access_token"]).status, 401);
    EXPECT_EQ(refresh(first["refresh_token"]).status, 400);
    EXPECT_EQ(client->send("GET", "/auth/v1/user", nullptr, other.body["access_token"]).status, 200);
}

TEST_F(CloudAuth, UnconfirmedAccountSignsInOnlyAfterTheOperatorConfirms)
{
    // With confirm=admin a sign-up creates the account but no session, so its answer carries the
    // address and no tokens.
    CloudEnv::ExtraServer byOperator({"confirm=admin"});
    ASSERT_GT(byOperator.port(), 0);
    CloudEnv::Client via(byOperator.port());
    const std::string email = CloudEnv::freshEmail("confirm");

    const json pending = CloudEnv::signUp(via, email);
    EXPECT_FALSE(pending.contains("access_token")) << pending.dump();
    EXPECT_EQ(pending.value("email", ""), email);
    // With a wrong password the answer is the usual one; only someone who knows the password
    // learns that the confirmation is pending.
    const json wrong =
        via.send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "falsch-123"}}).body;
    EXPECT_EQ(wrong.value("msg", ""), "Invalid login credentials");
    CloudEnv::Reply before =
        via.send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "geheim-123"}});
    EXPECT_EQ(before.status, 400);
    EXPECT_EQ(before.body.value("msg", ""), "Email not confirmed");

    // The command works beside the running server, which accepts the very next sign-in without a
    // restart.
    ASSERT_EQ(CloudEnv::cloudDev("user confirm '" + email + "'"), 0);
    const CloudEnv::Reply after =
        via.send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "geheim-123"}});
    EXPECT_EQ(after.status, 200) << after.text;
}

TEST_F(CloudAuth, OperatorCommandsAddResetAndRevoke)
{
    const std::string email = CloudEnv::freshEmail("operator");
    std::string out;
    // The password is passed apart from the command line, as a text ending in a line break. The
    // output is caught only to explain a failure.
    ASSERT_EQ(
        CloudEnv::cloudDev("user add '" + email + "' --unconfirmed --name 'Bauleitung Ost'", "erstes-pw-1\n", &out), 0)
        << out;
    EXPECT_EQ(signIn(email, "erstes-pw-1").body.value("msg", ""), "Email not confirmed");
    // A second account for the same address makes the command fail with a nonzero status.
    EXPECT_NE(CloudEnv::cloudDev("user add '" + email + "'", "erstes-pw-1\n"), 0);
    ASSERT_EQ(CloudEnv::cloudDev("user confirm '" + email + "'"), 0);
    const CloudEnv::Reply session = signIn(email, "erstes-pw-1");
    ASSERT_EQ(session.status, 200) << session.text;
    EXPECT_EQ(session.body["user"]["user_metadata"]["display_name"], "Bauleitung Ost");

    // A new password ends the sessions of the old one.
    EXPECT_NE(CloudEnv::cloudDev("user password '" + email + "'", "kurz\n"), 0);
    ASSERT_EQ(CloudEnv::cloudDev("user password '" + email + "'", "zweites-pw-2\n"), 0);
    EXPECT_EQ(client->send("GET", "/auth/v1/user", nullptr, session.body["access_token"]).status, 401);
    EXPECT_EQ(signIn(email, "erstes-pw-1").status, 400);
    const CloudEnv::Reply again = signIn(email, "zweites-pw-2");
    ASSERT_EQ(again.status, 200);

    ASSERT_EQ(CloudEnv::cloudDev("user revoke '" + email + "'", "", &out), 0);
    // Exactly one session is left to revoke, the one just opened, because the new password had
    // already ended the earlier one.
    EXPECT_NE(out.find("\"revokedSessions\":1"), std::string::npos) << out;
    EXPECT_EQ(client->send("GET", "/auth/v1/user", nullptr, again.body["access_token"]).status, 401);
    // An address without an account is an error, not a command that quietly does nothing.
    EXPECT_NE(CloudEnv::cloudDev("user confirm '" + CloudEnv::freshEmail("none") + "'"), 0);
}

TEST_F(CloudAuth, FiveFailedSignInsOfOneAccountPauseIt)
{
    const std::string email = CloudEnv::freshEmail("limit");
    const std::string neighbour = CloudEnv::freshEmail("neighbour");
    CloudEnv::signUp(*client, email);
    CloudEnv::signUp(*client, neighbour);
    // Five is the default of signin_max_failures. The fifth failure is still answered with 400;
    // only the sixth attempt meets the pause and gets 429.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signIn(email, "falsch-123").status, 400) << i;
    // Even the right password waits now; another account does not.
    const CloudEnv::Reply paused = signIn(email, "geheim-123");
    EXPECT_EQ(paused.status, 429);
    EXPECT_EQ(paused.body.value("msg", ""), "Zu viele Anmeldeversuche – bitte in einer Minute erneut versuchen.");
    // The failures are counted per account and not per client, as both accounts sign in over the
    // same one.
    EXPECT_EQ(signIn(neighbour, "geheim-123").status, 200);
}

} // namespace
