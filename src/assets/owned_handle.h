// A handle of the asset package that releases its reference when it goes out of scope.
//
// The framework's multi-step operations keep package operations in these, so a task that is
// stopped while it waits (its frame is destroyed, see platform/engine/task.h) still gives the
// reference back instead of leaking the operation and what it holds. Main thread only.
#pragma once

#include <utility>

#include "platform/content/operation.h"

template <class T>
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(content::Handle<T> handle) : m_handle(std::move(handle)) {}
    ~OwnedHandle() { Release(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            Release();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }

    const content::Handle<T>& get() const { return m_handle; }
    const content::Handle<T>* operator->() const { return &m_handle; }
    // Gives the reference back now (once); later calls do nothing.
    void Release() {
        if (m_handle.IsValid()) m_handle.Release();
        m_handle = {};
    }
    // Hands the reference to the caller, who releases it from then on.
    content::Handle<T> Detach() { return std::exchange(m_handle, {}); }

private:
    content::Handle<T> m_handle;
};
