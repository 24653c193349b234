// The language choice and its settings, as the boot and the localization restart use them.
#include <utility>
#include <vector>

#include "localization_fixture.h"
#include "storage/player_prefs.h"

namespace loctest {
namespace {

using engine::SystemLanguage;

// Checks how the language is chosen, stored and applied. A stored string that names a member
// decides; otherwise the device language gives a default. Init turns the choice into settings and
// the text model loads the matching table, while a later change is stored at once but reaches
// settings and texts only through TryUpdateLanguage. The stored choice and the device language are
// global state that static queries read even without a model, so tests set them before making or
// initialising one. The last test exercises the JSON reader alone, without the fixture.
TEST_F(LocalizationTest, TheDeviceLanguageGivesTheDefault) {
    // Only seven device languages have their own result. Italian falls to EN_US although IT is a
    // member that a stored choice can select, and of the three Chinese values just
    // ChineseTraditional leads to ZH_TW.
    const std::vector<std::pair<SystemLanguage, Language>> cases = {
        {SystemLanguage::ChineseTraditional, Language::ZH_TW}, {SystemLanguage::French, Language::FR},
        {SystemLanguage::German, Language::DE},                {SystemLanguage::Spanish, Language::ES},
        {SystemLanguage::Korean, Language::KO},                {SystemLanguage::Japanese, Language::JA},
        {SystemLanguage::Portuguese, Language::PT},            {SystemLanguage::Italian, Language::EN_US},
        {SystemLanguage::ChineseSimplified, Language::EN_US},  {SystemLanguage::Chinese, Language::EN_US},
        {SystemLanguage::English, Language::EN_US},            {SystemLanguage::Russian, Language::EN_US},
        {SystemLanguage::Unknown, Language::EN_US},
    };
    for (const auto& [device, expected] : cases) {
        engine::Device::SetSystemLanguage(device);
        // Despite its name the function must work out the answer afresh on each call, or the
        // second row would still see the first row's language.
        EXPECT_EQ(LocalizationModel::CachedLanguage(), expected) << engine::ToString(device);
    }
}

TEST_F(LocalizationTest, TheStoredChoiceIsParsedByMemberNameOrNumber) {
    // No row stores KO, so an expected KO below can only mean that the stored text was refused.
    engine::Device::SetSystemLanguage(SystemLanguage::Korean);  // the default: KO
    // Names must match exactly, including case and spaces: "DE" is taken, "fr" and " DE" are not.
    // Numbers may carry a plus sign, so "+6" gives JA. The edges are covered as well: "0" and "8"
    // name members, "-1" and "9" lie just outside, and "99999999999" does not fit in 32 bits.
    const std::vector<std::pair<std::string, Language>> cases = {
        {"DE", Language::DE},     {"IT", Language::IT}, {"4", Language::DE}, {"+6", Language::JA},
        {"fr", Language::KO},     {"", Language::KO},   {" DE", Language::KO}, {"DE ", Language::KO},
        {"EN-US", Language::KO},  {"99999999999", Language::KO},
        // Numbers that name no member give the default too.
        {"42", Language::KO},     {"9", Language::KO},  {"-1", Language::KO}, {"8", Language::IT}, {"0", Language::ZH_TW},
    };
    for (const auto& [stored, expected] : cases) {
        Vantio::PlayerPrefsT::SetString(LocalizationModel::LANGUAGE_KEY, stored);
        EXPECT_EQ(LocalizationModel::CachedLanguage(), expected) << "'" << stored << "'";
    }
}

TEST_F(LocalizationTest, InitLoadsTheStoredLanguagesSettings) {
    DefaultTables();
    Vantio::PlayerPrefsT::SetString(LocalizationModel::LANGUAGE_KEY, "DE");
    MakeModels();
    // DE is already stored, yet the getter does not look at it before Init runs.
    EXPECT_EQ(model->GetCurLanguage(), Language::EN_US) << "the default until Init has finished";
    EXPECT_FALSE(model->GetTextShortName());
    ASSERT_TRUE(Run(model->Init()));
    EXPECT_TRUE(model->bInitialized());
    EXPECT_TRUE(model->Isloaded());
    EXPECT_EQ(model->GetCurLanguage(), Language::DE);
    EXPECT_EQ(model->GetCurLanguageInString(), "DE");
    EXPECT_EQ(model->GetTextShortName(), "GameText_de");
    EXPECT_TRUE(model->bolder());
    EXPECT_EQ(model->font(), "Latin");
    EXPECT_EQ(model->GetENUSFont(), "Latin");
    EXPECT_FALSE(model->IsLanguageCJK());
    EXPECT_EQ(model->GetLanguageOptions(), (std::vector<Language>{Language::EN_US, Language::DE, Language::JA}));
    EXPECT_EQ(model->GetLanguageAbbreviation("JA"), "ja");
    EXPECT_EQ(model->GetLanguageTextShortName("EN_US"), "GameText_en");
    // A static query: it finds the fonts of the live model without being handed it, and gives
    // nothing while no model exists.
    const std::optional<PreInitView::Fonts> fonts = LocalizationModel::PreInitFonts();
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->enUsFont, "Latin");
    EXPECT_EQ(fonts->languageFont, "Latin");
}

TEST_F(LocalizationTest, ALanguageWithoutAnEntryLeavesTheSettingsNone) {
    DefaultTables();
    {
        // KO passes the parser, so the fallback for unreadable choices does not step in and the
        // lookup in the configuration is what fails.
        const std::string stored = "KO";  // a member without an entry in the configuration
        Vantio::PlayerPrefsT::SetString(LocalizationModel::LANGUAGE_KEY, stored);
        MakeModels();
        // Init still reports success. bInitialized says that it has finished, Isloaded that
        // settings were found, so callers need the second one before they rely on a setting.
        ASSERT_TRUE(Run(model->Init()));
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, std::string("no config for language ") + stored)) << stored;
        EXPECT_FALSE(model->Isloaded());
        EXPECT_TRUE(model->bInitialized());
        EXPECT_FALSE(model->GetTextShortName());
        EXPECT_FALSE(model->font());
        // With no entry applied this stays empty rather than naming a language whose settings are
        // not in use.
        EXPECT_FALSE(model->curRealShowLanguage());
        // The text model then has no table to load: logged, nothing recorded.
        ASSERT_TRUE(Run(text->Init()));
        EXPECT_EQ(text->Count(), 0u);
        EXPECT_EQ(text->curLoadedLocalTextFileName(), "");
        engine::Destroy(&model->sceneObject());
        engine::Destroy(&text->sceneObject());
        // Destroy takes effect during a frame, so one is run to have both models gone before the
        // test ends.
        Frames(1);
    }
}

// Unlike KO above, 42 is refused before the configuration is consulted. The default language is
// used instead, and since that one has an entry, settings and texts load normally.
TEST_F(LocalizationTest, AStoredNumberThatNamesNoLanguageRunsTheDefaultLanguage) {
    DefaultTables();
    Vantio::PlayerPrefsT::SetString(LocalizationModel::LANGUAGE_KEY, "42");
    MakeModels();
    ASSERT_TRUE(Run(model->Init()));
    EXPECT_EQ(model->GetCurLanguage(), Language::EN_US);
    EXPECT_TRUE(model->Isloaded());
    EXPECT_EQ(model->GetTextShortName(), "GameText_en");
    ASSERT_TRUE(Run(text->Init()));
    EXPECT_GT(text->Count(), 0u) << "the game has its texts";
}

TEST_F(LocalizationTest, WithoutAnyConfigTheLanguageStillResolves) {
    EXPECT_FALSE(LocalizationModel::PreInitFonts()) << "no model yet";
    DefaultTables();
    // The null argument gives the model no configuration, and no address is set either. Language
    // choice does not depend on one, so Init still settles on EN_US.
    MakeModels(nullptr);
    ASSERT_TRUE(Run(model->Init()));
    EXPECT_EQ(model->GetCurLanguage(), Language::EN_US);
    EXPECT_FALSE(model->Isloaded());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "no config for language EN_US"));
    EXPECT_TRUE(model->GetLanguageOptions().empty());
    // The font getter answers with an empty string here, where the optional getters would be
    // empty.
    EXPECT_EQ(model->GetENUSFont(), "");
}

TEST_F(LocalizationTest, TheConfigCanComeFromTheContent) {
    Package({{"GameText_en", R"({"hello":"Hello"})"}},
            {{"Assets/Data/LocalizationConfig.json", "data", "builtin", kConfigJson, {}, {}}});
    MakeModels(nullptr);
    // The address must be set before Boot, because Init is what loads the configuration from it.
    model->m_localizationConfigAddress = "Assets/Data/LocalizationConfig.json";
    Boot();
    EXPECT_TRUE(model->Isloaded());
    // The table holds "hello" and the lookup asks for "HELLO": letter case in keys does not
    // matter.
    EXPECT_EQ(text->GetText("HELLO"), "Hello");
    EXPECT_GT(content::Addressables::ActiveOperationCount(), baselineOperations) << "the config is held";
    engine::Destroy(&model->sceneObject());
    // The configuration's load operation lives as long as the model. Destroying the model and
    // running frames brings the count back to the baseline.
    Frames(2);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

TEST_F(LocalizationTest, ADamagedOrMissingConfigAssetIsLogged) {
    // Broken.json is valid JSON but its entry lacks a language, so it loads and then fails to
    // parse. Missing.json fails one step earlier, at the load. Both must end with the same message
    // and a finished Init.
    Package({}, {{"Assets/Data/Broken.json", "data", "builtin", R"({"m_config": [{"abbreviation": "en"}]})", {}, {}}});
    for (const char* address : {"Assets/Data/Broken.json", "Assets/Data/Missing.json"}) {
        MakeModels(nullptr);
        model->m_localizationConfigAddress = address;
        ASSERT_TRUE(Run(model->Init()));
        EXPECT_FALSE(model->Isloaded());
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, std::string("LocalizationModel cannot load its config ") + address));
        // Each round removes its own pair of models, so the next round starts with none alive.
        engine::Destroy(&model->sceneObject());
        engine::Destroy(&text->sceneObject());
        Frames(2);
    }
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);
}

TEST_F(LocalizationTest, AChangeIsStoredAtOnceAndAppliedByTryUpdateLanguage) {
    DefaultTables();
    MakeModels();
    Boot();
    EXPECT_EQ(text->GetText("hello"), "Hello");
    // Asking for a text loads the loading screen's table, which gives the change below something
    // to clear.
    PreInitLocalization::GetText("init_retry");
    ASSERT_TRUE(PreInitLocalization::IsLoaded());

    std::vector<Language> announced;
    // Kept in a variable so that += and -= receive the same listener. It captures a local by
    // reference and the list is static, so it has to be removed before this test returns.
    const ListenerList<Language>::Listener listen = [&](Language l) { announced.push_back(l); };
    LocalizationModel::OnLanguageChanged += listen;
    model->ChangeLanguageWithString("DE");
    LocalizationModel::OnLanguageChanged -= listen;
    // One entry means the listeners were called once, inside ChangeLanguageWithString and before
    // any settings were loaded.
    EXPECT_EQ(announced, std::vector<Language>{Language::DE}) << "the layers above hear of the change";
    EXPECT_EQ(model->GetCurLanguage(), Language::DE);
    EXPECT_EQ(Vantio::PlayerPrefsT::GetString(LocalizationModel::LANGUAGE_KEY), "DE");
    EXPECT_FALSE(PreInitLocalization::IsLoaded()) << "the loading screen's texts were cleared";
    EXPECT_EQ(model->GetTextShortName(), "GameText_en") << "settings stay until TryUpdateLanguage";
    EXPECT_FALSE(model->bolder());
    EXPECT_EQ(text->GetText("hello"), "Hello");
    // The cleared table is loaded again on demand in the new language. Until TryUpdateLanguage
    // runs, the loading screen is therefore German while the game texts are still English.
    EXPECT_EQ(PreInitLocalization::GetText("init_exit"), "Beenden");

    ASSERT_TRUE(Run(model->TryUpdateLanguage()));
    EXPECT_EQ(model->GetTextShortName(), "GameText_de");
    EXPECT_TRUE(model->bolder());
    EXPECT_EQ(text->GetText("hello"), "Hallo");
    // A key that is not found comes back as its own text. Getting "only_en" back shows that the
    // German table replaced the English one instead of being merged over it.
    EXPECT_EQ(text->GetText("only_en"), "only_en") << "the old table was cleared first";
    EXPECT_EQ(text->curLoadedLocalTextFileName(), "GameText_de");
    // The finished table loads are no longer held: switching leaves no operation behind.
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), baselineOperations);

    // Back and forth: each switch loads the table of the language switched to.
    model->ChangeLanguageWithString("JA");
    ASSERT_TRUE(Run(model->TryUpdateLanguage()));
    EXPECT_TRUE(model->IsLanguageCJK());
    EXPECT_EQ(text->GetText("hello"), "こんにちは");
    EXPECT_EQ(model->GetRivoMaterial(RivoMaterialType::WindowTitle), "Gothic Title");
    EXPECT_EQ(model->GetRivoMaterial(RivoMaterialType::Default), "Gothic Plain");
    // A role without an entry gives nothing; it does not fall back to the Default material.
    EXPECT_FALSE(model->GetRivoMaterial(RivoMaterialType::ArtText));
    model->ChangeLanguageWithString("EN_US");
    ASSERT_TRUE(Run(model->TryUpdateLanguage()));
    EXPECT_EQ(text->GetText("hello"), "Hello");
    EXPECT_EQ(model->rivoFont(), "Latin SDF");
}

TEST_F(LocalizationTest, TryUpdateLanguageWithTheSameLanguageReloadsNothing) {
    DefaultTables();
    MakeModels();
    Boot();
    // The extra entry is a marker: a reload would clear the table and "extra" would come back as
    // its own key.
    ASSERT_TRUE(text->LoadText(R"({"Extra": "kept"})"));
    ASSERT_TRUE(Run(model->TryUpdateLanguage()));
    EXPECT_EQ(text->GetText("extra"), "kept");
    // Choosing the language already in use must not mark the texts for reloading either.
    model->ChangeLanguageWithString("EN_US");
    ASSERT_TRUE(Run(model->TryUpdateLanguage()));
    EXPECT_EQ(text->GetText("extra"), "kept");
}

TEST_F(LocalizationTest, TheTitleLogoAndTheLoadingScreenFollowTheStoredChoiceBeforeInit) {
    // ZH_TW, KO and JA have their own logo, JA's ending in "jp". FR has none and shares the
    // English one, as does an empty choice, which falls back to the default language.
    const std::vector<std::pair<const char*, const char*>> logos = {
        {"ZH_TW", "Loading/loading_logo_tw"}, {"KO", "Loading/loading_logo_ko"}, {"JA", "Loading/loading_logo_jp"},
        {"FR", "Loading/loading_logo_en"},    {"", "Loading/loading_logo_en"},
    };
    for (const auto& [stored, logo] : logos) {
        Vantio::PlayerPrefsT::SetString(LocalizationModel::LANGUAGE_KEY, stored);
        EXPECT_EQ(LocalizationModel::GetTitleLogo(), logo) << stored;
    }

    // With nothing stored, the loading screen uses the device default through the model.
    Vantio::PlayerPrefsT::DeleteKey(LocalizationModel::LANGUAGE_KEY);
    engine::Device::SetSystemLanguage(SystemLanguage::French);
    // Init is never run here: a model that merely exists is enough for the loading screen to find
    // its language.
    MakeModels();
    EXPECT_EQ(PreInitLocalization::GetText("init_exit"), "Quitter");
    EXPECT_EQ(PreInitLocalization::LoadedTableName(), "preinit_text_fr");
}

TEST(LocalizationConfigTest, ReadsItsJsonFormAndRefusesDamage) {
    std::string error;
    auto config = LocalizationConfig::FromJson(kConfigJson, &error);
    ASSERT_TRUE(config) << error;
    ASSERT_EQ(config->m_config.size(), 3u);
    EXPECT_EQ(config->GetLanguages(), (std::vector<Language>{Language::EN_US, Language::DE, Language::JA}));
    EXPECT_EQ(config->GetConfig(Language::JA, true)->rivoMaterials.size(), 2u);
    EXPECT_EQ(config->GetConfig(Language::KO, true), nullptr);
    EXPECT_EQ(config->GetConfigs(), nullptr);

    // Each text is damaged at one level: the root, the list, an entry, a missing or unknown
    // language, a field of the wrong type, an unknown material role. One bad field refuses the
    // whole configuration rather than dropping the entry.
    for (const char* bad : {"", "[]", R"({"m_config": 1})", R"({"m_config": [1]})", R"({"m_config": [{}]})",
                            R"({"m_config": [{"language": "xx"}]})", R"({"m_config": [{"language": "DE", "bolder": 1}]})",
                            R"({"m_config": [{"language": "DE", "textShortName": 5}]})",
                            R"({"m_config": [{"language": "DE", "rivoMaterials": [{"type": "Shiny"}]}]})"}) {
        // Cleared in each round, so a message left from the previous text cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(LocalizationConfig::FromJson(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
}  // namespace loctest
