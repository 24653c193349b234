// The five singleton bases of the framework's process-wide objects. None of them locks: every
// instance is reached on the main thread.
//
// - SingletonInSceneDontDestroy<T>: a component placed in the boot scene. The first one to wake
//   becomes Instance, renames its scene object "[" + type name + "]" and is kept across scene
//   loads; a later duplicate destroys its own scene object.
// - SingletonInScene<T>: the same for one scene; destroying the instance logs
//   "destroying singleton {0}" and clears Instance.
// - SingletonMonoDontDestroy<T>: Instance() returns a live component of the type found in the
//   loaded scenes, or logs "creating singleton {0}" and creates a scene object "[" + type name +
//   "]" with the component, kept across scene loads.
// - SingletonMono<T>: the same, not kept across scene loads; exists() tells whether one is there.
// - Singleton<T>: a plain object created on first access with its default constructor.
//
// Component singletons get SingletonAwake() / SingletonOnDestroy() instead of Awake / OnDestroy;
// SingletonAwake runs only on the instance, never on a duplicate.
#pragma once

#include <memory>
#include <type_traits>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "util/singleton_registry.h"

namespace detail {

template <class T>
std::string SingletonTypeName() { return engine::ShortTypeName(typeid(T)); }

// "[" + type name + "]", built by appending: g++ 12 reports a false -Wrestrict for
// "[" + std::string&& in optimised builds.
template <class T>
std::string SingletonObjectName() {
    std::string name = "[";
    name += SingletonTypeName<T>();
    name += ']';
    return name;
}

// Shared by the component bases: the instance is a weak handle, so it reads as none once the
// component is destroyed.
template <class T>
struct SingletonSlot {
    static inline engine::Ref<T> instance;
    static void Reset() { instance.Reset(); }
    static void Set(T* t) {
        SingletonRegistry::Register(&Reset);
        instance = t;
    }
};

}  // namespace detail

template <class T>
class SingletonInSceneDontDestroy : public engine::Behaviour {
public:
    static T* Instance() { return detail::SingletonSlot<T>::instance.Get(); }

protected:
    virtual void SingletonAwake() {}
    virtual void SingletonOnDestroy() {}

    void Awake() final {
        T* self = static_cast<T*>(this);
        if (T* existing = Instance(); existing && existing != self) {
            engine::Destroy(&sceneObject());
            return;
        }
        detail::SingletonSlot<T>::Set(self);
        sceneObject().SetName(detail::SingletonObjectName<T>());
        engine::SceneManager::DontDestroyOnLoad(&sceneObject());
        SingletonAwake();
    }
    void OnDestroy() final {
        if (Instance() != static_cast<T*>(this)) return;
        SingletonOnDestroy();
    }
};

template <class T>
class SingletonInScene : public engine::Behaviour {
public:
    static T* Instance() { return detail::SingletonSlot<T>::instance.Get(); }

protected:
    virtual void SingletonAwake() {}
    virtual void SingletonOnDestroy() {}

    void Awake() final {
        T* self = static_cast<T*>(this);
        if (T* existing = Instance(); existing && existing != self) {
            engine::Destroy(&sceneObject());
            return;
        }
        detail::SingletonSlot<T>::Set(self);
        sceneObject().SetName(detail::SingletonObjectName<T>());
        SingletonAwake();
    }
    void OnDestroy() final {
        if (Instance() != static_cast<T*>(this)) return;
        engine::Log::Info("destroying singleton " + detail::SingletonTypeName<T>());
        SingletonOnDestroy();
        detail::SingletonSlot<T>::Reset();
    }
};

namespace detail {

template <class T, bool Keep>
class SelfCreatingSingleton : public engine::Behaviour {
public:
    // Main thread. Null only when no engine is running.
    static T* Instance() {
        if (T* t = SingletonSlot<T>::instance.Get()) return t;
        if (!engine::Engine::Current()) return nullptr;
        for (T* found : engine::FindObjectsOfType<T>(false)) {
            if (found->IsAlive()) {
                SingletonSlot<T>::Set(found);
                return found;
            }
        }
        const std::string name = SingletonTypeName<T>();
        engine::Log::Info("creating singleton " + name);
        engine::SceneObject* object = engine::SceneObject::Create("[" + name + "]");
        if (Keep) engine::SceneManager::DontDestroyOnLoad(object);
        T* created = object->AddComponent<T>();
        SingletonSlot<T>::Set(created);
        return created;
    }
    static bool exists() { return SingletonSlot<T>::instance.Get() != nullptr; }

protected:
    virtual void SingletonAwake() {}
    virtual void SingletonOnDestroy() {}

    void Awake() final {
        T* self = static_cast<T*>(this);
        if (T* existing = SingletonSlot<T>::instance.Get(); existing && existing != self) {
            engine::Destroy(&sceneObject());
            return;
        }
        SingletonSlot<T>::Set(self);
        SingletonAwake();
    }
    void OnDestroy() final {
        if (SingletonSlot<T>::instance.Get() != static_cast<T*>(this)) return;
        SingletonOnDestroy();
        SingletonSlot<T>::Reset();
    }
};

}  // namespace detail

template <class T>
class SingletonMonoDontDestroy : public detail::SelfCreatingSingleton<T, true> {};

template <class T>
class SingletonMono : public detail::SelfCreatingSingleton<T, false> {};

template <class T>
class Singleton {
public:
    static T& Instance() {
        if (!s_instance) {
            SingletonRegistry::Register(&Reset);
            s_instance.reset(new T());
        }
        return *s_instance;
    }
    static bool exists() { return static_cast<bool>(s_instance); }

    // Replaces the instance with `impl` (a platform's implementation, or a recording one in
    // tests); later Instance() calls return it. Null drops the instance, so the next access
    // creates the base again. Main thread only, like Instance().
    template <class Impl>
    static void Install(std::unique_ptr<Impl> impl) {
        static_assert(std::is_base_of_v<T, Impl>, "Install takes an implementation of T");
        if (impl) SingletonRegistry::Register(&Reset);
        s_instance = std::move(impl);
    }

protected:
    Singleton() = default;

private:
    static void Reset() { s_instance.reset(); }
    static inline std::unique_ptr<T> s_instance;
};
