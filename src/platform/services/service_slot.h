// The process-wide slot of one service's installed implementation, with the implementation used
// while none is installed (or after null is installed). Thread-safe: callbacks on service threads
// may read it while the host installs.
#pragma once

#include <memory>
#include <mutex>

namespace services {

template <class Interface, class Unavailable>
class ServiceSlot {
public:
    static std::shared_ptr<Interface> Get() {
        std::lock_guard lock(Mutex());
        return Value();
    }
    static void Install(std::shared_ptr<Interface> impl) {
        std::lock_guard lock(Mutex());
        Value() = impl ? std::move(impl) : std::make_shared<Unavailable>();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::shared_ptr<Interface>& Value() {
        static std::shared_ptr<Interface> value = std::make_shared<Unavailable>();
        return value;
    }
};

}  // namespace services
