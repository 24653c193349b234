// Shared set-up of the boot tests: preference store in a temp folder, engine log captured, a
// scripted platform, and ProjectConfig's run-time state reset.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boot/project_config.h"
#include "boot/url_config_initializer.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "sdk/platform_interface.h"
#include "support/temp_dir.h"

namespace boottest {

// A platform whose answers the test chooses.
struct ScriptedPlatform : Vantio::PlatformInterface {
    // The defaults describe one complete Android device on a channel that counts as abroad; the
    // "android device" header case uses them unchanged, so a new default here changes its expected
    // text.
    int channel = 60;
    std::string osName = "Android OS 13 / API-33";
    std::string osVersion = "Android OS 13 / API-33";
    std::string model = "Pixel 7";
    std::string country = "US";
    std::string mcc = "310";
    std::string mnc = "260";
    std::string language = "en_US";
    bool logFlag = true;

    int GetChannel() override { return channel; }
    std::string GetOSName() override { return osName; }
    std::string GetOSVersion() override { return osVersion; }
    std::string GetDeviceModel() override { return model; }
    std::string GetCountry() override { return country; }
    std::string GetMCC() override { return mcc; }
    std::string GetMNC() override { return mnc; }
    std::string GetCurrentLanguage() override { return language; }
    bool GetLogFlag() override { return logFlag; }
};

class BootTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::ResetForTests();
        // Only Error lines are kept. The sink captures this, so TearDown has to reset the log
        // before the fixture is destroyed.
        engine::Log::SetSink([this](engine::LogType type, std::string_view line) {
            if (type == engine::LogType::Error) errors.emplace_back(line);
        });
        // Set before the store is reset, so that preferences opened afterwards belong to this
        // test's own temp folder.
        engine::Paths::SetPersistentDataPath(dir / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
        engine::Device::ResetForTests();
        auto scripted = std::make_unique<ScriptedPlatform>();
        // The raw pointer is taken before the move because scripted is null afterwards.
        // PlatformInterface then owns the object.
        platform = scripted.get();
        Vantio::PlatformInterface::SetInstanceForTests(std::move(scripted));
        ProjectConfig::SetCLIENT_CODE_VERSION("");
        ProjectConfig::CHANGE_USER_LAST_HOTFIX_FOLDER.clear();
        UrlConfigInitializer::ClearOverride();
    }
    void TearDown() override {
        UrlConfigInitializer::ClearOverride();
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
        // Points the shared store at another file while the temp folder still exists; dir is a
        // member and is destroyed only after TearDown has finished.
        engine::PreferenceStore::Shared().Open(dir / "closed-prefs.json");
        engine::Paths::ResetForTests();
        engine::Log::ResetForTests();
    }

    engine::PreferenceStore& Prefs() { return engine::PreferenceStore::Shared(); }

    testsupport::TempDir dir;
    // Not owned. Tests change answers through it after SetUp, but must not use it once they have
    // installed another platform.
    ScriptedPlatform* platform = nullptr;
    std::vector<std::string> errors;
};

}  // namespace boottest
