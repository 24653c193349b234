// Callbacks with identity, so a registration can be removed with a new wrap of the same target.
//
// Two callbacks compare equal when they wrap the same target: the same free function, the same
// member function of the same object, or the same explicit key (the Lua binding uses the Lua
// function itself as key). A callback made from a plain lambda gets a fresh key: its copies are
// equal to it, another wrap of an equal lambda is not.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

template <class Signature>
class Callback;

struct CallbackKey {
    const void* target = nullptr;
    unsigned char method[16] = {};
    std::uint64_t serial = 0;  // for lambdas and explicit keys

    friend bool operator==(const CallbackKey& a, const CallbackKey& b) {
        return a.target == b.target && a.serial == b.serial && std::memcmp(a.method, b.method, sizeof a.method) == 0;
    }
    static CallbackKey Fresh() {
        static std::atomic<std::uint64_t> next{1};
        CallbackKey k;
        k.serial = next++;
        return k;
    }
    // An explicit key: equal for equal (target, serial) pairs.
    static CallbackKey Of(const void* target, std::uint64_t serial) {
        CallbackKey k;
        k.target = target;
        k.serial = serial;
        return k;
    }
};

template <class R, class... Args>
class Callback<R(Args...)> {
public:
    Callback() = default;

    // A lambda or other callable: a fresh identity.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    Callback(F&& fn) : m_fn(std::forward<F>(fn)), m_key(CallbackKey::Fresh()) {}

    static Callback Function(R (*fn)(Args...)) {
        Callback c;
        c.m_fn = fn;
        c.m_key.target = reinterpret_cast<const void*>(fn);
        return c;
    }

    template <class T>
    static Callback Member(T* object, R (T::*method)(Args...)) {
        static_assert(sizeof(method) <= sizeof(CallbackKey::method), "member function pointer too large");
        Callback c;
        c.m_fn = [object, method](Args... args) -> R { return (object->*method)(std::forward<Args>(args)...); };
        c.m_key.target = object;
        std::memcpy(c.m_key.method, &method, sizeof(method));
        return c;
    }

    static Callback WithKey(CallbackKey key, std::function<R(Args...)> fn) {
        Callback c;
        c.m_fn = std::move(fn);
        c.m_key = key;
        return c;
    }

    explicit operator bool() const { return static_cast<bool>(m_fn); }
    R operator()(Args... args) const { return m_fn(std::forward<Args>(args)...); }
    const CallbackKey& key() const { return m_key; }

    friend bool operator==(const Callback& a, const Callback& b) { return a.m_key == b.m_key; }

private:
    std::function<R(Args...)> m_fn;
    CallbackKey m_key;
};
