#pragma once

#include "pg.h"
#include "settings.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace ZarnCloud {

// What a handler gets: the request, the connection inside the request's transaction (already
// under zarn_api, with zarn.uid set for routes that need a user) and the settings.
struct ApiCall {
    const httplib::Request& request;
    httplib::Response& response;
    PgConnection& db;
    const Settings& settings;
    std::string uid;         // empty for routes without a user; a sign-in sets it for the log
    std::string bearerToken; // the token of the Authorization header, empty without one
    // Run once the transaction has ended, with whether it was committed (files follow their rows).
    std::vector<std::function<void(bool committed)>> whenDone;
};

using ApiHandler = std::function<void(ApiCall&)>;

struct ApiRoute {
    std::string method;
    std::string path; // exact, or a prefix when it ends with '/'
    bool needsUser = false;
    ApiHandler handler;
};

// The routes in the order they are tried; the first whose method and path match serves.
class Router {
public:
    void add(ApiRoute route) { m_routes.push_back(std::move(route)); }
    // The route for method and path, or null; pathKnown tells whether another method would match.
    const ApiRoute* find(const std::string& method, const std::string& path, bool& pathKnown) const;

private:
    std::vector<ApiRoute> m_routes;
};

// The answer body of an error: {"code": status, "msg": message}.
void replyError(httplib::Response& response, int status, const std::string& message);
void replyJson(httplib::Response& response, int status, const nlohmann::ordered_json& body);
// The request body as a JSON object; a reply of 400 and nullopt when it is none.
std::optional<nlohmann::json> jsonObjectBody(ApiCall& call);
// The names of a JSON object body's own members, checked without building its values (a push
// carries thousands); a reply of 400 and nullopt when it is none.
std::optional<std::vector<std::string>> jsonObjectKeys(ApiCall& call);

// Adds the auth calls (/auth/v1/...).
void addAuthRoutes(Router& router);
// Adds the table reads and writes and the server functions (/rest/v1/...).
void addRestRoutes(Router& router);
// Adds the file calls (/storage/v1/...).
void addStorageRoutes(Router& router);

} // namespace ZarnCloud
