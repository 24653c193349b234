// The deterministic software back-end: executes draw lists on the CPU into frame buffers.
//
// Per command: checks the mesh (sub-mesh present, stream sizes, every index inside the vertices;
// otherwise a log line and nothing drawn), resolves the shader inputs, transforms the vertices,
// skips triangles with a vertex that is not finite, clips the rest to the view volume, and
// rasterises with perspective-correct varyings; each pixel runs the pass's fragment function,
// alpha clip, stencil test, blending and stencil write. Nothing outside the target, the viewport
// and the command's clip rectangle is written.
//
// The scratch buffers keep their size, so steady frames do not allocate. Main thread.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/engine/vector4.h"
#include "platform/render/draw_list.h"
#include "platform/render/raster_triangle.h"

namespace render {

class SoftwareRasterizer final : public RenderBackend {
public:
    void Execute(const DrawList& list, DrawStats& stats) override;

private:
    struct ClipVertex {
        engine::Vector4 position;
        float attributes[MAX_VARYINGS - 1];
    };
    bool Check(const DrawList& list, const DrawCommand& command);
    void Transform(const DrawList& list, const DrawCommand& command, int attributeCount);
    void Report(const DrawList& list, const std::string& problem);

    std::vector<ClipVertex> m_vertices;
    std::unordered_set<std::string> m_reported;
};

}  // namespace render
