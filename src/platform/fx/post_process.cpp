/*
 * Runs registered effects over a camera's target texture after the camera has rendered. Enabled
 * volumes stand in a shared list, and renderers in a shared map keyed by settings type. A layer
 * listens for rendered cameras, picks its own, and walks the volumes by priority and their
 * settings in profile order. Each effect reads a fresh copy of the target and writes the target,
 * so effects build on one another.
 */
#include "platform/fx/post_process.h"

#include <algorithm>
#include <map>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/render_texture.h"

namespace fx {

namespace {

std::vector<PostProcessVolume*>& Volumes() {
    static std::vector<PostProcessVolume*> volumes;
    return volumes;
}

std::map<std::type_index, PostProcessRenderFunction>& Renderers() {
    static std::map<std::type_index, PostProcessRenderFunction> renderers;
    return renderers;
}

}  // namespace

void PostProcessVolume::OnEnable() { Volumes().push_back(this); }
void PostProcessVolume::OnDisable() { std::erase(Volumes(), this); }

std::vector<PostProcessVolume*> PostProcessVolume::Active() {
    // Sorting a copy keeps the shared list in enabling order, which the stable sort preserves
    // among equal priorities. A volume switched on or off by an effect does not disturb the list
    // being walked.
    std::vector<PostProcessVolume*> out = Volumes();
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->priority < b->priority; });
    return out;
}

void PostProcessEffects::Register(std::type_index type, PostProcessRenderFunction render) { Renderers()[type] = std::move(render); }

const PostProcessRenderFunction* PostProcessEffects::Find(std::type_index type) {
    auto it = Renderers().find(type);
    // An empty function counts as unregistered. The pointer goes into a std::map, so registering
    // other types does not move it.
    return it == Renderers().end() || !it->second ? nullptr : &it->second;
}

void PostProcessLayer::OnEnable() {
    // The listener is told about other cameras too, so it compares scene objects.
    m_listener = render::Camera::AddPostRenderListener([this](render::Camera& camera) {
        if (&camera.sceneObject() == &sceneObject()) Process(camera);
    });
}

void PostProcessLayer::OnDisable() {
    if (m_listener >= 0) render::Camera::RemoveListener(m_listener);
    m_listener = -1;
}

void PostProcessLayer::Process(render::Camera& camera) {
    m_lastRun = 0;
    const std::shared_ptr<render::RenderTexture>& target = camera.targetTexture();
    if (!target) return;
    for (PostProcessVolume* volume : PostProcessVolume::Active()) {
        // Written as !(weight > 0) so that NaN is skipped too.
        if (!volume->isGlobal || !volume->sharedProfile || !(volume->weight > 0)) continue;
        for (const auto& entry : volume->sharedProfile->settings()) {
            if (!entry.settings || !entry.settings->IsEnabledAndSupported()) continue;
            const PostProcessRenderFunction* render = PostProcessEffects::Find(entry.type);
            if (!render) continue;
            auto source = render::RenderTexture::GetTemporary(target->width(), target->height());
            if (!source) return;
            render::Graphics::Blit(render::TextureRef(target), source);
            PostProcessRenderContext context{&camera, source, target};
            try {
                (*render)(context, *entry.settings);
                ++m_lastRun;
            } catch (const std::exception& e) {
                // A failed effect is logged and not counted; its temporary texture is still
                // released below and the next effect runs.
                engine::Log::Error(std::string("[PostProcess] an effect failed: ") + e.what());
            }
            render::RenderTexture::ReleaseTemporary(source);
        }
    }
}

}  // namespace fx
