// Base of everything the engine owns (scene objects and components), and the weak handle through
// which everything else refers to them.
//
// The engine owns every Object. Code outside the engine holds a Ref<T>: it reads as none once the
// object is destroyed (Destroy at the end of the frame, DestroyImmediate at once), while the memory
// itself stays valid until the end of the frame, so an object destroyed while one of its own
// functions is on the call stack never leaves that function with a dangling `this`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class TaskScope;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique for the process lifetime, never reused.
    std::uint64_t InstanceId() const { return m_instanceId; }
    // False from the moment its destruction has begun (hooks included).
    bool IsAlive() const { return m_alive->alive; }

    // The type name without namespaces (used for singleton object names and log lines).
    std::string TypeName() const;

    // Tasks started with this object as owner; they stop when it is destroyed.
    TaskScope& Tasks();

protected:
    // Called by the engine when destruction begins (after the destroy hooks).
    void MarkDead();
    friend class Engine;
    friend class SceneObject;

private:
    template <class T> friend class Ref;
    struct Liveness {
        bool alive = true;
    };
    std::shared_ptr<Liveness> m_alive;
    std::uint64_t m_instanceId;
    std::unique_ptr<TaskScope> m_tasks;
};

// A weak handle to an engine object. Copying does not allocate. Main thread only.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_object(object) {
        if (object) m_alive = static_cast<const Object*>(object)->m_alive;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    // The object, or null once it has been destroyed.
    T* Get() const { return (m_alive && m_alive->alive) ? m_object : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // True when the handle was set and its object has since been destroyed.
    bool IsDestroyed() const { return m_alive && !m_alive->alive; }
    void Reset() { m_object = nullptr; m_alive.reset(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.m_object == b.m_object; }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    T* m_object = nullptr;
    std::shared_ptr<const Object::Liveness> m_alive;
};

template <class T>
Ref<T> MakeRef(T* object) { return Ref<T>(object); }

// Demangled type name without namespaces or template arguments' namespaces ("NetLibManager").
std::string ShortTypeName(const std::type_info& type);

}  // namespace engine
