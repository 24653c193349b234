#include "localization/game_text_model.h"

#include <rapidjson/document.h>

#include <optional>
#include <utility>
#include <vector>

#include "boot/project_config.h"
#include "localization/localization_model.h"
#include "localization/packaged_text.h"
#include "platform/content/addressables.h"
#include "platform/engine/log.h"
#include "assets/cdn_loader.h"
#include "storage/path_helper.h"
#include "storage/player_prefs.h"
#include "platform/engine/json_parse.h"

namespace {

std::string ReplaceNoBreakSpaces(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In UTF-8 the no-break space is the byte pair C2 A0. C2 only ever starts a character, so
        // in valid text the pair cannot match inside another one.
        if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out.push_back(' ');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<std::string> CurrentTableName() {
    const LocalizationModel* model = LocalizationModel::Instance();
    return model ? model->GetTextShortName() : std::nullopt;
}

}  // namespace

void GameTextModel::Notify(const LoadCallback& callback, bool ok) {
    if (!callback) return;
    // An exception from the callback is logged here and does not reach the load task that called
    // it.
    try {
        callback(ok);
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
}

engine::Task<void> GameTextModel::Init() {
    engine::Ref<GameTextModel> self(this);
    co_await LoadLocalTextAsync(nullptr);
    if (!self) co_return;
    if (ProjectConfig::IS_TEST_MODE && !m_languageChecker && Vantio::PlayerPrefsT::GetInt(TestCheckRuntimeLanguageKey, 0) == 1) {
        m_languageChecker = std::make_unique<RuntimeLanuageChecker>();
        // Runs beside the game, owned by the model: it stops with it.
        engine::StartTask(this, m_languageChecker->LoadAll());
    }
}

engine::Task<void> GameTextModel::LoadLocalTextAsync(LoadCallback callback) {
    engine::Ref<GameTextModel> self(this);
    const std::optional<std::string> name = CurrentTableName();
    if (!name || name->empty()) {
        // Without loaded language settings there is no table to load (and nothing is recorded,
        // so the next load after the settings arrive goes ahead).
        engine::Log::Error("GameTextModel no text table: the language settings are not loaded");
        Notify(callback, false);
        co_return;
    }
    if (*name == m_curLoadedLocalTextFileName) {
        Notify(callback, true);
        co_return;
    }
    m_curLoadedLocalTextFileName = *name;
    const std::optional<std::string> table = co_await LoadPackagedTextTable("GameTextModel", *name);
    if (!self) co_return;
    const bool ok = table && LoadText(*table);
    Notify(callback, ok);
}

void GameTextModel::ReloadLocalText(LoadCallback callback) {
    // Without this the load would stop at the name comparison. m_text is kept, so lookups still
    // find the old texts until the new ones are merged.
    m_curLoadedLocalTextFileName.clear();
    engine::StartTask(&sceneObject(), LoadLocalTextAsync(std::move(callback)));
}

std::string GameTextModel::GetCdnTextFileKey() const {
    const std::optional<std::string> name = CurrentTableName();
    return name ? CDN_TEXT_PREFIX + *name + ".json" : std::string();
}

bool GameTextModel::LoadCdnText() {
    if (!CurrentTableName()) return false;
    const std::optional<std::string> text = CDNLoader::LoadText(PathHelper::GetCdnPath() + GetCdnTextFileKey());
    return text && LoadText(*text);
}

bool GameTextModel::LoadText(std::string_view text) {
    if (text.empty()) return true;
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, text) || !doc.IsObject()) {
        engine::Log::Error("GameTextModel LoadText failed: the table is not a JSON object");
        return false;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(doc.MemberCount());
    for (const auto& m : doc.GetObject()) {
        if (!m.value.IsString()) {
            engine::Log::Error("GameTextModel LoadText failed: the text of " + std::string(m.name.GetString(), m.name.GetStringLength()) +
                               " is not a string");
            return false;
        }
        entries.emplace_back(TextFormat::ToLowerInvariant(std::string_view(m.name.GetString(), m.name.GetStringLength())),
                             std::string(m.value.GetString(), m.value.GetStringLength()));
    }
    for (auto& [key, value] : entries) m_text[std::move(key)] = std::move(value);
    return true;
}

void GameTextModel::Clear() {
    m_text.clear();
    m_curLoadedLocalTextFileName.clear();
}

bool GameTextModel::HasText(std::string_view key) const { return m_text.count(TextFormat::ToLowerInvariant(key)) > 0; }

std::string GameTextModel::GetText(std::string_view key, std::span<const FormatArg> args) const {
    if (ProjectConfig::IS_TEST_MODE && Vantio::PlayerPrefsT::GetInt(TestShowTextKey, 0) == 1) return std::string(key);
    const std::string normalised = TextFormat::Trim(TextFormat::ToLowerInvariant(key));
    if (ProjectConfig::IS_TEST_MODE && m_languageChecker && Vantio::PlayerPrefsT::GetInt(TestCheckRuntimeLanguageKey, 0) == 1) {
        const std::string lacking = m_languageChecker->GetLackTextKeyInfo(normalised);
        if (!lacking.empty())
            engine::Log::Error("<color=orange>" + normalised + "</color>: 文案key缺失， 缺失的语言：" + lacking);
    }
    auto it = m_text.find(normalised);
    if (it == m_text.end() || it->second.empty()) return normalised;
    std::string text = it->second;
    if (!args.empty()) {
        std::string formatted, error;
        if (TextFormat::Format(text, args, formatted, &error)) {
            text = std::move(formatted);
        } else {
            engine::Log::Error("GameTextError: " + normalised + "\n" + error);
        }
    }
    return ReplaceNoBreakSpaces(std::move(text));
}
