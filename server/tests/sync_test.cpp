/*
 * Checks how changes are pushed to the server and pulled again by version, for several users and
 * sessions at once. push() sends a list of changes as one call; pullFrom() pages through the rows
 * above a cursor and moves it on. Expected effects that a user's reply cannot prove are read with
 * adminScalar() directly from the database. As in the other team tests, buildTeam() comes first,
 * since it supplies the users, the company and the project. The last test lets eight writers and a
 * reader run together.
 */
#include "cloud_env.h"
#include "cloud_team.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using CloudTests::TeamUser;
using nlohmann::json;

// Builds one element of p_changes in the form the server expects. A deletion still carries a data
// object, which is empty by default.
json syncChange(const std::string& scopeType, const std::string& scopeId, const std::string& table,
                const std::string& key, const json& data = json::object(), bool deleted = false)
{
    return {{"scope_type", scopeType}, {"scope_id", scopeId}, {"table", table}, {"key", key}, {"data", data},
            {"deleted", deleted}};
}

class CloudSync : public CloudTests::CloudTeam {
protected:
    // The whole list travels in one call and keeps its order, which matters when two changes name
    // the same key.
    CloudEnv::Reply push(const TeamUser& u, const std::vector<json>& changes)
    {
        return rpc(u, "zarn_push", {{"p_changes", json(changes)}});
    }
    // A second session of the same account, as a second PC of the user.
    TeamUser secondPc(const TeamUser& u)
    {
        const CloudEnv::Reply signedIn = client->send("POST", "/auth/v1/token?grant_type=password",
                                                      {{"email", u.email}, {"password", "geheim-123"}});
        EXPECT_EQ(signedIn.status, 200) << signedIn.text;
        // Only the token differs from the given user: id and e-mail stay the same, so the server
        // can tell the two apart by session alone.
        TeamUser other = u;
        other.token = signedIn.body.value("access_token", "");
        return other;
    }
    std::string adminScalar(const std::string& sql, const ZarnCloud::PgParams& params = {})
    {
        return admin->exec(sql, params).scalar();
    }
    // The owner's id and the process number make the project id distinct for each run, so counts
    // by scope_id are not disturbed by other test programs.
    std::string ownProject(const TeamUser& owner, const std::string& tag)
    {
        const std::string id = tag + "-" + owner.id.substr(0, 8) + "-" + std::to_string(::getpid());
        const CloudEnv::Reply shared =
            rpc(owner, "zarn_share_project", {{"p_project", id}, {"p_company", company}, {"p_name", tag}});
        EXPECT_EQ(shared.status, 200) << shared.text;
        return id;
    }
    // Pages of `version=gt.` by 500 from the cursor on, as the pull does; the cursor moves on.
    std::vector<json> pullFrom(const TeamUser& u, long long& cursor)
    {
        std::vector<json> rows;
        for (;;) {
            const CloudEnv::Reply page = get(u, "sync_rows?select=scope_type,scope_id,table_name,row_key,data,deleted,"
                                                "version&version=gt." +
                                                    std::to_string(cursor) + "&order=version.asc&limit=500");
            EXPECT_EQ(page.status, 200) << page.text;
            // An empty page ends the pull and leaves the cursor where it was; an error reply,
            // which is no array, ends it as well.
            if (!page.body.is_array() || page.body.empty())
                break;
            for (const json& row : page.body)
                rows.push_back(row);
            // The page is sorted by rising version, so its last row carries the highest one. `gt.`
            // excludes that row from the next page.
            cursor = page.body.back()["version"].get<long long>();
            // A short page is the last one. With exactly 1,000 rows the loop reads 500, 500 and
            // then an empty page.
            if (page.body.size() < 500)
                break;
        }
        return rows;
    }
};

TEST_F(CloudSync, StoredDataComesBackByteForByteAndAResentChunkStoresNothing)
{
    buildTeam();
    // The request is written as text because a json object would sort the keys and could spell the
    // numbers differently. The order b, a, c and the forms 15000.0 and 1e21 are what the test
    // follows.
    const std::string body =
        R"({"p_changes":[{"scope_type":"project","scope_id":")" + project +
        R"(","table":"project_issues","key":"i-1","data":{"b":1,"a":15000.0,"c":1e21},"deleted":false}]})";
    const auto send = [&] {
        return client->sendRaw("POST", "/rest/v1/rpc/zarn_push", body, {{"Authorization", "Bearer " + a.token}});
    };
    const CloudEnv::Reply first = send();
    ASSERT_EQ(first.status, 200) << first.text;
    EXPECT_EQ(first.body["applied"], 1);
    EXPECT_EQ(first.body["denied_keys"], json::array());
    const CloudEnv::Reply read = get(l, "sync_rows?select=data,version&scope_id=eq." + projectQ +
                                            "&table_name=eq.project_issues&row_key=eq.i-1");
    // Searched in the raw reply: once parsed, a different key order would no longer show.
    EXPECT_NE(read.text.find(R"("data":{"b":1,"a":15000.0,"c":1e21})"), std::string::npos) << read.text;

    // Tests beside this one push too: the project's own highest version is the one to watch.
    const std::string maxQuery = "SELECT max(version) FROM zarn.sync_rows WHERE scope_id = $1";
    const std::string maxVersion = adminScalar(maxQuery, {project});
    const std::string history = adminScalar("SELECT count(*) FROM zarn.sync_history WHERE scope_id = $1", {project});
    const CloudEnv::Reply again = send();
    ASSERT_EQ(again.status, 200) << again.text;
    // "applied" counts accepted changes, also those that store nothing. That the row was left
    // alone shows in the unchanged version and in the history count.
    EXPECT_EQ(again.body["applied"], 1);
    EXPECT_EQ(again.body["version"], first.body["version"]);
    EXPECT_EQ(adminScalar(maxQuery, {project}), maxVersion);
    EXPECT_EQ(adminScalar("SELECT count(*) FROM zarn.sync_history WHERE scope_id = $1", {project}), history);
    EXPECT_EQ(history, "1");

    // The same content with other key order and blanks is the same row; a deletion is a change.
    ASSERT_EQ(
        push(a, {syncChange("project", project, "project_issues", "i-1", {{"c", 1e21}, {"a", 15000.0}, {"b", 1}})})
            .body["version"],
        first.body["version"]);
    const CloudEnv::Reply gone =
        push(a, {syncChange("project", project, "project_issues", "i-1", json::object(), true)});
    // The deletion takes a new version, otherwise a client whose cursor is past the first one
    // would not learn of it.
    EXPECT_GT(gone.body["version"].get<long long>(), first.body["version"].get<long long>());
    const CloudEnv::Reply deleted = get(l, "sync_rows?select=data,deleted&scope_id=eq." + projectQ + "&row_key=eq.i-1");
    // A deleted row stays as a marker with null data, so a pull can still deliver the deletion.
    EXPECT_EQ(deleted.text, R"([{"data":null,"deleted":true}])");
    const CloudEnv::Reply changes =
        get(n, "sync_history?select=table_name,row_key,deleted,user_name,firm,at&project_id=eq." + projectQ +
                   "&order=id.desc&limit=200");
    EXPECT_EQ(changes.text, "[]") << "N sieht das Projekt nicht";
    const CloudEnv::Reply seen =
        get(l, "sync_history?select=table_name,row_key,deleted,user_name,firm,at&project_id=eq." + projectQ +
                   "&order=id.desc&limit=200");
    // Two entries, the first write and the deletion: neither the resent call nor the one with
    // reordered keys left a trace. Sorted by falling id, the deletion comes first.
    ASSERT_EQ(seen.body.size(), 2u) << seen.text;
    EXPECT_EQ(seen.body[0]["deleted"], true);
    EXPECT_EQ(seen.body[0]["user_name"], "Anna Inhaber");
    EXPECT_EQ(seen.body[0]["firm"], "Bau Muster GmbH");
}

TEST_F(CloudSync, ChangesAreRefusedByRoleResponsibilityAndWriteOnceRules)
{
    buildTeam();
    invite(l, n, {{"p_company", company}, {"p_project", project}, {"p_role", "member"}, {"p_firm", "Rohbau KG"}});
    struct Case {
        const TeamUser* who;
        std::string scopeType;
        std::string table;
        json area; // "ok" when accepted
    };
    // A case expects "ok", a null area or the name of an area. For n, schedule_tasks is refused
    // with "termine", an area outside the member's responsibility, while ws.project is refused
    // with null, as no area would explain it.
    const std::vector<Case> cases = {
        {&b, "project", "project_issues", nullptr}, {&n, "project", "schedule_tasks", "termine"},
        {&n, "project", "ava_positions", "ok"},     {&n, "project", "project_issues", "ok"},
        {&n, "project", "ws.project", nullptr},     {&n, "company", "cp.profile", nullptr},
        {&n, "company", "company_contacts", "ok"},  {&s, "company", "company_contacts", nullptr},
        {&s, "project", "project_issues", nullptr}, {&l, "project", "ws.project", "ok"},
        {&a, "project", "schedule_tasks", "ok"},    {&m, "project", "schedule_tasks", "ok"},
        {&a, "company", "cp.profile", "ok"},
    };
    for (const Case& c : cases) {
        const std::string scope = c.scopeType == "project" ? project : company;
        // The user's id in the key keeps the cases from writing to each other's rows.
        const CloudEnv::Reply reply = push(*c.who, {syncChange(c.scopeType, scope, c.table, "k-" + c.who->id)});
        // A refused change does not fail the call: the status stays 200, and denied_keys names the
        // row and the area.
        ASSERT_EQ(reply.status, 200) << reply.text;
        if (c.area == "ok") {
            EXPECT_EQ(reply.body["applied"], 1) << c.who->email << ' ' << c.table << ' ' << reply.text;
            EXPECT_EQ(reply.body["denied_keys"], json::array());
        } else {
            EXPECT_EQ(reply.body["applied"], 0) << c.who->email << ' ' << c.table;
            ASSERT_EQ(reply.body["denied_keys"].size(), 1u) << reply.text;
            const json denied = reply.body["denied_keys"][0];
            EXPECT_EQ(denied,
                      json({{"scope_id", scope}, {"table", c.table}, {"key", "k-" + c.who->id}, {"area", c.area}}))
                << c.who->email << ' ' << c.table;
        }
    }

    // Once M holds "projektleitung", the schedule is hers to write; the order of a call holds.
    ASSERT_EQ(change(l, "PATCH", "project_members?project_id=eq." + projectQ + "&user_id=eq." + n.id,
                     {{"functions", {"projektleitung"}}})
                  .status,
              204);
    // The first and third change write t-1, the second is refused. Two are applied and v ends at
    // 2, so a refusal in the middle neither stops the later change nor alters the order.
    // ws.project stays closed to n even with the new function.
    const CloudEnv::Reply later = push(n, {syncChange("project", project, "schedule_tasks", "t-1", {{"v", 1}}),
                                           syncChange("project", project, "ws.project", "project"),
                                           syncChange("project", project, "schedule_tasks", "t-1", {{"v", 2}})});
    EXPECT_EQ(later.body["applied"], 2) << later.text;
    EXPECT_EQ(later.body["denied_keys"].size(), 1u);
    EXPECT_EQ(get(a, "sync_rows?select=data&scope_id=eq." + projectQ + "&row_key=eq.t-1").text,
              R"([{"data":{"v":2}}])");

    // Write-once tables keep their first content; the same content passes.
    const json payment = syncChange("project", project, "ava_invoice_payments", "pay-1", {{"amount", 100.5}});
    EXPECT_EQ(push(a, {payment}).body["applied"], 1);
    EXPECT_EQ(push(a, {payment}).body["applied"], 1);
    // Other content and a deletion are both refused. denied_keys follows the order of the changes,
    // so index 1 is the deletion; its null area shows that no missing responsibility was the
    // cause.
    const CloudEnv::Reply changed =
        push(a, {syncChange("project", project, "ava_invoice_payments", "pay-1", {{"amount", 99}}),
                 syncChange("project", project, "ava_invoice_payments", "pay-1", json::object(), true)});
    EXPECT_EQ(changed.body["applied"], 0) << changed.text;
    EXPECT_EQ(changed.body["denied_keys"][1]["area"], nullptr);

    // A malformed change refuses the whole call: nothing of it is stored.
    const std::string before = adminScalar("SELECT count(*) FROM zarn.sync_rows WHERE scope_id = $1", {project});
    // The cases cover a missing key, an unknown scope type, an empty table name, a plain string,
    // and wrong types for data, key and deleted. {1, 2} becomes a JSON array here, because its
    // elements are not name and value pairs.
    for (const json& bad :
         {json({{"scope_type", "project"}, {"scope_id", project}, {"table", "x"}}),
          json({{"scope_type", "firma"}, {"scope_id", project}, {"table", "x"}, {"key", "1"}}),
          syncChange("project", project, "", "1"), json("kein Objekt"),
          json({{"scope_type", "project"},
                {"scope_id", project},
                {"table", "x"},
                {"key", "1"},
                {"data", {1, 2}},
                {"deleted", false}}),
          json({{"scope_type", "project"}, {"scope_id", project}, {"table", "x"}, {"key", 1}}),
          json({{"scope_type", "project"}, {"scope_id", project}, {"table", "x"}, {"key", "1"}, {"deleted", nullptr}}),
          json({{"scope_type", "project"}, {"scope_id", project}, {"table", "x"}, {"key", "1"}, {"deleted", "ja"}})}) {
        // The valid change stands first, so storing changes one by one without undoing them would
        // leave "vorher" behind and raise the count checked at the end. The message counts from 1
        // and therefore names change 2.
        const CloudEnv::Reply refused = push(a, {syncChange("project", project, "project_issues", "vorher"), bad});
        EXPECT_EQ(refused.status, 400) << bad.dump() << ' ' << refused.text;
        EXPECT_EQ(refused.body.value("msg", ""), "Änderung 2 ist unvollständig oder falsch aufgebaut.") << bad.dump();
    }
    EXPECT_EQ(rpc(a, "zarn_push", {{"p_changes", "keine Liste"}}).status, 400);
    EXPECT_EQ(adminScalar("SELECT count(*) FROM zarn.sync_rows WHERE scope_id = $1", {project}), before);
}

TEST_F(CloudSync, APullPageLeavesOutTheOwnSessionsRowsButReadsByKeyDoNot)
{
    buildTeam();
    const TeamUser otherPc = secondPc(a);
    ASSERT_EQ(push(a, {syncChange("project", project, "project_issues", "own", {{"x", 1}})}).body["applied"], 1);
    // The version filter makes this a pull page, and only there are the session's own rows left
    // out. The session decides, not the account: otherPc belongs to the same user and gets the
    // row.
    const std::string page = "sync_rows?select=row_key&version=gt.0&scope_id=eq." + projectQ + "&order=version.asc";
    EXPECT_EQ(get(a, page).text, "[]");
    EXPECT_EQ(get(otherPc, page).text, R"([{"row_key":"own"}])");
    EXPECT_EQ(get(l, page).text, R"([{"row_key":"own"}])");
    // Without a version filter the row is asked for by its key, and the writer's own session gets
    // it as well.
    EXPECT_EQ(get(a, "sync_rows?select=row_key&scope_id=eq." + projectQ + "&row_key=in.(\"own\")").text,
              R"([{"row_key":"own"}])");
    // Once the lead changes the row, it comes back to the first PC too.
    ASSERT_EQ(push(l, {syncChange("project", project, "project_issues", "own", {{"x", 2}})}).body["applied"], 1);
    // The row now stems from another session's push, so the rule for own rows no longer hides it.
    EXPECT_EQ(get(a, page).text, R"([{"row_key":"own"}])");
    EXPECT_EQ(get(a, "sync_rows?select=row_key&version=gt.x").status, 400);
}

TEST_F(CloudSync, ANewMemberReachesOlderRowsFromACursorPastThemAndDeletingTheProjectTakesThemAway)
{
    buildTeam();
    const std::string p2 = ownProject(a, "P2");
    json changes = json::array();
    for (int i = 0; i < 1000; ++i) {
        changes.push_back(syncChange("project", p2, "project_issues", "alt-" + std::to_string(i), {{"n", i}}));
        // Sends chunks of 300; the second condition sends the remaining 100 after the last row,
        // which makes four calls.
        if (changes.size() == 300 || i == 999) {
            ASSERT_EQ(push(a, changes.get<std::vector<json>>()).status, 200);
            changes = json::array();
        }
    }
    // B's cursor stands past all of them: B read its own project's newer rows already.
    ASSERT_EQ(push(l, {syncChange("project", project, "project_issues", "neu", {{"n", 1}})}).body["applied"], 1);
    long long cursor = 0;
    pullFrom(b, cursor);
    // The precondition of the whole test: if the cursor were not past P2's highest version, an
    // ordinary pull would find the rows and prove nothing about joining.
    ASSERT_GT(cursor, std::stoll(adminScalar("SELECT max(version) FROM zarn.sync_rows WHERE scope_id = $1", {p2})));

    invite(a, b, {{"p_company", company}, {"p_project", p2}, {"p_role", "viewer"}});
    std::set<std::string> keys;
    // The cursor is not reset after the invitation, yet the older rows have to arrive. The set
    // counts a key once even if it is delivered twice.
    for (const json& row : pullFrom(b, cursor))
        if (row["scope_id"] == p2)
            keys.insert(row["row_key"].get<std::string>());
    EXPECT_EQ(keys.size(), 1000u);

    // Joining a company brings its company rows; becoming admin brings all its projects.
    ASSERT_EQ(push(a, {syncChange("company", company, "company_contacts", "c-1")}).body["applied"], 1);
    long long sCursor = 0;
    pullFrom(s, sCursor);
    invite(a, s, {{"p_company", company}, {"p_role", "member"}});
    std::vector<json> seen = pullFrom(s, sCursor);
    // As a plain member s gets the company's row but none of the projects' rows.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["row_key"], "c-1");
    invite(a, s, {{"p_company", company}, {"p_role", "admin"}});
    // The sum leaves no room for c-1: the change of role does not deliver the company row again.
    EXPECT_EQ(pullFrom(s, sCursor).size(), 1001u); // "neu" and the 1,000 of P2

    ASSERT_EQ(rpc(a, "zarn_delete_project", {{"p_project", p2}}).body, true);
    EXPECT_EQ(adminScalar("SELECT count(*) FROM zarn.sync_rows WHERE scope_id = $1", {p2}), "0");
    EXPECT_EQ(adminScalar("SELECT count(*) FROM zarn.sync_history WHERE scope_id = $1", {p2}), "0");
}

// Looks for rows a reader could miss. If a row became visible with a version below one the reader
// has already passed, the cursor would skip it and the reader would keep an outdated state of that
// key.
TEST_F(CloudSync, AReaderPagingWhileEightWritersPushEndsWithEveryKeyAtItsLastVersion)
{
    buildTeam();
    const std::string target = ownProject(a, "Last");
    const int writers = 8;
    const int perWriter = 2500;
    const int keysPerWriter = 600; // keys shared by two writers each, changed several times
    // Each writer has its own session, and the reader is another user, so the rule for own rows
    // hides nothing from the pages.
    std::vector<TeamUser> pcs;
    for (int w = 0; w < writers; ++w)
        pcs.push_back(secondPc(a));
    const TeamUser readerPc = secondPc(m); // an admin sees every project of the company

    std::atomic<int> running{writers};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop goes on changing it while the threads start; the
        // rest is shared by reference.
        threads.emplace_back([&, w] {
            CloudEnv::Client own(CloudEnv::info()->port);
            json chunk = json::array();
            for (int i = 0; i < perWriter; ++i) {
                // Writers 0 and 1 share keys 0 to 599, writers 2 and 3 the next 600, and so on.
                // For w = 3 and i = 2 the key is 600 + 17 = 617. As 7 and 600 have no common
                // factor, 600 successive values of i reach each key of the group once, so 2,500
                // changes write each key at least four times.
                const int key = (w / 2) * keysPerWriter + (i * 7 + w) % keysPerWriter;
                std::string name = "k";
                name += std::to_string(key);
                chunk.push_back(syncChange("project", target, "project_issues", name, {{"w", w}, {"i", i}}));
                // 2,500 is a multiple of 250, so the tenth call sends the last change and no
                // remainder is left after the loop.
                if (chunk.size() == 250) {
                    if (own.send("POST", "/rest/v1/rpc/zarn_push", {{"p_changes", chunk}}, pcs[w].token).status != 200)
                        ++failures;
                    chunk = json::array();
                }
            }
            --running;
        });
    }
    std::map<std::string, std::pair<long long, json>> held;
    CloudEnv::Client readerClient(CloudEnv::info()->port);
    long long cursor = 0;
    bool last = false;
    while (!last) {
        // Read before the paging, not after it. Once it is 0 the writers' calls have been
        // answered, and the full pass that follows must see their rows. Checked after the pass, it
        // could miss rows stored between the last page and the check.
        last = running == 0;
        for (;;) {
            const CloudEnv::Reply page = readerClient.send(
                "GET",
                "/rest/v1/sync_rows?select=row_key,data,version&scope_id=eq." + CloudTests::encoded(target) +
                    "&version=gt." + std::to_string(cursor) + "&order=version.asc&limit=500",
                nullptr, readerPc.token);
            ASSERT_EQ(page.status, 200) << page.text;
            // A key changed again arrives with a higher version on a later page and replaces the
            // older entry.
            for (const json& row : page.body)
                held[row["row_key"]] = {row["version"].get<long long>(), row["data"]};
            if (!page.body.empty())
                cursor = page.body.back()["version"].get<long long>();
            if (page.body.size() < 500)
                break;
        }
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    const ZarnCloud::PgResult stored =
        admin->exec("SELECT row_key, version, data::text FROM zarn.sync_rows WHERE scope_id = $1", {target});
    // Four pairs of writers with 600 keys each give 2,400 rows.
    ASSERT_EQ(stored.rows(), 4 * keysPerWriter);
    ASSERT_EQ(held.size(), static_cast<std::size_t>(stored.rows()));
    int wrong = 0;
    for (int r = 0; r < stored.rows(); ++r) {
        const auto it = held.find(stored.text(r, 0));
        // Adds 1 for a key that is missing, has another version or differs in data. The data is
        // compared parsed, so blanks and key order do not count.
        wrong += it == held.end() || std::to_string(it->second.first) != stored.text(r, 1) ||
                 it->second.second != json::parse(stored.text(r, 2));
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
