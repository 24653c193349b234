// The stand-ins of the help desk, attribution and local-notification services (what
// services::HttpHelpDesk, HttpAttribution and HttpLocalNotifications talk to):
//
//   POST /helpdesk/init -> {"ok":true,"message":"dev help desk ready"}; /helpdesk/language and
//        /helpdesk/user -> {"ok":true}; /helpdesk/unread -> {"count":N} (N: unreadCount);
//        /helpdesk/show -> {"ok":true}
//   POST /attribution/start -> {"conversion":TEXT} (an organic install); /attribution/event ->
//        {"ok":true}
//   POST /notifications/init, /notifications/schedule, /notifications/cancel -> {"ok":true};
//        /notifications/authorize -> {"granted":true}
//
// Each request is counted under its path (see count). Thread-safe.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace devserver {

struct ClientServiceStandIns {
    std::atomic<int> unreadCount{0};
    void AddRoutes(httplib::Server& http, std::function<void(const std::string& path)> count);
};

}  // namespace devserver
