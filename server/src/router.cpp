/*
 * Finds the route for a request and holds the shared helpers that read JSON bodies and write JSON
 * answers. The two body readers answer 400 themselves through replyError and return nullopt, so
 * their caller only has to stop. jsonObjectKeys reads just the names, jsonObjectBody the whole
 * document.
 */
#include "router.h"

#include <httplib.h>

namespace ZarnCloud {

// A route path ending in a slash matches as a prefix, any other only exactly. The first match in
// m_routes wins. With nullptr, pathKnown tells a wrong method from an unknown path.
const ApiRoute* Router::find(const std::string& method, const std::string& path, bool& pathKnown) const
{
    pathKnown = false;
    for (const ApiRoute& route : m_routes) {
        const bool prefix = !route.path.empty() && route.path.back() == '/';
        const bool matches = prefix ? path.compare(0, route.path.size(), route.path) == 0 : path == route.path;
        if (!matches)
            continue;
        pathKnown = true;
        if (route.method == method)
            return &route;
    }
    return nullptr;
}

void replyJson(httplib::Response& response, int status, const nlohmann::ordered_json& body)
{
    response.status = status;
    // With replace, invalid UTF-8 becomes a replacement character; by default dump would throw.
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

void replyError(httplib::Response& response, int status, const std::string& message)
{
    nlohmann::ordered_json body;
    body["code"] = status;
    body["msg"] = message;
    replyJson(response, status, body);
}

namespace {

// Reads a document and keeps the keys of its outermost object.
class ObjectKeys : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::string> keys;
    bool isObject = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override
    {
        isObject = isObject || m_depth == 0;
        ++m_depth;
        return true;
    }
    bool key(string_t& name) override
    {
        // Depth 1 is inside the outermost object, so in {"a":{"b":1}} only a is kept.
        if (m_depth == 1)
            keys.push_back(name);
        return true;
    }
    bool end_object() override
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++m_depth;
        return true;
    }
    bool end_array() override
    {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A plain value at depth 0 is the whole document, so false stops the parser.
    bool value() { return m_depth > 0; }
    int m_depth = 0;
};

} // namespace

std::optional<std::vector<std::string>> jsonObjectKeys(ApiCall& call)
{
    ObjectKeys reader;
    if (!nlohmann::json::sax_parse(call.request.body, &reader) || !reader.isObject) {
        replyError(call.response, 400, "Die Anfrage enthält kein JSON-Objekt.");
        return std::nullopt;
    }
    // A member is not moved implicitly on return.
    return std::move(reader.keys);
}

std::optional<nlohmann::json> jsonObjectBody(ApiCall& call)
{
    // With false, a syntax error gives a discarded value instead of an exception.
    nlohmann::json body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        replyError(call.response, 400, "Die Anfrage enthält kein JSON-Objekt.");
        return std::nullopt;
    }
    return body;
}

} // namespace ZarnCloud
