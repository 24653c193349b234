// Sign-in: Facebook over the social login service's loopback stand-in (real HTTP, answers on the
// service's thread), Google over the empty bridge and over the Java stand-in on the real JVM.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "java/shared_jvm.h"
#include "platform/engine/preference_store.h"
#include "platform/services/http_social_login.h"
#include "sdk/android_platform.h"
#include "sdk/managers/facebook_manager.h"
#include "sdk/managers/login_client.h"
#include "sdk/managers/sdk_manager.h"
#include "sdk_test_fixture.h"
#include "standin_server.h"
#include "support/closed_port.h"

namespace Vantio {
namespace {

// Tests Facebook and Google sign-in from the request to the record that listeners receive.
// Facebook requests travel by HTTP to a scripted server, whose answers arrive on a service thread,
// are combined with the stored profile, and are collected under a lock. Google requests go through
// the login bridge, either the empty one or the Android one over Java. A test first sets the
// server script or stored profile, then logs in and waits, and then compares records, preferences,
// log and call counts.
class SignInTest : public sdktest::SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        // Installs the service before any test logs in; the server is a member and is already
        // listening by then.
        UseService(server.url());
        FacebookManager::Instance().OnLogined += [this](const void*, const std::shared_ptr<LoginEventArgs>& e) {
            // Runs on the service's thread for answers that come over HTTP, so it takes the lock
            // that Records() also takes.
            std::lock_guard lock(mutex);
            records.push_back(e);
        };
    }
    void TearDown() override {
        // The installed service is cleared before the fixture lets go of its own pointer, so
        // nothing can start a new request during the rest of the teardown.
        services::InstallSocialLogin(nullptr);
        social.reset();
        SdkTest::TearDown();
    }
    void UseService(const std::string& url) {
        // A test may call this again to switch to another address; the next login then uses the
        // newly installed service.
        social = std::make_shared<services::HttpSocialLogin>(url);
        services::InstallSocialLogin(social);
    }
    // Logs in and waits for the service's answers (and the profile query) to be delivered.
    void LogIn(bool request) {
        FacebookManager::Instance().Login(request);
        // Without this wait a test would read the records before the service's thread had
        // delivered them.
        social->WaitIdle();
    }
    // Returns a copy taken under the lock. The records themselves are shared, so a reference to
    // one stays valid after the copy is gone, as long as the list still holds it.
    std::vector<std::shared_ptr<LoginEventArgs>> Records() {
        std::lock_guard lock(mutex);
        return records;
    }
    static std::string Pref(const char* key) { return engine::PreferenceStore::Shared().GetString(key); }
    // Writes the profile under the manager's own keys, as if an earlier login had saved it.
    static void StoreProfile(const std::string& name, const std::string& email, const std::string& picture) {
        auto& prefs = engine::PreferenceStore::Shared();
        prefs.SetString(FacebookManager::NAME_KEY, name);
        prefs.SetString(FacebookManager::EMAIL_KEY, email);
        prefs.SetString(FacebookManager::PICTURE_KEY, picture);
    }

    sdktest::StandInServer server;
    std::shared_ptr<services::HttpSocialLogin> social;
    std::mutex mutex;
    std::vector<std::shared_ptr<LoginEventArgs>> records;
};

TEST_F(SignInTest, ACachedLoginAnswersFromTheStoredProfileWithoutCallingTheService) {
    // The cached login brings only a token and a user id, so name, email and picture have to come
    // from the stored profile.
    social->SetCachedLoginForTests(services::AccessToken{"EAATcached", "fb-77"}, std::nullopt);
    StoreProfile("Stored Name", "stored@example.com", "https://pic/stored");
    LogIn(false);
    ASSERT_EQ(Records().size(), 1u);
    const LoginEventArgs& e = *Records()[0];
    EXPECT_TRUE(e.Result);
    EXPECT_EQ(e.UserId, "fb-77");
    EXPECT_EQ(e.AccessToken, "EAATcached");
    EXPECT_EQ(e.Name, "Stored Name");
    EXPECT_EQ(e.Email, "stored@example.com");
    EXPECT_EQ(e.Picture, "https://pic/stored");
    EXPECT_EQ(e.Log, "Login cached status");
    // Neither a login nor a profile query reached the server, so the whole record was built
    // locally.
    EXPECT_EQ(server.social.loginCalls(), 0);
    EXPECT_EQ(server.social.graphCalls(), 0);

    LogIn(true);  // a requested log-in always asks the service
    EXPECT_EQ(server.social.loginCalls(), 1);
}

TEST_F(SignInTest, AProfileWithoutEmailOverwritesTheStoredOne) {
    StoreProfile("Old Name", "old@example.com", "old-picture");
    devserver::SocialScript script;
    // The server's profile then has no email at all. The stored address must be replaced by an
    // empty one, or the new account would show the old account's email.
    script.email.reset();
    server.social.SetScript(script);
    LogIn(false);
    ASSERT_EQ(Records().size(), 1u);
    const LoginEventArgs& e = *Records()[0];
    EXPECT_TRUE(e.Result);
    EXPECT_EQ(e.UserId, "fb-1001");
    EXPECT_FALSE(e.AccessToken.empty());
    EXPECT_EQ(e.Name, "Dev Player");
    EXPECT_EQ(e.Email, "");
    // In a profile query the picture is a JSON object, and its text is kept as it is, not reduced
    // to the address inside.
    EXPECT_EQ(e.Picture, "{\"data\":{\"url\":\"https://graph.example/fb-1001/picture\"}}");
    // rfind with position 0 tests for a prefix; the text after it holds the response and is not
    // compared.
    EXPECT_EQ(e.Log.rfind("Profile Success Response='", 0), 0u) << e.Log;
    EXPECT_EQ(Pref(FacebookManager::EMAIL_KEY), "");
    EXPECT_EQ(Pref(FacebookManager::NAME_KEY), "Dev Player");
    EXPECT_EQ(Pref(FacebookManager::PICTURE_KEY), e.Picture);
    EXPECT_TRUE(LogHas("facebook save email "));
    EXPECT_EQ(server.social.graphCalls(), 1);
}

TEST_F(SignInTest, AProfileErrorWithAValidTokenStillReportsSuccessFromTheStoredFields) {
    StoreProfile("Stored Name", "stored@example.com", "stored-picture");
    devserver::SocialScript script;
    // Only the profile query fails. The login before it succeeds, so the user id is the server's
    // while name and email come from the stored profile.
    script.graph = devserver::SocialScript::Graph::Error;
    server.social.SetScript(script);
    LogIn(true);
    ASSERT_EQ(Records().size(), 1u);
    const LoginEventArgs& e = *Records()[0];
    EXPECT_TRUE(e.Result);
    EXPECT_EQ(e.UserId, "fb-1001");
    EXPECT_EQ(e.Name, "Stored Name");
    EXPECT_EQ(e.Email, "stored@example.com");
    EXPECT_EQ(e.Log.rfind("Profile Error - Check log for details\nError Response:\n", 0), 0u) << e.Log;
    EXPECT_EQ(Pref(FacebookManager::EMAIL_KEY), "stored@example.com") << "a failed query stores nothing";
}

TEST_F(SignInTest, TheServicesCurrentProfileAnswersWithoutAProfileQuery) {
    devserver::SocialScript script;
    // The login answer itself now carries the profile, so no query follows, and Picture is the
    // plain address and not JSON text.
    script.withProfile = true;
    server.social.SetScript(script);
    LogIn(true);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0]->Picture, "https://graph.example/fb-1001/picture");
    EXPECT_EQ(Records()[0]->Email, "dev.player@example.com");
    EXPECT_EQ(server.social.graphCalls(), 0);
    EXPECT_TRUE(LogHas("FB Login get profile: Profile(userId=fb-1001"));
}

TEST_F(SignInTest, TheLoginLogLineNeverCarriesTheAccessToken) {
    LogIn(true);
    ASSERT_EQ(Records().size(), 1u);
    const std::string token = Records()[0]->AccessToken;
    // An empty token would make the search below meaningless, since find reports an empty string
    // at position 0 of any text.
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(LogHas("Login Success Response='{\"access_token\":\"<redacted>\",\"user_id\":\"fb-1001\"}' UserId='fb-1001'"))
        << AllLog();
    // Searches the complete captured log, not only the login line, so the token may not appear in
    // any other message either.
    EXPECT_EQ(AllLog().find(token), std::string::npos) << "the token reached the log";
}

TEST_F(SignInTest, FailedLogInsReportFalseWithTheirDiagnostic) {
    // Each case pairs one way the server can end a login with the exact text the record must
    // carry.
    struct Case {
        devserver::SocialScript::Login login;
        const char* log;
    } cases[] = {
        {devserver::SocialScript::Login::Cancel, "Login Cancelled - Check log for details"},
        {devserver::SocialScript::Login::Error, "Login Error - Check log for details\nError Response:\nlogin refused by the stand-in"},
        {devserver::SocialScript::Login::Empty, "Login Empty Response"},
    };
    for (const Case& c : cases) {
        devserver::SocialScript script;
        script.login = c.login;
        server.social.SetScript(script);
        {
            // Empties the list so that the size check counts this case alone. The lock sits in its
            // own block because LogIn waits for a handler that needs the same mutex; holding it
            // there would deadlock.
            std::lock_guard lock(mutex);
            records.clear();
        }
        LogIn(true);
        ASSERT_EQ(Records().size(), 1u) << c.log;
        EXPECT_FALSE(Records()[0]->Result) << c.log;
        EXPECT_EQ(Records()[0]->Log, c.log);
    }
}

TEST_F(SignInTest, AnUnreachableServiceIsANullResponse) {
    // Supplies a local port where nothing answers. The object stays alive until the end of the
    // test, past the login that uses the port.
    testsupport::ClosedPort closed;
    UseService("http://127.0.0.1:" + std::to_string(closed.Port()));
    LogIn(true);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_FALSE(Records()[0]->Result);
    // No response at all is reported differently from a response with nothing in it, which reads
    // "Login Empty Response".
    EXPECT_EQ(Records()[0]->Log, "Login Null Response");
}

TEST_F(SignInTest, LogoutEmptiesTheStoredProfile) {
    StoreProfile("n", "e", "p");
    FacebookManager::Instance().Logout();
    EXPECT_EQ(Pref(FacebookManager::NAME_KEY), "");
    EXPECT_EQ(Pref(FacebookManager::EMAIL_KEY), "");
    EXPECT_EQ(Pref(FacebookManager::PICTURE_KEY), "");
    // The log line ends after the label because the value saved is empty.
    EXPECT_TRUE(LogHas("facebook save picture "));
    EXPECT_FALSE(FacebookManager::Instance().isLogined());
}

TEST_F(SignInTest, WithoutSignInGoogleLoginAnswersNotSupportAtOnce) {
    std::vector<std::shared_ptr<LoginEventArgs>> got;
    // The record is checked right after Login with no frame in between: the empty bridge answers
    // inside the call, and client listeners are not queued.
    LoginClient::Instance().OnLogin += [&](const void*, const std::shared_ptr<LoginEventArgs>& e) { got.push_back(e); };
    LoginClient::Instance().Login("ignored");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]->Result);
    EXPECT_EQ(got[0]->UserId, "");
    EXPECT_EQ(got[0]->Log, "Not Support.");
    LoginClient::Instance().Logout();  // does nothing
}

TEST_F(SignInTest, GoogleSignInOverTheJavaStandInReachesLuaOnLogin) {
    auto bridge = javatest::SharedBridge();
    ASSERT_NE(bridge, nullptr);
    javatest::ResetStandIns();
    InstallAndroidPlatform(bridge);
    // Getting the instance creates the manager and subscribes it to LoginClient. That has to
    // happen before Login, or the answer would not reach the script queue.
    SDKManager* m = SDKManager::Instance();
    std::vector<std::shared_ptr<LoginEventArgs>> got;
    m->LuaOnLogin += [&](SDKManager*, const std::shared_ptr<LoginEventArgs>& e) {
        got.push_back(e);
        return true;
    };
    LoginClient::Instance().Login("not passed on");
    // The script listener, unlike a client listener, is called only when a frame runs.
    Frames(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0]->Result);
    EXPECT_EQ(got[0]->UserId, "g-1001");
    EXPECT_EQ(got[0]->Name, "Test Player");
    EXPECT_EQ(got[0]->Email, "player@example.com");
    LoginClient::Instance().Logout();
    // The call text shows login() without arguments, so the string given to Login never reached
    // Java.
    EXPECT_EQ(javatest::StandInCalls(), "login()\nlogout()");
}

}  // namespace
}  // namespace Vantio
