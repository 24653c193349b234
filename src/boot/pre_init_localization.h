// The loading screen's own texts. They are needed before the game's text tables and the
// hot-updated content exist, so they come from small built-in text resources, one per language:
// "Text/preinit" + suffix, each a JSON object mapping keys to texts.
//
//   ZH_TW "_text_tw", ES "_text_es", FR "_text_fr", DE "_text_de", KO "_text_ko", JA "_text_jp",
//   PT "_text_pt", IT "_text_it", EN_US and any other language "_text_en".
//
// The table of the player's stored language is loaded on the first GetText after start or after
// Clear (the localization model clears it when the language changes), whether or not the load
// works. Keys the client uses: "initialize_init_desc" ({0} the step, {1} the step count 3),
// "initialize_init_finish", "init_download" ({0} downloaded and {1} total in the unit {2}, "KB" or
// "MB"); the built-in tables also carry "init_network_error", "init_retry" and "init_exit" for the
// network error window.
//
// Main thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "boot/text_format.h"

class PreInitLocalization {
public:
    static constexpr const char* sTextFilePrefix = "preinit";
    static constexpr const char* RESOURCE_FOLDER = "Text/";

    // The text of `key` (lower-cased by invariant rules, surrounding blanks removed), formatted
    // with the arguments when there are any. Without a table or a text: the normalised key, with
    // ", " + each argument's text appended. A text whose format does not fit the arguments is
    // logged and returned unformatted.
    static std::string GetText(std::string_view key, std::span<const FormatArg> args = {});
    static std::string GetText(std::string_view key, std::initializer_list<FormatArg> args) {
        return GetText(key, std::span<const FormatArg>(args.begin(), args.size()));
    }
    // Forgets the table and the loaded mark.
    static void Clear();

    // The table-name suffix of a language, by the language's member name ("JA" -> "_text_jp").
    static const char* SuffixOf(std::string_view languageName);

    // Where the player's stored language comes from, as a language member name ("JA"). The
    // localization model installs its cached language (stored choice or device default); without
    // a source the stored "LanguageKey" preference is read as it is.
    using LanguageSource = std::function<std::string()>;
    static void SetLanguageSource(LanguageSource source);

    // Built-in text resources by path ("Text/preinit_text_en"). A game registers its own tables
    // over the shipped ones; an empty text counts as a missing resource.
    static void RegisterTextResource(std::string path, std::string text);
    static void UnregisterTextResource(const std::string& path);
    static std::optional<std::string> FindTextResource(const std::string& path);

    // Inspection: whether a load was attempted, the resource name tried ("preinit_text_jp"), and
    // whether it gave a table.
    static bool IsLoaded();
    static const std::string& LoadedTableName();
    static bool HasTable();

    // Test-only: the shipped tables back, no language source, nothing loaded.
    static void ResetForTests();

private:
    static void LoadTable();
};
