/*
 * Turns an ImageMeshInput into vertices and triangles appended to a VertexHelper. Simple, sliced
 * and tiled meshes and straight fills are built from AddQuad, while radial fills take a pivot and
 * start direction from RadialFrame and add one quarter turn at a time with AddRadialQuarter.
 * Sliced and tiled meshes first pass their borders through AdjustBorders, so opposite borders do
 * not overlap in a small rectangle. The functions keep no changing state and add to what the
 * helper already holds. PreserveAspect only reshapes a rectangle, which has to happen before the
 * rectangle goes into the input.
 */
#include "platform/ui/image_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/vertex_helper.h"

namespace ui {
namespace {

using engine::Vector2;

float Lerp1(float a, float b, float t) { return a + (b - a) * t; }

// A point of the unit square of the rectangle to position and texture coordinate.
void AddUnitVert(VertexHelper& vh, const ImageMeshInput& in, Vector2 p) {
    // Position and texture coordinate are interpolated by the same p, so a partial shape shows the
    // matching part of the sprite instead of a squeezed whole.
    const engine::Rect& r = in.rect;
    vh.AddVert({r.x + r.width * p.x, r.y + r.height * p.y, 0}, in.color,
               {Lerp1(in.outerUV.x, in.outerUV.z, p.x), Lerp1(in.outerUV.y, in.outerUV.w, p.y), 0, 0});
}

// With y pointing up, (1, 0) turns to (0, -1) clockwise and to (0, 1) counter-clockwise.
Vector2 Rot90(Vector2 d, bool clockwise) { return clockwise ? Vector2{d.y, -d.x} : Vector2{-d.y, d.x}; }

// Distance (in the unit square) from `p` to the square's edge along the axis direction `d`.
float Extent(Vector2 p, Vector2 d) {
    // Only axis directions are expected: the first non-zero component decides, and anything else
    // counts as down.
    if (d.x > 0) return 1 - p.x;
    if (d.x < 0) return p.x;
    if (d.y > 0) return 1 - p.y;
    return p.y;
}

// One quarter of a radial fill: the part of the box spanned from `pivot` along `a` and `b` whose
// angle from `a` (towards `b`, in the box's normalised square) is at most fill * 90 degrees.
void AddRadialQuarter(VertexHelper& vh, const ImageMeshInput& in, Vector2 pivot, Vector2 a, Vector2 b, float fill) {
    // Zero or less is normal here: GenerateFilledMesh passes it for the quarters its sweep does
    // not reach.
    if (fill <= 0) return;
    const float ea = Extent(pivot, a), eb = Extent(pivot, b);
    if (ea <= 0 || eb <= 0) return;
    // s and t run 0..1 over this quarter's own box, whatever its shape. For a pivot at (0.5, 0)
    // with a = (1, 0) and b = (0, 1), at(1, 1) is (1, 1), although the box is only half as wide as
    // it is high.
    auto at = [&](float s, float t) { return pivot + a * (s * ea) + b * (t * eb); };
    const int start = vh.currentVertCount();
    // A full quarter is handled apart because the tangent used below has no usable value at 90
    // degrees.
    if (fill >= 1) {
        AddUnitVert(vh, in, at(0, 0));
        AddUnitVert(vh, in, at(1, 0));
        AddUnitVert(vh, in, at(1, 1));
        AddUnitVert(vh, in, at(0, 1));
        vh.AddTriangle(start, start + 1, start + 2);
        vh.AddTriangle(start + 2, start + 3, start);
        return;
    }
    const float angle = fill * std::numbers::pi_v<float> / 2;
    const float tan = std::tan(angle);
    AddUnitVert(vh, in, at(0, 0));
    AddUnitVert(vh, in, at(1, 0));
    // Up to 45 degrees the sweep ends on the side opposite the pivot along a, and one triangle is
    // enough: a fill of 0.25 is 22.5 degrees and ends at (1, 0.414).
    if (tan <= 1) {
        AddUnitVert(vh, in, at(1, tan));
        vh.AddTriangle(start, start + 1, start + 2);
    } else {
        // Past the diagonal the outline has to go round the far corner, so it becomes a quad: a
        // fill of 0.75 is 67.5 degrees, the tangent is 2.414 and the last point is (0.414, 1).
        AddUnitVert(vh, in, at(1, 1));
        AddUnitVert(vh, in, at(1 / tan, 1));
        vh.AddTriangle(start, start + 1, start + 2);
        vh.AddTriangle(start + 2, start + 3, start);
    }
}

// Where a radial fill turns about and the direction it starts in, when it runs counter-clockwise.
void RadialFrame(FillMethod method, int origin, Vector2& pivot, Vector2& startCcw) {
    switch (method) {
        case FillMethod::Radial90: {
            // Indexed in the order of Origin90. Each start direction runs along an edge so that a
            // counter-clockwise quarter turn sweeps the inside: from the bottom left corner it
            // goes from right to up. The tables of the other methods follow their own origin enums
            // and must stay in step with them.
            static const Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            static const Vector2 starts[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
            pivot = corners[origin & 3];
            startCcw = starts[origin & 3];
            return;
        }
        case FillMethod::Radial180: {
            static const Vector2 mids[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            static const Vector2 starts[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
            pivot = mids[origin & 3];
            startCcw = starts[origin & 3];
            return;
        }
        // Only Radial360 gets here from GenerateFilledMesh, since straight fills return before
        // asking for a frame. The origin does not move the pivot, only the direction the sweep
        // starts in.
        default: {
            static const Vector2 starts[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            pivot = {0.5f, 0.5f};
            startCcw = starts[origin & 3];
            return;
        }
    }
}

}  // namespace

const char* ToString(ImageType type) {
    switch (type) {
        case ImageType::Simple: return "Simple";
        case ImageType::Sliced: return "Sliced";
        case ImageType::Tiled: return "Tiled";
        case ImageType::Filled: return "Filled";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

const char* ToString(FillMethod method) {
    switch (method) {
        case FillMethod::Horizontal: return "Horizontal";
        case FillMethod::Vertical: return "Vertical";
        case FillMethod::Radial90: return "Radial90";
        case FillMethod::Radial180: return "Radial180";
        case FillMethod::Radial360: return "Radial360";
    }
    return "?";
}

void AddQuad(VertexHelper& vh, Vector2 posMin, Vector2 posMax, engine::Color32 color, Vector2 uvMin, Vector2 uvMax) {
    // Triangle indices count from the start of the whole helper, so the base must be read before
    // this quad's vertices are added.
    const int start = vh.currentVertCount();
    vh.AddVert({posMin.x, posMin.y, 0}, color, {uvMin.x, uvMin.y, 0, 0});
    vh.AddVert({posMin.x, posMax.y, 0}, color, {uvMin.x, uvMax.y, 0, 0});
    vh.AddVert({posMax.x, posMax.y, 0}, color, {uvMax.x, uvMax.y, 0, 0});
    vh.AddVert({posMax.x, posMin.y, 0}, color, {uvMax.x, uvMin.y, 0, 0});
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
}

void GenerateSimpleMesh(VertexHelper& vh, const ImageMeshInput& in) {
    const engine::Rect& r = in.rect;
    AddQuad(vh, {r.x, r.y}, {r.x + r.width, r.y + r.height}, in.color, {in.outerUV.x, in.outerUV.y}, {in.outerUV.z, in.outerUV.w});
}

engine::Vector4 AdjustBorders(engine::Vector4 border, engine::Rect rect) {
    auto fit = [](float& a, float& b, float side) {
        const float sum = a + b;
        // Borders that fit are left alone; otherwise both shrink by one factor and keep their
        // ratio. Borders of 30 and 10 on a side of 20 give k = 0.5 and become 15 and 5. Testing
        // the sum as well keeps the division away from zero.
        if (sum > side && sum > 0) {
            const float k = std::max(0.0f, side) / sum;
            a *= k;
            b *= k;
        }
    };
    fit(border.x, border.z, std::fabs(rect.width));
    fit(border.y, border.w, std::fabs(rect.height));
    return border;
}

void GenerateSlicedMesh(VertexHelper& vh, const ImageMeshInput& in) {
    const engine::Rect& r = in.rect;
    const engine::Vector4 b = AdjustBorders(in.border, r);
    // Four cut lines per axis bound three slices: x = 0, width 100 and borders 10 and 20 give 0,
    // 10, 80, 100. The texture cuts come from the unadjusted UVs, so a shrunken border still shows
    // its whole part of the sprite, only smaller.
    const float xs[4] = {r.x, r.x + b.x, r.x + r.width - b.z, r.x + r.width};
    const float ys[4] = {r.y, r.y + b.y, r.y + r.height - b.w, r.y + r.height};
    const float us[4] = {in.outerUV.x, in.innerUV.x, in.innerUV.z, in.outerUV.z};
    const float vs[4] = {in.outerUV.y, in.innerUV.y, in.innerUV.w, in.outerUV.w};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!in.fillCenter && x == 1 && y == 1) continue;
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;  // an empty slice
            AddQuad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, in.color, {us[x], vs[y]}, {us[x + 1], vs[y + 1]});
        }
}

bool GenerateTiledMesh(VertexHelper& vh, const ImageMeshInput& in) {
    const engine::Rect& r = in.rect;
    const engine::Vector4 b = AdjustBorders(in.border, r);
    const float x0 = r.x + b.x, x1 = r.x + r.width - b.z, y0 = r.y + b.y, y1 = r.y + r.height - b.w;
    // Without a tile size the whole inside counts as one tile, which stretches it once across that
    // axis.
    const float tw = in.tileSize.x > 0 ? in.tileSize.x : x1 - x0;
    const float th = in.tileSize.y > 0 ? in.tileSize.y : y1 - y0;
    const float innerW = x1 - x0, innerH = y1 - y0;
    // Counted in double first: a tiny tile in a large rectangle must not overflow an int.
    const double fx = tw > 0 && innerW > 0 ? std::ceil(static_cast<double>(innerW) / tw) : 0;
    // Rounding up counts the cut tile at the end too: an inside of 100 with tiles of 30 needs 4,
    // the last one 10 wide.
    const double fy = th > 0 && innerH > 0 ? std::ceil(static_cast<double>(innerH) / th) : 0;
    // The product bounds the centre. The doubled counts bound the pairs of opposite edges, which
    // the product misses when the other axis has no tiles and makes it 0. With 200 by 100 tiles
    // the product is 20000, so the inside and each edge are drawn as one stretched piece.
    const bool withinLimit = fx * fy <= MAX_TILES && fx * 2 <= MAX_TILES && fy * 2 <= MAX_TILES;
    // The cast happens only within the limit, where the count is sure to fit an int.
    const int nx = withinLimit ? static_cast<int>(fx) : (fx > 0 ? 1 : 0);
    const int ny = withinLimit ? static_cast<int>(fy) : (fy > 0 ? 1 : 0);
    const float stepX = withinLimit ? tw : innerW, stepY = withinLimit ? th : innerH;
    const Vector2 iuvMin{in.innerUV.x, in.innerUV.y}, iuvMax{in.innerUV.z, in.innerUV.w};
    // The part of a tile that fits: positions cut, texture coordinates cut alike.
    auto tile = [&](float px, float py, float w, float h, float cutW, float cutH, Vector2 uvMin, Vector2 uvMax) {
        // When 10 of a 30 wide tile fit, the texture range is cut to a third as well, so the
        // pattern keeps its scale at the end of the row.
        const Vector2 uvEnd{uvMin.x + (uvMax.x - uvMin.x) * (w > 0 ? cutW / w : 1), uvMin.y + (uvMax.y - uvMin.y) * (h > 0 ? cutH / h : 1)};
        AddQuad(vh, {px, py}, {px + cutW, py + cutH}, in.color, uvMin, uvEnd);
    };
    if (in.fillCenter)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const float px = x0 + i * stepX, py = y0 + j * stepY;
                tile(px, py, stepX, stepY, std::min(stepX, x1 - px), std::min(stepY, y1 - py), iuvMin, iuvMax);
            }
    const engine::Vector4& o = in.outerUV;
    // Edges repeat along their length; corners are drawn once.
    for (int i = 0; i < nx && b.y > 0; ++i) {
        const float px = x0 + i * stepX;
        tile(px, r.y, stepX, b.y, std::min(stepX, x1 - px), b.y, {iuvMin.x, o.y}, {iuvMax.x, iuvMin.y});
    }
    for (int i = 0; i < nx && b.w > 0; ++i) {
        const float px = x0 + i * stepX;
        tile(px, y1, stepX, b.w, std::min(stepX, x1 - px), b.w, {iuvMin.x, iuvMax.y}, {iuvMax.x, o.w});
    }
    for (int j = 0; j < ny && b.x > 0; ++j) {
        const float py = y0 + j * stepY;
        tile(r.x, py, b.x, stepY, b.x, std::min(stepY, y1 - py), {o.x, iuvMin.y}, {iuvMin.x, iuvMax.y});
    }
    for (int j = 0; j < ny && b.z > 0; ++j) {
        const float py = y0 + j * stepY;
        tile(x1, py, b.z, stepY, b.z, std::min(stepY, y1 - py), {iuvMax.x, iuvMin.y}, {o.z, iuvMax.y});
    }
    // Corners do not depend on the tile counts, so they are still drawn when the borders use up
    // the whole inside.
    if (b.x > 0 && b.y > 0) AddQuad(vh, {r.x, r.y}, {x0, y0}, in.color, {o.x, o.y}, {iuvMin.x, iuvMin.y});
    if (b.z > 0 && b.y > 0) AddQuad(vh, {x1, r.y}, {r.x + r.width, y0}, in.color, {iuvMax.x, o.y}, {o.z, iuvMin.y});
    if (b.x > 0 && b.w > 0) AddQuad(vh, {r.x, y1}, {x0, r.y + r.height}, in.color, {o.x, iuvMax.y}, {iuvMin.x, o.w});
    if (b.z > 0 && b.w > 0) AddQuad(vh, {x1, y1}, {r.x + r.width, r.y + r.height}, in.color, {iuvMax.x, iuvMax.y}, {o.z, o.w});
    // False tells the caller that the stretched fallback was drawn instead of tiles.
    return withinLimit;
}

void GenerateFilledMesh(VertexHelper& vh, const ImageMeshInput& in) {
    const float fill = std::clamp(in.fillAmount, 0.0f, 1.0f);
    if (fill <= 0) return;
    if (in.fillMethod == FillMethod::Horizontal || in.fillMethod == FillMethod::Vertical) {
        const bool horizontal = in.fillMethod == FillMethod::Horizontal;
        // Only the lowest bit counts for straight fills. A fill of 0.3 from the far side covers
        // 0.7 to 1 of the axis, from the near side 0 to 0.3.
        const bool fromFar = (in.fillOrigin & 1) == 1;  // Right / Top
        float lo = fromFar ? 1 - fill : 0, hi = fromFar ? 1 : fill;
        const Vector2 pMin = horizontal ? Vector2{lo, 0} : Vector2{0, lo};
        const Vector2 pMax = horizontal ? Vector2{hi, 1} : Vector2{1, hi};
        const engine::Rect& r = in.rect;
        const engine::Vector4& o = in.outerUV;
        AddQuad(vh, {r.x + r.width * pMin.x, r.y + r.height * pMin.y}, {r.x + r.width * pMax.x, r.y + r.height * pMax.y}, in.color,
                {Lerp1(o.x, o.z, pMin.x), Lerp1(o.y, o.w, pMin.y)}, {Lerp1(o.x, o.z, pMax.x), Lerp1(o.y, o.w, pMax.y)});
        return;
    }
    Vector2 pivot, startCcw;
    RadialFrame(in.fillMethod, in.fillOrigin, pivot, startCcw);
    const int quarters = in.fillMethod == FillMethod::Radial90 ? 1 : in.fillMethod == FillMethod::Radial180 ? 2 : 4;
    // Clockwise covers the same sweep backwards: it starts where counter-clockwise ends.
    Vector2 dir = startCcw;
    // For Radial90 from the bottom left this turns the start from right to up, and the clockwise
    // quarter then sweeps back to the right. For Radial360 four turns lead back to the same
    // direction.
    if (in.fillClockwise)
        for (int k = 0; k < quarters; ++k) dir = Rot90(dir, false);
    for (int k = 0; k < quarters; ++k) {
        const Vector2 next = Rot90(dir, in.fillClockwise);
        // The fill is spread over the quarters in turn: 0.6 of four quarters is 2.4, so they
        // receive 2.4, 1.4, 0.4 and -0.6, which draws two whole, one partial and one not at all.
        AddRadialQuarter(vh, in, pivot, dir, next, fill * static_cast<float>(quarters) - static_cast<float>(k));
        dir = next;
    }
}

engine::Rect PreserveAspect(engine::Rect r, float aspect, engine::Vector2 pivot) {
    // Written as a negation so that an aspect that is not a number is refused too; the rectangle
    // then comes back unchanged.
    if (!(aspect > 0) || !std::isfinite(aspect) || r.width <= 0 || r.height <= 0) return r;
    const float rectAspect = r.width / r.height;
    // The longer side is cut and the freed space split by the pivot: 200 by 100 at aspect 1
    // becomes 100 wide, and a pivot x of 0.5 moves it right by 50, while 0 keeps the left edge in
    // place.
    if (rectAspect > aspect) {
        const float w = r.height * aspect;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    } else {
        const float h = r.width / aspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    }
    return r;
}

}  // namespace ui
