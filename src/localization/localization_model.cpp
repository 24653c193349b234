/*
 * Keeps the chosen language and the settings entry, fonts and materials that belong to it. Init
 * and TryUpdateLanguage both pass through UpdateConfig, which gets the config, finds the entry for
 * m_curLanguage and waits for LoadFonts before it publishes the entry's index in
 * m_curLanguageConfig. The getters for loaded settings go through that index and answer none while
 * it is -1. The model may be destroyed or its config replaced during a load, so the tasks check
 * again after a wait before they touch members.
 */
#include "localization/localization_model.h"

#include "boot/pre_init_localization.h"
#include "localization/game_text_model.h"
#include "platform/content/addressables.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/ui/font.h"
#include "platform/ui/rivo_font_asset.h"
#include "storage/player_prefs.h"

namespace {

// Gives a package reference back unless the caller keeps it (a stopped task included).
template <class T>
struct HandleGuard {
    // Null once the caller has taken over the reference; the destructor then releases nothing.
    content::Handle<T>* handle;
    ~HandleGuard() {
        if (handle && handle->IsValid()) handle->Release();
    }
};

}  // namespace

void LocalizationModel::SingletonAwake() {
    // The loading screen shows its texts before Init runs: it reads the choice through here.
    PreInitLocalization::SetLanguageSource([] { return ToString(LocalizationModel::CachedLanguage()); });
}

void LocalizationModel::SingletonOnDestroy() {
    PreInitLocalization::SetLanguageSource(nullptr);
    if (m_configHandle.IsValid()) m_configHandle.Release();
    // Kept handles are released only here, not on a language change, so an entry loaded before can
    // be shown again without a load.
    for (auto& h : m_fontHandles)
        if (h.IsValid()) h.Release();
    for (auto& h : m_rivoFontHandles)
        if (h.IsValid()) h.Release();
    for (auto& h : m_materialHandles)
        if (h.IsValid()) h.Release();
}

// The index and m_entryFonts describe entries of the old config by position, so both are dropped
// with it. Handles already kept stay in their lists until the model is destroyed.
void LocalizationModel::SetLocalizationConfig(std::shared_ptr<LocalizationConfig> config) {
    m_localizationConfig = std::move(config);
    m_entryFonts.clear();
    m_curLanguageConfig = -1;
    m_isLoaded = false;
}

Language LocalizationModel::DefaultLanguage() {
    switch (engine::Device::systemLanguage()) {
        case engine::SystemLanguage::ChineseTraditional: return Language::ZH_TW;
        case engine::SystemLanguage::French: return Language::FR;
        case engine::SystemLanguage::German: return Language::DE;
        case engine::SystemLanguage::Spanish: return Language::ES;
        case engine::SystemLanguage::Korean: return Language::KO;
        case engine::SystemLanguage::Japanese: return Language::JA;
        case engine::SystemLanguage::Portuguese: return Language::PT;
        default: return Language::EN_US;
    }
}

Language LocalizationModel::FromString(std::string_view language) {
    // This EN_US is only a starting value: on a French device "xx" does not parse and yields FR
    // from DefaultLanguage, not EN_US.
    Language parsed = Language::EN_US;
    // A number that names no language (a stored "42") would run the game without texts.
    if (!language.empty() && TryParseLanguage(language, parsed) && IsMember(parsed)) return parsed;
    return DefaultLanguage();
}

Language LocalizationModel::CachedLanguage() { return FromString(Vantio::PlayerPrefsT::GetString(LANGUAGE_KEY)); }

std::string LocalizationModel::GetTitleLogo() {
    switch (CachedLanguage()) {
        case Language::ZH_TW: return "Loading/loading_logo_tw";
        case Language::KO: return "Loading/loading_logo_ko";
        case Language::JA: return "Loading/loading_logo_jp";
        default: return "Loading/loading_logo_en";
    }
}

// Null unless the index names an entry of the present config. The pointer leads into the config's
// own vector, so it must not outlive a config change.
const LocalizationConfig::Config* LocalizationModel::CurrentConfig() const {
    if (!m_localizationConfig || m_curLanguageConfig < 0 ||
        m_curLanguageConfig >= static_cast<int>(m_localizationConfig->m_config.size()))
        return nullptr;
    return &m_localizationConfig->m_config[static_cast<std::size_t>(m_curLanguageConfig)];
}

engine::Task<void> LocalizationModel::Init() {
    engine::Ref<LocalizationModel> self(this);
    m_curLanguage = CachedLanguage();
    co_await UpdateConfig();
    if (!self) co_return;
    // Set even when no settings were found, so GetCurLanguage gives the choice from then on;
    // Isloaded tells whether settings are there.
    m_initialized = true;
}

engine::Task<bool> LocalizationModel::EnsureConfig() {
    if (m_localizationConfig) co_return true;
    if (m_localizationConfigAddress.empty()) co_return false;
    engine::Ref<LocalizationModel> self(this);
    const std::string address = m_localizationConfigAddress;
    LocalizationConfig::RegisterDecoder();
    auto handle = content::Addressables::LoadAssetAsync<LocalizationConfig>(address);
    // Declared after the handle, hence destroyed before it; an early co_return or a stopped task
    // then gives the reference back.
    HandleGuard<std::shared_ptr<LocalizationConfig>> guard{&handle};
    co_await handle;
    if (!self) co_return false;
    std::shared_ptr<LocalizationConfig> config = handle.Result();
    if (!config) {
        const content::ErrorPtr error = handle.OperationException();
        engine::Log::Error("LocalizationModel cannot load its config " + address + (error ? ": " + error->ToString() : std::string()));
        co_return false;
    }
    if (m_localizationConfig) co_return true;  // set meanwhile
    // The member takes over the reference first, then the guard is disarmed; SingletonOnDestroy
    // releases it.
    m_configHandle = handle;
    guard.handle = nullptr;
    m_localizationConfig = std::move(config);
    co_return true;
}

engine::Task<void> LocalizationModel::UpdateConfig() {
    engine::Ref<LocalizationModel> self(this);
    m_isLoaded = false;
    const bool haveConfig = co_await EnsureConfig();
    if (!self) co_return;
    // From here until the fonts are in, the settings getters answer none rather than mix the old
    // entry with the new language.
    m_curLanguageConfig = -1;
    LocalizationConfig::Config* entry = nullptr;
    if (haveConfig) {
        entry = m_localizationConfig->GetConfig(m_curLanguage, false);
    } else {
        engine::Log::Error("no config for language " + ToString(m_curLanguage));
    }
    if (!entry) co_return;
    // The entry lies in the config's vector, so the pointer difference is its index: an entry at
    // data() + 2 gives 2. m_entryFonts uses the same numbering.
    const int index = static_cast<int>(entry - m_localizationConfig->m_config.data());
    entry->Init();
    // Kept only for comparison. If the config was replaced during the load, entry may dangle and
    // index belongs to the old list, so nothing below the check may run.
    const LocalizationConfig* loading = m_localizationConfig.get();
    co_await LoadFonts(index);
    if (!self || m_localizationConfig.get() != loading) co_return;  // replaced meanwhile
    m_curLanguageConfig = index;
    m_bolder = entry->bolder;
    m_curRealShowLanguage = m_curLanguage;
    m_isLoaded = true;
}

// Appends the handle to keep on success; on failure it logs, returns null and lets the guard
// release the handle. keep points to a member list, so it is used only after the self check.
template <class T>
engine::Task<std::shared_ptr<T>> LocalizationModel::LoadHeldAsset(std::string key, const char* what, std::vector<content::Handle<std::shared_ptr<T>>>* keep) {
    engine::Ref<LocalizationModel> self(this);
    ++m_assetLoads;
    auto handle = content::Addressables::LoadAssetAsync<T>(key);
    HandleGuard<std::shared_ptr<T>> guard{&handle};
    co_await handle;
    if (!self) co_return nullptr;
    std::shared_ptr<T> asset = handle.Result();
    if (!asset) {
        const content::ErrorPtr error = handle.OperationException();
        engine::Log::Error(std::string("LocalizationModel cannot load the ") + what + " " + key + ": " + (error ? error->ToString() : std::string("no asset")));
        co_return nullptr;
    }
    keep->push_back(handle);
    guard.handle = nullptr;
    co_return asset;
}

// Fills the slot of one config entry. The results are gathered in locals and moved into the slot
// together at the end, because m_entryFonts may be emptied or resized during the waits.
engine::Task<void> LocalizationModel::LoadFonts(int entry) {
    engine::Ref<LocalizationModel> self(this);
    if (m_entryFonts.size() < m_localizationConfig->m_config.size()) m_entryFonts.resize(m_localizationConfig->m_config.size());
    if (m_entryFonts[static_cast<std::size_t>(entry)].loaded) co_return;
    // Marked before the first wait, so a second call for this entry starts no duplicate loads. It
    // stays marked after a failure, which is therefore not retried unless the config is set again.
    m_entryFonts[static_cast<std::size_t>(entry)].loaded = true;
    // Copies: the config may be replaced while the loads run.
    const LocalizationConfig::Config config = m_localizationConfig->m_config[static_cast<std::size_t>(entry)];
    std::shared_ptr<ui::Font> font;
    std::shared_ptr<ui::RivoFontAsset> rivoFont;
    if (config.fontAsset.empty() && !config.fontAssetReference.empty())
        font = co_await LoadHeldAsset<ui::Font>(config.fontAssetReference, "font", &m_fontHandles);
    if (!self) co_return;
    if (config.rivoFontAsset.empty() && !config.rivoFontAssetReference.empty())
        rivoFont = co_await LoadHeldAsset<ui::RivoFontAsset>(config.rivoFontAssetReference, "font", &m_rivoFontHandles);
    if (!self) co_return;
    std::vector<std::shared_ptr<render::Material>> materials;
    for (const LocalizationConfig::RivoMaterialConfig& m : config.rivoMaterials) {
        std::shared_ptr<render::Material> material;
        if (m.materialAsset.empty() && !m.materialAssetReference.empty()) {
            material = co_await LoadHeldAsset<render::Material>(m.materialAssetReference, "material", &m_materialHandles);
            if (!self) co_return;
        }
        // A null is stored for an entry without a loaded material, to keep positions equal to
        // those in rivoMaterials. If the second of three has a direct asset, the list is material,
        // null, material.
        materials.push_back(std::move(material));
    }
    // SetLocalizationConfig may have emptied the list during the loads. The reference below is
    // taken only now because a resize would have invalidated it.
    if (static_cast<std::size_t>(entry) >= m_entryFonts.size()) co_return;
    EntryFonts& loaded = m_entryFonts[static_cast<std::size_t>(entry)];
    loaded.font = std::move(font);
    loaded.rivoFont = std::move(rivoFont);
    loaded.materials = std::move(materials);
}

// The first entry of the type decides: when its material is not loaded the answer is null, even if
// a later entry has the same type.
std::shared_ptr<render::Material> LocalizationModel::GetRivoMaterialAsset(RivoMaterialType type) const {
    const LocalizationConfig::Config* c = CurrentConfig();
    if (!c || static_cast<std::size_t>(m_curLanguageConfig) >= m_entryFonts.size()) return nullptr;
    const EntryFonts& loaded = m_entryFonts[static_cast<std::size_t>(m_curLanguageConfig)];
    for (std::size_t i = 0; i < c->rivoMaterials.size(); ++i) {
        if (c->rivoMaterials[i].type != type) continue;
        std::shared_ptr<render::Material> material = i < loaded.materials.size() ? loaded.materials[i] : nullptr;
        // The atlas is set only when it differs, so repeated calls leave the material alone;
        // without a loaded font or atlas the material keeps its own texture.
        if (material && loaded.rivoFont && loaded.rivoFont->atlasTexture() &&
            material->mainTexture().identity() != loaded.rivoFont->atlasTexture().get())
            material->SetMainTexture(render::TextureRef(loaded.rivoFont->atlasTexture()));
        return material;
    }
    return nullptr;
}

std::shared_ptr<ui::Font> LocalizationModel::loadedFont() const {
    if (!CurrentConfig() || static_cast<std::size_t>(m_curLanguageConfig) >= m_entryFonts.size()) return nullptr;
    return m_entryFonts[static_cast<std::size_t>(m_curLanguageConfig)].font;
}

std::shared_ptr<ui::RivoFontAsset> LocalizationModel::loadedRivoFont() const {
    if (!CurrentConfig() || static_cast<std::size_t>(m_curLanguageConfig) >= m_entryFonts.size()) return nullptr;
    return m_entryFonts[static_cast<std::size_t>(m_curLanguageConfig)].rivoFont;
}

engine::Task<void> LocalizationModel::TryUpdateLanguage() {
    if (m_curRealShowLanguage && *m_curRealShowLanguage == m_curLanguage) co_return;
    engine::Ref<LocalizationModel> self(this);
    co_await UpdateConfig();
    if (!self) co_return;
    GameTextModel* text = GameTextModel::Instance();
    if (!text) co_return;
    text->Clear();
    // Owned by the text model's object: the load works on that model and stops with it.
    const engine::TaskHandle load = engine::StartTask(&text->sceneObject(), text->LoadLocalTextAsync(nullptr));
    // By reference: g++ 12 may destroy a lambda temporary inside co_await twice, so the waited-for
    // predicate captures nothing that has a destructor.
    co_await engine::WaitUntil([&load] { return !load.IsRunning(); });
}

Language LocalizationModel::GetCurLanguage() const { return m_initialized ? m_curLanguage : DefaultLanguage(); }

// The choice is stored before PreInitLocalization is cleared, because its language source reads
// the preference. Listeners are called last and see the new choice in both places. Unknown input
// is stored as the resolved language, not as given: on a German device "xx" stores DE.
void LocalizationModel::ChangeLanguageWithString(std::string_view language) {
    m_curLanguage = FromString(language);
    Vantio::PlayerPrefsT::SetString(LANGUAGE_KEY, ToString(m_curLanguage));
    PreInitLocalization::Clear();
    OnLanguageChanged(m_curLanguage);
}

std::vector<Language> LocalizationModel::GetLanguageOptions() const {
    return m_localizationConfig ? m_localizationConfig->GetLanguages() : std::vector<Language>{};
}

std::string LocalizationModel::GetLanguageAbbreviation(std::string_view language) const {
    const Language l = FromString(language);
    const LocalizationConfig::Config* c = m_localizationConfig ? m_localizationConfig->GetConfig(l, false) : nullptr;
    if (!m_localizationConfig) engine::Log::Error("no config for language " + ToString(l));
    return c ? c->abbreviation : std::string();
}

std::string LocalizationModel::GetLanguageTextShortName(std::string_view language) const {
    const Language l = FromString(language);
    const LocalizationConfig::Config* c = m_localizationConfig ? m_localizationConfig->GetConfig(l, false) : nullptr;
    if (!m_localizationConfig) engine::Log::Error("no config for language " + ToString(l));
    return c ? c->textShortName : std::string();
}

bool LocalizationModel::IsLanguageCJK() const {
    const Language l = GetCurLanguage();
    return l == Language::ZH_TW || l == Language::KO || l == Language::JA;
}

// An entry with an empty short name yields an empty string, not none; font() and rivoFont() turn
// empty into none.
std::optional<std::string> LocalizationModel::GetTextShortName() const {
    const LocalizationConfig::Config* c = CurrentConfig();
    if (!c) return std::nullopt;
    return c->textShortName;
}

std::optional<std::string> LocalizationModel::font() const {
    const LocalizationConfig::Config* c = CurrentConfig();
    if (!c || c->font().empty()) return std::nullopt;
    return c->font();
}

std::optional<std::string> LocalizationModel::rivoFont() const {
    const LocalizationConfig::Config* c = CurrentConfig();
    if (!c || c->rivoFont().empty()) return std::nullopt;
    return c->rivoFont();
}

// Looks the entry up directly instead of through m_curLanguageConfig, so it needs only the config,
// not a finished load.
std::string LocalizationModel::GetENUSFont() const {
    const LocalizationConfig::Config* c = m_localizationConfig ? m_localizationConfig->GetConfig(Language::EN_US, true) : nullptr;
    return c ? c->fontAsset : std::string();
}

std::optional<std::string> LocalizationModel::GetRivoMaterial(RivoMaterialType type) const {
    const LocalizationConfig::Config* c = CurrentConfig();
    if (!c) return std::nullopt;
    for (const LocalizationConfig::RivoMaterialConfig& m : c->rivoMaterials)
        if (m.type == type) return m.material.empty() ? std::nullopt : std::optional<std::string>(m.material);
    return std::nullopt;
}

std::optional<PreInitView::Fonts> LocalizationModel::PreInitFonts() {
    const LocalizationModel* model = Instance();
    if (!model) return std::nullopt;
    return PreInitView::Fonts{model->GetENUSFont(), model->font().value_or("")};
}
