/*
 * Registers fixed JSON answers for the help desk, attribution and notification requests. Only the
 * unread count can vary: its handler reads unreadCount at each request, so a changed value shows
 * in the next answer.
 */
#include "client_service_standins.h"

#include <httplib.h>

namespace devserver {

void ClientServiceStandIns::AddRoutes(httplib::Server& http, std::function<void(const std::string& path)> count) {
    // Makes a handler that owns copies of the body and the counter function, so it stays usable
    // after AddRoutes returns. An empty counter function is skipped.
    auto answer = [count](std::string body) {
        return [count, body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
            if (count) count(req.path);
            res.set_content(body, "application/json");
        };
    };
    const std::string ok = "{\"ok\":true}";
    http.Post("/helpdesk/init", answer("{\"ok\":true,\"message\":\"dev help desk ready\"}"));
    http.Post("/helpdesk/language", answer(ok));
    http.Post("/helpdesk/user", answer(ok));
    http.Post("/helpdesk/show", answer(ok));
    // Captures this, so the object must outlive the server's use of the route.
    http.Post("/helpdesk/unread", [this, count](const httplib::Request& req, httplib::Response& res) {
        if (count) count(req.path);
        res.set_content("{\"count\":" + std::to_string(unreadCount.load()) + "}", "application/json");
    });
    // The value of "conversion" is JSON text inside a JSON string, hence the double escaping.
    http.Post("/attribution/start",
              answer("{\"conversion\":\"{\\\"af_status\\\":\\\"Organic\\\",\\\"media_source\\\":\\\"organic\\\"}\"}"));
    http.Post("/attribution/event", answer(ok));
    http.Post("/notifications/init", answer(ok));
    http.Post("/notifications/schedule", answer(ok));
    http.Post("/notifications/cancel", answer(ok));
    http.Post("/notifications/authorize", answer("{\"granted\":true}"));
}

}  // namespace devserver
