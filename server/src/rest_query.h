#pragma once

#include "pg.h"

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ZarnCloud {

// A refusal of a request with its status and German message; the transaction is rolled back.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

enum class ColumnType { Text, Uuid, Json, Time, Integer, Boolean };

struct RestColumn {
    std::string name;
    ColumnType type = ColumnType::Text;
    bool patchable = false;
};

// One table the REST calls reach, with the only columns they may name.
struct RestTable {
    std::string name;
    std::vector<RestColumn> columns;
    bool deletable = false;
    // The one embed: the name of the table and the column here that holds its id.
    std::string embedTable;
    std::string embedKey;
    // A read with `version=gt.` leaves out the rows whose last change came from the caller's own
    // session, so a PC's own pushes do not come back to it.
    bool hidesOwnSession = false;
    const RestColumn* column(const std::string& name) const;
};

const RestTable* restTable(const std::string& name);

// How a column of a read's rows becomes a JSON value: a string, the text as it is (json, numbers,
// times already written as JSON by the database), or a boolean from "t"/"f".
enum class JsonOutput { String, Verbatim, Boolean };

struct RestOutputColumn {
    std::string key;
    JsonOutput kind = JsonOutput::String;
};

// A statement built from a REST call: SQL with $n placeholders and the bound values. Names in
// the SQL come only from the tables above; every value is a parameter. A read's statement answers
// rows, one column per output item.
struct RestStatement {
    std::string sql;
    PgParams params;
    std::vector<RestOutputColumn> output;
};

using RestQuery = std::vector<std::pair<std::string, std::string>>; // decoded, in order

// Percent-decoding; in a query "+" is a blank, in a path it stays a plus.
std::string percentDecoded(const std::string& text, bool plusIsBlank);

// "a=b&c=d" split at "&" and at the first "=" of each pair, then percent-decoded ("+" is a blank).
RestQuery parseQueryString(const std::string& text);

// GET: the rows with their output columns, written as JSON by rowsJson. Throws ApiError (400) for
// an unknown column or operator and a malformed value.
RestStatement buildSelect(const RestTable& table, const RestQuery& query);
// The rows of a read as the database's json_agg over them would write them, byte for byte:
// "[{...}, \n {...}]", "[]" without rows. Building it here spares the database a type lookup per
// value.
std::string rowsJson(const PgResult& rows, const std::vector<RestOutputColumn>& output);
// PATCH with the new values, DELETE: both need at least one filter.
RestStatement buildUpdate(const RestTable& table, const RestQuery& query, const nlohmann::json& values);
RestStatement buildDelete(const RestTable& table, const RestQuery& query);

// The items of an in.(...) list: commas split outside double quotes; "\" escapes inside them.
std::vector<std::string> parseInList(const std::string& text);

// A server function and its named parameters with their SQL types ("text", "uuid", "json").
struct RestFunction {
    std::string name;
    std::vector<std::pair<std::string, std::string>> params;
};

const RestFunction* restFunction(const std::string& name);
// The call with the body's values taken by the database from the body text itself, so JSON
// values reach the function byte for byte; `keys` are the names the body holds. Throws ApiError
// (400) for an unknown parameter.
RestStatement buildCall(const RestFunction& function, const std::vector<std::string>& keys,
                        const std::string& bodyText);

// A failed statement of a REST call as the answer the client gets; `subject` names the table or
// function for a missing one (a migration left out).
ApiError mapPgError(const PgError& error, const std::string& subject, bool isFunction);

} // namespace ZarnCloud
