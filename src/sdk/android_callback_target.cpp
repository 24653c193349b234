#include "sdk/android_callback_target.h"

namespace Vantio {

std::string CallbackString(std::span<const java::Value> args, std::size_t i) {
    return i < args.size() && args[i].Is<std::string>() ? args[i].Get<std::string>() : std::string();
}

bool CallbackBool(std::span<const java::Value> args, std::size_t i) {
    return i < args.size() && args[i].Is<bool>() && args[i].Get<bool>();
}

std::int32_t CallbackInt(std::span<const java::Value> args, std::size_t i) {
    return i < args.size() && args[i].Is<std::int32_t>() ? args[i].Get<std::int32_t>() : 0;
}

}  // namespace Vantio
