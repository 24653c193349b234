// The constants of one build, the client identification header, and the remembered hot-update
// folder.
//
// Build constants come from the build settings (compiled in project_config.cpp, test values
// committed); the scripts read every public member and may set the ones marked settable.
// Main thread only.
#pragma once

#include <string>
#include <string_view>

class ProjectConfig {
public:
    // --- build constants ---
    static const bool IS_TEST_MODE;
    static constexpr const char* PROJECT_ID = "tamo";
    static const char* const GAME_TOKEN;             // 6 lower-case hex digits
    static const char* const CLIENT_INPACK_VERSION;  // "x.y.z"
    static const char* const FORCE_TEST_SERVER;      // a test environment name, or "None"
    static const char* const FORCE_TEST_SCHEMA;      // "None" = not forced

    // --- build stamps (settable) ---
    static std::string BUILD_TIME;    // RFC 1123, e.g. "Tue, 30 Jun 2026 12:01:40 GMT"
    static std::string BUILD_NUMBER;  // e.g. "8770"
    static std::string COMMIT_SHA;    // e.g. "editor"
    // The folder remembered for a different user, set when that memory was dropped (settable).
    static std::string CHANGE_USER_LAST_HOTFIX_FOLDER;

    // --- preference-store keys ---
    static constexpr const char* RemoteHotfixFolderKey = "RemoteHotfixFolder";
    static constexpr const char* UserIdKey = "UserIdForHost";  // 32-bit user id, 0 or missing = none
    static constexpr const char* UUIDKey = "UUIDForHost";

    // The name of the request header that carries GenerateClientHeader's text.
    static constexpr const char* NET_CLIENT_HEADER_KEY = "Game-Client";

    // PlatformInterface::Instance().GetLogFlag().
    static bool IS_LOG_ENABLED();

    // The version of the code the client runs: the override when set and not empty, otherwise
    // CLIENT_INPACK_VERSION. The scripts set it after loading updated code; the hot-update restart
    // clears it (empty).
    static std::string CLIENT_CODE_VERSION();
    static void SetCLIENT_CODE_VERSION(std::string_view version);

    // The hot-update folder. The getter returns the remembered folder when it belongs to the current
    // user and was remembered under the current packaged version; otherwise it remembers and
    // returns CLIENT_INPACK_VERSION. A damaged memory (a user id that is not a 32-bit decimal
    // number, an empty folder) is logged and treated as none. The setter refuses an empty value
    // (logged "REMOTE_HOTFIX_FOLDER can't be empty"). Both save the preference store when they write.
    static std::string REMOTE_HOTFIX_FOLDER();
    static void SetREMOTE_HOTFIX_FOLDER(std::string_view folder);

    // True for channels 60 (GOOGLEPLAY), 61 (IOS_GLOBAL) and 501 (AMAZON).
    static bool IsAbroadVersion();

    // "ver(1.0);game({0}#C{1}#{2}#{3});device({4}#{5}#{6}#{7});system({8}#{9}#{10})" with the project
    // id, the channel, versionStr, "abroad", OS name, device model, "stock", OS version, country,
    // MCC followed by MNC and the current language, all from PlatformInterface::Instance(). The
    // values go in as they are, except that control characters (CR, LF, ...) are dropped so the
    // text is always a valid single-line header value.
    static std::string GenerateClientHeader(std::string_view versionStr);
};
