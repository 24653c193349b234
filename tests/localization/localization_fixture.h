// Shared set-up of the localization tests: an engine, the preference store in a temp folder, a
// device language, packaged content with text tables, and the two models in the boot scene.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boot/pre_init_localization.h"
#include "localization/game_text_model.h"
#include "localization/localization_config.h"
#include "localization/localization_model.h"
#include "platform/content/addressables.h"
#include "platform/engine/device.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/content/content_fixture.h"
#include "util/singleton_registry.h"

namespace loctest {

// Three offered languages; KO and the others have no entry.
inline constexpr const char* kConfigJson = R"({"m_config": [
  {"language": "EN_US", "abbreviation": "en", "textShortName": "GameText_en", "fontAsset": "Latin",
   "rivoFontAsset": "Latin SDF", "rivoMaterials": [{"type": "Default", "materialAsset": "Latin Outline"}]},
  {"language": "DE", "abbreviation": "de", "textShortName": "GameText_de", "fontAsset": "Latin",
   "bolder": true},
  {"language": "JA", "abbreviation": "ja", "textShortName": "GameText_ja", "fontAsset": "Gothic",
   "rivoMaterials": [{"type": "WindowTitle", "materialAsset": "Gothic Title"}, {"type": 0, "materialAsset": "Gothic Plain"}]}
]})";

class LocalizationTest : public contenttest::ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        engine::PreferenceStore::ResetSharedForTests();
        engine::Device::ResetForTests();
        engine::Device::SetSystemLanguage(engine::SystemLanguage::English);
        PreInitLocalization::ResetForTests();
    }
    void TearDown() override {
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        PreInitLocalization::ResetForTests();
        engine::Device::ResetForTests();
        engine::PreferenceStore::ResetSharedForTests();
        ContentTest::TearDown();
    }

    // Packaged content: the text tables (name -> JSON) and any extra assets, initialised.
    void Package(const std::map<std::string, std::string>& tables, std::vector<contenttest::FixtureAsset> extra = {}) {
        std::vector<contenttest::FixtureAsset> assets = std::move(extra);
        for (const auto& [name, json] : tables)
            assets.push_back({"Assets/Text/GameText/" + name + ".json", "text", "builtin", json, {}, {}});
        version = contenttest::BuildVersion(dir_ / "packaged", "1.45.1", {{"builtin", false}}, assets);
        auto init = content::Addressables::InitializeAsync(SettingsFor(version));
        ASSERT_TRUE(Finish(init));
        ASSERT_EQ(init.Status(), content::OperationStatus::Succeeded);
        init.Release();
        baselineOperations = content::Addressables::ActiveOperationCount();
    }

    void DefaultTables() {
        Package({{"GameText_en", R"({"Hello": "Hello", "only_en": "English only", "greet": "Hi {0}"})"},
                 {"GameText_de", R"({"hello": "Hallo", "greet": "Hallo {0}"})"},
                 {"GameText_ja", R"({"hello": "こんにちは"})"}});
    }

    // The boot scene's two models; the config given directly unless null.
    void MakeModels(std::shared_ptr<LocalizationConfig> config = LocalizationConfig::FromJson(kConfigJson)) {
        engine::SceneObject* l = engine::SceneObject::Create("Localization");
        model = l->AddComponent<LocalizationModel>();
        if (config) model->SetLocalizationConfig(std::move(config));
        engine::SceneObject* t = engine::SceneObject::Create("GameText");
        text = t->AddComponent<GameTextModel>();
    }

    // Runs a task to its end (false on timeout).
    bool Run(engine::Task<void> task) {
        const engine::TaskHandle h = engine::StartTask(std::move(task));
        return RunUntil([&] { return !h.IsRunning(); });
    }

    void Boot() {
        ASSERT_TRUE(Run(model->Init()));
        ASSERT_TRUE(Run(text->Init()));
    }

    contenttest::BuiltVersion version;
    int baselineOperations = 0;
    LocalizationModel* model = nullptr;
    GameTextModel* text = nullptr;
};

}  // namespace loctest
