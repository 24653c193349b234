#include "lua/lua_remote_helper.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "assets/zip_helper.h"
#include "lua/lua_manager.h"
#include "lua_dev_settings.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/web_request.h"
#include "storage/path_helper.h"

namespace fs = std::filesystem;

namespace {

engine::Ref<LuaRemoteHelper> g_instance;
CodeArchiveLimits g_limits;

constexpr const char* TAG = "[LuaRemoteHelper]";

// "dir" joined with "name" by one '/'.
std::string JoinUrl(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void CallTestWindow(const char* function, const std::optional<std::vector<lua::Variant>>& argv) {
    LuaManager* host = LuaManager::Instance();
    if (!host || !host->Initialized()) return;
    try {
        host->HostCallLuaMethod("TestLuaRemoteWindow", function, argv);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(TAG) + "TestLuaRemoteWindow." + function + " failed: " + e.what());
    }
}

}  // namespace

std::string LuaRemoteHelper::cdnUrl = HARBEL_TEST_CODE_STORAGE_URL;

CodeArchiveLimits& LuaRemoteHelper::Limits() { return g_limits; }

void LuaRemoteHelper::ResetForTests() {
    cdnUrl = HARBEL_TEST_CODE_STORAGE_URL;
    g_limits = CodeArchiveLimits{};
}

LuaRemoteHelper* LuaRemoteHelper::Instance() {
    if (LuaRemoteHelper* helper = g_instance.Get()) return helper;
    if (!engine::Engine::Current()) return nullptr;
    engine::SceneObject* object = engine::SceneObject::Create("LuaRemoteHelper");
    engine::SceneManager::DontDestroyOnLoad(object);
    LuaRemoteHelper* helper = object->AddComponent<LuaRemoteHelper>();
    g_instance = helper;
    return helper;
}

void LuaRemoteHelper::OnDestroy() {
    if (m_request) m_request->SetCompletion(nullptr);  // nobody is left to hear it
    m_request.reset();
}

void LuaRemoteHelper::SetUseRemoteCode(bool use) {
    engine::PreferenceStore::Shared().SetInt("use_remote_code", use ? 1 : 0);
    engine::PreferenceStore::Shared().Save();
}

bool LuaRemoteHelper::IsUsingRemoteCode() { return engine::PreferenceStore::Shared().GetInt("use_remote_code", 0) == 1; }

void LuaRemoteHelper::NotifyMessage(const std::string& message) {
    engine::Log::Info(message);
    CallTestWindow("SetInputText", std::vector<lua::Variant>{message});
}

void LuaRemoteHelper::DownloadLuaCode(const std::string& remoteDir) {
    if (!LuaManager::IsTestBuild()) {
        engine::Log::Error(std::string(TAG) + "developer code is only downloaded by test builds");
        return;
    }
    if (m_downloading) {
        engine::Log::Warning(std::string(TAG) + "a download is already running; " + remoteDir + " ignored");
        return;
    }
    NotifyMessage("正在下载Lua.zip代码，请勿关闭游戏");
    const std::string url = JoinUrl(remoteDir, LUA_ZIP_NAME);
    engine::WebRequestOptions options = engine::WebRequestOptions::Get(url);
    options.maxBodyBytes = g_limits.maxArchiveBytes;
    options.connectTimeoutMs = 10000;
    m_downloading = true;
    m_request = engine::WebRequests::Send(std::move(options), [self = engine::Ref<LuaRemoteHelper>(this), url](const engine::WebRequest& r) {
        if (LuaRemoteHelper* helper = self.Get()) helper->OnDownloaded(r, url);
    });
}

void LuaRemoteHelper::OnDownloaded(const engine::WebRequest& request, const std::string& url) {
    m_downloading = false;
    m_request.reset();
    // A fault of any step ends the download with a notification; it never reaches the frame loop.
    try {
        if (request.Result() != engine::WebRequestResult::Success) {
            NotifyMessage("下载遇到错误, url:" + url + "  error:" + request.Error());
            return;
        }
        InstallArchive(request.Body());
    } catch (const std::exception& e) {
        NotifyMessage(std::string(TAG) + "the download of " + url + " failed: " + e.what());
    }
}

void LuaRemoteHelper::InstallArchive(const std::string& body) {
    const std::string writable = PathHelper::GetWritablePath();
    const std::string zipPath = writable + LUA_ZIP_NAME;
    std::string error;
    if (!engine::WriteFileAtomic(zipPath, body, &error)) {
        NotifyMessage(std::string(TAG) + "cannot write " + zipPath + ": " + error);
        return;
    }
    NotifyMessage("下载Lua.zip完成,正在解压，请勿关闭游戏");
    std::error_code ec;
    if (!CheckCodeArchive(zipPath, g_limits, error)) {
        fs::remove(zipPath, ec);
        NotifyMessage(std::string(TAG) + "Lua.zip refused, the previous code is kept: " + error);
        return;
    }
    if (!ReplaceFolderFromArchive(zipPath, writable + "Lua", error)) {
        NotifyMessage(std::string(TAG) + error + "; the previous code is kept");
        return;
    }
    NotifyMessage("解压代码成功，点击启用远端代码，重启生效");
    CallTestWindow("OnDownloadSuccessful", std::nullopt);
}

void LuaRemoteHelper::UploadFile(const std::string& url, std::string bodyData, UploadCallback callback) {
    const auto finish = [&callback](bool ok, std::optional<std::string> error) {
        if (!callback) return;
        try {
            callback(ok, error);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string(TAG) + "the upload callback failed: " + e.what());
        }
    };
    if (!LuaManager::IsTestBuild()) {
        engine::Log::Error(std::string(TAG) + "uploads are only made by test builds");
        finish(false, "uploads are only made by test builds");
        return;
    }
    try {
        engine::WebRequests::Send(engine::WebRequestOptions::Put(url, std::move(bodyData)),
                                  [callback = std::move(callback)](const engine::WebRequest& r) {
                                      const bool ok = r.Result() == engine::WebRequestResult::Success;
                                      try {
                                          if (callback) callback(ok, ok ? std::nullopt : std::optional<std::string>(r.Error()));
                                      } catch (const std::exception& e) {
                                          engine::Log::Error(std::string(TAG) + "the upload callback failed: " + e.what());
                                      }
                                  });
    } catch (const std::exception& e) {
        finish(false, e.what());
    }
}

void LuaRemoteHelper::UploadLuaFile(UploadCallback callback, const std::string& m_sDir) {
    const fs::path scripts = engine::Paths::DataPath() / "Scripts";
    const std::string source = (scripts / "LuaRaw").string();
    const std::string zip = (scripts / LUA_ZIP_NAME).string();
    std::error_code ec;
    fs::remove(zip, ec);
    if (!LuaManager::IsTestBuild() || !ZipHelper::CreateZip(source, zip, ".lua")) {
        const std::string why = LuaManager::IsTestBuild() ? "cannot pack " + source : "uploads are only made by test builds";
        NotifyMessage("上传失败，error:" + why);
        if (callback) callback(false, why);
        return;
    }
    NotifyMessage("创建 Lua.zip 成功");
    std::string bytes;
    std::string error;
    if (engine::ReadWholeFile(zip, bytes, &error) != engine::ReadFileResult::Ok) {
        NotifyMessage("上传失败，error:" + error);
        if (callback) callback(false, error);
        return;
    }
    UploadFile(cdnUrl + m_sDir + "/" + LUA_ZIP_NAME, std::move(bytes),
               [callback = std::move(callback), zip](bool ok, const std::optional<std::string>& why) {
                   std::error_code removeError;
                   if (ok) fs::remove(zip, removeError);
                   if (callback) callback(ok, ok ? std::optional<std::string>("") : why);
                   NotifyMessage(ok ? std::string("上传Lua.zip成功") : "上传失败，error:" + why.value_or(""));
               });
}
