// RuntimeLanuageChecker (test builds): the packaged text tables of every offered language, so
// that a lookup can tell which languages lack its key. GameTextModel creates it at Init when the
// preference "TestCheckRuntimeLanguage" is 1; it then starts loading the tables, one after
// another in the configuration's order, as a task on the text model's object. Lookups made
// before all tables are in answer from the tables loaded so far.
//
// Keys are lower-cased by invariant rules, as the text model's own are, so a key the model finds
// is never reported as missing because of the culture of the machine.
//
// A table that fails to load (or is empty) adds no language: only loaded languages are compared.
// A table that is not a JSON object of strings is logged and skipped. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/engine/task.h"

class RuntimeLanuageChecker {
public:
    // The packaged table of that name, or none (a failed load is logged).
    static engine::Task<std::optional<std::string>> LoadTargetTextAsync(std::string textShortName);

    // Multi-step task: every offered language's table in configuration order.
    engine::Task<void> LoadAll();
    // Combines a JSON table into the keys of `shortName` (the language's abbreviation), adding
    // the language after those loaded before. False, nothing combined, for a bad table.
    bool LoadText(std::string_view shortName, std::string_view text);
    // The abbreviations of the loaded languages whose table lacks `key` (compared as given,
    // lower-cased), joined with ", " in load order; "" when none lacks it.
    std::string GetLackTextKeyInfo(std::string_view key) const;
    std::size_t LanguageCount() const { return m_mapLanuage2Text.size(); }

private:
    std::vector<std::pair<std::string, std::unordered_set<std::string>>> m_mapLanuage2Text;
};
