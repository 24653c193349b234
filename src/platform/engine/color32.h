// A colour of four bytes, as vertices and pixels store it.
//
// Float to byte rounds to the nearest byte (halves to the even byte) after clamping to 0..1; byte
// to float divides by 255, so every byte survives the round trip. Lerp works on the bytes and
// truncates, as vertex colour blends do (red to blue at 0.5 gives (127, 0, 127)).
#pragma once

#include <cstdint>

#include "platform/engine/math.h"

namespace engine {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    static std::uint8_t ToByte(float v);
    static Color32 FromColor(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    static Color32 Lerp(Color32 a, Color32 b, float t);
    friend bool operator==(Color32 a, Color32 b) = default;
};

}  // namespace engine
