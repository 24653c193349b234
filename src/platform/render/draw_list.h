// What to draw, apart from how: a target, a view, and draw commands in order. Cameras, blits and
// the UI fill draw lists; a render back-end (the software rasteriser here, a GPU one elsewhere)
// executes them. Everything a command points at must outlive the Execute call.
//
// Reset() keeps the command storage, so a list refilled every frame stops allocating.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/matrix4x4.h"
#include "platform/render/frame_buffer.h"

namespace render {

class Mesh;
class Material;
class MaterialPropertyBlock;

struct DrawCommand {
    const Mesh* mesh = nullptr;
    int subMesh = 0;
    const Material* material = nullptr;  // null: the error shader
    int pass = -1;                       // -1: every pass of the shader in order
    const MaterialPropertyBlock* block = nullptr;
    engine::Matrix4x4 localToWorld = engine::Matrix4x4::Identity();
    std::optional<RectInt> clip;         // in target pixels (x right, y down); outside is not drawn
};

struct ClearRequest {
    bool color = false, stencil = false;
    engine::Color backgroundColor{0, 0, 0, 0};
};

class DrawList {
public:
    FrameBuffer* target = nullptr;  // null: nothing is drawn
    RectInt viewport;               // in target pixels (x right, y down)
    engine::Matrix4x4 viewProjection = engine::Matrix4x4::Identity();
    ClearRequest clear;
    const char* label = "";         // for log lines (a camera's object name, "Blit")

    void Reset(FrameBuffer* newTarget, RectInt newViewport, const engine::Matrix4x4& newViewProjection);
    void Add(const DrawCommand& command) { m_commands.push_back(command); }
    const std::vector<DrawCommand>& commands() const { return m_commands; }
    std::vector<DrawCommand>& commands() { return m_commands; }

private:
    std::vector<DrawCommand> m_commands;
};

// What a back-end reports back for one list.
struct DrawStats {
    int batches = 0;    // shader passes run over a (sub-)mesh
    int triangles = 0;  // triangles submitted
    int refused = 0;    // commands not drawn for bad input
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void Execute(const DrawList& list, DrawStats& stats) = 0;

    // The back-end in use: the software rasteriser unless one was installed.
    static RenderBackend& Current();
    static void Install(std::unique_ptr<RenderBackend> backend);  // null: back to the rasteriser
};

}  // namespace render
