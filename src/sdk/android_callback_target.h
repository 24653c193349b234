// What a bridge's Java callback object calls into: the bridge while it exists, nothing after.
//
// The callback object may outlive its bridge (Java holds it until collected, and a late answer
// may still arrive), so the handler holds this small shared cell instead of the bridge itself;
// the bridge clears it, under the cell's lock, when it goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <span>
#include <string>

#include "platform/java/bridge.h"
#include "platform/java/value.h"

namespace Vantio {

template <class Bridge>
class CallbackTarget {
public:
    explicit CallbackTarget(Bridge* target) : m_target(target) {}
    // Runs fn(bridge) unless the bridge is gone; false then.
    template <class F>
    bool With(F&& fn) {
        std::lock_guard lock(m_mutex);
        if (!m_target) return false;
        fn(*m_target);
        return true;
    }
    void Detach() {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    Bridge* m_target;
};

// A Java callback object implementing `javaInterface` whose calls reach
// dispatch(bridge, method, args) while `target`'s bridge exists; null (logged by the Java bridge)
// when it cannot be made. Java receives null from every method.
template <class Bridge, class Dispatch>
java::Object NewBridgeCallback(java::Bridge& java, const char* javaInterface,
                               std::shared_ptr<CallbackTarget<Bridge>> target, Dispatch dispatch) {
    const std::string interfaces[1] = {javaInterface};
    auto callback = java.NewCallback(
        interfaces, [target = std::move(target), dispatch](std::string_view method, std::span<const java::Value> args) {
            target->With([&](Bridge& b) { dispatch(b, method, args); });
            return java::Value(java::Null{});
        });
    return callback ? callback.value() : java::Object();
}

// The arguments of a callback call, read leniently: a missing or other-typed argument reads as
// empty, false or 0 (Java's null string as "").
std::string CallbackString(std::span<const java::Value> args, std::size_t i);
bool CallbackBool(std::span<const java::Value> args, std::size_t i);
std::int32_t CallbackInt(std::span<const java::Value> args, std::size_t i);

}  // namespace Vantio
