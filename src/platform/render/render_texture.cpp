/*
 * Creates textures backed by a frame buffer and lends temporary ones from a pool. One static state
 * holds the pool, the active target and the byte and instance totals, which the constructor raises
 * and the destructor lowers. A temporary stays in the pool from its creation: GetTemporary marks
 * it in use, ReleaseTemporary marks it free and stamps the frame, and a later request reuses it or
 * drops it by age.
 */
#include "platform/render/render_texture.h"

#include <algorithm>
#include <string>

#include "platform/content/assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/render/png.h"

namespace render {
namespace {

constexpr std::int64_t UNUSED_FRAMES = 15;

struct PoolEntry {
    std::shared_ptr<RenderTexture> texture;
    bool inUse = false;
    std::int64_t releasedFrame = 0;
};

struct State {
    std::int64_t bytes = 0;
    int live = 0;
    std::shared_ptr<RenderTexture> active;
    std::vector<PoolEntry> pool;
};

State& S() {
    static State s;
    return s;
}

std::int64_t Frame() { return engine::Engine::Current() ? engine::Time::frameCount() : 0; }

void DropStale() {
    auto& pool = S().pool;
    const std::int64_t now = Frame();
    // A texture released in frame 100 is kept through frame 114 and dropped by a request in frame
    // 115. Erasing gives up only the pool's reference, so a caller that still holds the texture
    // keeps it alive.
    std::erase_if(pool, [now](const PoolEntry& e) { return !e.inUse && now - e.releasedFrame >= UNUSED_FRAMES; });
}

}  // namespace

bool RenderTexture::SizeAccepted(int width, int height, const char* what) {
    if (width >= 1 && height >= 1 && width <= MAX_SIZE && height <= MAX_SIZE) return true;
    engine::Log::Error(std::string("[Render] ") + what + " of " + std::to_string(width) + "x" + std::to_string(height) +
                       " refused: each side must be 1 to " + std::to_string(MAX_SIZE) + " pixels");
    return false;
}

RenderTexture::RenderTexture(int width, int height, int depth) : m_buffer(width, height), m_depth(depth) {
    m_buffer.ClearColor({0, 0, 0, 0});
    // The destructor subtracts byteSize() again, so the total balances only while the buffer keeps
    // the size it has here.
    S().bytes += static_cast<std::int64_t>(m_buffer.byteSize());
    ++S().live;
}

RenderTexture::~RenderTexture() {
    S().bytes -= static_cast<std::int64_t>(m_buffer.byteSize());
    --S().live;
}

std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depth) {
    if (!SizeAccepted(width, height, "RenderTexture")) return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<RenderTexture>(new RenderTexture(width, height, depth));
}

std::shared_ptr<content::Texture2D> RenderTexture::ToTexture2D() const {
    return std::make_shared<content::Texture2D>(width(), height(), m_buffer.color());
}

std::vector<std::uint8_t> RenderTexture::EncodeToPNG() const { return EncodePNG(width(), height(), m_buffer.color()); }

std::shared_ptr<RenderTexture> RenderTexture::active() { return S().active; }
void RenderTexture::SetActive(std::shared_ptr<RenderTexture> rt) { S().active = std::move(rt); }

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth) {
    if (!SizeAccepted(width, height, "temporary RenderTexture")) return nullptr;
    DropStale();
    for (PoolEntry& e : S().pool) {
        // A reused texture comes back as its last user left it, with the old pixels, name and
        // filter mode; only a newly made one starts cleared.
        if (!e.inUse && e.texture->width() == width && e.texture->height() == height && e.texture->depth() == depth) {
            e.inUse = true;
            return e.texture;
        }
    }
    std::shared_ptr<RenderTexture> rt(new RenderTexture(width, height, depth));
    rt->m_temporary = true;
    rt->SetName("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
    // The release frame of 0 is not read while the entry is in use, and ReleaseTemporary
    // overwrites it before the entry becomes free.
    S().pool.push_back({rt, true, 0});
    return rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
    if (!rt) return;
    for (PoolEntry& e : S().pool) {
        if (e.texture != rt) continue;
        if (!e.inUse) {
            engine::Log::Warning("[Render] ReleaseTemporary: " + rt->name() + " was already released");
            return;
        }
        e.inUse = false;
        e.releasedFrame = Frame();
        // A free texture may go to another caller, so it must not stay the target of draws that
        // name none.
        if (S().active == rt) S().active = nullptr;
        return;
    }
    engine::Log::Warning("[Render] ReleaseTemporary: the texture was not made by GetTemporary");
}

void RenderTexture::ReleaseUnusedTemporaries() {
    std::erase_if(S().pool, [](const PoolEntry& e) { return !e.inUse; });
}

int RenderTexture::temporaryCount() { return static_cast<int>(S().pool.size()); }
std::int64_t RenderTexture::totalBytes() { return S().bytes; }
int RenderTexture::liveCount() { return S().live; }

}  // namespace render
