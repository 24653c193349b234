// Shared set-up of the storage tests: a temp persistent-data folder, the shared preference store
// opened in it, and the engine log captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "storage/dict_format.h"
#include "support/temp_dir.h"

namespace storagetest {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::ResetForTests();
        engine::Log::SetSink([this](engine::LogType type, std::string_view line) {
            logs.emplace_back(type, std::string(line));
        });
        engine::Paths::SetPersistentDataPath(dir / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
    }
    void TearDown() override {
        engine::PreferenceStore::Shared().Open(dir / "closed-prefs.json");
        engine::Paths::ResetForTests();
        engine::Log::ResetForTests();
    }

    std::filesystem::path Writable() const { return dir / "persistent"; }
    std::filesystem::path DictPath(const std::string& name) const { return Writable() / name; }

    Bytes ReadBytes(const std::string& name) const {
        const std::string s = testsupport::ReadFile(DictPath(name));
        return Bytes(s.begin(), s.end());
    }
    void WriteBytes(const std::string& name, const Bytes& bytes) const {
        testsupport::WriteFile(DictPath(name), std::string(bytes.begin(), bytes.end()));
    }

    // Lines logged at `type` (or any type when omitted).
    std::vector<std::string> Lines(engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& [t, line] : logs) {
            if (t == type) out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> Errors() const { return Lines(engine::LogType::Error); }
    std::vector<std::string> Warnings() const { return Lines(engine::LogType::Warning); }

    testsupport::TempDir dir;
    std::vector<std::pair<engine::LogType, std::string>> logs;
};

// Bytes of a hex fixture in tests/storage/data ('#' starts a comment line).
Bytes ReadHexFixture(const std::string& name);

// Independent little builders for golden bytes (no project code).
void AppendInt32LE(Bytes& out, std::int32_t v);
void AppendRecord(Bytes& out, const std::string& s);
Bytes Md5(const Bytes& data);
Bytes XorWithKey(Bytes data);  // with the build's dictionary key

}  // namespace storagetest
