/*
 * Checks a finished build's report for what the game needs to start. Addresses are looked up by
 * exact text, and the Lua sources are searched with regular expressions rather than run. Findings
 * that prevent a start go into missing, and absent optional hooks go into notes.
 */
#include "boot_check.h"

#include <algorithm>
#include <regex>

#include "assets/data_resource.h"

namespace pack {
namespace {

constexpr const char* kCodePacks[] = {"Assets/Scripts/Lua/Lua.bytes", "Assets/Scripts/Lua/LuaConfig.bytes",
                                      "Assets/Scripts/Lua/LuaUpdate.bytes"};
// The boot scene's default localization configuration address.
constexpr const char* kLocalizationConfig = "Assets/Localization/LocalizationConfig.json";
// The entry module's globals: the host calls the first two; the rest are optional hooks.
constexpr const char* kRequiredGlobals[] = {"Awake", "CreateLuaComponentByName"};
constexpr const char* kOptionalGlobals[] = {"LuaUpdate", "LuaLateUpdate", "LuaDestroy", "OnLowMemory",
                                            "LuaOnApplicationFocus", "LuaOnApplicationPause"};

// The text without its comments, so a commented-out definition does not count.
std::string WithoutComments(const std::string& code) {
    // The block form must come first, or "--[[" would be taken as a line comment and the rest of
    // the block would stay. The back-reference makes "--[==[" end only at "]==]". A space replaces
    // each comment, so the words around it do not join.
    static const std::regex comments(R"(--\[(=*)\[[\s\S]*?\]\1\]|--[^\n]*)");
    return std::regex_replace(code, comments, " ");
}

// A global function defined as text in some module ("function Name(" or "Name = function").
bool Defines(const std::map<std::string, std::string>& sources, const std::string& name) {
    // The leading group rejects a dot, colon or word character before the name, so "Foo.Awake =
    // function" and "OnAwake = function" do not count as Awake. The name enters the pattern
    // unescaped and must be a plain identifier.
    const std::regex definition("(^|[^.:\\w])function\\s+" + name + "\\s*\\(|(^|[^.:\\w])" + name + "\\s*=\\s*function\\b");
    return std::any_of(sources.begin(), sources.end(),
                       [&](const auto& s) { return std::regex_search(WithoutComments(s.second), definition); });
}

}  // namespace

BootCheck CheckBootNeeds(const BuildReport& report) {
    BootCheck check;
    auto has = [&](const std::string& address) {
        return std::find(report.addresses.begin(), report.addresses.end(), address) != report.addresses.end();
    };
    // The expected addresses are built from DataResource's own constants, so a list added there is
    // checked here too.
    for (const char* list : DataResource::LIST_NAMES) {
        const std::string address = std::string(DataResource::ADDRESS_PREFIX) + list + ".asset";
        if (!has(address)) check.missing.push_back("game data list " + address);
    }
    if (!has(kLocalizationConfig)) check.missing.push_back(std::string("localization configuration ") + kLocalizationConfig);
    for (const char* packAddress : kCodePacks)
        if (!has(packAddress)) check.missing.push_back(std::string("code pack ") + packAddress);
    // Without Main the check ends here, so the result says nothing about the globals.
    if (!report.luaSources.count("Main")) {
        check.missing.push_back("entry module Main in the code packs");
        return check;
    }
    // A definition in any module counts, not just one in Main.
    for (const char* name : kRequiredGlobals)
        if (!Defines(report.luaSources, name)) check.missing.push_back(std::string("global function ") + name + " of the entry module");
    for (const char* name : kOptionalGlobals)
        if (!Defines(report.luaSources, name)) check.notes.push_back(std::string("no global function ") + name + " (skipped with a warning)");
    return check;
}

}  // namespace pack
