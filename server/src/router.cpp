#include "router.h"

#include <httplib.h>

namespace ZarnCloud {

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

std::optional<nlohmann::json> jsonObjectBody(ApiCall& call)
{
    nlohmann::json body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        replyError(call.response, 400, "Die Anfrage enthält kein JSON-Objekt.");
        return std::nullopt;
    }
    return body;
}

} // namespace ZarnCloud
