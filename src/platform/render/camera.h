// Cameras: a view (orthographic or perspective) of the renderers whose object layer is in the
// culling mask, drawn into a render texture or the screen.
//
// Rendering a camera: the "before render" listeners run, the target's viewport is cleared as the
// clear flags say, the enabled renderers are sorted (sorting layer, sorting order, render queue,
// then far to near for queues from 2500 and near to far below, then the order they were enabled)
// and drawn, draw sources (the UI) add theirs, the list runs on the render back-end, and the
// "after render" listeners run. Each render adds its time and draws to the frame's counters.
//
// Every frame, after all other behaviours' LateUpdate (cameras run last), the first enabled
// camera renders all enabled cameras in depth order (lower first). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/matrix4x4.h"
#include "platform/render/draw_list.h"

namespace render {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public engine::Behaviour {
public:
    // Runs after every other behaviour's LateUpdate.
    static constexpr int EXECUTION_ORDER = 1 << 24;
    Camera();
    ~Camera() override;

    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in world units
    float fieldOfView = 60;      // vertical, degrees
    float nearClipPlane = 0.3f, farClipPlane = 1000;
    int cullingMask = -1;        // bits of object layers
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    engine::Color backgroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0};
    float depth = 0;
    engine::Rect rect{0, 0, 1, 1};  // normalised viewport, origin bottom-left

    const std::shared_ptr<RenderTexture>& targetTexture() const { return m_target; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> texture) { m_target = std::move(texture); }

    // Width / height of the viewport unless set; ResetAspect returns to that.
    float aspect() const;
    void SetAspect(float aspect) { m_aspect = aspect; }
    void ResetAspect() { m_aspect = 0; }

    int pixelWidth() const;
    int pixelHeight() const;
    engine::Matrix4x4 worldToCameraMatrix() const;
    engine::Matrix4x4 projectionMatrix() const;
    // Viewport: 0..1 from the bottom-left corner, z the distance in front of the camera.
    engine::Vector3 WorldToViewportPoint(engine::Vector3 world) const;
    engine::Vector3 WorldToScreenPoint(engine::Vector3 world) const;  // pixels from the bottom-left
    engine::Vector3 ViewportToWorldPoint(engine::Vector3 viewport) const;
    engine::Vector3 ScreenToWorldPoint(engine::Vector3 screen) const;

    // Renders this camera now.
    void Render();

    // Enabled cameras on active objects; `main` is the first tagged "MainCamera".
    static const std::vector<Camera*>& allCameras();
    static Camera* main();
    // Renders every enabled camera in depth order.
    static void RenderAll();

    using CameraListener = std::function<void(Camera&)>;
    static int AddPreRenderListener(CameraListener listener);
    static int AddPostRenderListener(CameraListener listener);
    static void RemoveListener(int token);

    // Something else that draws for cameras (the UI's canvases): called while a camera's list is
    // built, after its renderers.
    using DrawSource = std::function<void(const Camera& camera, DrawList& list)>;
    static int AddDrawSource(DrawSource source);
    static void RemoveDrawSource(int token);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    RectInt PixelViewport() const;

    std::shared_ptr<RenderTexture> m_target;
    float m_aspect = 0;
};

}  // namespace render
