// A fresh engine and fresh SDK clients per test, with a log capture that service threads may
// write to (their handlers log on their own threads).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "sdk/client_bridges.h"
#include "sdk/managers/sdk_manager.h"
#include "sdk/platform_interface.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "util/singleton_registry.h"

namespace sdktest {

// Gives each SDK test a temporary data folder, a captured log and SDK singletons without
// leftovers. SetUp redirects the log and the storage path before it resets the clients, and
// TearDown resets them again while the engine is still there. Tests then read the log through
// helpers that share one lock with the sink.
class SdkTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Log::SetSink([this](engine::LogType type, std::string_view line) {
            std::lock_guard lock(logMutex_);
            lines_.emplace_back(type, std::string(line));
        });
        engine::Paths::SetPersistentDataPath(dir.path() / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
        Reset();
    }
    void TearDown() override {
        // The singletons go before the engine, so none of them outlives the engine it was made
        // under.
        Reset();
        engine_.reset();
        engine::PreferenceStore::ResetSharedForTests();
        engine::Paths::ResetForTests();
        EngineTest::TearDown();
    }
    void Reset() {
        SingletonRegistry::ResetAllForTests();
        // The queues are not part of a manager instance, since records can be queued before one
        // exists, so resetting the singletons does not empty them.
        Vantio::SDKManager::ClearQueuesForTests();
        // A null factory brings back the empty bridge, so a platform installed by one test does
        // not reach the next.
        Vantio::SetLoginClientBridgeFactory(nullptr);
        Vantio::SetPurchaseClientBridgeFactory(nullptr);
        Vantio::PlatformInterface::SetFactory(nullptr);
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
    }
    bool LogHas(const std::string& fragment) {
        std::lock_guard lock(logMutex_);
        for (const auto& [type, line] : lines_)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
    int LogCount(const std::string& fragment) {
        std::lock_guard lock(logMutex_);
        int n = 0;
        // Counts matching lines, not occurrences: a line that holds the fragment twice adds 1.
        for (const auto& [type, line] : lines_) n += line.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    std::string AllLog() {
        std::lock_guard lock(logMutex_);
        std::string all;
        for (const auto& [type, line] : lines_) all += line + "\n";
        return all;
    }

    testsupport::TempDir dir;
    std::mutex logMutex_;
    std::vector<std::pair<engine::LogType, std::string>> lines_;
};

}  // namespace sdktest
