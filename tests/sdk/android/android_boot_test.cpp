// The boot on PlatformInterfaceAndroid over the Java stand-ins: the client header the BI logger
// sends carries what the stand-ins answer, and a stand-in that throws still lets the boot finish.
#include <gtest/gtest.h>

#include "boot/pre_init_view.h"
#include "boot/project_config.h"
#include "boot/startup/application_manager.h"
#include "boot/startup/boot_scene.h"
#include "boot/url_config_initializer.h"
#include "boot/startup/demo_content.h"
#include "java/shared_jvm.h"
#include "lua/lua_manager.h"
#include "platform/content/addressables.h"
#include "platform/engine/device.h"
#include "platform/engine/paths.h"
#include "platform/engine/web_request.h"
#include "sdk/android_platform.h"
#include "sdk/firebase_manager_android.h"
#include "sdk/platform_interface_android.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "util/singleton.h"

namespace {

class AndroidBootTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        bridge = javatest::SharedBridge();
        ASSERT_NE(bridge, nullptr);
        // The bridge is shared between tests, so answers and throws set by an earlier one are
        // dropped before new values go in.
        javatest::ResetStandIns();
        // Both values must be in place before the boot, which reads them. The blanks and capitals
        // in " TRUE " are deliberate: the flag must still count as on.
        javatest::SetMetaData("tolvy.channel", "amazon");
        javatest::SetMetaData("tolvy.log.enable", " TRUE ");
        engine::Device::ResetForTests();
        engine::Device::SetApplicationIdentifier("com.harbel.tamo");
        engine::Paths::SetPersistentDataPath(data.path());
        server.Route("GET", "/api/checkupdate", [](const testsupport::RecordedRequest&) {
            return testsupport::HttpReply::Text(200, "{\"update\": false}", "application/json");
        });
        server.Route("POST", "/dotJSON", [](const testsupport::RecordedRequest&) {
            return testsupport::HttpReply::Text(200, "{\"code\":0}", "application/json");
        });
        // The override leads the client to this server, which is where FirstBIHeader looks for the
        // post. It needs the server's port, so it cannot be set before the server exists.
        ASSERT_TRUE(UrlConfigInitializer::SetLoopbackOverride(server.Port(), 9));
        // An instance left from before would hide the new platform, so it is dropped first. The
        // next call of Instance() must then yield the Android class, which the first test checks
        // with a dynamic_cast.
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
        Vantio::InstallAndroidPlatform(bridge);
    }
    void TearDown() override {
        EngineTest::TearDown();
        server.Stop();
        content::Addressables::ResetForTests();
        engine::WebRequests::ResetForTests();
        UrlConfigInitializer::ClearOverride();
        engine::Paths::ResetForTests();
        Vantio::PlatformInterface::SetFactory(nullptr);
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
        SingletonRegistry::ResetAllForTests();
        // This static flag does not belong to a singleton object, so it is cleared by hand; left
        // true, it would carry over into the next boot.
        ApplicationManager::IsShuttingDown = false;
        engine::Device::ResetForTests();
        javatest::ResetStandIns();
    }

    // A fatal assertion only leaves this function, not the test that called it. Callers therefore
    // wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on with a half-finished boot.
    void Boot() {
        startup::BootSceneOptions options;
        options.content.packagedCatalog = boottest::BuildDemoV1(content.path());
        ASSERT_FALSE(options.content.packagedCatalog.empty());
        ASSERT_NE(startup::BuildBootScene(options), nullptr);
        ASSERT_TRUE(FramesUntil(
            [] {
                // The manager may not exist yet in the first frames, so the pointer is tested
                // before it is asked.
                LuaManager* lua = LuaManager::Instance();
                return lua && lua->Initialized();
            },
            60))
            << "the scripts did not start";
    }

    // The "Game-Client" header of the first BI post the collector received.
    std::string FirstBIHeader() {
        // Frames have to keep running while waiting, since the boot and its requests advance with
        // them.
        const bool posted = FramesUntil(
            [&] {
                for (const auto& r : server.Requests())
                    if (r.path == "/dotJSON") return true;
                return false;
            },
            60);
        // ASSERT cannot be used in a function that returns a value. After a timeout the loop below
        // finds nothing and the empty header makes the caller's searches fail as well.
        EXPECT_TRUE(posted) << "no BI post arrived";
        for (const auto& r : server.Requests())
            if (r.path == "/dotJSON") return r.Header(ProjectConfig::NET_CLIENT_HEADER_KEY);
        return {};
    }

    std::shared_ptr<java::JniBridge> bridge;
    // One folder backs the persistent data path, the other holds the demo catalog. As members they
    // outlive TearDown, so the paths stay valid until the resets are done.
    testsupport::TempDir data, content;
    testsupport::HttpServer server;
};

TEST_F(AndroidBootTest, TheClientHeaderCarriesTheStandInsAnswers) {
    ASSERT_NO_FATAL_FAILURE(Boot());
    ASSERT_NE(dynamic_cast<Vantio::PlatformInterfaceAndroid*>(&Vantio::PlatformInterface::Instance()), nullptr);
    EXPECT_TRUE(ProjectConfig::IS_LOG_ENABLED());
    const std::string header = FirstBIHeader();
    EXPECT_NE(header.find("#C501#"), std::string::npos) << header;  // "tolvy.channel" = "amazon"
    EXPECT_NE(header.find(";device(Android#"), std::string::npos) << header;
    EXPECT_NE(header.find("#stock#Android 13);"), std::string::npos) << header;
    EXPECT_NE(header.find(";system(US#310260#en_US);"), std::string::npos) << header;
    const std::string calls = javatest::StandInCalls();
    EXPECT_NE(calls.find("getMetaValue(tolvy.log.enable)"), std::string::npos);
    EXPECT_NE(calls.find("crashlyticsLog("), std::string::npos) << "asset loading writes crash-report lines";
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
}

TEST_F(AndroidBootTest, AThrowingStandInStillLetsTheBootFinish) {
    // The throws are set before the boot, so they strike while it runs and not in a call made by
    // the test.
    javatest::StandInThrow("getCountry", "telephony gone");
    javatest::StandInThrow("getOSVersion", "build props gone");
    javatest::StandInThrow("crashlyticsLog", "crash reporter down");
    ASSERT_NO_FATAL_FAILURE(Boot());
    const std::string header = FirstBIHeader();
    EXPECT_NE(header.find(";system(CN#310260#en_US);"), std::string::npos) << header;  // the base country
    EXPECT_NE(header.find("#C501#"), std::string::npos) << header;
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "threw java.lang.IllegalStateException: telephony gone"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "threw java.lang.IllegalStateException: crash reporter down"));
    // A Java exception is reported as an Error line that names it; it must not surface as an
    // engine exception.
    EXPECT_TRUE(Logged(engine::LogType::Exception).empty());
}

}  // namespace
