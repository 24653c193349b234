/*
 * Refills a draw list for a new view and holds the one back-end of the process, which is created
 * on first use and can be swapped.
 */
#include "platform/render/draw_list.h"

#include <memory>

#include "platform/render/software_rasterizer.h"

namespace render {
namespace {
std::unique_ptr<RenderBackend>& Installed() {
    static std::unique_ptr<RenderBackend> backend;
    return backend;
}
}  // namespace

void DrawList::Reset(FrameBuffer* newTarget, RectInt newViewport, const engine::Matrix4x4& newViewProjection) {
    target = newTarget;
    viewport = newViewport;
    viewProjection = newViewProjection;
    clear = {};
    label = "";
    m_commands.clear();
}

RenderBackend& RenderBackend::Current() {
    // Also taken after Install(nullptr), so the next draw gets a fresh rasteriser.
    if (!Installed()) Installed() = std::make_unique<SoftwareRasterizer>();
    return *Installed();
}

// Destroys the previous back-end, which ends any reference Current() gave out.
void RenderBackend::Install(std::unique_ptr<RenderBackend> backend) { Installed() = std::move(backend); }

}  // namespace render
