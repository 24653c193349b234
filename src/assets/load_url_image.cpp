/*
 * Fetches images by URL and hands them to callbacks as sprites, trying the sprites in memory,
 * then, if the caller allows saving, the cached file, and last a download. Calls for a URL already
 * being downloaded join its waiting list, so one request serves them all. The body is decoded on a
 * worker and the result returns to the main thread, which stores the sprite, answers the waiting
 * callers and saves the file if one of them asked for it. A shared alive flag lets late
 * completions notice that the object is gone.
 */
#include "assets/load_url_image.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <span>
#include <utility>

#include "assets/addressable_loader.h"
#include "assets/asset_script_callback.h"
#include "assets/cdn_loader.h"
#include "assets/cdn_writer.h"
#include "assets/data_resource.h"
#include "assets/res_config.h"
#include "net/server_certificate_handler.h"
#include "platform/content/assets.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/web_request.h"
#include "platform/engine/worker_pool.h"
#include "storage/path_helper.h"
#include "util/engine_object_ext.h"
#include "util/string_helper.h"

namespace {

constexpr const char* kTag = "[LoadUrlImage] ";

// True for an empty text as well. The unsigned char parameter matters because isspace is undefined
// for negative values.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// The hash turns a URL with slashes and query marks into a plain file name, and the same URL finds
// the same file after a restart.
std::string LoadUrlImage::CachePath(const std::string& url) {
    return PathHelper::GetCdnPath() + "URLImage/" + StringHelper::GetMD5(url) + ".png";
}

void LoadUrlImage::LoadSprite(const std::string& url, Callback callback, bool bSave2Local, const std::string& defFileKey,
                              DefCallback defCallback) {
    LoadUrlImage* self = Instance();
    if (!self) {
        engine::Log::Error(std::string(kTag) + "no engine: " + url);
        if (callback) assetbind::RunGuarded([&] { callback(false, nullptr, 0); });
        return;
    }
    self->Load(url, std::move(callback), bSave2Local, defFileKey, defCallback);
}

void LoadUrlImage::Load(const std::string& url, Callback callback, bool bSave2Local, const std::string& defFileKey,
                        const DefCallback& defCallback) {
    // A hit is answered inside this call, with no default image and no file written.
    if (auto it = _sprites.find(url); it != _sprites.end()) {
        engine::Log::Info(std::string(kTag) + "有缓存" + url);
        if (callback) assetbind::RunGuarded([&] { callback(true, it->second, 0); });
        return;
    }
    if (bSave2Local) {
        const std::string path = CachePath(url);
        std::error_code ec;
        // With the error_code overload a failed check does not throw; it counts as no file and
        // leads to the download.
        if (std::filesystem::exists(path, ec)) {
            std::shared_ptr<content::Sprite> sprite;
            // LoadImage calls back before it returns, so the local sprite can be captured by
            // reference and tested right after.
            CDNLoader::LoadImage(path, [&sprite](std::shared_ptr<content::Sprite> s) { sprite = std::move(s); });
            if (sprite) {
                _sprites[url] = sprite;
                if (callback) assetbind::RunGuarded([&] { callback(true, sprite, 0); });
                return;
            }
            // A damaged copy: download again; the caller hears once, with the download's result.
        }
    }
    StartDownload(url, DownInfo{bSave2Local, {}, std::move(callback)}, defFileKey, defCallback);
}

void LoadUrlImage::StartDownload(const std::string& url, DownInfo info, const std::string& defFileKey,
                                 const DefCallback& defCallback) {
    // Comes before the check for a running download, so a caller that joins one still gets its own
    // default image.
    if (defCallback && !IsBlank(defFileKey)) {
        if (ResConfigList* images = DataResource::GetList("ImageFileConfig")) {
            if (const ResConfig* config = images->GetConfig(defFileKey))
                AddressableLoader::LoadSprite(config->fileKey, config->assetReference, defCallback);
        }
    }
    // An entry in _downloading means a request is under way. The joining caller keeps its own
    // callback and save flag.
    if (auto it = _downloading.find(url); it != _downloading.end()) {
        engine::Log::Info(std::string(kTag) + "已经在下载了" + url);
        it->second.push_back(std::move(info));
        return;
    }
    engine::Log::Info(std::string(kTag) + "下载" + url);
    _downloading[url].push_back(std::move(info));
    engine::WebRequestOptions options = engine::WebRequestOptions::Get(url);
    options.maxBodyBytes = MAX_BODY_BYTES;
    NetLib::ServerCertificateHandler::Attach(options);
    // The lambda holds its own share of the flag and tests it before touching `this`, which may be
    // gone by then.
    m_requests[url] = engine::WebRequests::Send(std::move(options), [alive = m_alive, this, url](const engine::WebRequest& r) {
        if (*alive) OnDownloaded(url, r);
    });
}

void LoadUrlImage::OnDownloaded(const std::string& url, const engine::WebRequest& request) {
    m_requests.erase(url);
    const std::int64_t code = request.ResponseCode();
    if (request.Result() != engine::WebRequestResult::Success) {
        // Passes on the response code; a body that arrives but cannot be decoded also reports its
        // code, for instance 200, whereas successes report 0.
        Fail(url, request.Error(), code);
        return;
    }
    // Decoding a large image takes longer than a frame: it runs on a worker.
    std::vector<std::uint8_t> file(request.Body().begin(), request.Body().end());
    // The worker owns a copy of the body and uses no member; it only carries `this` along. The
    // flag is read after the post back to the main thread.
    engine::WorkerPool::Shared().Queue([alive = m_alive, this, url, code, file = std::move(file)]() mutable {
        std::string error;
        std::shared_ptr<content::Texture2D> texture = content::Texture2D::Decode(file, &error);
        engine::MainThread::Post([alive, this, url, code, texture = std::move(texture), file = std::move(file),
                                  error = std::move(error)]() mutable {
            if (*alive) Decoded(url, std::move(texture), std::move(file), error, code);
        });
    });
}

void LoadUrlImage::Decoded(const std::string& url, std::shared_ptr<content::Texture2D> texture, std::vector<std::uint8_t> file,
                           const std::string& error, std::int64_t code) {
    if (!texture) {
        Fail(url, "not an image: " + error, code);
        return;
    }
    // Stored before the callbacks run, so a callback asking for the same URL again is served from
    // memory.
    _textures[url] = texture;
    std::shared_ptr<content::Sprite> sprite = content::Sprite::Whole(texture);
    _sprites[url] = sprite;
    // The list is moved out and its entry erased first, so callbacks that start other loads cannot
    // change the vector being looped over.
    std::vector<DownInfo> waiting = std::move(_downloading[url]);
    _downloading.erase(url);
    bool save = false;
    for (DownInfo& info : waiting) {
        // One caller that wants the file saved is enough, and it is written once for all of them.
        save = save || info.bSave2Local;
        if (info.cb) assetbind::RunGuarded([&] { info.cb(true, sprite, 0); });
    }
    if (!save) return;
    // A PNG as downloaded is already what the cache holds; other formats are encoded.
    if (!CDNLoader::CheckPngImage(file)) file = OrvoEngineObjectExtention::EncodeToPNGData(texture.get());
    // Empty data means the encoding gave nothing, so no file is written. The write finishes later
    // and its outcome does not reach the callers, who already have their sprite.
    if (!file.empty()) CDNWriter::WriteFileBytesAsync(CachePath(url), std::move(file));
}

// Nothing is cached for a failure, so the next call for the URL tries again. The entry is gone
// before the callbacks run, so a callback may itself retry and start a fresh request.
void LoadUrlImage::Fail(const std::string& url, const std::string& error, std::int64_t code) {
    engine::Log::Error(std::string(kTag) + "DownloadImage error " + error);
    std::vector<DownInfo> waiting = std::move(_downloading[url]);
    _downloading.erase(url);
    for (DownInfo& info : waiting)
        if (info.cb) assetbind::RunGuarded([&] { info.cb(false, nullptr, code); });
}

void LoadUrlImage::SingletonOnDestroy() {
    engine::Log::Info(std::string(kTag) + "OnDestroy() ");
    *m_alive = false;
    // Detaches the completions before the requests are released. Decodes still on a worker are
    // stopped by the cleared flag instead, and callers still waiting are dropped without a call.
    for (auto& [url, request] : m_requests)
        if (request) request->SetCompletion(nullptr);
    m_requests.clear();
    _textures.clear();
    _sprites.clear();
    _downloading.clear();
}
