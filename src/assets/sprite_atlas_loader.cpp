/*
 * Loads sprite atlases on request and hands them to those who asked. A request goes from the
 * manager's hook to RequestAtlas, which answers at once from a loaded entry, joins a running load
 * or starts one. Load awaits the asset and checks its tag, then Finish stores the result and
 * answers the waiters. A record in m_waiting marks a running load for its tag, so it must exist
 * from the start of the load until Finish or the destruction of the component takes it out.
 */
#include "assets/sprite_atlas_loader.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "assets/addressable_loader.h"
#include "platform/content/sprite_atlas.h"
#include "platform/content/sprite_atlas_manager.h"
#include "platform/engine/log.h"

namespace {

constexpr const char* TAG = "[SpriteAtlasLoader] ";

// Every waiter is answered, whatever an earlier one does.
void Answer(std::vector<SpriteAtlasLoader::Provide> waiters, const std::shared_ptr<const content::SpriteAtlas>& atlas) {
    // The list is held by value, so a receiver that requests another atlas cannot change it during
    // the loop.
    for (SpriteAtlasLoader::Provide& provide : waiters) {
        if (!provide) continue;
        try {
            provide(atlas);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string(TAG) + "an atlas receiver failed: " + e.what());
        } catch (...) {
            engine::Log::Error(std::string(TAG) + "an atlas receiver failed");
        }
    }
}

}  // namespace

void SpriteAtlasLoader::AddSpriteAtlas(std::string name, std::string path) {
    m_spriteAtlases.push_back({std::move(name), std::move(path), false, nullptr});
}

// The pointer leads into m_spriteAtlases and is invalid once the vector grows. Finish therefore
// looks the entry up again instead of keeping a pointer across the wait.
SpriteAtlasAsset* SpriteAtlasLoader::Entry(const std::string& tag) {
    auto it = std::find_if(m_spriteAtlases.begin(), m_spriteAtlases.end(), [&](const SpriteAtlasAsset& a) { return a.name == tag; });
    return it == m_spriteAtlases.end() ? nullptr : &*it;
}

std::size_t SpriteAtlasLoader::WaitingCount(const std::string& tag) const {
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.tag == tag; });
    return it == m_waiting.end() ? 0 : it->waiters.size();
}

void SpriteAtlasLoader::Start() {
    // An instance other than the registered one does not listen, and a second Start does not
    // register twice.
    if (Instance() != this || m_listener != 0) return;
    m_listener = content::SpriteAtlasManager::AddAtlasRequestedListener(
        [this](const std::string& tag, content::SpriteAtlasManager::Provide provide) { RequestAtlas(tag, std::move(provide)); });
}

void SpriteAtlasLoader::RequestAtlas(const std::string& tag, Provide provide) {
    SpriteAtlasAsset* entry = Entry(tag);
    if (!entry) {
        engine::Log::Warning(std::string(TAG) + "no atlas entry for tag " + tag);
        return;
    }
    if (entry->atlas) {
        Answer({std::move(provide)}, entry->atlas);
        return;
    }
    auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.tag == tag; });
    if (waiting != m_waiting.end()) {
        waiting->waiters.push_back(std::move(provide));
        return;
    }
    // The waiter is recorded before the task starts, so Finish finds it however early the load
    // ends.
    m_waiting.push_back({tag, {std::move(provide)}});
    entry->loading = true;
    engine::StartTask(this, Load(tag, entry->path));
}

// Both texts are taken by value because the coroutine outlives the call that starts it.
engine::Task<void> SpriteAtlasLoader::Load(std::string tag, std::string path) {
    std::shared_ptr<content::SpriteAtlas> atlas = co_await AddressableLoader::LoadAsset<content::SpriteAtlas>(path, std::nullopt);
    if (atlas && atlas->tag() != tag) {
        engine::Log::Error(std::string(TAG) + path + " holds the atlas " + atlas->tag() + ", not " + tag);
        // The wrong atlas gives its package reference back here and then counts as a failed load.
        AddressableLoader::Release(atlas.get());
        atlas = nullptr;
    }
    if (!atlas) engine::Log::Error(std::string(TAG) + "load atlas " + tag + " from " + path + " failed");
    Finish(tag, std::move(atlas));
}

void SpriteAtlasLoader::Finish(const std::string& tag, std::shared_ptr<content::SpriteAtlas> atlas) {
    if (SpriteAtlasAsset* entry = Entry(tag)) {
        entry->loading = false;
        if (atlas && !entry->atlas) entry->atlas = atlas;
    } else if (atlas) {
        AddressableLoader::Release(atlas.get());  // the entry went while it loaded: nobody keeps it here
    }
    std::vector<Provide> waiters;
    auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.tag == tag; });
    if (waiting != m_waiting.end()) {
        // The record is removed before anyone is answered. A receiver that asks for the same tag
        // again after a failure thus starts a new load instead of joining a finished one.
        waiters = std::move(waiting->waiters);
        m_waiting.erase(waiting);
    }
    Answer(std::move(waiters), atlas);
}

void SpriteAtlasLoader::SingletonOnDestroy() {
    if (m_listener != 0) content::SpriteAtlasManager::RemoveAtlasRequestedListener(m_listener);
    m_listener = 0;
    // Loads still running stop with this component; their waiters are released.
    std::vector<Waiting> waiting = std::move(m_waiting);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before receivers
    // run.
    m_waiting.clear();
    for (Waiting& w : waiting) {
        engine::Log::Warning(std::string(TAG) + "destroyed while atlas " + w.tag + " loads");
        Answer(std::move(w.waiters), nullptr);
    }
    for (SpriteAtlasAsset& entry : m_spriteAtlases) {
        // The reference is given back while the entry still holds the object, because Release
        // takes its raw pointer.
        if (entry.atlas) AddressableLoader::Release(entry.atlas.get());
        entry.atlas = nullptr;
        entry.loading = false;
    }
}
