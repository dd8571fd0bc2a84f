/*
 * Turns HTTP calls under /rest/v1/ into SQL and answers with JSON. The rest of the path names a
 * table or, behind rpc/, a function. The name is looked up first, and an unknown one ends in a 404
 * before any SQL is built. The build functions then make a statement that runs on the call's own
 * connection, and database errors pass through mapPgError().
 */
#include "rest_query.h"
#include "router.h"

#include <httplib.h>

namespace ZarnCloud {

namespace {

const std::string kRestPrefix = "/rest/v1/";
const std::string kRpcPrefix = "/rest/v1/rpc/";

// Relies on the route having matched the prefix: "/rest/v1/notes" gives "notes".
const RestTable& tableOf(ApiCall& call)
{
    const std::string name = call.request.path.substr(kRestPrefix.size());
    const RestTable* table = restTable(name);
    if (!table)
        throw ApiError(404, "Die Tabelle " + name + " gibt es auf diesem Cloud-Server nicht.");
    return *table;
}

// The query from the request line itself: the library's own parse keeps only the text after the
// last "=" of a pair, and values such as "eq.a=b" hold more than one.
RestQuery queryOf(const httplib::Request& request)
{
    const auto mark = request.target.find('?');
    return mark == std::string::npos ? RestQuery() : parseQueryString(request.target.substr(mark + 1));
}

// Takes one value as the whole answer, so the statement has to deliver its rows as a single JSON
// text.
std::string run(ApiCall& call, const RestStatement& statement, const std::string& subject, bool isFunction)
{
    try {
        return call.db.exec(statement.sql, statement.params).scalar();
    } catch (const PgError& error) {
        throw mapPgError(error, subject, isFunction);
    }
}

void replyRows(ApiCall& call, int status, const std::string& rows)
{
    // An empty text becomes "[]", so the client can parse the body as an array in either case.
    call.response.status = status;
    call.response.set_content(rows.empty() ? std::string("[]") : rows, "application/json; charset=utf-8");
}

// PATCH and DELETE answer 204 unless the rows are asked for.
void replyChanged(ApiCall& call, const std::string& rows)
{
    if (call.request.get_header_value("Prefer").find("return=representation") != std::string::npos)
        replyRows(call, 200, rows);
    else
        call.response.status = 204;
}

// Does not use run(), because the rows arrive as a normal result and rowsJson() renders them using
// statement.output.
void selectRows(ApiCall& call)
{
    const RestTable& table = tableOf(call);
    const RestStatement statement = buildSelect(table, queryOf(call.request));
    try {
        replyRows(call, 200, rowsJson(call.db.exec(statement.sql, statement.params), statement.output));
    } catch (const PgError& error) {
        throw mapPgError(error, table.name, false);
    }
}

void updateRows(ApiCall& call)
{
    const RestTable& table = tableOf(call);
    // Without a body object the call ends here, before any SQL is run.
    const auto body = jsonObjectBody(call);
    if (!body)
        return;
    replyChanged(call, run(call, buildUpdate(table, queryOf(call.request), *body), table.name, false));
}

void deleteRows(ApiCall& call)
{
    const RestTable& table = tableOf(call);
    // Checked before the statement is built, so a refused table is not touched.
    if (!table.deletable)
        throw ApiError(405, "In " + table.name + " lässt sich nichts direkt löschen.");
    replyChanged(call, run(call, buildDelete(table, queryOf(call.request)), table.name, false));
}

void callFunction(ApiCall& call)
{
    const std::string name = call.request.path.substr(kRpcPrefix.size());
    const RestFunction* function = restFunction(name);
    if (!function)
        throw ApiError(404, "Die Funktion " + name + " gibt es auf diesem Cloud-Server nicht.");
    std::vector<std::string> keys;
    // A blank body means a call without arguments and is not parsed. Otherwise the keys go to
    // buildCall() along with the raw body.
    if (call.request.body.find_first_not_of(" \t\r\n") != std::string::npos) {
        auto parsed = jsonObjectKeys(call);
        if (!parsed)
            return;
        keys = std::move(*parsed);
    }
    const std::string answer = run(call, buildCall(*function, keys, call.request.body), name, true);
    call.response.status = 200;
    // An empty answer, such as SQL NULL, is sent as the JSON value null.
    call.response.set_content(answer.empty() ? std::string("null") : answer, "application/json; charset=utf-8");
}

} // namespace

void addRestRoutes(Router& router)
{
    // This prefix lies within the table prefix, but only functions use POST, so these routes do
    // not compete.
    router.add({"POST", kRpcPrefix, true, callFunction});
    router.add({"GET", kRestPrefix, true, selectRows});
    router.add({"PATCH", kRestPrefix, true, updateRows});
    router.add({"DELETE", kRestPrefix, true, deleteRows});
}

} // namespace ZarnCloud
