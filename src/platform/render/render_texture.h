// Render textures: frame buffers that cameras and blits draw into and materials sample, and the
// pool of temporary ones.
//
// Sizes are 1 to 8192 pixels on a side; a request outside that logs "[Render] ..." and gives null
// (nothing is allocated). Every render texture has a stencil buffer; `depth` is kept as asked
// (0, 16, 24 or 32 bits) for callers that check it. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/frame_buffer.h"
#include "platform/render/texture.h"

namespace content {
class Texture2D;
}

namespace render {

class RenderTexture {
public:
    static constexpr int MAX_SIZE = 8192;

    // Null with a log line when the size is refused.
    static std::shared_ptr<RenderTexture> Create(int width, int height, int depth = 0);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    int width() const { return m_buffer.width(); }
    int height() const { return m_buffer.height(); }
    int depth() const { return m_depth; }
    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    FilterMode filterMode = FilterMode::Bilinear;
    bool isTemporary() const { return m_temporary; }

    FrameBuffer& buffer() { return m_buffer; }
    const FrameBuffer& buffer() const { return m_buffer; }

    // CPU read-back: the pixels (RGBA8, top row first), a copy as a content texture, PNG bytes.
    std::vector<std::uint8_t> ReadPixels() const { return m_buffer.color(); }
    std::shared_ptr<content::Texture2D> ToTexture2D() const;
    std::vector<std::uint8_t> EncodeToPNG() const;

    // The target that draws without an explicit one go to (null: the screen).
    static std::shared_ptr<RenderTexture> active();
    static void SetActive(std::shared_ptr<RenderTexture> rt);

    // Temporary pool: a free texture of the same size and depth is reused, otherwise one is made;
    // released ones unused for 15 frames are freed by the next GetTemporary. Null when the size is
    // refused.
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0);
    // Gives a temporary back (logs and ignores textures that are not the pool's or already free).
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);
    // Frees every released temporary now.
    static void ReleaseUnusedTemporaries();
    // How many textures the pool holds (in use and free).
    static int temporaryCount();

    // Bytes of every live render texture (the "Render Textures Bytes" counter) and their number.
    static std::int64_t totalBytes();
    static int liveCount();

private:
    RenderTexture(int width, int height, int depth);
    static bool SizeAccepted(int width, int height, const char* what);

    FrameBuffer m_buffer;
    int m_depth = 0;
    bool m_temporary = false;
    std::string m_name;
};

}  // namespace render
