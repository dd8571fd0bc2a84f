/*
 * Sends REST and RPC requests to the cloud server as different users and checks what each may
 * read, change, invite, share or delete in companies and projects. Most tests call buildTeam()
 * first, act as one user and then read the result back as another, because a write that reached no
 * row still answers 204. One test compares the server's JSON with the database's, one starts its
 * own server on a separate database, and the last calls the query parser alone. German messages
 * are often compared word for word, so rewording them on the server fails here.
 */
#include "cloud_env.h"
#include "cloud_team.h"
#include "migrations.h"
#include "pg.h"
#include "rest_query.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

using CloudTests::CloudTeam;
using CloudTests::encoded;
using CloudTests::TeamUser;
using nlohmann::json;

// The viewer is read twice, before and after the invitation, so what appears in between comes from
// the invitation alone. The last block asks the database for the same counts without the server.
TEST_F(CloudTeam, InvitedViewerSeesTheProjectAndItsMembersButNotTheCompany)
{
    const TeamUser owner = user("owner", "Anna Inhaber");
    const TeamUser viewer = user("viewer", "Bernd Planer");
    const std::string c = rpc(owner, "zarn_create_company", {{"p_name", "Bau Muster GmbH"}}).body.get<std::string>();
    // A project id belongs to one company, and a second company sharing it gets 409. Building it
    // from the owner's id keeps it apart from the projects of other users.
    const std::string p = "P/" + owner.id;
    // The body as the client writes it: the stored object keeps its key order and number text.
    const std::string body = R"({"p_project":")" + p + R"(","p_company":")" + c +
                             R"(","p_number":"2026-01","p_name":"Kita","p_meta":{"z":1,"a":15000.0,"c":1e21}})";
    // Sent as raw text because a nlohmann::json value would sort the keys to a, c, z and print
    // 1e21 as 1e+21 before the server saw them.
    ASSERT_EQ(
        client->sendRaw("POST", "/rest/v1/rpc/zarn_share_project", body, {{"Authorization", "Bearer " + owner.token}})
            .status,
        200);
    const std::string projects = "projects?select=id,company_id,number,name,meta&order=number.asc";
    // Searches the reply's text, not the parsed body: parsing would lose the key order and the
    // spelling of 15000.0, which are what is checked.
    EXPECT_NE(get(owner, projects).text.find(R"("meta":{"z":1,"a":15000.0,"c":1e21})"), std::string::npos)
        << get(owner, projects).text;
    // Without a membership the read succeeds with an empty list; it is not refused.
    EXPECT_EQ(get(viewer, projects).text, "[]");

    // The invitation carries no name. The display name expected below is the one given to user()
    // when the viewer was created.
    invite(owner, viewer,
           {{"p_company", c},
            {"p_project", p},
            {"p_role", "viewer"},
            {"p_firm", "Planer GmbH"},
            {"p_functions", {"termine"}}});
    const CloudEnv::Reply seen = get(viewer, projects);
    // Asserted, not just expected: body[0] on a const JSON array that is empty would be undefined
    // behaviour.
    ASSERT_EQ(seen.body.size(), 1u) << seen.text;
    EXPECT_EQ(seen.body[0]["id"], p);
    const CloudEnv::Reply members = get(viewer, "project_members?select=project_id,user_id,email,display_name,role,"
                                                "firm,functions&order=email.asc");
    // The read has no filter, yet it returns one row, the viewer's own. The owner who shared the
    // project does not appear among its members.
    ASSERT_EQ(members.body.size(), 1u) << members.text;
    EXPECT_EQ(members.body[0]["user_id"], viewer.id);
    EXPECT_EQ(members.body[0]["role"], "viewer");
    EXPECT_EQ(members.body[0]["firm"], "Planer GmbH");
    EXPECT_EQ(members.body[0]["functions"], json({"termine"}));
    EXPECT_EQ(members.body[0]["display_name"], "Bernd Planer");
    // Asked both by the company's id and by the viewer's own id, since an invitation into a
    // project must not leave a company row under either filter.
    EXPECT_EQ(get(viewer, "company_members?select=user_id&company_id=eq." + c).text, "[]");
    EXPECT_EQ(get(viewer, "company_members?select=role,companies(id,name)&user_id=eq." + viewer.id).text, "[]");
    const CloudEnv::Reply own = get(owner, "company_members?select=role,companies(id,name)&user_id=eq." + owner.id);
    EXPECT_EQ(own.body, json::parse(R"([{"role":"owner","companies":{"id":")" + c + R"(","name":"Bau Muster GmbH"}}])"))
        << own.text;

    // The same rules below the HTTP layer, for any program using the request role.
    EXPECT_EQ(countAsApi(viewer.id, "projects"), std::to_string(seen.body.size()));
    // The role's count comes back as text, hence the string. It has to agree with the single
    // member row seen over HTTP.
    EXPECT_EQ(countAsApi(viewer.id, "project_members"), "1");
    EXPECT_EQ(countAsApi(viewer.id, "company_members"), "0");
    // A well-formed id that belongs to none of the users here and an empty id must both count zero
    // rows instead of raising an error or lifting the row rules.
    EXPECT_EQ(countAsApi("00000000-0000-4000-8000-000000000000", "projects"), "0");
    EXPECT_EQ(countAsApi("", "projects"), "0");
}

// First come refused requests, each checked for status, message and an unchanged row, then the
// allowed ones, each building on the state the one before left.
TEST_F(CloudTeam, RolesAndMembersChangeOnlyByTheirRules)
{
    // As the cases below show, a owns the company, m is an admin and n a plain member of it, while
    // l leads the project and b is its viewer.
    buildTeam();
    // Both strings end in "user_id=eq.", so appending a user's id selects one row. In this file
    // project goes into JSON bodies and projectQ into query strings.
    const std::string cm = "company_members?company_id=eq." + company + "&user_id=eq.";
    const std::string pm = "project_members?project_id=eq." + projectQ + "&user_id=eq.";
    // One refused request. values stays null for DELETE, and name only serves to tell the cases
    // apart in a failure.
    struct Case {
        const char* name;
        const TeamUser* by;
        std::string method;
        std::string query;
        json values;
        int status;
        std::string message;
    };
    const std::string onlyLead = "Nur die Bauleitung des Projekts kann Beteiligte ändern.";
    const std::string ownerRole = "Die Rolle des Inhabers lässt sich nicht ändern.";
    // 403 means that this user may not do it, 400 that the value or column is not accepted at all.
    // The word owner shows the difference: as a company role it exists but cannot be handed out,
    // so 403; as a project role it is unknown, so 400. No case may alter a row, which is why their
    // order does not matter.
    const Case cases[] = {
        {"viewer makes itself lead", &b, "PATCH", pm + b.id, {{"role", "lead"}}, 403, onlyLead},
        {"viewer changes its functions", &b, "PATCH", pm + b.id, {{"functions", {"kosten"}}}, 403, onlyLead},
        {"owner changes its own role", &a, "PATCH", cm + a.id, {{"role", "admin"}}, 403, ownerRole},
        {"admin changes the owner", &m, "PATCH", cm + a.id, {{"role", "member"}}, 403, ownerRole},
        {"admin makes an owner", &m, "PATCH", cm + n.id, {{"role", "owner"}}, 403, ownerRole},
        {"member changes a role",
         &n,
         "PATCH",
         cm + m.id,
         {{"role", "member"}},
         403,
         "Nur Inhaber und Admins können Rollen ändern."},
        {"unknown company role", &m, "PATCH", cm + n.id, {{"role", "chef"}}, 400, "Unbekannte Firmenrolle: chef"},
        {"someone else's name",
         &a,
         "PATCH",
         cm + n.id,
         {{"display_name", "X"}},
         403,
         "Den Anzeigenamen ändert nur die Person selbst."},
        {"admin removes the owner", &m, "DELETE", cm + a.id, nullptr, 403,
         "Der Inhaber lässt sich nicht aus der Firma entfernen."},
        {"member removes a member", &n, "DELETE", cm + m.id, nullptr, 403,
         "Nur Inhaber und Admins können Nutzer aus der Firma entfernen."},
        {"viewer removes the lead", &b, "DELETE", pm + l.id, nullptr, 403, onlyLead},
        {"lead sets an unknown function",
         &l,
         "PATCH",
         pm + b.id,
         {{"functions", {"termine", "x"}}},
         400,
         "Unbekannte Zuständigkeit: x"},
        {"lead sets an unknown role",
         &l,
         "PATCH",
         pm + b.id,
         {{"role", "owner"}},
         400,
         "Unbekannte Projektrolle: owner"},
        {"email is not for changing",
         &a,
         "PATCH",
         cm + a.id,
         {{"email", "x@y.de"}},
         400,
         "Die Spalte email von company_members lässt sich so nicht ändern."},
    };
    for (const Case& c : cases) {
        // Turns the change's filter into a read of the whole row: "company_members?company_id=..."
        // is cut at the question mark and becomes "company_members?select=*&company_id=...". With
        // all columns selected, a change to a column other than the refused one shows up too.
        const std::string row =
            c.query.substr(0, c.query.find('?')) + "?select=*&" + c.query.substr(c.query.find('?') + 1);
        // Read as the owner, who sees the company's and the project's rows alike, so the
        // comparison does not depend on what the acting user may see.
        const std::string before = get(a, row).text;
        const CloudEnv::Reply reply = change(*c.by, c.method, c.query, c.values);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
        // A reply object without msg yields an empty string, which fails the comparison because
        // each case expects a text.
        EXPECT_EQ(reply.body.value("msg", ""), c.message) << c.name;
        EXPECT_EQ(get(a, row).text, before) << c.name << ": the row changed";
    }

    // What the rules allow.
    EXPECT_EQ(change(a, "PATCH", "company_members?user_id=eq." + a.id, {{"display_name", "Anna I."}}).status, 204);
    // value() is compared as JSON text, so strings carry their quotes and arrays are written
    // without spaces.
    EXPECT_EQ(value(a, cm + a.id, "display_name"), "\"Anna I.\"");
    EXPECT_EQ(change(b, "PATCH", pm + b.id, {{"display_name", "B. Planer"}}).status, 204);
    EXPECT_EQ(change(m, "PATCH", cm + n.id, {{"role", "admin"}}).status, 204);
    EXPECT_EQ(value(a, cm + n.id, "role"), "\"admin\"");
    // Puts n back to plain member. The steps below need that: as an admin, n would count as the
    // project's lead and its change to b's role would go through.
    EXPECT_EQ(change(m, "PATCH", cm + n.id, {{"role", "member"}}).status, 204);
    // Three columns in one request. The role also moves from viewer to member, so that the owner's
    // change back to viewer is a real change.
    EXPECT_EQ(change(l, "PATCH", pm + b.id,
                     {{"role", "member"}, {"firm", "Planer GmbH"}, {"functions", {"projektleitung", "kosten"}}})
                  .status,
              204);
    EXPECT_EQ(value(b, pm + b.id, "functions"), R"(["projektleitung","kosten"])");
    // Owners and admins count as the project's lead without a member row of their own.
    EXPECT_EQ(change(a, "PATCH", pm + b.id, {{"role", "viewer"}}).status, 204);
    EXPECT_EQ(value(b, pm + b.id, "role"), "\"viewer\"");
    // A plain company member does not see the project: the change reaches no row.
    EXPECT_EQ(change(n, "PATCH", pm + b.id, {{"role", "lead"}}).status, 204);
    // 204 is also the answer when no row matched, so the status alone proves nothing. Reading as
    // the owner shows that the role is still viewer and not lead.
    EXPECT_EQ(value(a, pm + b.id, "role"), "\"viewer\"");
    EXPECT_EQ(get(n, "projects?select=id").text, "[]");

    // The removals come last because the steps above need b and n in place. Access ends at once:
    // the next read by the removed user is empty.
    EXPECT_EQ(change(l, "DELETE", pm + b.id).status, 204);
    EXPECT_EQ(get(b, "projects?select=id").text, "[]");
    EXPECT_EQ(change(m, "DELETE", cm + n.id).status, 204);
    EXPECT_EQ(get(n, "company_members?select=role").text, "[]");
}

// Runs read queries as the owner and checks the status with either the row count or the presence
// of an error text, then the same for changes.
TEST_F(CloudTeam, RestQueriesFollowTheGrammarAndBindEveryValue)
{
    buildTeam();
    struct Case {
        const char* name;
        std::string query;
        int status;
        int rows; // -1: an error answer
    };
    // The first value decodes to "x' or 1=1--". Bound as a value it is simply no valid uuid and
    // matches nothing, so the answer is an empty list, not an error. In the quoted in. list %22 is
    // a quotation mark, which keeps "q,x" together as one entry; only n's address matches, so one
    // row. gt.~ finds nothing if text is compared by bytes, where ~ comes after letters and
    // digits.
    const Case cases[] = {
        {"quote in a uuid", "company_members?select=user_id&user_id=eq.x%27%20or%201=1--", 200, 0},
        {"quote in a text", "company_members?select=user_id&email=eq.x%27%20or%20%271%27=%271", 200, 0},
        {"unknown column", "company_members?foo=eq.1", 400, -1},
        {"unknown column in select", "projects?select=id,secret", 400, -1},
        {"unknown table", "auth_users?select=id", 404, -1},
        {"unknown operator", "company_members?role=like.*", 400, -1},
        {"is. other than null", "invitations?accepted_at=is.true", 400, -1},
        {"json compared", "projects?meta=eq.1", 400, -1},
        {"json ordered", "projects?order=meta.asc", 400, -1},
        {"unknown direction", "projects?order=number.up", 400, -1},
        {"limit not a number", "projects?limit=1;", 400, -1},
        {"embed elsewhere", "projects?select=id,companies(id,name)", 400, -1},
        {"open bracket", "company_members?select=role,companies(id", 400, -1},
        {"in. with a quoted comma", "company_members?select=email&email=in.(%22" + n.email + "%22,%22q,x%22)", 200, 1},
        {"in. of two", "company_members?select=email&email=in.(" + n.email + "," + m.email + ")", 200, 2},
        {"in. without a valid uuid", "company_members?select=email&user_id=in.(x,y)", 200, 0},
        {"limit", "company_members?select=email&order=email.desc&limit=2", 200, 2},
        {"gt. on a text", "company_members?select=email&email=gt.~", 200, 0},
        {"open company invitations",
         "invitations?select=id,email,role,project_id&company_id=eq." + company +
             "&accepted_at=is.null&project_id=is.null&order=created_at.desc",
         200, 0},
    };
    for (const Case& c : cases) {
        const CloudEnv::Reply reply = get(a, c.query);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
        // A successful read is an array and an error an object with a msg, so the two are checked
        // differently.
        if (c.rows >= 0)
            EXPECT_EQ(reply.body.size(), std::size_t(c.rows)) << c.name << ": " << reply.text;
        else
            EXPECT_FALSE(reply.body.value("msg", "").empty()) << c.name;
    }
    // Roles sort as text, not by rank: descending gives owner, member, admin. The company has
    // three members, one of each, which fixes the first and the last row.
    const CloudEnv::Reply ordered = get(a, "company_members?select=email,role&order=role.desc,email.asc");
    ASSERT_EQ(ordered.body.size(), 3u) << ordered.text;
    EXPECT_EQ(ordered.body[0]["role"], "owner");
    EXPECT_EQ(ordered.body[2]["role"], "admin");

    const std::string cm = "company_members?company_id=eq." + company + "&user_id=eq." + n.id;
    // A change needs a filter, or it would apply to all rows the user may touch. The next request
    // shows that select does not count as one, and the one after it that DELETE follows the same
    // rule.
    EXPECT_EQ(change(a, "PATCH", "company_members", {{"role", "admin"}}).status, 400);
    EXPECT_EQ(change(a, "PATCH", "company_members?select=role", {{"role", "admin"}}).status, 400);
    EXPECT_EQ(change(a, "DELETE", "project_members").status, 400);
    // An empty object names no column to set, and in the next line a number is refused for the
    // text column role.
    EXPECT_EQ(change(a, "PATCH", cm, json::object()).status, 400);
    EXPECT_EQ(change(a, "PATCH", cm, {{"role", 3}}).status, 400);
    EXPECT_EQ(change(a, "PATCH", "projects?id=eq." + projectQ, {{"name", "x"}}).status, 400);
    // Projects are not deleted through the table, which answers 405; zarn_delete_project is the
    // way to do it.
    EXPECT_EQ(change(a, "DELETE", "projects?id=eq." + projectQ).status, 405);
    EXPECT_EQ(client->send("GET", "/rest/v1/projects?select=id").status, 401);
    EXPECT_EQ(client->send("POST", "/rest/v1/projects", json::object(), a.token).status, 405);
    // Asking for the representation turns the empty 204 into a 200 with the changed rows, cut down
    // to the columns in select. The filter still comes from cm.
    const CloudEnv::Reply shown =
        change(a, "PATCH", cm + "&select=role,email", {{"role", "admin"}}, "return=representation");
    EXPECT_EQ(shown.status, 200);
    EXPECT_EQ(shown.body, json::parse(R"([{"role":"admin","email":")" + n.email + "\"}]")) << shown.text;
}

// The server writes a read's rows itself; every answer must be the bytes the database's own
// json_agg(r) writes for them, times, nulls, stored JSON and escapes included.
TEST_F(CloudTeam, ReadsAnswerTheBytesOfTheDatabasesOwnJson)
{
    buildTeam();
    // Written directly by the admin connection. The name mixes what JSON must escape (quote,
    // backslash, newline, tab, control characters) with two-, three- and four-byte UTF-8, which
    // stays as it is. The space after \x1f also ends that hex escape in the C++ source.
    admin->exec("UPDATE zarn.project_members SET display_name = $1 WHERE user_id = $2::uuid",
                {std::string("Bernd \"B\" \\ Planer\n\t\x01\x1f Ä€😀"), b.id});
    // Two changes in one push: one with a quote in its key and a fraction in its data, and one
    // deletion sent without data.
    ASSERT_EQ(rpc(a, "zarn_push",
                  {{"p_changes",
                    {{{"scope_type", "project"},
                      {"scope_id", project},
                      {"table", "project_issues"},
                      {"key", "k\"1"},
                      {"data", {{"z", 1}, {"a", 15000.5}}}},
                     {{"scope_type", "project"},
                      {"scope_id", project},
                      {"table", "project_issues"},
                      {"key", "k2"},
                      {"deleted", true}}}}})
                  .status,
              200);
    // The reads cover embedded companies with their columns in either order, a column named twice,
    // and a filter that matches nothing, where the answer must be an empty array.
    const std::string reads[] = {
        "companies?select=*",
        "company_members?select=*,companies(id,name)&order=email.asc",
        "company_members?select=role,companies(name,id),email,role",
        "projects?select=*",
        "project_members?select=*&order=email.desc",
        "invitations?select=*&order=created_at.asc",
        "deleted_projects?select=*",
        "user_profiles?select=*",
        "sync_rows?select=*&version=gt.0&order=version.asc&limit=500",
        "sync_history?select=*&order=id.asc",
        "projects?select=id&id=eq.nichts",
    };
    // SET LOCAL and the true passed to set_config hold only inside this transaction, so the role
    // and the user id have to be set after BEGIN. Both statements compared below then run on one
    // connection under the same row rules, those of user a.
    admin->execScript("BEGIN; SET LOCAL ROLE zarn_api");
    admin->exec("SELECT set_config('zarn.uid', $1, true)", {a.id});
    for (const std::string& read : reads) {
        // Splits the read where a request path would be split: the table's name before the
        // question mark, the query string after it. An unknown name gives a null table, so it is
        // asserted before use.
        const auto mark = read.find('?');
        const ZarnCloud::RestTable* table = ZarnCloud::restTable(read.substr(0, mark));
        ASSERT_NE(table, nullptr) << read;
        const ZarnCloud::RestStatement statement =
            ZarnCloud::buildSelect(*table, ZarnCloud::parseQueryString(read.substr(mark + 1)));
        // The reference takes the times as the columns they are, not as the server's to_json.
        std::string plain = statement.sql;
        // Unwraps each call in turn: "to_json(t.created_at)" first loses its closing bracket, then
        // the eight characters "to_json(", leaving "t.created_at". The bracket goes first because
        // it lies behind at, so removing it does not shift that position. Each pass removes one
        // match, which ends the loop.
        for (std::size_t at; (at = plain.find("to_json(t.")) != std::string::npos;)
            plain.erase(plain.find(')', at), 1).erase(at, 8);
        // json_agg gives NULL when there are no rows, and coalesce turns that into "[]". The
        // parameters fit both statements because unwrapping leaves the placeholders alone.
        const std::string expected =
            admin->exec("SELECT coalesce(json_agg(r), '[]')::text FROM (" + plain + ") r", statement.params).scalar();
        EXPECT_EQ(ZarnCloud::rowsJson(admin->exec(statement.sql, statement.params), statement.output), expected)
            << read;
        // rfind from position 0 tests for a prefix. Here it makes sure that the control characters
        // set above really were part of the comparison, since two empty answers would also be
        // equal.
        if (read.rfind("project_members", 0) == 0) {
            EXPECT_NE(expected.find("\\u0001\\u001f"), std::string::npos) << expected;
        }
    }
    // Ends the transaction and with it the borrowed role and user id.
    admin->execScript("ROLLBACK");
}

// One project passes through sharing, inviting and deleting in that order, so later steps rely on
// the memberships and names earlier ones left.
TEST_F(CloudTeam, SharingInvitingAndDeletingFollowWhoMayDoIt)
{
    buildTeam();
    // Sharing: owners and admins of the company; an id of another company stays theirs.
    const TeamUser other = user("d", "Dora Andere");
    const std::string d = rpc(other, "zarn_create_company", {{"p_name", "Andere AG"}}).body.get<std::string>();
    // The id is already shared by the team's company, so owning a different company does not help:
    // the answer is a conflict, and the project stays where it is.
    const CloudEnv::Reply taken = rpc(other, "zarn_share_project", {{"p_project", project}, {"p_company", d}});
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.body.value("msg", ""), "Dieses Projekt gehört einer anderen Firma.");
    EXPECT_EQ(rpc(n, "zarn_share_project", {{"p_project", "N1"}, {"p_company", company}}).status, 403);
    EXPECT_EQ(rpc(other, "zarn_share_project", {{"p_project", "D1"}, {"p_company", company}}).status, 403);
    // {1} becomes a JSON array here, and p_meta has to be an object.
    EXPECT_EQ(rpc(a, "zarn_share_project", {{"p_project", "X"}, {"p_company", company}, {"p_meta", {1}}}).status, 400);
    EXPECT_EQ(rpc(a, "zarn_share_project", {{"p_project", "X"}, {"p_bogus", 1}}).status, 400);
    // Sharing a known id again updates the project in place. The viewer reads the new name next,
    // so the memberships survive it.
    EXPECT_EQ(
        rpc(m, "zarn_share_project", {{"p_project", project}, {"p_company", company}, {"p_name", "Kita 2"}}).status,
        200);
    EXPECT_EQ(value(b, "projects?select=name", "name"), "\"Kita 2\"");

    // Invitations: trimmed and lower-cased, a second one replaces the first.
    const std::string open = "invitations?select=email,role,project_id&accepted_at=is.null&company_id=eq." + company +
                             "&project_id=is.null&order=created_at.desc";
    EXPECT_EQ(rpc(a, "zarn_invite", {{"p_email", "  Neu@Example.DE "}, {"p_company", company}}).status, 200);
    EXPECT_EQ(
        rpc(a, "zarn_invite", {{"p_email", "neu@example.de"}, {"p_company", company}, {"p_role", "admin"}}).status,
        200);
    EXPECT_EQ(get(a, open).body, json::parse(R"([{"email":"neu@example.de","role":"admin","project_id":null}])"));
    // A plain member gets an empty list of invitations instead of a refusal.
    EXPECT_EQ(get(n, open).text, "[]");
    struct Refusal {
        const char* name;
        const TeamUser* by;
        json params;
        int status;
    };
    // b sees the project but may not invite, hence 403. n does not see it at all, and without a
    // company in the request the answer is 404, as for a project that does not exist. The role
    // admin belongs to companies, so a project refuses it with 400.
    const Refusal refusals[] = {
        {"member invites", &n, {{"p_email", "x@y.de"}, {"p_company", company}}, 403},
        {"owner role", &a, {{"p_email", "x@y.de"}, {"p_company", company}, {"p_role", "owner"}}, 400},
        {"no address", &a, {{"p_email", "x"}, {"p_company", company}}, 400},
        {"viewer invites", &b, {{"p_email", "x@y.de"}, {"p_company", company}, {"p_project", project}}, 403},
        {"member of the company", &n, {{"p_email", "x@y.de"}, {"p_project", project}}, 404},
        {"unknown function",
         &l,
         {{"p_email", "x@y.de"}, {"p_project", project}, {"p_functions", {"termine", "bar"}}},
         400},
        {"admin role in a project", &l, {{"p_email", "x@y.de"}, {"p_project", project}, {"p_role", "admin"}}, 400},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(rpc(*r.by, "zarn_invite", r.params).status, r.status) << r.name;
    // The lead (of another firm) invites into the project and sees its open invitations.
    EXPECT_EQ(rpc(l, "zarn_invite",
                  {{"p_email", "kosten@example.de"},
                   {"p_company", company},
                   {"p_project", project},
                   {"p_firm", " Controlling KG "},
                   {"p_functions", {"kosten"}}})
                  .status,
              200);
    const std::string projectOpen =
        "invitations?select=id,email,role,firm,functions&accepted_at=is.null&project_id=eq." + projectQ +
        "&order=created_at.desc";
    const CloudEnv::Reply leadSees = get(l, projectOpen);
    ASSERT_EQ(leadSees.body.size(), 1u) << leadSees.text;
    // The firm was sent with a space on either side and is stored trimmed.
    EXPECT_EQ(leadSees.body[0]["firm"], "Controlling KG");
    // The invitation named no role, so this is the default for a project.
    EXPECT_EQ(leadSees.body[0]["role"], "member");
    EXPECT_EQ(get(b, projectOpen).text, "[]");
    // The viewer cannot see the invitation, so its DELETE reaches no row and still answers 204.
    // Only the lead's next read shows that nothing was removed.
    EXPECT_EQ(change(b, "DELETE", "invitations?id=eq." + leadSees.body[0]["id"].get<std::string>()).status, 204);
    EXPECT_EQ(get(l, projectOpen).body.size(), 1u);
    EXPECT_EQ(change(l, "DELETE", "invitations?id=eq." + leadSees.body[0]["id"].get<std::string>()).status, 204);
    EXPECT_EQ(get(l, projectOpen).text, "[]");

    // Deleting: the owner, an admin or the lead; recorded for the company and for who was in it.
    EXPECT_EQ(rpc(b, "zarn_delete_project", {{"p_project", project}}).status, 403);
    // Someone who is not in the project gets false, as if there were nothing to delete, while the
    // viewer above is told 403.
    EXPECT_EQ(rpc(s, "zarn_delete_project", {{"p_project", project}}).body, false);
    const CloudEnv::Reply deleted = rpc(l, "zarn_delete_project", {{"p_project", project}});
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.body, true);
    const std::string gone = "deleted_projects?select=id,number,name,deleted_at&order=deleted_at.desc&limit=2000";
    // n never saw the project but finds it on the list as a member of the company; b and l find it
    // because they were in the project. The id is searched for with its quotes, so a longer id
    // containing it would not match.
    for (const TeamUser* who : {&a, &n, &b, &l}) {
        EXPECT_EQ(get(*who, "projects?select=id").text, "[]") << who->email;
        EXPECT_NE(get(*who, gone).text.find("\"" + project + "\""), std::string::npos) << who->email;
    }
    EXPECT_EQ(get(s, gone).text, "[]");
    EXPECT_EQ(get(other, gone).text, "[]");
    // The member rows disappear together with the project.
    EXPECT_EQ(get(a, "project_members?select=user_id&project_id=eq." + projectQ).text, "[]");
    // Sharing again takes it off the list.
    EXPECT_EQ(rpc(a, "zarn_share_project", {{"p_project", project}, {"p_company", company}}).status, 200);
    EXPECT_EQ(get(a, gone).text.find("\"" + project + "\""), std::string::npos);
}

// Only a, b and s save a profile, so l, m and n cannot turn up in a result even where they share a
// company or project with the reader.
TEST_F(CloudTeam, ProfilesAreSeenByWhoSharesACompanyOrProject)
{
    buildTeam();
    for (const TeamUser* who : {&a, &b, &s})
        EXPECT_EQ(rpc(*who, "zarn_save_profile",
                      {{"p_display_name", who->email.substr(0, 1)},
                       {"p_firm", "F"},
                       {"p_phone", "1"},
                       {"p_email", who->email},
                       {"p_avatar_key", who->id + "/profilbild_1.jpg"}})
                      .status,
                  200);
    // A key has to be the caller's own id, a slash and a file name. Refused here are a key without
    // a file name, one under another user's id, one without an id, and one that leaves its own
    // folder through "..".
    for (const std::string& key :
         std::vector<std::string>{a.id + "/", b.id + "/x.jpg", "profilbild_1.jpg", a.id + "/../" + b.id + "/x.jpg"})
        EXPECT_EQ(rpc(a, "zarn_save_profile", {{"p_avatar_key", key}}).status, 403) << key;
    // An empty key is accepted and clears the stored one, as b's read at the end shows. Anna
    // likewise replaces the first letter of the address saved before.
    EXPECT_EQ(rpc(a, "zarn_save_profile", {{"p_display_name", "Anna"}, {"p_avatar_key", ""}}).status, 200);

    const std::string query = "user_profiles?select=user_id,display_name,firm,phone,email,avatar_key,updated_at";
    // Collects the ids in a set, so the expectations need no row order.
    const auto ids = [&](const TeamUser& who) {
        std::set<std::string> seen;
        for (const json& row : get(who, query).body)
            seen.insert(row["user_id"].get<std::string>());
        return seen;
    };
    EXPECT_EQ(ids(a), (std::set<std::string>{a.id, b.id}));
    EXPECT_EQ(ids(b), (std::set<std::string>{a.id, b.id}));
    // n shares the company with a but no project with b. Its own id is missing because it saved no
    // profile.
    EXPECT_EQ(ids(n), (std::set<std::string>{a.id}));
    EXPECT_EQ(ids(s), (std::set<std::string>{s.id}));
    EXPECT_EQ(value(b, query + "&user_id=eq." + a.id, "display_name"), "\"Anna\"");
    EXPECT_EQ(value(b, query + "&user_id=eq." + a.id, "avatar_key"), "\"\"");
}

// A server whose database left out the delete function (0005) and the profiles (0006).
TEST(CloudTeamSkipped, MissingMigrationsAnswer404NamingWhatIsMissing)
{
    // GTEST_SKIP leaves the test here, so info() can be dereferenced below.
    if (!CloudEnv::info())
        GTEST_SKIP() << "Die Test-Cloud (cloud_env) läuft nicht.";
    ZarnCloud::Settings settings;
    settings.readFile(CloudEnv::info()->dir + "/server.conf");
    // Everything except the database's name comes from the running server's settings. The process
    // id keeps test runs at the same time out of each other's database.
    settings.pgDatabase = "zarn_team_skip_" + std::to_string(::getpid());
    ZarnCloud::migrate(settings, {5, 6});
    {
        // The inner block ends the client and then the server before the database is dropped.
        CloudEnv::ExtraServer server({"pg_database=" + settings.pgDatabase});
        ASSERT_GT(server.port(), 0);
        CloudEnv::Client client(server.port());
        const json session = CloudEnv::signUp(client, CloudEnv::freshEmail("skip"));
        const std::string token = session.value("access_token", "");
        const CloudEnv::Reply company =
            client.send("POST", "/rest/v1/rpc/zarn_create_company", {{"p_name", "Firma"}}, token);
        // Shows that the rest works without the two migrations, so the 404 answers below concern
        // only what was left out.
        EXPECT_EQ(company.status, 200) << company.text;
        const CloudEnv::Reply remove =
            client.send("POST", "/rest/v1/rpc/zarn_delete_project", {{"p_project", "P1"}}, token);
        EXPECT_EQ(remove.status, 404);
        EXPECT_NE(remove.body.value("msg", "").find("zarn_delete_project"), std::string::npos) << remove.text;
        const CloudEnv::Reply profiles = client.send("GET", "/rest/v1/user_profiles?select=user_id", nullptr, token);
        EXPECT_EQ(profiles.status, 404);
        EXPECT_NE(profiles.body.value("msg", "").find("user_profiles"), std::string::npos) << profiles.text;
        EXPECT_EQ(client.send("POST", "/rest/v1/rpc/zarn_save_profile", {{"p_firm", "F"}}, token).status, 404);
    }
    // PostgreSQL does not drop the database a session is connected to, so this connects to
    // postgres instead. FORCE ends sessions still open on it. The name is quoted by identifier()
    // because DROP DATABASE takes no bound parameters.
    ZarnCloud::PgConnection postgres(ZarnCloud::PgConnectParams{
        {"host", CloudEnv::info()->pgSocket}, {"dbname", "postgres"}, {"user", CloudEnv::info()->pgUser}});
    postgres.execScript("DROP DATABASE " + postgres.identifier(settings.pgDatabase) + " WITH (FORCE)");
}

// Needs neither server nor database, so it still runs when the test cloud is down.
TEST(CloudRestQuery, ListsAndQueryStringsSplitWhereTheClientMeansIt)
{
    using List = std::vector<std::string>;
    // The parser gets the text between the brackets of in.(...). A comma inside quotes belongs to
    // the entry, and a backslash keeps a quote inside it. A trailing comma adds an empty entry,
    // and a quoted empty text is one entry while no text at all is none. An unclosed quote throws.
    EXPECT_EQ(ZarnCloud::parseInList(R"("b@zarn.test","q,x")"), (List{"b@zarn.test", "q,x"}));
    EXPECT_EQ(ZarnCloud::parseInList(R"(a,"say \"hi\"",)"), (List{"a", "say \"hi\"", ""}));
    EXPECT_EQ(ZarnCloud::parseInList(R"("")"), (List{""}));
    EXPECT_EQ(ZarnCloud::parseInList(""), List{});
    EXPECT_THROW(ZarnCloud::parseInList(R"("open)"), ZarnCloud::ApiError);

    // Pairs are split at & and at the first = only, so "1=1--" stays whole. Decoding follows the
    // split: + becomes a space and %2B a plus sign, giving "a b" and "c+d". The empty piece
    // between && is dropped, and a name without = gets an empty value.
    const ZarnCloud::RestQuery query =
        ZarnCloud::parseQueryString("user_id=eq.x%27%20or%201=1--&&select=role,companies(id,name)&a+b=c%2Bd&bare");
    const ZarnCloud::RestQuery expected = {
        {"user_id", "eq.x' or 1=1--"}, {"select", "role,companies(id,name)"}, {"a b", "c+d"}, {"bare", ""}};
    EXPECT_EQ(query, expected);
}

} // namespace
