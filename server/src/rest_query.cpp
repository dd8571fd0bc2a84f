/*
 * Turns decoded REST calls into PostgreSQL statements, and turns their rows or failures back into
 * answers. parseQueryString splits a query into pairs; buildSelect, buildUpdate and buildDelete
 * pass these to parse, which checks names against the static lists in tables() and has filter
 * values bound as parameters. The resulting Parsed holds the pieces of the statement, with the
 * addressed row called t throughout, so the same select items serve reads and writes. buildCall
 * does the like for the functions listed in restFunction. Bad input leaves as an ApiError through
 * badRequest, while mapPgError translates errors raised by the database.
 */
#include "rest_query.h"

#include <algorithm>
#include <regex>
#include <string_view>

namespace ZarnCloud {

namespace {

// Short names for the column lists in tables().
constexpr ColumnType Text = ColumnType::Text;
constexpr ColumnType Uuid = ColumnType::Uuid;
constexpr ColumnType Json = ColumnType::Json;
constexpr ColumnType Time = ColumnType::Time;
constexpr ColumnType Integer = ColumnType::Integer;
constexpr ColumnType Boolean = ColumnType::Boolean;

// The list is built on first use and kept until the program ends, so the pointers and references
// that restTable and needColumn give out stay valid. After the columns come deletable, embedTable,
// embedKey and hidesOwnSession, by position. A non-empty embedTable must name another entry here
// that has an id column, because outputOf relies on both without testing.
const std::vector<RestTable>& tables()
{
    static const std::vector<RestTable> all = {
        {"companies", {{"id", Uuid}, {"name", Text}, {"created_at", Time}}, false, "", ""},
        {"company_members",
         {{"company_id", Uuid},
          {"user_id", Uuid},
          {"role", Text, true},
          {"email", Text},
          {"display_name", Text, true},
          {"created_at", Time}},
         true,
         "companies",
         "company_id"},
        {"projects",
         {{"id", Text},
          {"company_id", Uuid},
          {"number", Text},
          {"name", Text},
          {"meta", Json},
          {"created_at", Time},
          {"updated_at", Time}},
         false,
         "",
         ""},
        {"project_members",
         {{"project_id", Text},
          {"user_id", Uuid},
          {"role", Text, true},
          {"email", Text},
          {"display_name", Text, true},
          {"firm", Text, true},
          {"functions", Json, true},
          {"created_at", Time}},
         true,
         "",
         ""},
        {"invitations",
         {{"id", Uuid},
          {"company_id", Uuid},
          {"project_id", Text},
          {"email", Text},
          {"role", Text},
          {"firm", Text},
          {"functions", Json},
          {"created_at", Time},
          {"accepted_at", Time}},
         true,
         "",
         ""},
        {"deleted_projects",
         {{"id", Text}, {"company_id", Uuid}, {"number", Text}, {"name", Text}, {"deleted_at", Time}},
         false,
         "",
         ""},
        {"user_profiles",
         {{"user_id", Uuid},
          {"display_name", Text},
          {"firm", Text},
          {"phone", Text},
          {"email", Text},
          {"avatar_key", Text},
          {"updated_at", Time}},
         false,
         "",
         ""},
        {"sync_rows",
         {{"scope_type", Text},
          {"scope_id", Text},
          {"table_name", Text},
          {"row_key", Text},
          {"version", Integer},
          {"data", Json},
          {"deleted", Boolean},
          {"changed_at", Time}},
         false,
         "",
         "",
         true},
        {"sync_history",
         {{"id", Integer},
          {"scope_type", Text},
          {"scope_id", Text},
          {"project_id", Text},
          {"table_name", Text},
          {"row_key", Text},
          {"deleted", Boolean},
          {"user_id", Uuid},
          {"user_name", Text},
          {"firm", Text},
          {"at", Time}},
         false,
         "",
         ""},
    };
    return all;
}

// Inner double quotes are not doubled, so callers pass only names that were matched against
// tables() or that come from a RestFunction.
std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

// regex_match needs the whole text to fit, 36 characters in groups of 8-4-4-4-12. Other spellings
// PostgreSQL would accept, such as one in braces, count as no uuid here. The expression is static
// because compiling it is costly.
bool isUuid(const std::string& text)
{
    static const std::regex form("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return std::regex_match(text, form);
}

[[noreturn]] void badRequest(const std::string& message)
{
    throw ApiError(400, message);
}

// The gate for names sent by a client: what passes is a listed column, and its name may then go
// into the SQL. The reference points into the static list.
const RestColumn& needColumn(const RestTable& table, const std::string& name)
{
    const RestColumn* column = table.column(name);
    if (!column)
        badRequest("Die Spalte " + name + " gibt es in " + table.name + " nicht.");
    return *column;
}

// Appends the value and returns its placeholder. The number is the size after the push, so a third
// value of type Uuid gives $3::uuid. One statement must therefore use one params vector
// throughout, and nothing may be inserted or removed before the end. The value is not checked
// here: text that does not fit the cast fails in the database, and mapPgError answers class 22
// with 400.
std::string bind(PgParams& params, const std::string& value, ColumnType type)
{
    params.push_back(value);
    std::string placeholder = "$";
    placeholder += std::to_string(params.size());
    switch (type) {
    case ColumnType::Uuid:
        placeholder += "::uuid";
        break;
    case ColumnType::Time:
        placeholder += "::timestamptz";
        break;
    case ColumnType::Json:
        placeholder += "::json";
        break;
    case ColumnType::Text:
        placeholder += "::text";
        break;
    case ColumnType::Integer:
        placeholder += "::bigint";
        break;
    case ColumnType::Boolean:
        placeholder += "::boolean";
        break;
    }
    return placeholder;
}

// One comparison of a filter; a uuid that is no uuid matches nothing (as no stored id equals it).
std::string condition(const RestColumn& column, const std::string& filter, PgParams& params)
{
    const std::string ref = "t." + quoted(column.name);
    // Only the first dot splits, so the value keeps its own: eq.a.b compares with a.b.
    const auto dot = filter.find('.');
    const std::string op = dot == std::string::npos ? filter : filter.substr(0, dot);
    const std::string value = dot == std::string::npos ? std::string() : filter.substr(dot + 1);
    // Handled before the type checks, since is.null is the one comparison a Json column allows. It
    // binds nothing.
    if (op == "is") {
        if (value != "null")
            badRequest("Nach is. versteht der Server nur null (" + column.name + ").");
        return ref + " IS NULL";
    }
    if (op != "eq" && op != "gt" && op != "in")
        badRequest("Unbekannter Vergleich " + op + " für die Spalte " + column.name + ".");
    if (dot == std::string::npos)
        badRequest("Dem Vergleich " + op + " fehlt der Wert (" + column.name + ").");
    // The type json has no equality or ordering operator in PostgreSQL, so the statement would
    // fail there.
    if (column.type == ColumnType::Json)
        badRequest("Die Spalte " + column.name + " lässt sich nur mit is.null vergleichen.");
    if (op == "in") {
        // The size test comes first, because front() and back() need at least one character.
        if (value.size() < 2 || value.front() != '(' || value.back() != ')')
            badRequest("Die Liste nach in. steht in runden Klammern (" + column.name + ").");
        // For a Text column, in.(a,"b,c") binds a and b,c and gives IN ($1::text, $2::text) when
        // params was empty. Items that are no uuid are dropped before binding, so no parameter is
        // left without a placeholder.
        std::vector<std::string> items;
        for (const std::string& item : parseInList(value.substr(1, value.size() - 2)))
            if (column.type != ColumnType::Uuid || isUuid(item))
                items.push_back(bind(params, item, column.type));
        // IN () is a syntax error in SQL, so an empty list, or one with no usable uuid, becomes a
        // condition that matches no row.
        if (items.empty())
            return "false";
        std::string list;
        for (const std::string& item : items)
            list += (list.empty() ? "" : ", ") + item;
        return ref + " IN (" + list + ")";
    }
    // Without this test the cast to uuid would fail and turn an empty result into an error.
    if (column.type == ColumnType::Uuid && !isUuid(value))
        return "false";
    return ref + (op == "eq" ? " = " : " > ") + bind(params, value, column.type);
}

// What parse collects from one query. An empty order or limit means the clause is left out.
struct Parsed {
    std::string output;                    // the select list over the row t, each item named as its key
    std::vector<RestOutputColumn> columns; // the same items as they become JSON
    // Finished conditions, joined with AND by whereOf. Their placeholders refer to the params
    // given to parse, so they fit only that statement.
    std::vector<std::string> where;
    // The terms without the words ORDER BY.
    std::string order;
    std::string limit;
    bool pagesByVersion = false; // a version=gt. filter
};

JsonOutput jsonOutputOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Uuid:
        return JsonOutput::String;
    case ColumnType::Boolean:
        return JsonOutput::Boolean;
    case ColumnType::Json:
    case ColumnType::Time:
    case ColumnType::Integer:
        break;
    }
    // Reached by the types whose text is already valid JSON: the digits of a bigint, a json value,
    // and a time after columnValue has wrapped it in to_json.
    return JsonOutput::Verbatim;
}

// A column of the row t as its select item: times as the database writes them in JSON.
std::string columnValue(const RestColumn& column)
{
    const std::string ref = "t." + quoted(column.name);
    // to_json brings its own double quotes, so this goes together with Verbatim in jsonOutputOf;
    // treating the result as a String would quote it twice.
    return column.type == ColumnType::Time ? "to_json(" + ref + ")" : ref;
}

// The select list: column names and the table's one embed, name(columns).
std::string outputOf(const RestTable& table, const std::string& select, std::vector<RestOutputColumn>& columns)
{
    // Commas split only outside parentheses: role,companies(id,name) gives the two items role and
    // companies(id,name).
    std::vector<std::string> items;
    int depth = 0;
    std::string current;
    for (const char c : select) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
        // Tested after each character, so that )( is refused although its count ends at zero.
        if (depth < 0)
            badRequest("Die Klammern in select= passen nicht zusammen.");
    }
    if (depth != 0)
        badRequest("Die Klammern in select= passen nicht zusammen.");
    // The last item has no comma behind it. An empty select= gives one empty item here, which
    // needColumn then refuses.
    items.push_back(current);

    std::string list;
    // Extends the SQL list and the output columns together. rowsJson pairs them by position, so an
    // item added to only one of them would shift the values under wrong keys.
    const auto add = [&list, &columns](const std::string& key, const std::string& value, JsonOutput kind) {
        list += (list.empty() ? "" : ", ") + value + " AS " + quoted(key);
        columns.push_back({key, kind});
    };
    const auto addColumn = [&add](const RestColumn& column) {
        add(column.name, columnValue(column), jsonOutputOf(column.type));
    };
    for (const std::string& item : items) {
        if (item == "*") {
            for (const RestColumn& column : table.columns)
                addColumn(column);
            continue;
        }
        // An item without a parenthesis is a plain column; from here on, one with a parenthesis is
        // an embed.
        const auto open = item.find('(');
        if (open == std::string::npos) {
            addColumn(needColumn(table, item));
            continue;
        }
        const std::string name = item.substr(0, open);
        if (item.back() != ')' || table.embedTable.empty() || name != table.embedTable)
            badRequest("In " + table.name + " lässt sich " + name + "(...) nicht einbetten.");
        // The name equals embedTable at this point, and tables() must hold an entry for it, so the
        // pointer is not tested.
        const RestTable& embedded = *restTable(name);
        std::string inner;
        // The text between the parentheses is split like an in list. Each column is checked
        // against the embedded table, not the outer one, before it enters the SQL.
        for (const std::string& column : parseInList(item.substr(open + 1, item.size() - open - 2))) {
            needColumn(embedded, column);
            inner += (inner.empty() ? "e." : ", e.") + quoted(column) + " AS " + quoted(column);
        }
        if (inner.empty())
            badRequest("Die Einbettung " + name + "() nennt keine Spalte.");
        // A subselect that yields one JSON object per row, or NULL if no embedded row has that id,
        // which rowsJson writes as null. For companies(name) on company_members it reads name from
        // zarn."companies" where e."id" equals t."company_id". row_to_json formats times itself,
        // so the inner columns need no columnValue.
        add(name,
            "(SELECT row_to_json(x) FROM (SELECT " + inner + " FROM zarn." + quoted(name) + " e WHERE e.\"id\" = t." +
                quoted(table.embedKey) + ") x)",
            JsonOutput::Verbatim);
    }
    return list;
}

// Turns created_at.desc,name into t."created_at" DESC, t."name" ASC. Empty terms give an empty
// string, and thus no ORDER BY.
std::string orderOf(const RestTable& table, const std::string& terms)
{
    std::string order;
    for (const std::string& item : parseInList(terms)) {
        const auto dot = item.find('.');
        const std::string name = item.substr(0, dot);
        // Takes everything after the first dot, so a longer suffix such as desc.nullslast is
        // refused below.
        const std::string direction = dot == std::string::npos ? "asc" : item.substr(dot + 1);
        const RestColumn& column = needColumn(table, name);
        if (column.type == ColumnType::Json)
            badRequest("Nach der Spalte " + name + " lässt sich nicht sortieren.");
        if (direction != "asc" && direction != "desc")
            badRequest("Sortiert wird mit .asc oder .desc, nicht ." + direction + ".");
        // The direction is written from constants, never from the client's text.
        order +=
            (order.empty() ? "" : ", ") + std::string("t.") + quoted(name) + (direction == "asc" ? " ASC" : " DESC");
    }
    return order;
}

// Adds filter values to params behind whatever it already holds; buildUpdate relies on this for
// its SET values. Repeated filters are all kept and joined with AND, while of a repeated select,
// order or limit the last one counts. With reading false, order and limit are taken for column
// names, which needColumn refuses because no listed table has them.
Parsed parse(const RestTable& table, const RestQuery& query, PgParams& params, bool reading)
{
    Parsed parsed;
    std::string select = "*";
    for (const auto& [key, value] : query) {
        if (key == "select") {
            select = value;
        } else if (key == "order" && reading) {
            parsed.order = orderOf(table, value);
        } else if (key == "limit" && reading) {
            // Nine digits at most keep the number within the range of long, so stol cannot
            // overflow.
            if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
                badRequest("limit= braucht eine ganze Zahl.");
            // The round trip through a number drops leading zeros: 007 becomes 7. LIMIT is written
            // into the SQL and not bound, which the digit check above allows.
            parsed.limit = std::to_string(std::stol(value));
        } else {
            parsed.where.push_back(condition(needColumn(table, key), value, params));
            // Set by any version filter that starts with gt. and never reset by a later one.
            parsed.pagesByVersion = parsed.pagesByVersion || (key == "version" && value.rfind("gt.", 0) == 0);
        }
    }
    // Built after the loop, because select may stand anywhere in the query and the columns must be
    // appended just once.
    parsed.output = outputOf(table, select, parsed.columns);
    return parsed;
}

// Starts with a blank when there is a condition, so callers append it directly; without conditions
// it is empty.
std::string whereOf(const Parsed& parsed)
{
    std::string where;
    for (const std::string& part : parsed.where)
        where += (where.empty() ? " WHERE " : " AND ") + part;
    return where;
}

} // namespace

// The pointer goes into the table's own vector and holds as long as that is not changed; nullptr
// means the name is not listed.
const RestColumn* RestTable::column(const std::string& wanted) const
{
    const auto it = std::find_if(columns.begin(), columns.end(), [&](const RestColumn& c) { return c.name == wanted; });
    return it == columns.end() ? nullptr : &*it;
}

const RestTable* restTable(const std::string& name)
{
    for (const RestTable& table : tables())
        if (table.name == name)
            return &table;
    return nullptr;
}

namespace {

// The value 0 to 15, or -1 for a character that is no hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// One pass, so decoded text is not decoded again: %2541 becomes %41. A percent sign without two
// hex digits behind it stays as it is, as in 100%.
std::string percentDecoded(const std::string& text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsBlank) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // For %2F this is 2 * 16 + 15 = 47, the slash. The loop's own step then passes the
            // percent sign, and the extra 2 the digits.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits before decoding, so %26 and %3D inside a value do not act as separators. Empty pairs are
// skipped, and a key without "=" gets an empty value: a=1&&b gives (a, 1) and (b, empty).
RestQuery parseQueryString(const std::string& text)
{
    RestQuery query;
    std::size_t start = 0;
    while (start <= text.size()) {
        // find gives npos behind the last "&"; min turns that into the end of the text. start then
        // becomes size + 1, which ends the loop.
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            query.emplace_back(percentDecoded(pair.substr(0, equals), true),
                               equals == std::string::npos ? std::string()
                                                           : percentDecoded(pair.substr(equals + 1), true));
        }
        start = end + 1;
    }
    return query;
}

std::vector<std::string> parseInList(const std::string& text)
{
    std::vector<std::string> items;
    std::string current;
    bool inQuotes = false;
    // Tells a quoted empty item from no item at all.
    bool wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // Takes the next character literally, so a quote or a backslash can stand inside a
            // quoted item.
            if (c == '\\' && i + 1 < text.size())
                current += text[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current += c;
        } else if (c == '"') {
            inQuotes = true;
            wasQuoted = true;
        } else if (c == ',') {
            items.push_back(current);
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    if (inQuotes)
        badRequest("Ein Anführungszeichen in der Liste ist nicht geschlossen.");
    // Empty text gives no items, "" in quotes gives one empty item, and a trailing comma as in a,
    // gives a and an empty one.
    if (!current.empty() || wasQuoted || !items.empty())
        items.push_back(current);
    return items;
}

RestStatement buildSelect(const RestTable& table, const RestQuery& query)
{
    RestStatement statement;
    // parse fills statement.params while it builds the conditions, so placeholders and values
    // match in number and order.
    Parsed parsed = parse(table, query, statement.params, true);
    if (table.hidesOwnSession && parsed.pagesByVersion)
        // A row without a session (taken over by late sight) always comes; a caller without one sees all.
        parsed.where.push_back("coalesce(t.\"session_id\" <> (SELECT zarn.zarn_session()), true)");
    const std::string orderBy = parsed.order.empty() ? std::string() : " ORDER BY " + parsed.order;
    statement.sql = "SELECT " + parsed.output + " FROM zarn." + quoted(table.name) + " t" + whereOf(parsed) + orderBy +
                    (parsed.limit.empty() ? std::string() : " LIMIT " + parsed.limit);
    statement.output = std::move(parsed.columns);
    return statement;
}

namespace {

// A JSON string as the database escapes it: the two-letter escapes, other control bytes as a
// u-escape of four hex digits, every other byte as it is.
void appendJsonString(std::string& out, std::string_view text)
{
    // Bytes that need no escape are not copied one by one: plain marks where the pending run
    // starts, and the run is appended when an escape or the end comes. For a"b the run a, the
    // escape and the run b are written in turn.
    static const char digits[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, since a UTF-8 byte from 0x80 up could be negative as a char and would then
        // pass for a control byte.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        default:
            out.append("\\u00");
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
            break;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out.push_back('"');
}

} // namespace

// Column i of the result must belong to output[i], as outputOf arranges it.
std::string rowsJson(const PgResult& rows, const std::vector<RestOutputColumn>& output)
{
    const int count = rows.rows();
    if (count == 0)
        return "[]";
    // The keys repeat in each row, so they are escaped once, with their colon.
    std::vector<std::string> keys;
    keys.reserve(output.size());
    for (const RestOutputColumn& column : output) {
        std::string key;
        appendJsonString(key, column.key);
        keys.push_back(key + ":");
    }
    std::string out;
    // A guess to save reallocations, not a limit: 100 rows of 3 columns reserve 100 * (32 * 3 + 8)
    // = 10400 bytes.
    out.reserve(static_cast<std::size_t>(count) * (32 * output.size() + 8));
    out.push_back('[');
    for (int row = 0; row < count; ++row) {
        // This spacing is part of the format json_agg writes; changing it breaks the byte-for-byte
        // match.
        if (row > 0)
            out.append(", \n ");
        out.push_back('{');
        for (std::size_t i = 0; i < output.size(); ++i) {
            const int column = static_cast<int>(i);
            if (i > 0)
                out.push_back(',');
            out.append(keys[i]);
            // Tested before the value is read, so that NULL does not end up as an empty string.
            if (rows.isNull(row, column)) {
                out.append("null");
                continue;
            }
            const std::string_view value = rows.view(row, column);
            switch (output[i].kind) {
            case JsonOutput::String:
                appendJsonString(out, value);
                break;
            case JsonOutput::Verbatim:
                out.append(value);
                break;
            case JsonOutput::Boolean:
                out.append(value == "t" ? "true" : "false");
                break;
            }
        }
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

RestStatement buildUpdate(const RestTable& table, const RestQuery& query, const nlohmann::json& values)
{
    RestStatement statement;
    std::string set;
    for (const auto& [name, value] : values.items()) {
        const RestColumn& column = needColumn(table, name);
        if (!column.patchable)
            badRequest("Die Spalte " + name + " von " + table.name + " lässt sich so nicht ändern.");
        // A JSON null is refused for a Text column too. The patchable columns are Text or Json;
        // one of another type would need its own check, since get<std::string>() throws on a value
        // that is no string.
        if (column.type == ColumnType::Text && !value.is_string())
            badRequest("Die Spalte " + name + " braucht einen Text.");
        const std::string text = column.type == ColumnType::Json ? value.dump() : value.get<std::string>();
        // The SET values are bound before parse runs, so they take the first numbers: with one new
        // value, the first bound filter value is $2. The column stands without t., which
        // PostgreSQL does not allow in a SET target.
        set += (set.empty() ? "" : ", ") + quoted(name) + " = " + bind(statement.params, text, column.type);
    }
    if (set.empty())
        badRequest("Die Änderung nennt keine Spalte.");
    const Parsed parsed = parse(table, query, statement.params, false);
    // Without this test the statement would change the whole table.
    if (parsed.where.empty())
        badRequest("Eine Änderung braucht einen Filter (z. B. id=eq.…).");
    // RETURNING passes the changed rows on under the name t, so parsed.output fits as it does in a
    // read. json_agg over no rows is NULL, hence the coalesce to an empty array. The answer is one
    // text value, and statement.output stays empty.
    statement.sql = "WITH t AS (UPDATE zarn." + quoted(table.name) + " AS t SET " + set + whereOf(parsed) +
                    " RETURNING t.*) SELECT coalesce(json_agg(r), '[]')::text FROM (SELECT " + parsed.output +
                    " FROM t) r";
    return statement;
}

RestStatement buildDelete(const RestTable& table, const RestQuery& query)
{
    RestStatement statement;
    const Parsed parsed = parse(table, query, statement.params, false);
    // parse also accepts a query with only select=, which would otherwise delete every row.
    if (parsed.where.empty())
        badRequest("Löschen braucht einen Filter (z. B. id=eq.…).");
    // Answers the deleted rows in the same form as buildUpdate.
    statement.sql = "WITH t AS (DELETE FROM zarn." + quoted(table.name) + " AS t" + whereOf(parsed) +
                    " RETURNING t.*) SELECT coalesce(json_agg(r), '[]')::text FROM (SELECT " + parsed.output +
                    " FROM t) r";
    return statement;
}

// The names here go into the SQL that buildCall writes, and the type json chooses its own path
// there. The list is static, so the returned pointer stays valid.
const RestFunction* restFunction(const std::string& name)
{
    static const std::vector<RestFunction> all = {
        {"zarn_accept_invitations", {}},
        {"zarn_create_company", {{"p_name", "text"}}},
        {"zarn_invite",
         {{"p_email", "text"},
          {"p_company", "uuid"},
          {"p_project", "text"},
          {"p_role", "text"},
          {"p_firm", "text"},
          {"p_functions", "json"}}},
        {"zarn_share_project",
         {{"p_project", "text"}, {"p_company", "uuid"}, {"p_number", "text"}, {"p_name", "text"}, {"p_meta", "json"}}},
        {"zarn_delete_project", {{"p_project", "text"}}},
        {"zarn_push", {{"p_changes", "json"}}},
        {"zarn_save_profile",
         {{"p_display_name", "text"},
          {"p_firm", "text"},
          {"p_phone", "text"},
          {"p_email", "text"},
          {"p_avatar_key", "text"}}},
        {"zarn_support_senden", {{"p_daten", "json"}}},
    };
    for (const RestFunction& function : all)
        if (function.name == name)
            return &function;
    return nullptr;
}

RestStatement buildCall(const RestFunction& function, const std::vector<std::string>& keys, const std::string& bodyText)
{
    // A first pass only refuses unknown keys. The SQL is then built from the names in
    // function.params and not from the request.
    for (const std::string& key : keys) {
        const auto known = std::find_if(function.params.begin(), function.params.end(),
                                        [&](const auto& param) { return param.first == key; });
        if (known == function.params.end())
            badRequest("Die Funktion " + function.name + " kennt den Parameter " + key + " nicht.");
    }
    // The body is read once (b) and each value taken from it once (a): a push's body is large, and
    // every further mention of it would be read again.
    std::string values;
    std::string arguments;
    for (const auto& [name, type] : function.params) {
        // A parameter the body does not name is left out of the call, so the function's own
        // default applies.
        if (std::find(keys.begin(), keys.end(), name) == keys.end())
            continue;
        // For p_name this gives (b.body ->> 'p_name')::text, which turns a JSON null into NULL by
        // itself. The -> of the json type keeps a JSON null as a value, so the CASE below makes it
        // NULL.
        const std::string value = type == "json" ? "b.body -> '" + name + "'" : "(b.body ->> '" + name + "')::" + type;
        values += (values.empty() ? "" : ", ") + value + " AS " + quoted(name);
        const std::string argument = type == "json" ? "CASE WHEN json_typeof(a." + quoted(name) +
                                                          ") = 'null' THEN NULL ELSE a." + quoted(name) + " END"
                                                    : "a." + quoted(name);
        arguments += (arguments.empty() ? "" : ", ") + quoted(name) + " => " + argument;
    }
    RestStatement statement;
    statement.sql = "SELECT to_json(zarn." + quoted(function.name) + "(" + arguments + "))::text";
    // A call without arguments has no $1, and PostgreSQL refuses a bound value that the statement
    // does not use.
    if (!arguments.empty()) {
        statement.params.push_back(bodyText);
        // OFFSET 0 keeps the planner from merging the subselects into the outer query, which would
        // repeat the cast of $1 for each value.
        statement.sql += " FROM (SELECT " + values + " FROM (SELECT $1::json AS body OFFSET 0) b OFFSET 0) a";
    }
    return statement;
}

// Returns the answer for a known SQLSTATE and rethrows any other error, so callers must expect a
// PgError from here as well.
ApiError mapPgError(const PgError& error, const std::string& subject, bool isFunction)
{
    const std::string& state = error.sqlState();
    // ZA and three digits carry an HTTP status, and the error's own text becomes the message:
    // ZA403 answers 403.
    if (state.size() == 5 && state.compare(0, 2, "ZA") == 0 &&
        state.find_first_not_of("0123456789", 2) == std::string::npos)
        return ApiError(std::stoi(state.substr(2)), error.what());
    if (state == "42883" && isFunction)
        return ApiError(404, "Die Funktion " + subject + " gibt es auf diesem Cloud-Server nicht.");
    if (state == "42P01")
        return ApiError(404, "Die Tabelle " + subject + " gibt es auf diesem Cloud-Server nicht.");
    if (state == "23505")
        return ApiError(409, "Diesen Eintrag gibt es schon.");
    if (state == "23503")
        return ApiError(409, "Ein verknüpfter Eintrag fehlt oder wird noch gebraucht.");
    if (state == "23502" || state == "23514")
        return ApiError(400, "Ein Wert ist hier nicht erlaubt.");
    // The whole class 22, data exceptions, such as text that a cast from bind cannot read.
    if (state.compare(0, 2, "22") == 0)
        return ApiError(400, "Ein Wert der Anfrage hat nicht das erwartete Format.");
    if (state == "42501")
        return ApiError(403, "Dafür fehlt die Berechtigung.");
    throw error;
}

} // namespace ZarnCloud
