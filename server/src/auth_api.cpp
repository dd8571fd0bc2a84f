/*
 * Answers the sign-in, sign-up, token renewal, logout and user calls of the cloud server.
 * Decisions about accounts and sessions fall in SQL functions: a handler takes its fields from the
 * JSON body, passes them on and turns the returned JSON into a reply, an error through
 * replyFailure() or tokens through replyTokens(). New tokens are made here and the database calls
 * carry only their SHA-256 hashes, so the reply is the one place where the plain values go out. A
 * handler that replies with an error and returns normally still has its transaction committed by
 * runCall().
 */
#include "router.h"
#include "tokens.h"

#include <httplib.h>

namespace ZarnCloud {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The English phrases are the ones the program matches to show its own German texts.
struct AuthFailure {
    const char* code;
    int status;
    const char* message;
};

// The codes are the "error" values of the SQL functions and have to match them letter by letter;
// one without a row here ends as a 500 in replyFailure().
constexpr AuthFailure kFailures[] = {
    {"invalid_credentials", 400, "Invalid login credentials"},
    {"not_confirmed", 400, "Email not confirmed"},
    {"user_exists", 422, "User already registered"},
    {"weak_password", 422, "Password should be at least 8 characters"},
    {"long_password", 422, "Das Passwort darf höchstens 72 Byte lang sein."},
    {"invalid_email", 400, "Die E-Mail-Adresse ist ungültig."},
    {"rate_limited", 429, "Zu viele Anmeldeversuche – bitte in einer Minute erneut versuchen."},
    {"refresh_not_found", 400, "Die Anmeldung ist nicht mehr gültig – bitte neu anmelden."},
    {"session_revoked", 400, "Die Anmeldung ist nicht mehr gültig – bitte neu anmelden."},
    {"refresh_reused", 400,
     "Die Anmeldung wurde beendet, weil ein Erneuerungsschlüssel zweimal benutzt wurde – bitte "
     "neu anmelden."},
};

// True means the reply is written and the handler must not write another. It returns instead of
// throwing an ApiError, because an exception would roll back what the SQL function stored while
// refusing.
bool replyFailure(ApiCall& call, const json& result)
{
    if (!result.contains("error"))
        return false;
    const std::string code = result["error"].get<std::string>();
    for (const AuthFailure& failure : kFailures) {
        if (code == failure.code) {
            replyError(call.response, failure.status, failure.message);
            return true;
        }
    }
    replyError(call.response, 500, "Unerwarteter Fehler der Anmeldung.");
    return true;
}

// A missing field and one of another type both give "", so {"password": 12345678} reaches the SQL
// function as an empty password rather than raising a type error.
std::string textField(const json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An empty scalar becomes a null value, which currentUser() and updateUser() take as "no such
// account". Text that is not JSON throws and ends the call with a rollback.
json callJson(ApiCall& call, const std::string& sql, const PgParams& params)
{
    const std::string text = call.db.exec(sql, params).scalar();
    return text.empty() ? json() : json::parse(text);
}

// The answer of the token and sign-up calls with a session.
void replyTokens(ApiCall& call, const json& result, const std::string& access, const std::string& refresh)
{
    ordered_json body;
    body["access_token"] = access;
    body["token_type"] = "bearer";
    body["expires_in"] = call.settings.accessTokenLifetime;
    body["expires_at"] = result["session"]["expires_at"];
    body["refresh_token"] = refresh;
    body["user"] = result["user"];
    // The token and sign-up routes run without a user, so call.uid is still empty here; runCall()
    // copies it to the access log after the commit.
    call.uid = result["user"].value("id", "");
    replyJson(call.response, 200, body);
}

// One pair serves one call: the hashes are computed from the same strings that replyTokens() hands
// out. If the SQL function refuses, the pair is simply dropped.
struct TokenPair {
    std::string access = newToken();
    std::string refresh = newToken();
    std::string accessHash() const { return byteaText(sha256(access)); }
    std::string refreshHash() const { return byteaText(sha256(refresh)); }
};

void passwordGrant(ApiCall& call)
{
    const auto body = jsonObjectBody(call);
    // Nothing is replied here, so the handlers rely on jsonObjectBody() having answered when it
    // returns no body.
    if (!body)
        return;
    const TokenPair pair;
    // The limits for failed sign-ins go along as parameters, so the SQL function does the counting
    // and this process keeps no state about attempts.
    const json result =
        callJson(call, "SELECT zarn.auth_sign_in($1, $2, $3, $4, $5, $6, $7)",
                 {textField(*body, "email"), textField(*body, "password"), pair.accessHash(), pair.refreshHash(),
                  std::to_string(call.settings.accessTokenLifetime), std::to_string(call.settings.signinMaxFailures),
                  std::to_string(call.settings.signinWindow)});
    if (!replyFailure(call, result))
        replyTokens(call, result, pair.access, pair.refresh);
}

void refreshGrant(ApiCall& call)
{
    const auto body = jsonObjectBody(call);
    if (!body)
        return;
    const std::string token = textField(*body, "refresh_token");
    // Answered without a database call, with the same text as refresh_not_found, so the program
    // needs no case of its own for an empty token.
    if (token.empty()) {
        replyError(call.response, 400, "Die Anmeldung ist nicht mehr gültig – bitte neu anmelden.");
        return;
    }
    const TokenPair pair;
    const json result = callJson(call, "SELECT zarn.auth_refresh($1, $2, $3, $4, $5)",
                                 {byteaText(sha256(token)), pair.accessHash(), pair.refreshHash(),
                                  std::to_string(call.settings.accessTokenLifetime),
                                  std::to_string(call.settings.refreshReuseInterval)});
    if (!replyFailure(call, result))
        replyTokens(call, result, pair.access, pair.refresh);
}

void token(ApiCall& call)
{
    // A missing parameter reads as "" and falls through to the 400 below.
    const std::string grant = call.request.get_param_value("grant_type");
    if (grant == "password")
        passwordGrant(call);
    else if (grant == "refresh_token")
        refreshGrant(call);
    else
        replyError(call.response, 400, "Unbekannte Anmeldeart (grant_type).");
}

void signUp(ApiCall& call)
{
    const auto body = jsonObjectBody(call);
    if (!body)
        return;
    const auto data = body->find("data");
    // Anything but an object is replaced by {}, so the jsonb parameter is an object in each case.
    const json metadata = data != body->end() && data->is_object() ? *data : json::object();
    const bool confirm = call.settings.confirm == "auto";
    const TokenPair pair;
    const json result =
        callJson(call, "SELECT zarn.auth_sign_up($1, $2, $3::jsonb, $4, $5, $6, $7)",
                 {textField(*body, "email"), textField(*body, "password"), metadata.dump(), confirm ? "true" : "false",
                  pair.accessHash(), pair.refreshHash(), std::to_string(call.settings.accessTokenLifetime)});
    if (replyFailure(call, result))
        return;
    // Without a "session" in the result the account exists but is not signed in: the reply is then
    // the bare user object, and the tokens made above are never handed out.
    if (result.contains("session"))
        replyTokens(call, result, pair.access, pair.refresh);
    else
        replyJson(call.response, 200, result["user"]);
}

void recover(ApiCall& call)
{
    // A success that sends nothing would leave the user waiting for a mail.
    replyError(call.response, 501,
               "Dieser Cloud-Server verschickt keine E-Mails – das Passwort setzt der Betreiber zurück.");
}

void logout(ApiCall& call)
{
    // The route demands a user, so runCall() has already resolved this token and it cannot be
    // empty here.
    call.db.exec("SELECT zarn.auth_logout($1)", {byteaText(sha256(call.bearerToken))});
    call.response.status = 204;
}

void currentUser(ApiCall& call)
{
    // No id is passed: runCall() has set zarn.uid for this transaction, and the function has no
    // other input to tell whose account is meant.
    const json user = callJson(call, "SELECT zarn.auth_current_user()", {});
    if (user.is_null())
        replyError(call.response, 401, "Das Konto gibt es nicht mehr.");
    else
        replyJson(call.response, 200, user);
}

void updateUser(ApiCall& call)
{
    const auto body = jsonObjectBody(call);
    if (!body)
        return;
    // The mere presence of a key counts, even with null as its value, and the whole call is
    // refused: "data" sent beside "email" is not stored either.
    if (body->contains("email") || body->contains("password")) {
        replyError(call.response, 422, "E-Mail-Adresse und Passwort ändert bei diesem Cloud-Server der Betreiber.");
        return;
    }
    const auto data = body->find("data");
    const json metadata = data != body->end() && data->is_object() ? *data : json::object();
    const json user = callJson(call, "SELECT zarn.auth_update_current_user($1::jsonb)", {metadata.dump()});
    if (user.is_null())
        replyError(call.response, 401, "Das Konto gibt es nicht mehr.");
    else
        replyJson(call.response, 200, user);
}

} // namespace

// The third value is needsUser. With true, runCall() answers 401 before the handler runs if the
// token resolves to no user; the first three routes must stay false because their callers have no
// session yet.
void addAuthRoutes(Router& router)
{
    router.add({"POST", "/auth/v1/token", false, token});
    router.add({"POST", "/auth/v1/signup", false, signUp});
    router.add({"POST", "/auth/v1/recover", false, recover});
    router.add({"POST", "/auth/v1/logout", true, logout});
    router.add({"GET", "/auth/v1/user", true, currentUser});
    router.add({"PUT", "/auth/v1/user", true, updateUser});
}

} // namespace ZarnCloud
