// LocalizationModel: which of the nine languages the client shows, and that language's
// presentation settings from the LocalizationConfig data asset. A component of the boot scene
// (SingletonInSceneDontDestroy). The boot runs Init before anything is shown; a language change
// (ChangeLanguageWithString) is stored at once and applied by the localization restart, which
// runs TryUpdateLanguage.
//
// Default language (nothing valid stored), from the device's system language: Traditional
// Chinese ZH_TW, French FR, German DE, Spanish ES, Korean KO, Japanese JA, Portuguese PT; every
// other one (Simplified Chinese, Italian, English, ...) EN_US. IT is chosen only explicitly.
//
// Fonts by reference: an entry without a direct font (fontAsset) whose fontAssetReference is set
// loads that font through the asset package (catalog type "font", as a ui::Font), and likewise
// the rich-text font asset (rivoFontAssetReference, as a ui::RivoFontAsset). Each entry's fonts
// load once for the life of the model (A, B, A loads nothing the third time) and stay held; a
// font that fails to load leaves loadedFont()/loadedRivoFont() empty with the error
// "LocalizationModel cannot load the font {key}: {reason}", and the texts keep their own fonts.
// Rich-text materials without a direct materialAsset load their materialAssetReference the same
// way (catalog type "material"), after the fonts, in array order ("... cannot load the material
// {key}: ..."); GetRivoMaterialAsset hands them out with the rich-text font's atlas as their main
// texture.
//
// Failures: a stored choice that does not parse falls back to the default silently; a language
// without a settings entry logs "no config for language {0}", leaves the settings none and
// Isloaded false. Nothing throws.
//
// Main thread only. Init and TryUpdateLanguage are not meant to overlap (the boot runs them one
// at a time); a task of a destroyed model ends at its next step.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boot/pre_init_view.h"
#include "localization/language.h"
#include "localization/localization_config.h"
#include "platform/content/operation.h"
#include "platform/engine/task.h"
#include "util/listener_list.h"
#include "platform/render/material.h"
#include "platform/ui/font.h"
#include "platform/ui/rivo_font_asset.h"
#include "util/singleton.h"

class LocalizationModel : public SingletonInSceneDontDestroy<LocalizationModel> {
public:
    static constexpr const char* LANGUAGE_KEY = "LanguageKey";

    // --- scene settings ---
    // The settings asset (`m_localizationConfig`). When none is given, Init loads the data asset
    // at `m_localizationConfigAddress` through the asset package.
    // Replacing it forgets the loaded settings until the next load.
    void SetLocalizationConfig(std::shared_ptr<LocalizationConfig> config);
    std::string m_localizationConfigAddress;

    // Multi-step task: the cached choice, then its settings.
    engine::Task<void> Init();
    // Multi-step task: when the chosen language differs from the loaded one, its settings, then
    // the game text table cleared and reloaded for it. Nothing when they are the same.
    engine::Task<void> TryUpdateLanguage();

    // The stored choice, parsed; the default language when nothing valid is stored.
    static Language CachedLanguage();
    static Language DefaultLanguage();
    // Empty: the default; a member name as written or a decimal value; anything else the default.
    static Language FromString(std::string_view language);
    // Built-in resource path of the loading screen's title logo, from the stored choice.
    static std::string GetTitleLogo();

    // The chosen language once Init has finished; before that the default language.
    Language GetCurLanguage() const;
    std::string GetCurLanguageInString() const { return ToString(GetCurLanguage()); }
    // Stores the choice (its member name under "LanguageKey"), clears the loading screen's texts
    // and raises OnLanguageChanged; fonts, materials and texts in use change only with
    // TryUpdateLanguage.
    void ChangeLanguageWithString(std::string_view language);
    // Raised with the new choice by ChangeLanguageWithString: how the layers above (the customer
    // support client) learn of it without this one calling up to them. Main thread.
    static inline ListenerList<Language> OnLanguageChanged;
    std::vector<Language> GetLanguageOptions() const;
    std::string GetLanguageAbbreviation(std::string_view language) const;
    std::string GetLanguageTextShortName(std::string_view language) const;
    bool IsLanguageCJK() const;

    // The loaded settings; none before settings are loaded.
    std::optional<std::string> GetTextShortName() const;
    std::optional<std::string> font() const;
    std::optional<std::string> rivoFont() const;
    // The direct font of the EN_US entry (not a loaded one): for texts that keep it whatever the
    // language, the loading screen's bar among them. "" when there is none.
    std::string GetENUSFont() const;
    // The material name of that role for the loaded language; none when it has none.
    std::optional<std::string> GetRivoMaterial(RivoMaterialType type) const;
    // The fonts of the loaded settings loaded by reference; null when none (or it failed).
    std::shared_ptr<ui::Font> loadedFont() const;
    std::shared_ptr<ui::RivoFontAsset> loadedRivoFont() const;
    // The loaded material of that role (first entry of the role) for the loaded language; when
    // its main texture is not the loaded rich-text font asset's atlas, the atlas becomes its main
    // texture (on the shared material). Null when the role has no loaded material.
    std::shared_ptr<render::Material> GetRivoMaterialAsset(RivoMaterialType type) const;
    // Font and material loads started through the package so far (each entry's once).
    int assetLoadCount() const { return m_assetLoads; }
    bool bolder() const { return m_bolder; }
    bool Isloaded() const { return m_isLoaded; }
    bool bInitialized() const { return m_initialized; }
    const LocalizationConfig* localizationConfig() const { return m_localizationConfig.get(); }
    // The loading screen's fonts (PreInitView::Hooks::fonts): the EN_US font for the bar, the
    // loaded language's font for the description line; none without a model.
    static std::optional<PreInitView::Fonts> PreInitFonts();
    // The language whose settings are loaded (none before the first load).
    std::optional<Language> curRealShowLanguage() const { return m_curRealShowLanguage; }

protected:
    void SingletonAwake() override;
    void SingletonOnDestroy() override;

private:
    engine::Task<bool> EnsureConfig();
    engine::Task<void> UpdateConfig();
    const LocalizationConfig::Config* CurrentConfig() const;
    engine::Task<void> LoadFonts(int entry);
    template <class T>
    engine::Task<std::shared_ptr<T>> LoadHeldAsset(std::string key, const char* what, std::vector<content::Handle<std::shared_ptr<T>>>* keep);

    struct EntryFonts {
        bool loaded = false;
        std::shared_ptr<ui::Font> font;
        std::shared_ptr<ui::RivoFontAsset> rivoFont;
        std::vector<std::shared_ptr<render::Material>> materials;  // by material entry
    };
    std::vector<EntryFonts> m_entryFonts;  // by entry index
    // Held for the model's life.
    std::vector<content::Handle<std::shared_ptr<ui::Font>>> m_fontHandles;
    std::vector<content::Handle<std::shared_ptr<ui::RivoFontAsset>>> m_rivoFontHandles;
    std::vector<content::Handle<std::shared_ptr<render::Material>>> m_materialHandles;
    int m_assetLoads = 0;

    std::shared_ptr<LocalizationConfig> m_localizationConfig;
    content::Handle<std::shared_ptr<LocalizationConfig>> m_configHandle;  // when loaded from the package
    Language m_curLanguage = Language::EN_US;
    std::optional<Language> m_curRealShowLanguage;
    int m_curLanguageConfig = -1;  // index of the loaded settings in the config, -1 none
    bool m_initialized = false;
    bool m_bolder = false;
    bool m_isLoaded = false;
};
