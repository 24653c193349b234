// LoadUrlImage: images from web URLs as sprites, for avatars and banners the content does not
// carry. Created on first use and kept across scene loads (SingletonMonoDontDestroy).
//
//   LoadUrlImage::LoadSprite(url, [](bool ok, std::shared_ptr<content::Sprite> sprite, std::int64_t code) {...},
//                            /*bSave2Local=*/true, "DefaultAvatar", [](std::shared_ptr<content::Sprite> placeholder) {...});
//
// A URL's sprite stays in memory until the component is destroyed; with bSave2Local it is also
// kept as PNG in the CDN folder ("URLImage/" + MD5 of the URL + ".png") and read from there next
// time. Concurrent callers of one URL share one download and each get one callback: (true,
// sprite, 0), or (false, none, the HTTP response code) when the download fails, its body exceeds
// MAX_BODY_BYTES or it does not decode (Texture2D::Decode bounds the decoded size). A cache file
// that does not read back is downloaded again (one callback, with the download's result) and
// rewritten. The request carries the standard server-certificate check. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/singleton.h"

namespace content {
class Sprite;
class Texture2D;
}  // namespace content
namespace engine {
class WebRequest;
}

class LoadUrlImage : public SingletonMonoDontDestroy<LoadUrlImage> {
public:
    using Callback = std::function<void(bool ok, std::shared_ptr<content::Sprite> sprite, std::int64_t code)>;
    using DefCallback = std::function<void(std::shared_ptr<content::Sprite> sprite)>;

    static constexpr std::size_t MAX_BODY_BYTES = 16u * 1024u * 1024u;

    struct DownInfo {
        bool bSave2Local = false;
        std::string saveDir;  // not used
        Callback cb;
    };

    static void LoadSprite(const std::string& url, Callback callback, bool bSave2Local = false,
                           const std::string& defFileKey = {}, DefCallback defCallback = nullptr);

    // PathHelper::GetCdnPath() + "URLImage/" + MD5(url) + ".png".
    static std::string CachePath(const std::string& url);

    // --- inspection ---
    std::size_t CachedCount() const { return _sprites.size(); }
    std::size_t DownloadingCount() const { return _downloading.size(); }

protected:
    void SingletonOnDestroy() override;

private:
    void Load(const std::string& url, Callback callback, bool bSave2Local, const std::string& defFileKey,
              const DefCallback& defCallback);
    void StartDownload(const std::string& url, DownInfo info, const std::string& defFileKey, const DefCallback& defCallback);
    void OnDownloaded(const std::string& url, const engine::WebRequest& request);
    void Decoded(const std::string& url, std::shared_ptr<content::Texture2D> texture, std::vector<std::uint8_t> file,
                 const std::string& error, std::int64_t code);
    void Fail(const std::string& url, const std::string& error, std::int64_t code);

    std::map<std::string, std::shared_ptr<content::Texture2D>> _textures;
    std::map<std::string, std::shared_ptr<content::Sprite>> _sprites;
    std::map<std::string, std::vector<DownInfo>> _downloading;
    std::map<std::string, std::shared_ptr<engine::WebRequest>> m_requests;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
