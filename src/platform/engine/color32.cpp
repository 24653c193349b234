#include "platform/engine/color32.h"

#include <cmath>

namespace engine {
namespace {
std::uint8_t LerpByte(std::uint8_t a, std::uint8_t b, float t) {
    return static_cast<std::uint8_t>(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t);
}
}  // namespace

std::uint8_t Color32::ToByte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::nearbyint(v * 255.0f));
}

Color32 Color32::Lerp(Color32 a, Color32 b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {LerpByte(a.r, b.r, t), LerpByte(a.g, b.g, t), LerpByte(a.b, b.b, t), LerpByte(a.a, b.a, t)};
}

}  // namespace engine
