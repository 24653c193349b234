/*
 * Collects the text keys of the offered languages and names the languages that lack a given key.
 * LoadAll takes the list of languages from LocalizationModel, loads their tables in turn and
 * passes each non-empty text to LoadText, which adds the lower-cased keys to m_mapLanuage2Text.
 * GetLackTextKeyInfo searches that list with its key lower-cased the same way.
 */
#include "localization/runtime_lanuage_checker.h"

#include <rapidjson/document.h>

#include <utility>

#include "boot/text_format.h"
#include "localization/packaged_text.h"
#include "localization/localization_model.h"
#include "platform/engine/json_parse.h"
#include "platform/engine/log.h"

engine::Task<std::optional<std::string>> RuntimeLanuageChecker::LoadTargetTextAsync(std::string textShortName) {
    co_return co_await LoadPackagedTextTable("RuntimeLanuageChecker", std::move(textShortName));
}

engine::Task<void> RuntimeLanuageChecker::LoadAll() {
    const LocalizationModel* model = LocalizationModel::Instance();
    if (!model) co_return;
    // Copies: the model may change its settings while the tables load.
    std::vector<std::pair<std::string, std::string>> languages;
    for (Language language : model->GetLanguageOptions()) {
        const std::string name = ToString(language);
        languages.emplace_back(model->GetLanguageAbbreviation(name), model->GetLanguageTextShortName(name));
    }
    for (const auto& [abbreviation, shortName] : languages) {
        const std::optional<std::string> text = co_await LoadTargetTextAsync(shortName);
        if (text && !text->empty()) LoadText(abbreviation, *text);
    }
}

bool RuntimeLanuageChecker::LoadText(std::string_view shortName, std::string_view text) {
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, text) || !doc.IsObject()) {
        engine::Log::Error("RuntimeLanuageChecker the table of " + std::string(shortName) + " is not a JSON object");
        return false;
    }
    // Gathered apart from the stored sets, so a bad value found late in the table leaves them
    // unchanged.
    std::unordered_set<std::string> keys;
    for (const auto& m : doc.GetObject()) {
        if (!m.value.IsString()) {
            engine::Log::Error("RuntimeLanuageChecker the table of " + std::string(shortName) + " has a text that is not a string");
            return false;
        }
        // The explicit length keeps a name whole even if it contains a null character.
        keys.insert(TextFormat::ToLowerInvariant(std::string_view(m.name.GetString(), m.name.GetStringLength())));
    }
    for (auto& [name, existing] : m_mapLanuage2Text)
        if (name == shortName) {
            // merge moves over the keys the language does not have yet; duplicates stay in the
            // local set and vanish with it.
            existing.merge(keys);
            return true;
        }
    m_mapLanuage2Text.emplace_back(std::string(shortName), std::move(keys));
    return true;
}

std::string RuntimeLanuageChecker::GetLackTextKeyInfo(std::string_view key) const {
    const std::string normalised = TextFormat::ToLowerInvariant(key);
    std::string out;
    for (const auto& [name, keys] : m_mapLanuage2Text) {
        // With en holding play and quit and fr only play, the key Quit skips en here and the
        // answer is fr.
        if (keys.count(normalised)) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}
