// A post-processing stand-in: volumes carry profiles of effect settings; a layer on a camera runs
// the effects of the volumes that reach it after the camera has drawn into its target texture.
//
// Settings are objects of a PostProcessEffectSettings subclass (a game's own, such as a shock
// wave) with parameters that record whether they override the default. A layer, while enabled,
// takes every enabled global volume with a profile (lower priority first), and for each enabled
// settings object whose type has a registered renderer, renders the camera's picture through it
// (source: a copy of the picture, destination: the camera's target). Cameras that draw to the
// screen have no picture to process here: the layer then does nothing. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace render {
class Camera;
class RenderTexture;
}

namespace fx {

template <class T>
struct ParameterOverride {
    T value{};
    bool overrideState = false;
    ParameterOverride() = default;
    ParameterOverride(T v) : value(v) {}  // NOLINT: reads as the value
    void Override(T v) {
        value = v;
        overrideState = true;
    }
    operator T() const { return value; }  // NOLINT: reads as the value
};
using FloatParameter = ParameterOverride<float>;
using BoolParameter = ParameterOverride<bool>;
using Vector2Parameter = ParameterOverride<engine::Vector2>;
using ColorParameter = ParameterOverride<engine::Color>;

class PostProcessEffectSettings {
public:
    virtual ~PostProcessEffectSettings() = default;
    BoolParameter enabled{true};
    virtual bool IsEnabledAndSupported() const { return enabled.value; }
};

class PostProcessProfile {
public:
    template <class T> T* AddSettings() {
        if (T* existing = GetSetting<T>()) return existing;
        auto s = std::make_shared<T>();
        T* raw = s.get();
        m_settings.push_back({std::type_index(typeid(T)), std::move(s)});
        return raw;
    }
    template <class T> T* GetSetting() const {
        for (const auto& e : m_settings)
            if (e.type == std::type_index(typeid(T))) return static_cast<T*>(e.settings.get());
        return nullptr;
    }
    template <class T> bool TryGetSettings(T*& out) const { return (out = GetSetting<T>()) != nullptr; }
    template <class T> bool HasSettings() const { return GetSetting<T>() != nullptr; }
    template <class T> void RemoveSettings() {
        std::erase_if(m_settings, [](const Entry& e) { return e.type == std::type_index(typeid(T)); });
    }
    struct Entry {
        std::type_index type;
        std::shared_ptr<PostProcessEffectSettings> settings;
    };
    const std::vector<Entry>& settings() const { return m_settings; }

private:
    std::vector<Entry> m_settings;
};

class PostProcessVolume : public engine::Behaviour {
public:
    bool isGlobal = true;
    float weight = 1;
    float priority = 0;
    std::shared_ptr<PostProcessProfile> sharedProfile;
    // The profile scripts change (the shared one: one volume per profile in this stand-in).
    PostProcessProfile* profile() const { return sharedProfile.get(); }
    static std::vector<PostProcessVolume*> Active();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

struct PostProcessRenderContext {
    render::Camera* camera = nullptr;
    std::shared_ptr<render::RenderTexture> source, destination;
};

// Draws one kind of settings: Render(context, settings) reads source and writes destination.
using PostProcessRenderFunction = std::function<void(PostProcessRenderContext& context, const PostProcessEffectSettings& settings)>;

class PostProcessEffects {
public:
    template <class T> static void Register(PostProcessRenderFunction render) { Register(std::type_index(typeid(T)), std::move(render)); }
    static void Register(std::type_index type, PostProcessRenderFunction render);
    static const PostProcessRenderFunction* Find(std::type_index type);
};

class PostProcessLayer : public engine::Behaviour {
public:
    // Runs the effects on the camera of this object's picture now (the camera does it after drawing).
    void Process(render::Camera& camera);
    int effectsRunLastTime() const { return m_lastRun; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    int m_listener = -1;
    int m_lastRun = 0;
};

}  // namespace fx
