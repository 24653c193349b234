/*
 * Draws the scene once per frame through the enabled cameras and converts points between world,
 * viewport and screen space. Enabled cameras sit in one process-wide state, and the first of them
 * renders all in depth order. A render runs the pre-render listeners, resets a shared draw list,
 * fills it from the sorted visible renderers and then the draw sources, executes it, and runs the
 * post-render listeners. Because that list and its sort buffers are shared, renders cannot nest.
 * The conversions rest on the same viewport and matrices as drawing, so points agree with the
 * picture.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/render_stats.h"
#include "platform/render/render_texture.h"
#include "platform/render/renderer.h"
#include "platform/render/sorting_layer.h"

namespace render {
namespace {

template <class F>
struct Listeners {
    // Token and callback, in order of registration, which is also the calling order.
    std::vector<std::pair<int, F>> entries;
};

struct State {
    std::vector<Camera*> cameras;
    Listeners<Camera::CameraListener> pre, post;
    Listeners<Camera::DrawSource> sources;
    // One counter serves all three lists, so a token identifies a single entry across them.
    int nextToken = 1;
    // True from before the pre-render listeners until the list has been executed; guards the
    // scratch below against a nested Render.
    bool rendering = false;
    // Scratch kept between frames so steady frames do not allocate.
    DrawList list;
    // Sort keys are computed once per renderer here, so the comparison does no lookups or matrix
    // work.
    struct Sorted {
        const Renderer* renderer;
        int layer, order, queue;
        float distance;
        std::size_t seq;
    };
    std::vector<Sorted> sorted;
    std::vector<Camera*> byDepth;
};

State& S() {
    static State s;
    return s;
}

template <class F>
void RunListeners(const Listeners<F>& l, Camera& camera) {
    for (std::size_t i = 0; i < l.entries.size(); ++i) l.entries[i].second(camera);
}

bool Remove(std::vector<std::pair<int, Camera::CameraListener>>& v, int token) {
    return std::erase_if(v, [token](const auto& e) { return e.first == token; }) > 0;
}

}  // namespace

Camera::Camera() { engine::ExecutionOrder::Set<Camera>(EXECUTION_ORDER); }
// Normally OnDisable has already removed the pointer; erasing again is harmless and keeps a
// dangling one out of the list.
Camera::~Camera() { std::erase(S().cameras, this); }

void Camera::OnEnable() { S().cameras.push_back(this); }
void Camera::OnDisable() { std::erase(S().cameras, this); }

void Camera::LateUpdate() {
    // Every enabled camera gets LateUpdate; the first of them draws them all.
    if (!S().cameras.empty() && S().cameras.front() == this) RenderAll();
}

// The live list in order of enabling, not of depth; enabling or disabling a camera changes it.
const std::vector<Camera*>& Camera::allCameras() { return S().cameras; }

// With several tagged cameras the one enabled earliest wins; disabled cameras are not found, so
// the result can be null.
Camera* Camera::main() {
    for (Camera* c : S().cameras)
        if (c->sceneObject().tag() == "MainCamera") return c;
    return nullptr;
}

void Camera::RenderAll() {
    auto& order = S().byDepth;
    // Sorting a copy keeps the front of the enabled list unchanged, which LateUpdate relies on to
    // pick a single caller.
    order = S().cameras;
    // Insertion sort: stable, and unlike std::stable_sort it never allocates (cameras are few).
    for (std::size_t i = 1; i < order.size(); ++i)
        for (std::size_t j = i; j > 0 && order[j]->depth < order[j - 1]->depth; --j) std::swap(order[j], order[j - 1]);
    for (std::size_t i = 0; i < order.size(); ++i) order[i]->Render();
}

int Camera::AddPreRenderListener(CameraListener listener) {
    S().pre.entries.emplace_back(S().nextToken, std::move(listener));
    return S().nextToken++;
}

int Camera::AddPostRenderListener(CameraListener listener) {
    S().post.entries.emplace_back(S().nextToken, std::move(listener));
    return S().nextToken++;
}

void Camera::RemoveListener(int token) {
    // The post list is searched only if the pre list had no such token; an unknown token does
    // nothing.
    if (!Remove(S().pre.entries, token)) Remove(S().post.entries, token);
}

int Camera::AddDrawSource(DrawSource source) {
    S().sources.entries.emplace_back(S().nextToken, std::move(source));
    return S().nextToken++;
}

void Camera::RemoveDrawSource(int token) {
    std::erase_if(S().sources.entries, [token](const auto& e) { return e.first == token; });
}

RectInt Camera::PixelViewport() const {
    const FrameBuffer& target = m_target ? m_target->buffer() : Screen::buffer();
    const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
    // Both edges are clamped and later rounded, rather than the size, so adjoining rects share an
    // edge: halves of a 101 pixel width become 0 to 51 and 51 to 101, without gap or overlap.
    const float x0 = std::clamp(rect.x, 0.f, 1.f) * w, x1 = std::clamp(rect.x + rect.width, 0.f, 1.f) * w;
    const float y0 = std::clamp(rect.y, 0.f, 1.f) * h, y1 = std::clamp(rect.y + rect.height, 0.f, 1.f) * h;
    // The rect's origin is the bottom-left corner; buffer rows start at the top.
    const int left = static_cast<int>(std::lround(x0)), right = static_cast<int>(std::lround(x1));
    // On a 100 pixel high target, a rect with y 0.5 and height 0.5 gives top 0 and bottom 50, the
    // upper half.
    const int top = target.height() - static_cast<int>(std::lround(y1)), bottom = target.height() - static_cast<int>(std::lround(y0));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

int Camera::pixelWidth() const { return PixelViewport().width; }
int Camera::pixelHeight() const { return PixelViewport().height; }

float Camera::aspect() const {
    // A positive explicit aspect overrides the one derived from the viewport.
    if (m_aspect > 0) return m_aspect;
    const RectInt vp = PixelViewport();
    return vp.height > 0 ? static_cast<float>(vp.width) / static_cast<float>(vp.height) : 1.0f;
}

engine::Matrix4x4 Camera::worldToCameraMatrix() const {
    // The node's scale is left out, so a scaled parent does not stretch the view. Depth in front
    // of the camera is therefore the negated view z.
    const engine::Node& n = node();
    // The camera looks along its node's +Z; view space looks down -Z.
    return engine::Matrix4x4::Scale({1, 1, -1}) * engine::Matrix4x4::TRS(n.position(), n.rotation(), {1, 1, 1}).Inverse();
}

engine::Matrix4x4 Camera::projectionMatrix() const {
    const float a = aspect();
    // orthographicSize is half the visible height: size 5 with aspect 2 shows 20 by 10 units.
    if (orthographic)
        return engine::Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize, nearClipPlane,
                                        farClipPlane);
    return engine::Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

engine::Vector3 Camera::WorldToViewportPoint(engine::Vector3 world) const {
    const engine::Vector4 view = worldToCameraMatrix() * engine::Vector4(world, 1);
    const engine::Vector4 clip = projectionMatrix() * view;
    // In perspective, w is zero for a point in the camera's own plane; the viewport centre stands
    // in for the undefined division.
    if (clip.w == 0) return {0.5f, 0.5f, -view.z};
    return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, -view.z};
}

engine::Vector3 Camera::WorldToScreenPoint(engine::Vector3 world) const {
    const engine::Vector3 v = WorldToViewportPoint(world);
    const RectInt vp = PixelViewport();
    const FrameBuffer& target = m_target ? m_target->buffer() : Screen::buffer();
    // Turns the top-based viewport row into a distance from the bottom: target height 100, y 0 and
    // height 50 give 50, so viewport y 0.5 lands on 75.
    const float bottom = static_cast<float>(target.height() - (vp.y + vp.height));
    return {static_cast<float>(vp.x) + v.x * static_cast<float>(vp.width), bottom + v.y * static_cast<float>(vp.height), v.z};
}

engine::Vector3 Camera::ViewportToWorldPoint(engine::Vector3 viewport) const {
    // A point at distance z in front of the camera: unproject on the near and far planes' line.
    const engine::Matrix4x4 inv = (projectionMatrix() * worldToCameraMatrix()).Inverse();
    const float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
    const engine::Vector3 nearP = inv.MultiplyPoint({nx, ny, -1}), farP = inv.MultiplyPoint({nx, ny, 1});
    const engine::Matrix4x4 view = worldToCameraMatrix();
    const float dn = -view.MultiplyPoint3x4(nearP).z, df = -view.MultiplyPoint3x4(farP).z;
    // Depth changes linearly along the line, so near 1, far 101 and z 51 give t 0.5. Depths
    // outside the planes extrapolate; equal depths yield the near point.
    const float t = df != dn ? (viewport.z - dn) / (df - dn) : 0;
    return nearP + (farP - nearP) * t;
}

engine::Vector3 Camera::ScreenToWorldPoint(engine::Vector3 screen) const {
    const RectInt vp = PixelViewport();
    const FrameBuffer& target = m_target ? m_target->buffer() : Screen::buffer();
    const float bottom = static_cast<float>(target.height() - (vp.y + vp.height));
    // At least 1, so an empty viewport does not divide by zero.
    const float w = std::max(1, vp.width), h = std::max(1, vp.height);
    return ViewportToWorldPoint({(screen.x - static_cast<float>(vp.x)) / w, (screen.y - bottom) / h, screen.z});
}

void Camera::Render() {
    State& s = S();
    if (s.rendering) {
        engine::Log::Error("[Render] Camera " + sceneObject().name() + ": Render called while a camera renders; ignored");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    s.rendering = true;
    // Runs before target, viewport and matrices are read, so a listener's changes to the camera
    // still affect this render.
    RunListeners(s.pre, *this);

    FrameBuffer& target = m_target ? m_target->buffer() : Screen::buffer();
    DrawList& list = s.list;
    const engine::Matrix4x4 view = worldToCameraMatrix();
    list.Reset(&target, PixelViewport(), projectionMatrix() * view);
    list.label = sceneObject().name().c_str();
    // Skybox clears to the background colour just as SolidColor does.
    list.clear.color = clearFlags == CameraClearFlags::SolidColor || clearFlags == CameraClearFlags::Skybox;
    list.clear.stencil = clearFlags != CameraClearFlags::Nothing;
    list.clear.backgroundColor = backgroundColor;

    auto& sorted = s.sorted;
    sorted.clear();
    const auto& renderers = Renderer::Active();
    for (std::size_t i = 0; i < renderers.size(); ++i) {
        const Renderer* r = renderers[i];
        const int layer = r->sceneObject().layer();
        // The range test comes first because shifting by a negative count or by 32 and more is
        // undefined.
        if (layer < 0 || layer > 31 || ((static_cast<unsigned>(cullingMask) >> layer) & 1u) == 0) continue;
        const auto first = r->sharedMaterial();
        // A renderer without a material sorts as queue 2000.
        const int queue = first ? first->renderQueue() : 2000;
        const float distance = -view.MultiplyPoint3x4(r->node().position()).z;
        sorted.push_back({r, SortingLayer::GetLayerValueFromID(r->sortingLayerID()), r->sortingOrder(), queue, distance, i});
    }
    std::sort(sorted.begin(), sorted.end(), [](const State::Sorted& a, const State::Sorted& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        if (a.queue != b.queue) return a.queue < b.queue;
        // The queues are equal here. From 2500 up the farther goes first, so blending has what
        // lies behind; below that the nearer does. Depths 3 and 8 draw as 8, 3 in queue 3000 but
        // 3, 8 in queue 2000.
        if (a.distance != b.distance) return a.queue >= 2500 ? a.distance > b.distance : a.distance < b.distance;
        // std::sort is not stable; the index fixes the order of ties, which could otherwise
        // flicker between frames.
        return a.seq < b.seq;
    });
    for (const State::Sorted& e : sorted) e.renderer->CollectDraws(list);
    for (std::size_t i = 0; i < s.sources.entries.size(); ++i) s.sources.entries[i].second(*this, list);

    Graphics::Execute(list);
    // Cleared before the post-render listeners, so they may render another camera.
    s.rendering = false;
    RunListeners(s.post, *this);
    RenderStats::AddCameraRender(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace render
