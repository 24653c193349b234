// Late binding of sprite atlases: the engine's "atlas requested" hook.
//
// An atlas that is not loaded yet is asked for by its tag: RequestAtlas (and RequestSprite, which
// goes through it) answers at once with a registered atlas, and otherwise raises the atlas-requested
// event once per tag with a `provide` callback; the game's loader (a SpriteAtlasLoader) loads the
// atlas and calls provide(atlas). Every request waiting for that tag is then answered, in the
// order they came. Provided atlases are registered (weakly: an atlas nobody holds is forgotten).
//
// Failures answer null and are logged with "[SpriteAtlas]": no listener, provide(null), an atlas
// with another tag, a sprite name the atlas lacks. A provide called again is ignored. Requests
// still waiting when ResetForTests runs are dropped without a call. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace content {

class Sprite;
class SpriteAtlas;

class SpriteAtlasManager {
public:
    using Provide = std::function<void(std::shared_ptr<const SpriteAtlas> atlas)>;
    using AtlasRequested = std::function<void(const std::string& tag, Provide provide)>;

    static int AddAtlasRequestedListener(AtlasRequested listener);
    static void RemoveAtlasRequestedListener(int token);

    // Known by its tag from now on (replacing an earlier atlas of that tag).
    static void Register(const std::shared_ptr<const SpriteAtlas>& atlas);
    static std::shared_ptr<const SpriteAtlas> Find(const std::string& tag);

    static void RequestAtlas(const std::string& tag, std::function<void(std::shared_ptr<const SpriteAtlas>)> done);
    static void RequestSprite(const std::string& tag, const std::string& name, std::function<void(std::shared_ptr<const Sprite>)> done);
    // Tags asked for and not yet provided.
    static bool IsPending(const std::string& tag);

    static void ResetForTests();
};

}  // namespace content
