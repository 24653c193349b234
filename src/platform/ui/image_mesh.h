// The geometry of an Image, as free functions over plain inputs: simple, nine-sliced, tiled and
// filled (horizontal, vertical, radial 90/180/360 about a corner, an edge's middle or the centre,
// counter-clockwise or clockwise). Positions are in the graphic's space, texture coordinates in
// the sprite's texture.
//
// Quads go in as (min x, min y), (min x, max y), (max x, max y), (max x, min y) with triangles
// 0-1-2 and 2-3-0. Radial fills measure their angle in the rectangle's own normalised square
// (half of a 90-degree fill always cuts through the opposite corner), as artists expect from the
// fill of a round progress bar in a non-square box.
#pragma once

#include "platform/engine/color32.h"
#include "platform/engine/math.h"
#include "platform/engine/vector4.h"

namespace ui {

class VertexHelper;

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
const char* ToString(ImageType type);
const char* ToString(FillMethod method);

// Fill origins, by method.
enum class OriginHorizontal { Left = 0, Right = 1 };
enum class OriginVertical { Bottom = 0, Top = 1 };
enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

struct ImageMeshInput {
    engine::Rect rect;             // where to draw (already fitted for preserve aspect)
    engine::Color32 color{255, 255, 255, 255};
    engine::Vector4 outerUV{0, 0, 1, 1};  // min x, min y, max x, max y
    engine::Vector4 innerUV{0, 0, 1, 1};  // the inside without the borders
    engine::Vector4 border{};      // in graphic units: left, bottom, right, top
    engine::Vector2 tileSize{};    // the inside of one tile in graphic units (tiled)
    bool fillCenter = true;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
};

void AddQuad(VertexHelper& vh, engine::Vector2 posMin, engine::Vector2 posMax, engine::Color32 color, engine::Vector2 uvMin,
             engine::Vector2 uvMax);
void GenerateSimpleMesh(VertexHelper& vh, const ImageMeshInput& in);
void GenerateSlicedMesh(VertexHelper& vh, const ImageMeshInput& in);
// At most MAX_TILES tiles; more (a tiny tile in a large rectangle) are drawn as one stretched
// inside instead, with a log line by the caller.
constexpr int MAX_TILES = 16000;
bool GenerateTiledMesh(VertexHelper& vh, const ImageMeshInput& in);
void GenerateFilledMesh(VertexHelper& vh, const ImageMeshInput& in);

// Borders scaled down together so that each pair fits the rectangle's side.
engine::Vector4 AdjustBorders(engine::Vector4 border, engine::Rect rect);
// `rect` shrunk to the aspect `aspect` (width / height) about its pivot (normalised).
engine::Rect PreserveAspect(engine::Rect rect, float aspect, engine::Vector2 pivot);

}  // namespace ui
