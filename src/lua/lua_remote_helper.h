// Moves a developer's Lua sources to a device through the test code storage, on test builds.
//
// DownloadLuaCode(remoteDir) fetches <remoteDir>/Lua.zip and makes it the on-device developer
// code folder <writable>/Lua/, which the Lua host's loader serves when the developer switch
// "use_remote_code" is on (from the next restart of the scripts). Progress goes out as
// notifications: logged, and shown by the scripts' test window ("TestLuaRemoteWindow".SetInputText)
// when a Lua host runs. The previous code folder stays as it was until the new archive has been
// downloaded, checked (a zip within CodeArchiveLimits) and unpacked; a failed or refused download
// changes nothing but the notifications.
//
// UploadLuaFile packs the project's raw Lua sources (<data>/Scripts/LuaRaw, files whose path
// contains ".lua") and PUTs them to cdnUrl + m_sDir + "/Lua.zip"; UploadFile PUTs any bytes.
//
// A release build downloads and uploads nothing (logged, callbacks get false). Failures never
// raise into the scripts: they are notified and end the operation. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lua/developer_code_folder.h"
#include "platform/engine/component.h"

namespace engine {
class WebRequest;
}

class LuaRemoteHelper : public engine::Behaviour {
public:
    static constexpr const char* LUA_ZIP_NAME = "Lua.zip";
    // The base address of the test code storage (a build setting; scripts may change it).
    static std::string cdnUrl;

    // On first use creates the scene object "LuaRemoteHelper" (kept across scene loads) with the
    // component. Null only when no engine runs.
    static LuaRemoteHelper* Instance();

    // Starts the download; a second call while one runs is logged and ignored.
    void DownloadLuaCode(const std::string& remoteDir);
    bool IsDownloading() const { return m_downloading; }

    // (ok, error text): (true, none) on success; (false, why) otherwise.
    using UploadCallback = std::function<void(bool ok, const std::optional<std::string>& error)>;
    static void UploadLuaFile(UploadCallback callback, const std::string& m_sDir);
    static void UploadFile(const std::string& url, std::string bodyData, UploadCallback callback);

    // The developer switch "use_remote_code" (read by each new Lua host of a test build): what the
    // test window's "enable remote code" button sets. Saved at once.
    static void SetUseRemoteCode(bool use);
    static bool IsUsingRemoteCode();

    // Logs the message and shows it in the scripts' test window when a Lua host runs.
    static void NotifyMessage(const std::string& message);

    static CodeArchiveLimits& Limits();
    // Test-only: restores cdnUrl and the limits.
    static void ResetForTests();

protected:
    void OnDestroy() override;

private:
    void OnDownloaded(const engine::WebRequest& request, const std::string& url);
    void InstallArchive(const std::string& body);

    bool m_downloading = false;
    std::shared_ptr<engine::WebRequest> m_request;
};
