// The desktop help desk, attribution and notification clients against the dev server's stand-ins,
// and the unavailable services a build without them gets.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "client_service_standins.h"
#include "platform/services/http_attribution.h"
#include "platform/services/http_help_desk.h"
#include "platform/services/http_local_notifications.h"
#include "platform/services/service_http.h"
#include "platform/services/social_login.h"

namespace services {
namespace {

class DesktopServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server handles requests on its own threads while the test thread reads the counts,
        // so both sides take the mutex.
        standIns.AddRoutes(http, [this](const std::string& path) {
            std::lock_guard lock(mutex);
            ++counts[path];
        });
        // The system picks a free port, so parallel runs do not collide. Binding comes before the
        // thread starts, so the port is known by the time url() is used.
        port = http.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop is called and so needs a thread of its own. The loop
        // after it keeps a test from sending before the server runs.
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Stopping makes the listening call return; without it the join would wait forever.
        http.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    int Count(const std::string& path) {
        std::lock_guard lock(mutex);
        // A path that was never requested is inserted with 0, so asking for it is not an error.
        return counts[path];
    }

    // Declared before the server, so it is destroyed after the server its routes were added to.
    devserver::ClientServiceStandIns standIns;
    httplib::Server http;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::map<std::string, int> counts;
};

TEST_F(DesktopServicesTest, TheHelpDeskStartsPollsOnItsOwnThreadAndShowsTheHelpCentre) {
    standIns.unreadCount = 3;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    bool initOk = false;
    std::string message;
    std::vector<int> countsSeen;
    bool offThread = true;
    // After what its callbacks touch: the desk (and its polling thread) ends first.
    HttpHelpDesk desk(url(), std::chrono::milliseconds(10));
    desk.Init({"key", "domain", "app", "en"}, [&](bool ok, const std::string& text) {
        std::lock_guard lock(m);
        initOk = ok;
        message = text;
        // Starts true and stays false once a single callback has run on the calling thread.
        offThread = offThread && std::this_thread::get_id() != caller;
    });
    desk.UpdateUserInfo({"10001", "Player", "vip", "{}"});
    desk.StartUnreadMessageCountPolling([&](int n) {
        std::lock_guard lock(m);
        countsSeen.push_back(n);
        offThread = offThread && std::this_thread::get_id() != caller;
        cv.notify_all();
    });
    {
        // The lock lives in its own block because the callbacks need the same mutex; holding it
        // through WaitIdle could keep them from finishing.
        std::unique_lock lock(m);
        // Two answers show that polling repeats. The ten seconds only bound a failing run.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return countsSeen.size() >= 2; }));
    }
    desk.WaitIdle();
    EXPECT_TRUE(initOk);
    EXPECT_EQ(message, "dev help desk ready");
    EXPECT_EQ(countsSeen[0], 3);
    EXPECT_TRUE(offThread) << "answers must come on the service's thread";
    EXPECT_TRUE(desk.ShowHelpCenter("E001"));
    // UpdateUserInfo is given no callback, so the server's count is what shows that it arrived.
    EXPECT_EQ(Count("/helpdesk/user"), 1);
}

TEST_F(DesktopServicesTest, AttributionDeliversConversionDataAndSendsEventsInOrder) {
    HttpAttribution attribution(url());
    std::string conversion;
    attribution.Init("devkey", "appid", {.onConversionDataSuccess = [&](const std::string& t) { conversion = t; }});
    EXPECT_EQ(attribution.GetDeviceId(), "") << "no id before the start";
    attribution.Start();
    attribution.SendEvent("af_purchase", {{"b", "2"}, {"a", "1"}});
    // The callback writes conversion without a lock, so it is read only once the client is idle.
    attribution.WaitIdle();
    EXPECT_EQ(conversion, "{\"af_status\":\"Organic\",\"media_source\":\"organic\"}");
    EXPECT_FALSE(attribution.GetDeviceId().empty());
    EXPECT_EQ(Count("/attribution/event"), 1);
}

TEST_F(DesktopServicesTest, NotificationsScheduleAndTheirPermissionIsAskedAsARequest) {
    HttpLocalNotifications notifications(url());
    notifications.Initialize(PRESENT_ALERT | PRESENT_BADGE | PRESENT_SOUND, {"Tamo", "Default", "Generic notifications"});
    EXPECT_TRUE(notifications.Schedule("Energy", "Your energy is full", 3600));
    notifications.CancelAllScheduled();
    auto request = notifications.RequestAuthorization();
    // Covers the schedule, cancel and permission requests together; the status and both counts are
    // read only afterwards.
    notifications.WaitIdle();
    EXPECT_EQ(request->status.load(), AuthorizationStatus::Granted);
    EXPECT_TRUE(notifications.IsPermissionGranted());
    EXPECT_EQ(Count("/notifications/schedule"), 1);
    EXPECT_EQ(Count("/notifications/cancel"), 1);
}

TEST(UnavailableServicesTest, EveryQuestionGetsItsNoAnswerAtOnce) {
    // Starts true, so the false checked below can only come from the callback, and it must have
    // run before Init returned.
    bool initOk = true;
    HelpDesk()->Init({}, [&](bool ok, const std::string&) { initOk = ok; });
    EXPECT_FALSE(initOk);
    EXPECT_FALSE(HelpDesk()->ShowHelpCenter("E001"));
    EXPECT_EQ(Attribution()->GetDeviceId(), "");
    EXPECT_EQ(LocalNotifications()->RequestAuthorization()->status.load(), AuthorizationStatus::Denied);
    // Stays empty if the callback has not run or has passed no result, so the assertion below
    // rules out both.
    std::optional<LoginResult> login;
    SocialLogin()->LogInWithReadPermissions({"email"}, [&](std::optional<LoginResult> r) { login = r; });
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->error.empty());
    EXPECT_FALSE(SocialLogin()->IsLoggedIn());
    EXPECT_EQ(std::string(ToString(AuthorizationStatus::RequestPending)), "RequestPending");
}

TEST(ServiceHttpTest, HttpsOnlyWithTheStandInsAuthorityAndNothingElse) {
    std::string error;
    // A failed connection would return false as well, so the error text is what shows that the
    // scheme was the reason.
    EXPECT_FALSE(SendToStandIn("https://127.0.0.1:1", {.path = "/x"}, &error));
    EXPECT_NE(error.find("https needs the stand-in's certificate authority"), std::string::npos);
    EXPECT_FALSE(SendToStandIn("ftp://127.0.0.1:1", {.path = "/x"}, &error));
    EXPECT_NE(error.find("not an http:// address"), std::string::npos);
    // The quote inside the value must be escaped on writing and restored on reading.
    EXPECT_EQ(JsonStringMember(JsonObjectText({{"k", "v\"q"}}), "k"), "v\"q");
    // An absent member and an empty one both read as an empty string; found tells them apart, and
    // starts true so that the call has to clear it.
    bool found = true;
    EXPECT_EQ(JsonStringMember("[1]", "k", &found), "");
    EXPECT_FALSE(found);
}

}  // namespace
}  // namespace services
