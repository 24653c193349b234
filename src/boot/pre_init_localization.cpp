/*
 * Serves the loading screen's texts from one JSON table held in a single function-local state.
 * GetText is the way in: its first call runs LoadTable, which turns the stored language into a
 * table name, finds that resource by path and parses it. The outcome, good or bad, then stands
 * until Clear, so a language source or resource set after a load shows only once Clear has run.
 * Failures are logged and end in a readable key rather than an exception.
 */
#include "boot/pre_init_localization.h"

#include <rapidjson/document.h>

#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/json_parse.h"

// The shipped tables (pre_init_texts.cpp).
const std::map<std::string, std::string>& PreInitBuiltInTexts();

namespace {

struct State {
    // Without a value both before a load and after a failed one; `inited` tells the two apart.
    std::optional<std::map<std::string, std::string>> textDic;  // `_textDic`
    bool inited = false;                                         // `_bInited`
    std::string tableName;
    PreInitLocalization::LanguageSource source;
    // A copy, so registering or removing a path leaves the shipped map intact for ResetForTests to
    // restore.
    std::map<std::string, std::string> resources = PreInitBuiltInTexts();
};

State& S() {
    static State state;
    return state;
}

std::string StoredLanguage() {
    const State& s = S();
    if (s.source) return s.source();
    // The same key as the localization model's stored choice.
    return engine::PreferenceStore::Shared().GetString("LanguageKey");
}

}  // namespace

const char* PreInitLocalization::SuffixOf(std::string_view languageName) {
    if (languageName == "ZH_TW") return "_text_tw";
    if (languageName == "ES") return "_text_es";
    if (languageName == "FR") return "_text_fr";
    if (languageName == "DE") return "_text_de";
    if (languageName == "KO") return "_text_ko";
    if (languageName == "JA") return "_text_jp";
    if (languageName == "PT") return "_text_pt";
    if (languageName == "IT") return "_text_it";
    return "_text_en";
}

void PreInitLocalization::LoadTable() {
    State& s = S();
    // Marked before anything can fail: a missing or damaged table is then logged once, not parsed
    // again by every GetText.
    s.inited = true;
    s.textDic.reset();
    std::string language;
    // A source that throws leaves the language empty, which SuffixOf maps to the English table.
    try {
        language = StoredLanguage();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[PreInitLocalization] language source failed: ") + e.what());
    }
    s.tableName = std::string(sTextFilePrefix) + SuffixOf(language);
    // For "JA" the path becomes "Text/" + "preinit" + "_text_jp".
    const std::optional<std::string> text = FindTextResource(RESOURCE_FOLDER + s.tableName);
    if (!text) {
        engine::Log::Error("[PreInitLocalization] no such file - " + s.tableName);
        return;
    }
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, *text) || !doc.IsObject()) {
        // A damaged table is treated like a missing one: every text shows its key.
        engine::Log::Error("[PreInitLocalization] damaged table - " + s.tableName);
        return;
    }
    std::map<std::string, std::string> table;
    for (const auto& m : doc.GetObject()) {
        if (!m.value.IsString()) continue;
        // Keys are stored as written, while GetText looks up a lower-case, trimmed key, so a table
        // key with capitals is never found. Of duplicate keys the last one wins.
        table[std::string(m.name.GetString(), m.name.GetStringLength())] =
            std::string(m.value.GetString(), m.value.GetStringLength());
    }
    s.textDic = std::move(table);
}

std::string PreInitLocalization::GetText(std::string_view key, std::span<const FormatArg> args) {
    State& s = S();
    if (!s.inited) LoadTable();
    const std::string k = TextFormat::Trim(TextFormat::ToLowerInvariant(key));
    if (s.textDic) {
        auto it = s.textDic->find(k);
        // An empty text counts as missing and falls through to the key.
        if (it != s.textDic->end() && !it->second.empty()) {
            if (args.empty()) return it->second;
            std::string out, error;
            if (TextFormat::Format(it->second, args, out, &error)) return out;
            engine::Log::Error("[PreInitLocalization] text of " + k + " does not fit its arguments: " + error);
            return it->second;
        }
    }
    std::string out = k;
    for (const FormatArg& a : args) {
        out += ", ";
        out += TextFormat::ToText(a);
    }
    return out;
}

void PreInitLocalization::Clear() {
    State& s = S();
    s.textDic.reset();
    s.inited = false;
    s.tableName.clear();
}

void PreInitLocalization::SetLanguageSource(LanguageSource source) { S().source = std::move(source); }

// Replaces an existing text of the same path. A table already parsed from it stays in use until
// Clear.
void PreInitLocalization::RegisterTextResource(std::string path, std::string text) {
    S().resources[std::move(path)] = std::move(text);
}

void PreInitLocalization::UnregisterTextResource(const std::string& path) { S().resources.erase(path); }

std::optional<std::string> PreInitLocalization::FindTextResource(const std::string& path) {
    const State& s = S();
    auto it = s.resources.find(path);
    if (it == s.resources.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool PreInitLocalization::IsLoaded() { return S().inited; }
const std::string& PreInitLocalization::LoadedTableName() { return S().tableName; }
bool PreInitLocalization::HasTable() { return S().textDic.has_value(); }

void PreInitLocalization::ResetForTests() {
    State& s = S();
    Clear();
    s.source = nullptr;
    s.resources = PreInitBuiltInTexts();
}
