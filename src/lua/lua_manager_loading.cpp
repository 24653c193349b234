// LuaManager's code loading: the roads of the module loader, the compile check of downloaded code
// files, dynamic configuration chunks and the developer machine's HTTP fetch.
#include <curl/curl.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "assets/addressable_loader.h"
#include "assets/crypt.h"
#include "lua/lua_debug_helper.h"
#include "lua/lua_manager.h"
#include "platform/content/assets.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "storage/path_helper.h"
#include "telemetry/cs_bi_manager.h"

namespace {

namespace fs = std::filesystem;

std::optional<int> g_developerPortOverride;
std::vector<std::string> g_developerCodeFolders;  // none: the on-device folder and the preferences decide

// The folders the developer road reads, each ending in '/'.
std::vector<std::string> DeveloperFolders() {
    if (g_developerCodeFolders.empty()) return {PathHelper::GetWritablePath() + "Lua/"};
    return g_developerCodeFolders;
}

// Turns a module name into a relative path without extension: "ui.main.view" becomes
// "ui/main/view". Every dot is replaced, so a name cannot carry a file extension of its own.
std::string ModulePath(std::string name) {
    for (char& c : name)
        if (c == '.') c = '/';
    return name;
}

// The error_code overload keeps a missing or inaccessible path from throwing; such a path simply
// counts as no file.
bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void DropByteOrderMark(std::string& text) {
    // The casts matter where char is signed: there the byte 0xEF reads as -17 and would never
    // equal 239. A text shorter than three bytes is left alone.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
}

// Lua tells a precompiled chunk from source by its first byte (the escape that starts the
// signature), exactly as checked here.
bool IsPrecompiled(const std::uint8_t* data, std::size_t size) { return size > 0 && data[0] == 0x1B; }

// Wraps code from the CDN folder or the developer machine, and throws when it is bytecode, so the
// require fails instead of moving on to the next source. The leading "@" makes Lua report the rest
// of the chunk name as a file name in errors and tracebacks.
lua::LoadedCode SourceOnly(std::vector<std::uint8_t> code, const std::string& name, const std::string& source) {
    if (IsPrecompiled(code.data(), code.size()))
        throw std::runtime_error("[LuaManager]module " + name + " from " + source +
                                 " is a precompiled chunk; only source text is loaded from there");
    return lua::LoadedCode{std::move(code), "@" + name};
}

std::vector<std::uint8_t> ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

void SendCheckFailed(const std::string& message) {
    // Without a BI manager the event is dropped; the caller's result does not depend on it.
    if (CSBIManager* bi = CSBIManager::Instance()) bi->SendBIInfo("net", "lua_ck_f", "", message);
}

// libcurl write callback with a ceiling, so a runaway answer cannot exhaust memory.
constexpr std::size_t MAX_HTTP_GET_BYTES = 64u << 20;
// The ceiling is 64 * 2^20 = 67108864 bytes over the whole body. Returning fewer bytes than
// libcurl offered makes it fail the transfer with a write error, which HttpFetch then reports as
// not transferred.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* body = static_cast<std::string*>(context);
    const std::size_t n = size * count;
    if (body->size() + n > MAX_HTTP_GET_BYTES) return 0;  // aborts the transfer
    body->append(data, n);
    return n;
}

}  // namespace

// --- the module loader -------------------------------------------------------------------------

void LuaManager::SetDeveloperPortForTests(std::optional<int> port) { g_developerPortOverride = port; }

void LuaManager::SetDeveloperCodeFolders(std::vector<std::string> folders) {
    for (std::string& f : folders)
        if (!f.empty() && f.back() != '/') f += '/';
    std::erase(folders, std::string());
    g_developerCodeFolders = std::move(folders);
}

const std::vector<std::string>& LuaManager::DeveloperCodeFolders() { return g_developerCodeFolders; }

// Looks up "ui/main" as "ui/main.lua.bytes", first in the version map and then on disk, so a file
// lying in the CDN folder but absent from the map is ignored. Each miss gives nullopt and lets the
// caller try its next source.
std::optional<std::vector<std::uint8_t>> LuaManager::LoadCDNFile(const std::string& path) {
    const std::string cdnName = path + ".lua.bytes";
    if (!m_cdnConfigFileVersionMap.contains(cdnName)) return std::nullopt;
    const std::string fullPath = PathHelper::GetCdnPath() + cdnName;
    if (!IsRegularFile(fullPath)) return std::nullopt;
    std::string bytes;
    std::string error;
    if (engine::ReadWholeFile(fullPath, bytes, &error) != engine::ReadFileResult::Ok) {
        // Listed but unreadable: the packed code is the better answer than a failed require.
        engine::Log::Error("[CDN]" + fullPath + " cannot be read: " + error);
        return std::nullopt;
    }
    // Works in place on the bytes just read. It has to come before the callers' check of the first
    // byte, which only means something on the converted text.
    Crypt::CryptBytes(bytes);
    engine::Log::Info("[CDN]文件使用CDN路径" + fullPath);
    return ToBytes(bytes);
}

std::optional<lua::LoadedCode> LuaManager::LoadDeveloperCode(const std::string& name, const std::string& path) {
    const std::string ip = g_developerCodeFolders.empty() ? engine::PreferenceStore::Shared().GetString("use_remote_code_ip", "") : "";
    if (ip.empty()) {
        for (const std::string& folder : DeveloperFolders()) {
            const std::string file = folder + path + ".lua";
            std::string text;
            if (IsRegularFile(file) && engine::ReadWholeFile(file, text) == engine::ReadFileResult::Ok) {
                DropByteOrderMark(text);
                engine::Log::Info("Load远端代码(zip) ->" + name);
                return SourceOnly(ToBytes(text), name, file);
            }
        }
        engine::Log::Error("error: Load远端代码(zip) ->" + name);
        return std::nullopt;
    }
    const std::string url = "http://" + ip + ":" + std::to_string(g_developerPortOverride.value_or(8000)) + "/" + path + ".lua";
    HttpGetResult answer = HttpFetch(url);
    if (!answer.transferred) throw std::runtime_error("[LuaManager]HttpGet " + url + " failed: " + answer.error);
    // Only a 2xx body is code: an error page of the developer's server must never run.
    if (answer.status < 200 || answer.status > 299 || answer.body.empty()) {
        engine::Log::Error("error: Load远端代码(url) ->" + url);
        return std::nullopt;
    }
    DropByteOrderMark(answer.body);
    engine::Log::Info("Load远端代码(url) ->" + url);
    return SourceOnly(ToBytes(answer.body), name, url);
}

std::optional<lua::LoadedCode> LuaManager::CustomLoaderMethod(const std::string& name) {
    const std::string path = ModulePath(name);
    if (std::optional<std::vector<std::uint8_t>> cdn = LoadCDNFile(path))
        return SourceOnly(std::move(*cdn), name, PathHelper::GetCdnPath() + path + ".lua.bytes");
    if (IsTestBuild() && m_useRemoteCode) {
        if (std::optional<lua::LoadedCode> code = LoadDeveloperCode(name, path)) return code;
    }
    auto it = m_luaAssetsMap.find(name);
    if (it != m_luaAssetsMap.end()) {
        lua::LoadedCode code{std::move(it->second), "@" + name};
        m_luaAssetsMap.erase(it);  // packed code is handed out once per host
        return code;
    }
    if (name != "TestCodeExecuter" && !name.starts_with("perf.") && !LuaDebugHelper::IsAttaching())
        engine::Log::Error("[LuaManager]CustomLoader found no code for module " + name);
    return std::nullopt;
}

// --- compile check -------------------------------------------------------------------------------

bool LuaManager::CheckLuaValid(const std::string& fullPath) const {
    if (fullPath.empty() || !IsRegularFile(fullPath)) return false;
    try {
        std::string bytes;
        std::string error;
        if (engine::ReadWholeFile(fullPath, bytes, &error) != engine::ReadFileResult::Ok)
            throw std::runtime_error(error.empty() ? "cannot be read" : error);
        Crypt::CryptBytes(bytes);
        lua::EnvOptions options;
        options.engineBindings = false;
        options.registeredBindings = false;
        options.binaryChunks = false;  // a downloaded file is trusted as source text only
        lua::LuaEnv check(options);
        const lua::CompileResult result = check.Compile(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "@" + fullPath);
        check.Dispose();
        if (result.ok) return true;
        engine::Log::Warning("[LuaManager]CheckLuaValid " + fullPath + ": " + result.error);
        SendCheckFailed(fullPath);
        return false;
    } catch (const std::exception& e) {
        engine::Log::Warning("[LuaManager]CheckLuaValid " + fullPath + " error: " + e.what());
        SendCheckFailed(fullPath + " error: " + e.what());
        return false;
    }
}

// --- dynamic configuration -----------------------------------------------------------------------

// Calls the script's callback at most once, whatever path the load takes; a fault of the callback
// is logged and never turns into a second call.
struct LuaManager::DynamicConfigDelivery {
    DynamicConfigCallback callback;
    bool delivered = false;

    void Deliver(const lua::Table& table) {
        if (delivered) return;
        // Set before the call, so a callback that throws or re-enters cannot be run a second time.
        delivered = true;
        if (!callback) return;
        try {
            callback(table);
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
};

namespace {

// Only the first returned value counts: a chunk returning "1, {}" gives no table, just like one
// that returns nothing.
lua::Table FirstTable(const std::vector<lua::Value>& results) {
    if (!results.empty() && results.front().type() == LUA_TTABLE) return lua::Table(results.front());
    return {};
}

void LogDynamicConfigFailure(const std::string& require, const std::string& reason) {
    engine::Log::Error("DynamicConfig 动态配置加载失败，路径：" + require + "\nError: " + reason);
}

}  // namespace

void LuaManager::LoadDynamicConfigAsync(const std::string& require, DynamicConfigCallback callback) {
    // Shared between this function and the task, so both see the same delivered flag whichever of
    // them ends the load.
    auto delivery = std::make_shared<DynamicConfigDelivery>();
    delivery->callback = std::move(callback);
    try {
        // Thrown into the handler below, so the script still gets its callback, with an empty
        // table reference.
        if (!m_luaEnvironment || m_luaEnvironment->IsDisposed() || !IsAlive())
            throw std::runtime_error("the Lua host has no environment");
        const std::string path = ModulePath(require);
        if (std::optional<std::vector<std::uint8_t>> code = LoadCDNFile(path)) {
            if (IsPrecompiled(code->data(), code->size()))
                throw std::runtime_error("the CDN file of " + path + " is a precompiled chunk; only source text is run");
            const std::vector<lua::Value> results = m_luaEnvironment->DoString(
                std::string_view(reinterpret_cast<const char*>(code->data()), code->size()), "chunk");
            // On the CDN road the callback runs before this function returns; only the asset road
            // answers later. A script must not count on either order.
            delivery->Deliver(FirstTable(results));
            return;
        }
        const std::string address = "Assets/" + path + ".lua.bytes";
        // Counted before the task starts, because the matching decrement sits inside the task and
        // may run as soon as the load completes.
        ++m_dynamicConfigLoadingCount;
        engine::StartTask(this, LoadDynamicConfigAsset(require, address, delivery));
    } catch (const std::exception& e) {
        LogDynamicConfigFailure(require, e.what());
        delivery->Deliver({});
    }
}

// Owned by the host: when the host is destroyed the task never resumes (and touches nothing).
engine::Task<void> LuaManager::LoadDynamicConfigAsset(std::string require, std::string address,
                                                      std::shared_ptr<DynamicConfigDelivery> delivery) {
    // The strings and the delivery are parameters by value, so the coroutine frame owns them
    // across this suspension; the caller's local address is gone by the time the load finishes.
    std::shared_ptr<content::TextAsset> asset =
        co_await AddressableLoader::LoadAsset<content::TextAsset>(address, std::nullopt);
    // Placed ahead of every early return, so a finished load is uncounted whether it was found,
    // missing or dropped.
    --m_dynamicConfigLoadingCount;
    const bool found = asset != nullptr;
    std::vector<std::uint8_t> bytes;
    if (asset) {
        // The bytes are copied out first, since the asset is not to be used after its release;
        // `found` keeps the answer once the pointer is reset.
        bytes = asset->bytes();
        AddressableLoader::Release(asset.get());
        asset.reset();
    }
    // The host may have been shut down during the wait. The callback is not run in that case.
    if (!m_initialized || !m_luaEnvironment || m_luaEnvironment->IsDisposed()) {
        engine::Log::Warning("[LuaManager]DynamicConfig " + require + " arrived after the Lua host was disabled; dropped");
        co_return;
    }
    if (!found) {
        engine::Log::Error("DynamicConfig asset not found: " + address);
        delivery->Deliver({});
        co_return;
    }
    lua::Table table;
    try {
        Crypt::CryptBytes(bytes);
        table = FirstTable(m_luaEnvironment->DoString(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "chunk"));
    } catch (const std::exception& e) {
        LogDynamicConfigFailure(require, e.what());
    }
    // Outside the try block, so success and failure share one delivery; after a failed chunk the
    // table is still empty.
    delivery->Deliver(table);
}

// --- developer machine ---------------------------------------------------------------------------

LuaManager::HttpGetResult LuaManager::HttpFetch(const std::string& url) {
    // Reports through the result instead of throwing. `transferred` only says that an HTTP answer
    // arrived: a 404 sets it too, and redirects are not followed, so callers must check the
    // status.
    HttpGetResult result;
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        result.error = "only http and https URLs are fetched";
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "libcurl could not be initialised";
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/html;charset=UTF-8");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a multithreaded
    // process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Limits the whole transfer to 20 seconds, including the 5 seconds allowed for connecting.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty string also overrides proxy settings taken from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // the developer machine is on the local network
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        result.transferred = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    } else {
        // The buffer holds the more detailed text but can stay empty, hence the generic fallback.
        // A partly received body is cleared so that nobody mistakes it for an answer.
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
        result.body.clear();
    }
    // libcurl does not copy the header list, so it may be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

// The throwing form of HttpFetch: both a failed transfer and a status outside 200 to 299 raise an
// exception. An empty body with a good status is returned as it is.
std::string LuaManager::HttpGet(const std::string& Url) {
    HttpGetResult answer = HttpFetch(Url);
    if (!answer.transferred) throw std::runtime_error("HttpGet " + Url + " failed: " + answer.error);
    if (answer.status < 200 || answer.status > 299)
        throw std::runtime_error("HttpGet " + Url + " answered " + std::to_string(answer.status));
    // A member of a local is not moved implicitly on return; without std::move the body would be
    // copied.
    return std::move(answer.body);
}

// Lua's own file searchers come after the host's loader. A release build gives them nothing; a
// test build only the developer folders: the on-device developer code folder and the script
// debugger's module folder. Never the working directory or the system's Lua paths, and no native
// modules (the debugger's attach step adds its own library path when it finds one).
std::string LuaManager::ModuleSearchPath() {
    if (!IsTestBuild()) return {};
    std::string searchPath;
    for (const std::string& folder : DeveloperFolders()) searchPath += folder + "?.lua;";
    return searchPath + "Assets/Scripts/LuaRaw/?.lua";
}
