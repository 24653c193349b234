// SpriteAtlasLoader: answers the engine's requests for sprite atlases that are not loaded yet
// (content::SpriteAtlasManager's atlas-requested hook) by loading them through the asset package.
// A component of the boot scene (SingletonInSceneDontDestroy); it listens from Start until it is
// destroyed.
//
// m_spriteAtlases maps atlas tags to asset addresses (game data: set in the boot scene or by the
// scripts). A request for a tag takes the first entry of that name; a tag without an entry gets
// no answer from here (another listener may know it; logged as a warning). A loaded atlas answers
// at once. Requests that arrive while the atlas loads wait for that one load and are all
// answered when it ends. A load that fails (address unknown, bundle damaged or missing, an asset
// that is no atlas of that tag) answers every waiter with none, logs
// "[SpriteAtlasLoader] load atlas <tag> from <path> failed", and leaves the entry unloaded, so a
// later request tries again.
//
// A loaded atlas keeps its package reference until the loader is destroyed. When the loader is
// destroyed during a load, the load stops and its waiters get none. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/task.h"
#include "util/singleton.h"

namespace content {
class SpriteAtlas;
}

struct SpriteAtlasAsset {
    std::string name;  // the atlas tag
    std::string path;  // its asset address
    bool loading = false;
    std::shared_ptr<content::SpriteAtlas> atlas;  // none until loaded
};

class SpriteAtlasLoader : public SingletonInSceneDontDestroy<SpriteAtlasLoader> {
public:
    using Provide = std::function<void(std::shared_ptr<const content::SpriteAtlas> atlas)>;

    std::vector<SpriteAtlasAsset> m_spriteAtlases;

    // Adds an entry (kept after earlier ones of the same name, which win).
    void AddSpriteAtlas(std::string name, std::string path);
    // Answers a request for `tag` as described above; `provide` is called once, or never for a
    // tag without an entry.
    void RequestAtlas(const std::string& tag, Provide provide);

    // --- inspection ---
    bool listening() const { return m_listener != 0; }
    // Waiters of the tag's running load.
    std::size_t WaitingCount(const std::string& tag) const;

protected:
    void Start() override;
    void SingletonOnDestroy() override;

private:
    struct Waiting {
        std::string tag;
        std::vector<Provide> waiters;
    };
    SpriteAtlasAsset* Entry(const std::string& tag);
    engine::Task<void> Load(std::string tag, std::string path);
    void Finish(const std::string& tag, std::shared_ptr<content::SpriteAtlas> atlas);

    int m_listener = 0;
    std::vector<Waiting> m_waiting;
};
