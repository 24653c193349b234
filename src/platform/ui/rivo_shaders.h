// The rich-text element's software shader: glyphs from a signed-distance-field atlas with a face,
// an outline and an underlay (a soft, offset copy beneath), antialiased from the distance field.
//
//   "Harbel/Rivo/Distance Field"
//     _MainTex           the font asset's atlas (alpha: 128 on the outline, more inside)
//     _FaceTex, _FaceColor   face colour (times vertex colour and the face texture at uv0)
//     _FaceDilate        grows (+) or thins (-) the face, in units of the atlas spread
//     _OutlineColor, _OutlineWidth   an outline outside the face, width in units of the spread
//     _UnderlayColor, _UnderlayOffset (x, y in units of the spread), _UnderlayDilate,
//     _UnderlaySoftness  drawn when the keyword UNDERLAY_ON is enabled
//     and the UI stencil and colour-mask properties.
//   Vertex uv1: x = target pixels per atlas pixel, y = the atlas spread in pixels.
//
// RegisterRivoShaders is idempotent; fonts register it when they make their material.
#pragma once

#include <string_view>

namespace ui {

inline constexpr std::string_view RIVO_DISTANCE_FIELD_SHADER = "Harbel/Rivo/Distance Field";

void RegisterRivoShaders();

}  // namespace ui
