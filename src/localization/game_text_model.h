// GameTextModel: the key -> text table of the current language, which every text the player
// reads is looked up in. A component of the boot scene (SingletonInSceneDontDestroy).
//
// Tables: JSON objects of key -> text at "Assets/Text/GameText/" + table name + ".json" in the
// packaged content, the table name being the language's textShortName (LocalizationModel). Keys
// are kept lower-cased by invariant rules, as written otherwise. Tables are combined, never
// replaced: a later table overwrites the keys it has and leaves the others until Clear (a
// language change and the hot-update restart clear first).
//
// Lookups (GetText): the key lower-cased and trimmed; a missing or empty text gives that
// normalised key; arguments fill the composite format items ({0}, {1:F1}, ...); a format that
// does not fit logs "GameTextError: {key}\n{reason}" and gives the unformatted text; no-break
// spaces come out as plain spaces. In a test build, the preference "TestShowTextKey" = 1 makes
// every lookup return the key exactly as given; "TestCheckRuntimeLanguage" = 1 at Init creates
// the checker (RuntimeLanuageChecker), and every lookup then logs the languages lacking its key.
//
// The CDN copy of the current table (LoadCdnText) is combined over the packaged one; a missing
// CDN file is no fault (the packaged table stays).
//
// Failures never leave an operation: a table that fails to load leaves the table as it was and
// calls back false (a later load of the same table name does not retry; ReloadLocalText or
// Clear does); a table text that is not a JSON object of strings is refused whole and logged.
//
// Main thread only. A task of a destroyed model ends at its next step.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "boot/text_format.h"
#include "localization/runtime_lanuage_checker.h"
#include "platform/engine/task.h"
#include "util/singleton.h"

class GameTextModel : public SingletonInSceneDontDestroy<GameTextModel> {
public:
    static constexpr const char* TEXT_ADDRESS_PREFIX = "Assets/Text/GameText/";
    static constexpr const char* CDN_TEXT_PREFIX = "Text/GameText/";
    static constexpr const char* TestShowTextKey = "TestShowTextKey";
    static constexpr const char* TestCheckRuntimeLanguageKey = "TestCheckRuntimeLanguage";

    using LoadCallback = std::function<void(bool ok)>;

    // Multi-step task: the packaged table of the current language.
    engine::Task<void> Init();
    // Multi-step task: loads the current language's packaged table unless it is the one loaded
    // last (then the callback hears true at once). The callback (may be empty) hears whether the
    // table loaded and combined.
    engine::Task<void> LoadLocalTextAsync(LoadCallback callback);
    // Forgets which table was loaded and starts LoadLocalTextAsync on the model's object.
    void ReloadLocalText(LoadCallback callback);
    // "Text/GameText/" + the current table name + ".json" ("" without loaded settings).
    std::string GetCdnTextFileKey() const;
    // Combines the CDN copy of the current table (PathHelper::GetCdnPath() + GetCdnTextFileKey())
    // over the loaded one. False when there is none (no file, no loaded settings) or it is bad.
    bool LoadCdnText();

    // Combines a JSON table. Empty text: nothing to do (true). False, table unchanged, for a text
    // that is not a JSON object of strings.
    bool LoadText(std::string_view text);
    // Empties the table and forgets which table was loaded.
    void Clear();
    // Whether the table holds the key lower-cased (not trimmed).
    bool HasText(std::string_view key) const;
    std::string GetText(std::string_view key, std::span<const FormatArg> args = {}) const;
    std::string GetText(std::string_view key, std::initializer_list<FormatArg> args) const {
        return GetText(key, std::span<const FormatArg>(args.begin(), args.size()));
    }

    const std::string& curLoadedLocalTextFileName() const { return m_curLoadedLocalTextFileName; }
    std::size_t Count() const { return m_text.size(); }
    // The test-build checker; null unless Init created it.
    RuntimeLanuageChecker* languageChecker() const { return m_languageChecker.get(); }

private:
    static void Notify(const LoadCallback& callback, bool ok);

    std::unordered_map<std::string, std::string> m_text;
    std::string m_curLoadedLocalTextFileName;
    std::unique_ptr<RuntimeLanuageChecker> m_languageChecker;
};
