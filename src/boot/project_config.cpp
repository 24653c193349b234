/*
 * Combines fixed build values with two pieces of changing state: a code version override in memory
 * and a hot-update folder record in the preference store. The record is one string,
 * version#folder#user, which Remember writes and REMOTE_HOTFIX_FOLDER takes apart with Split and
 * ParseUserId. Reading the folder can therefore also write, because a record that does not fit the
 * current build and user is replaced on the spot.
 */
#include "boot/project_config.h"

#include <charconv>
#include <limits>
#include <optional>
#include <vector>

// The constants are compiled here, from the private settings header (constant-initialised, so
// other sources may read them during their own static initialisation); no header carries them.
#include "build_settings_values.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "sdk/channels.h"
#include "sdk/platform_interface.h"

namespace {

engine::PreferenceStore& Prefs() { return engine::PreferenceStore::Shared(); }

std::string& CodeVersionOverride() {
    static std::string value;
    return value;
}

// Empty pieces are kept, so n separators give n + 1 parts: "1.2.0##7" yields "1.2.0", "" and "7",
// and an empty text yields one empty part. The parts are views into text, whose storage must
// outlive them.
std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// A 32-bit decimal integer, optionally negative; nothing else around it.
std::optional<int> ParseUserId(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the ptr test is what rejects
    // "12x"; 2147483648 fails through ec because it does not fit.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A '#' inside either text would shift the fields when the record is read back, so neither may
// contain one.
void Remember(std::string_view packagedVersion, std::string_view folder, int userId) {
    Prefs().SetString(ProjectConfig::RemoteHotfixFolderKey,
                      std::string(packagedVersion) + "#" + std::string(folder) + "#" + std::to_string(userId));
    Prefs().Save();
}

std::string WithoutControlCharacters(std::string text) {
    std::erase_if(text, [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // dropped as control characters, breaking UTF-8 text.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
    return text;
}

}  // namespace

const bool ProjectConfig::IS_TEST_MODE = HARBEL_IS_TEST_MODE != 0;
const char* const ProjectConfig::GAME_TOKEN = HARBEL_GAME_TOKEN;
const char* const ProjectConfig::CLIENT_INPACK_VERSION = HARBEL_CLIENT_INPACK_VERSION;
const char* const ProjectConfig::FORCE_TEST_SERVER = HARBEL_FORCE_TEST_SERVER_NAME;
const char* const ProjectConfig::FORCE_TEST_SCHEMA = HARBEL_FORCE_TEST_SCHEMA;

std::string ProjectConfig::BUILD_TIME = HARBEL_BUILD_TIME;
std::string ProjectConfig::BUILD_NUMBER = HARBEL_BUILD_NUMBER;
std::string ProjectConfig::COMMIT_SHA = HARBEL_COMMIT_SHA;
std::string ProjectConfig::CHANGE_USER_LAST_HOTFIX_FOLDER;

bool ProjectConfig::IS_LOG_ENABLED() { return Vantio::PlatformInterface::Instance().GetLogFlag(); }

std::string ProjectConfig::CLIENT_CODE_VERSION() {
    const std::string& value = CodeVersionOverride();
    return value.empty() ? std::string(CLIENT_INPACK_VERSION) : value;
}

void ProjectConfig::SetCLIENT_CODE_VERSION(std::string_view version) { CodeVersionOverride() = version; }

std::string ProjectConfig::REMOTE_HOTFIX_FOLDER() {
    const std::string stored = Prefs().GetString(RemoteHotfixFolderKey, "");
    const int currentUser = Prefs().GetInt(UserIdKey, 0);
    if (!stored.empty()) {
        const std::vector<std::string_view> fields = Split(stored, '#');
        if (fields.size() > 2) {
            const std::string_view packaged = fields[0];
            const std::string_view folder = fields[1];
            const std::optional<int> storedUser = ParseUserId(fields[2]);
            if (!storedUser || folder.empty()) {
                // Only a damaged store produces this; falling back is always safe.
                engine::Log::Error("REMOTE_HOTFIX_FOLDER memory \"" + stored + "\" cannot be parsed, ignored");
            } else {
                // An id of 0 on either side matches everyone, so a folder remembered before a user
                // id was known stays usable: stored 0 with current 7 passes, stored 5 with current
                // 7 does not.
                const bool sameUser = *storedUser == 0 || currentUser == 0 || *storedUser == currentUser;
                if (!sameUser) {
                    // Copied out here because Remember below overwrites the record, after which
                    // the other user's folder can no longer be read from the store.
                    CHANGE_USER_LAST_HOTFIX_FOLDER = std::string(folder);
                } else if (packaged == CLIENT_INPACK_VERSION) {
                    return std::string(folder);
                }
            }
        }
    }
    // Reached whenever no usable record was found. With packaged version 1.2.0 and user 7, a
    // stored "1.1.0#1.1.5#7" becomes "1.2.0#1.2.0#7", and the next call finds that record and
    // returns 1.2.0 without writing.
    Remember(CLIENT_INPACK_VERSION, CLIENT_INPACK_VERSION, currentUser);
    return CLIENT_INPACK_VERSION;
}

void ProjectConfig::SetREMOTE_HOTFIX_FOLDER(std::string_view folder) {
    if (folder.empty()) {
        engine::Log::Error("REMOTE_HOTFIX_FOLDER can't be empty");
        return;
    }
    Remember(CLIENT_INPACK_VERSION, folder, Prefs().GetInt(UserIdKey, 0));
}

bool ProjectConfig::IsAbroadVersion() {
    using Harbel::Channels;
    const int channel = Vantio::PlatformInterface::Instance().GetChannel();
    return channel == static_cast<int>(Channels::GOOGLEPLAY) || channel == static_cast<int>(Channels::IOS_GLOBAL) ||
           channel == static_cast<int>(Channels::AMAZON);
}

// For channel 60 and version 1.2.0 the text starts with "ver(1.0);game(tamo#C60#1.2.0#abroad);".
// The word abroad is fixed and does not follow IsAbroadVersion.
std::string ProjectConfig::GenerateClientHeader(std::string_view versionStr) {
    Vantio::PlatformInterface& p = Vantio::PlatformInterface::Instance();
    std::string header;
    header.reserve(160);
    header += "ver(1.0);game(";
    header += PROJECT_ID;
    // Appended piece by piece: g++ 12 reports a false -Wrestrict for "literal" + std::string&&.
    header += "#C";
    header += std::to_string(p.GetChannel());
    header += '#';
    header += versionStr;
    header += "#abroad);device(";
    // Separators by position: a field may be empty or end in any character.
    bool first = true;
    for (const std::string& part : {p.GetOSName(), p.GetDeviceModel(), std::string("stock"), p.GetOSVersion()}) {
        if (!first) header += '#';
        first = false;
        header += part;
    }
    header += ");system(";
    header += p.GetCountry();
    header += '#';
    header += p.GetMCC();
    header += p.GetMNC();
    header += '#';
    header += p.GetCurrentLanguage();
    header += ")";
    return WithoutControlCharacters(std::move(header));
}
