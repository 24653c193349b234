// A canvas: the root of a UI tree, drawn as a whole.
//
// Render modes: ScreenSpaceOverlay (drawn over everything on the screen after the cameras; world
// units are screen pixels, the canvas node is sized to the screen divided by the scale factor),
// ScreenSpaceCamera (placed planeDistance in front of its world camera, filling its view; drawn
// in that camera's list; without a camera it behaves as an overlay) and WorldSpace (drawn by every
// camera whose culling mask holds its layer, where its node puts it).
//
// A graphic belongs to the nearest enabled canvas among its object and ancestors. Root canvases
// draw in sorting order (equal orders: the order they were enabled); a nested canvas draws inside
// its root's order unless it overrides the sorting.
//
// Frame: before the first camera renders (or, with no camera, in the canvases' LateUpdate after
// every other behaviour), the rebuild queue runs once; then each canvas that changed rebatches
// and the canvases draw. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class Node;
class RectNode;
}
namespace render {
class Camera;
class DrawList;
}

namespace ui {

class Graphic;
class CanvasBatcher;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
const char* ToString(RenderMode mode);

// Vertex streams the canvas passes to shaders beyond position, colour and uv0 (bit flags).
enum AdditionalCanvasShaderChannels : int {
    ShaderChannelNone = 0,
    ShaderChannelTexCoord1 = 1,
    ShaderChannelTexCoord2 = 2,
    ShaderChannelTexCoord3 = 4,
    ShaderChannelNormal = 8,
    ShaderChannelTangent = 16,
};

class Canvas : public engine::Behaviour {
public:
    // LateUpdate after every other behaviour and after the cameras.
    static constexpr int EXECUTION_ORDER = (1 << 24) + 1;
    Canvas();
    ~Canvas() override;

    RenderMode renderMode() const { return m_renderMode; }
    void SetRenderMode(RenderMode mode);
    int sortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order);
    int sortingLayerID() const { return m_sortingLayerID; }
    void SetSortingLayerID(int id) { m_sortingLayerID = id; MarkChanged(); }
    bool overrideSorting() const { return m_overrideSorting; }
    void SetOverrideSorting(bool on) { m_overrideSorting = on; MarkChanged(); }
    render::Camera* worldCamera() const { return m_worldCamera.Get(); }
    void SetWorldCamera(render::Camera* camera);
    float planeDistance() const { return m_planeDistance; }
    void SetPlaneDistance(float d);
    // Canvas units per screen pixel's inverse: 2 draws everything twice as large. Root canvases
    // only (a scaler sets it); a nested canvas reports its root's. Not finite or <= 0: refused.
    float scaleFactor() const;
    void SetScaleFactor(float factor);
    float referencePixelsPerUnit() const { return m_referencePixelsPerUnit; }
    // Sprite pixels per unit of the canvas; a change rebuilds the graphics below it (refused unless > 0).
    void SetReferencePixelsPerUnit(float v);
    // Kept for scripts; drawing never snaps to pixels.
    bool pixelPerfect() const { return m_pixelPerfect; }
    void SetPixelPerfect(bool on) { m_pixelPerfect = on; }
    int additionalShaderChannels() const { return m_shaderChannels; }
    void SetAdditionalShaderChannels(int channels) { m_shaderChannels = channels; MarkChanged(); }

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // The camera events and drawing use: none for overlay (or camera mode without a camera).
    render::Camera* eventCamera() const;
    // The canvas's area on the screen in pixels (root canvases).
    engine::Rect pixelRect() const;
    engine::RectNode* rectTransform() const;

    // The nearest enabled canvas among `node` and its ancestors, or null.
    static Canvas* Of(const engine::Node& node);
    // Enabled canvases, in the order they were enabled.
    static const std::vector<Canvas*>& allCanvases();
    // Runs the rebuild queue now (layouts then graphics), as a frame would.
    static void ForceUpdateCanvases();
    // The UI's once-per-frame step before drawing: colour fades advance, the rebuild queue runs.
    // Later calls in the same engine frame do nothing.
    static void RunFrameUpdate();

    // The enabled graphics this canvas draws, in draw order (nested canvases' graphics excluded).
    void CollectGraphics(std::vector<Graphic*>& out) const;

    // Something about this canvas changed (its graphics' geometry, order, clipping): rebatch.
    void MarkChanged() { m_changed = true; }

    // Places a root screen-space canvas over the screen (overlay) or in front of its camera, at
    // its scale factor. Run by the frame step; tests call it after changing the screen.
    void UpdatePlacement();
    // Rebatches when something changed (true then) and adds this canvas's draws to `list`.
    bool PrepareBatches();
    void AddDraws(render::DrawList& list) const;
    const CanvasBatcher& batcher() const { return *m_batcher; }
    // Draws every screen-space overlay canvas (and camera canvases without a camera) over the
    // screen's buffer now, in sorting order. With no camera drawing the screen and nothing the
    // overlays show changed, the picture already there stands and nothing is drawn.
    static void DrawOverlays();
    // Grows whenever something drawn by a canvas changed (snapshots compare it).
    static std::uint64_t changeCount();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    friend class CanvasBatcher;
    RenderMode m_renderMode = RenderMode::ScreenSpaceOverlay;
    int m_sortingOrder = 0;
    int m_sortingLayerID = 0;
    bool m_overrideSorting = false;
    engine::Ref<render::Camera> m_worldCamera;
    float m_planeDistance = 100;
    float m_scaleFactor = 1;
    float m_referencePixelsPerUnit = 100;
    bool m_pixelPerfect = false;
    int m_shaderChannels = ShaderChannelNone;
    bool m_changed = true;
    std::uint64_t m_enableSeq = 0;
    std::unique_ptr<CanvasBatcher> m_batcher;
};

}  // namespace ui
