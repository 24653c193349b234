/*
 * Hands out sprite atlases by tag and asks the listeners for those it can't find. The first
 * request for a tag queues its callback and calls the listeners; later ones only join the queue.
 * The provide callback registers the atlas and empties the queue through Answer. RequestSprite
 * wraps RequestAtlas and looks the name up in the result. All of it shares one State without
 * locks.
 */
#include "platform/content/sprite_atlas_manager.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/content/sprite_atlas.h"
#include "platform/engine/log.h"

namespace content {
namespace {

using Done = std::function<void(std::shared_ptr<const SpriteAtlas>)>;

// A tag has an entry in waiting exactly while it is pending; IsPending and the first-request test
// rely on that.
struct State {
    std::vector<std::pair<int, SpriteAtlasManager::AtlasRequested>> listeners;
    int nextToken = 1;
    std::map<std::string, std::weak_ptr<const SpriteAtlas>> atlases;
    std::map<std::string, std::vector<Done>> waiting;
    std::uint64_t generation = 0;  // ResetForTests makes older provide callbacks inert
};

State& S() {
    static State s;
    return s;
}

// Takes the callbacks out of the map before running them, because a callback may request the same
// tag again. That request then starts afresh and doesn't alter the list being walked.
void Answer(const std::string& tag, const std::shared_ptr<const SpriteAtlas>& atlas) {
    auto it = S().waiting.find(tag);
    if (it == S().waiting.end()) return;
    std::vector<Done> callbacks = std::move(it->second);
    S().waiting.erase(it);
    for (Done& d : callbacks)
        if (d) d(atlas);
}

}  // namespace

// Tokens count up from 1 and are not reused, even after ResetForTests.
int SpriteAtlasManager::AddAtlasRequestedListener(AtlasRequested listener) {
    S().listeners.emplace_back(S().nextToken, std::move(listener));
    return S().nextToken++;
}

void SpriteAtlasManager::RemoveAtlasRequestedListener(int token) {
    std::erase_if(S().listeners, [token](const auto& e) { return e.first == token; });
}

// Only stores the atlas; requests already waiting for its tag are answered by provide, not from
// here.
void SpriteAtlasManager::Register(const std::shared_ptr<const SpriteAtlas>& atlas) {
    if (!atlas) return;
    S().atlases[atlas->tag()] = atlas;
}

std::shared_ptr<const SpriteAtlas> SpriteAtlasManager::Find(const std::string& tag) {
    auto it = S().atlases.find(tag);
    if (it == S().atlases.end()) return nullptr;
    auto atlas = it->second.lock();
    if (!atlas) S().atlases.erase(it);
    return atlas;
}

bool SpriteAtlasManager::IsPending(const std::string& tag) { return S().waiting.count(tag) != 0; }

void SpriteAtlasManager::RequestAtlas(const std::string& tag, Done done) {
    if (auto atlas = Find(tag)) {
        if (done) done(atlas);
        return;
    }
    if (S().listeners.empty()) {
        engine::Log::Error("[SpriteAtlas] atlas \"" + tag + "\" requested, but nothing listens for atlas requests");
        if (done) done(nullptr);
        return;
    }
    // Must be read before the next line, whose operator[] creates the entry.
    const bool first = S().waiting.count(tag) == 0;
    S().waiting[tag].push_back(std::move(done));
    if (!first) return;
    const std::uint64_t generation = S().generation;
    // Shared by every copy of provide, so when several listeners receive it the first answer
    // settles the request.
    auto answered = std::make_shared<bool>(false);
    Provide provide = [tag, generation, answered](std::shared_ptr<const SpriteAtlas> atlas) {
        if (*answered || generation != S().generation) return;
        *answered = true;
        if (!atlas) {
            engine::Log::Error("[SpriteAtlas] no atlas was provided for \"" + tag + "\"");
        } else if (atlas->tag() != tag) {
            engine::Log::Error("[SpriteAtlas] atlas \"" + atlas->tag() + "\" was provided for \"" + tag + "\"");
            atlas = nullptr;
        } else {
            Register(atlas);
        }
        Answer(tag, atlas);
    };
    // Listeners may add or remove listeners: call a copy.
    const auto listeners = S().listeners;
    // The callback is already queued, so a listener may call provide before it returns.
    for (const auto& [token, listener] : listeners) listener(tag, provide);
}

void SpriteAtlasManager::RequestSprite(const std::string& tag, const std::string& name, std::function<void(std::shared_ptr<const Sprite>)> done) {
    RequestAtlas(tag, [tag, name, done = std::move(done)](std::shared_ptr<const SpriteAtlas> atlas) {
        std::shared_ptr<const Sprite> sprite = atlas ? atlas->GetSprite(name) : nullptr;
        // A null atlas was already logged by RequestAtlas, so only a missing sprite is reported
        // here.
        if (atlas && !sprite) engine::Log::Error("[SpriteAtlas] atlas \"" + tag + "\" has no sprite \"" + name + "\"");
        if (done) done(std::move(sprite));
    });
}

void SpriteAtlasManager::ResetForTests() {
    State& s = S();
    s.listeners.clear();
    s.atlases.clear();
    s.waiting.clear();
    // Keeps a provide callback from before the reset from answering requests made after it.
    ++s.generation;
}

}  // namespace content
