/*
 * Turns a draw list into pixels: Execute clears the viewport, then takes each command through
 * Check, input resolution and Transform before it clips and fills the triangles pass by pass.
 * RasterizeTriangle hands spans to PixelShader, which relies on the target, pass, inputs and
 * varying count that Execute set on it beforehand. Varyings travel as 1/w followed by colour and
 * coordinates multiplied by 1/w, because those are linear on screen; the sink undoes the division
 * at each pixel. `m_vertices` is scratch space that each command overwrites.
 */
#include "platform/render/software_rasterizer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh.h"
#include "platform/render/raster_blend.h"
#include "platform/render/shader_inputs.h"

namespace render {
namespace {

using engine::Vector4;

// Clipping against this w keeps the later 1/w finite, at roughly 100000 or less.
constexpr float NEAR_W = 1e-5f;
// Clipping a convex polygon by one plane adds at most one vertex, so 3 + 5 = 8 fit with one slot
// to spare.
constexpr int MAX_POLYGON = 9;  // a triangle clipped by five planes

// Shades the pixels of spans: fragment function, alpha clip, stencil, blending.
class PixelShader final : public SpanSink {
public:
    FrameBuffer* target = nullptr;
    const ShaderPass* pass = nullptr;
    const ShaderInputs* inputs = nullptr;
    // Includes the leading 1/w: with one coordinate channel it is 1 + 4 + 4 = 9.
    int count = 0;            // varyings
    bool perspective = true;  // 1/w differs across the triangle

    // Covers the half-open range [x0, x1): `start` belongs to pixel x0 and `step` is added per
    // pixel. v[0] is 1/w, v[1] to v[4] the colour and v[5] onwards four floats per coordinate
    // channel.
    void Span(int y, int x0, int x1, const float* start, const float* step) override {
        float v[MAX_VARYINGS];
        std::copy(start, start + count, v);
        std::uint8_t* color = target->pixel(x0, y);
        std::uint8_t* stencil = target->stencil(x0, y);
        const StencilState& st = inputs->stencil();
        // "Always, keep" (the UI default) neither tests nor changes anything: skip it.
        const bool useStencil = st.enabled() && !(st.comparison == CompareFunction::Always && st.passOp == StencilOp::Keep);
        const int uvs = pass->uvChannels;
        Fragment f;
        f.y = static_cast<float>(y) + 0.5f;
        // When the three vertices share one w, this single division serves the whole span;
        // otherwise it is redone for each pixel.
        float w = 1.0f / v[0];
        for (int x = x0; x < x1; ++x, color += 4, ++stencil) {
            if (perspective) w = 1.0f / v[0];
            f.x = static_cast<float>(x) + 0.5f;
            f.color = {v[1] * w, v[2] * w, v[3] * w, v[4] * w};
            for (int u = 0; u < uvs; ++u) {
                const float* q = v + 5 + u * 4;
                f.uv[u] = {q[0] * w, q[1] * w, q[2] * w, q[3] * w};
            }
            // Stepped before the tests, so that a `continue` below cannot leave the varyings a
            // pixel behind.
            for (int k = 0; k < count; ++k) v[k] += step[k];

            if (useStencil && !StencilPasses(st, *stencil)) continue;
            const Vector4 out = pass->fragment(*inputs, f);
            // Written as a negated >= so that a NaN alpha is discarded as well.
            if (pass->alphaClip > 0 && !(out.w >= pass->alphaClip)) continue;
            // Reached only after the stencil test and the alpha clip, so discarded pixels leave no
            // mark in the stencil buffer.
            if (useStencil) *stencil = StencilAfterPass(st, *stencil);
            // With a colour mask of 0 a draw still updates the stencil but leaves the colour
            // alone.
            if (inputs->colorMask() != 0) BlendPixel(pass->blend, inputs->colorMask(), out, color);
        }
    }
};

// A clip-space vertex whose attributes are not yet divided by w. It has one slot fewer than
// MAX_VARYINGS because ToScreen puts 1/w in front.
struct PolyVertex {
    Vector4 p;
    float a[MAX_VARYINGS - 1];
};

// Signed distances to the view-volume planes kept by clipping (inside >= 0).
float PlaneDistance(int plane, const Vector4& p) {
    // Only w, x and y bound the volume; there is no plane for z, so depth alone never clips a
    // triangle.
    switch (plane) {
        case 0: return p.w - NEAR_W;
        case 1: return p.w - p.x;
        case 2: return p.w + p.x;
        case 3: return p.w - p.y;
        default: return p.w + p.y;
    }
}

// Sutherland-Hodgman against one plane; returns the new vertex count.
int ClipPolygon(const PolyVertex* in, int n, PolyVertex* out, int plane, int attributes) {
    // Walks the edges a to b, keeping each inside vertex and adding a new one wherever an edge
    // crosses the plane. `in` and `out` must be different arrays, since vertices are still read
    // after others have been written.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const PolyVertex& a = in[i];
        const PolyVertex& b = in[(i + 1) % n];
        const float da = PlaneDistance(plane, a.p), db = PlaneDistance(plane, b.p);
        if (da >= 0) out[m++] = a;
        if ((da >= 0) != (db >= 0)) {
            // The signs differ here, so the divisor is not zero: da = 1 and db = -3 give t = 0.25,
            // a quarter of the way from a to b.
            const float t = da / (da - db);
            PolyVertex& c = out[m++];
            c.p = a.p + (b.p - a.p) * t;
            // The attributes are still undivided and so linear in clip space, which is why the
            // position's t is right for them too.
            for (int k = 0; k < attributes; ++k) c.a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
        }
    }
    return m;
}

bool Finite(const Vector4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w); }

// Clipping huge coordinates can overflow (a difference of two values near the float limit), so
// every clipped vertex is checked again before it becomes fixed-point pixels.
constexpr float MAX_SCREEN = 1 << 24;
// A NaN coordinate fails the comparisons, so x and y need no isfinite of their own. The limit is
// about magnitude, not visibility: a vertex outside the viewport can pass.
bool OnScreen(const RasterVertex& v) {
    return std::isfinite(v.varyings[0]) && v.x > -MAX_SCREEN && v.x < MAX_SCREEN && v.y > -MAX_SCREEN && v.y < MAX_SCREEN;
}

// Maps -1..1 after the division by w onto the viewport, with y flipped because rows run downwards.
// In a 200 x 100 viewport at the origin, p = (1, 1, 0, 2) has invW = 0.5 and lands at x = 0.75 *
// 200 = 150, y = 0.25 * 100 = 25.
RasterVertex ToScreen(const PolyVertex& v, const RectInt& viewport, int attributes) {
    RasterVertex r;
    const float invW = 1.0f / v.p.w;
    r.x = static_cast<float>(viewport.x) + (v.p.x * invW * 0.5f + 0.5f) * static_cast<float>(viewport.width);
    r.y = static_cast<float>(viewport.y) + (0.5f - v.p.y * invW * 0.5f) * static_cast<float>(viewport.height);
    r.varyings[0] = invW;
    for (int k = 0; k < attributes; ++k) r.varyings[1 + k] = v.a[k] * invW;
    return r;
}

// `vp` must lie within the target, because the pixel loop does no bounds check; Execute ensures
// this by intersecting the two first.
void ClearViewport(FrameBuffer& target, const RectInt& vp, const ClearRequest& clear) {
    if (vp == target.bounds()) {
        if (clear.color) target.ClearColor(clear.backgroundColor);
        if (clear.stencil) target.ClearStencil(0);
        return;
    }
    const engine::Color32 c = engine::Color32::FromColor(clear.backgroundColor);
    for (int y = vp.y; y < vp.y + vp.height; ++y) {
        for (int x = vp.x; x < vp.x + vp.width; ++x) {
            if (clear.color) {
                std::uint8_t* p = target.pixel(x, y);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
            if (clear.stencil) *target.stencil(x, y) = 0;
        }
    }
}

std::string MeshName(const Mesh& mesh) { return "mesh \"" + mesh.name() + "\""; }

}  // namespace

void SoftwareRasterizer::Report(const DrawList& list, const std::string& problem) {
    // Once per problem: a bad mesh drawn every frame must not flood the log.
    std::string line = std::string("[Render] ") + (list.label && *list.label ? list.label : "draw") + ": " + problem;
    // Emptying the set bounds its memory; the price is that a problem already logged can appear
    // again.
    if (m_reported.size() > 256) m_reported.clear();
    if (m_reported.insert(line).second) engine::Log::Error(line);
}

// Must succeed before Transform and the triangle loop run, since both index the mesh's arrays
// without checks of their own.
bool SoftwareRasterizer::Check(const DrawList& list, const DrawCommand& command) {
    const Mesh* mesh = command.mesh;
    if (!mesh) {
        Report(list, "a draw without a mesh; not drawn");
        return false;
    }
    if (command.subMesh < 0 || command.subMesh >= mesh->subMeshCount()) {
        Report(list, MeshName(*mesh) + " has no sub-mesh " + std::to_string(command.subMesh) + "; not drawn");
        return false;
    }
    const std::size_t n = mesh->vertices().size();
    // An empty stream counts as absent and Transform substitutes white or zeros; any other length
    // must match, because streams are indexed by vertex.
    auto streamOk = [n](std::size_t size) { return size == 0 || size == n; };
    bool streams = streamOk(mesh->colors().size());
    for (int u = 0; u < Mesh::MAX_UV_CHANNELS; ++u) streams = streams && streamOk(mesh->uv(u).size());
    if (!streams) {
        Report(list, MeshName(*mesh) + " has a colour or coordinate stream whose length differs from its " +
                         std::to_string(n) + " vertices; not drawn");
        return false;
    }
    for (const std::int32_t index : mesh->GetTriangles(command.subMesh)) {
        if (index < 0 || static_cast<std::size_t>(index) >= n) {
            Report(list, MeshName(*mesh) + " sub-mesh " + std::to_string(command.subMesh) + " has index " + std::to_string(index) +
                             " outside its " + std::to_string(n) + " vertices; not drawn");
            return false;
        }
    }
    return true;
}

void SoftwareRasterizer::Transform(const DrawList& list, const DrawCommand& command, int attributeCount) {
    const Mesh& mesh = *command.mesh;
    const engine::Matrix4x4 mvp = list.viewProjection * command.localToWorld;
    const std::size_t n = mesh.vertices().size();
    // Only ever grows, so entries from n onwards may be left over from a larger mesh; the checked
    // indices stay below n and do not reach them.
    if (m_vertices.size() < n) m_vertices.resize(n);
    const auto& colors = mesh.colors();
    // Inverts the 4 + 4 * channels computed in Execute: 12 attributes give (12 - 4) / 4 = 2
    // channels.
    const int uvChannels = (attributeCount - 4) / 4;
    for (std::size_t i = 0; i < n; ++i) {
        ClipVertex& v = m_vertices[i];
        v.position = mvp * Vector4(mesh.vertices()[i], 1);
        const engine::Color c = colors.empty() ? engine::Color{1, 1, 1, 1} : colors[i].ToColor();
        v.attributes[0] = c.r, v.attributes[1] = c.g, v.attributes[2] = c.b, v.attributes[3] = c.a;
        for (int u = 0; u < uvChannels; ++u) {
            const auto& uv = mesh.uv(u);
            const Vector4 t = uv.empty() ? Vector4{} : uv[i];
            float* out = v.attributes + 4 + u * 4;
            out[0] = t.x, out[1] = t.y, out[2] = t.z, out[3] = t.w;
        }
    }
}

void SoftwareRasterizer::Execute(const DrawList& list, DrawStats& stats) {
    FrameBuffer* target = list.target;
    if (!target || target->width() <= 0 || target->height() <= 0) return;
    const RectInt viewport = list.viewport.Intersect(target->bounds());
    if (viewport.empty()) return;
    // Done before any command is looked at, so a list without commands still clears.
    if (list.clear.color || list.clear.stencil) ClearViewport(*target, viewport, list.clear);

    ShaderInputs inputs;
    PixelShader shade;
    shade.target = target;
    // The sink keeps this pointer, so it sees what each later Resolve puts into `inputs` without
    // being set up again.
    shade.inputs = &inputs;
    for (const DrawCommand& command : list.commands()) {
        const Shader& shader = command.material ? command.material->drawShader() : *Shader::ErrorShader();
        if (command.pass >= shader.passCount()) {
            Report(list, "shader \"" + shader.name() + "\" has no pass " + std::to_string(command.pass) + "; not drawn");
            // A refused command adds to neither the batch nor the triangle count.
            ++stats.refused;
            continue;
        }
        if (!Check(list, command)) {
            ++stats.refused;
            continue;
        }
        // A negative pass number draws all passes in order; otherwise the range holds just the one
        // requested.
        const int firstPass = command.pass < 0 ? 0 : command.pass;
        const int lastPass = command.pass < 0 ? shader.passCount() - 1 : command.pass;
        int uvChannels = 0;
        // The vertices are transformed once for all passes, so the pass with the most coordinate
        // channels decides how many are prepared.
        for (int p = firstPass; p <= lastPass; ++p) uvChannels = std::max(uvChannels, shader.pass(p).uvChannels);
        const int attributes = 4 + 4 * uvChannels;

        const Material* material = command.material;
        inputs.Resolve(shader, material ? &material->sheet() : nullptr, material ? &material->shaderKeywords() : nullptr,
                       command.block ? &command.block->sheet() : nullptr);
        const RectInt bounds = command.clip ? viewport.Intersect(*command.clip) : viewport;
        Transform(list, command, attributes);

        const auto indices = command.mesh->GetTriangles(command.subMesh);
        int notFinite = 0;
        for (int p = firstPass; p <= lastPass; ++p) {
            // Counted before the bounds test, so a command whose clip rectangle hides it
            // completely still shows up in the statistics.
            ++stats.batches;
            stats.triangles += static_cast<int>(indices.size() / 3);
            if (bounds.empty()) continue;
            shade.pass = &shader.pass(p);
            shade.count = 1 + attributes;
            // The t + 2 bound ignores one or two leftover indices: with 7 indices, triangles start
            // at 0 and 3 only.
            for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                PolyVertex poly[MAX_POLYGON], scratch[MAX_POLYGON];
                bool finite = true, inside = true;
                for (int k = 0; k < 3; ++k) {
                    const ClipVertex& cv = m_vertices[static_cast<std::size_t>(indices[t + static_cast<std::size_t>(k)])];
                    poly[k].p = cv.position;
                    std::copy(cv.attributes, cv.attributes + attributes, poly[k].a);
                    finite = finite && Finite(cv.position);
                    // The volume is convex, so three vertices inside all the planes mean the whole
                    // triangle is inside and clipping can be skipped.
                    for (int plane = 0; plane < 5 && inside; ++plane) inside = PlaneDistance(plane, cv.position) >= 0;
                }
                if (!finite) {
                    // Counted in the first pass only, or a shader with several passes would report
                    // the same triangle repeatedly.
                    if (p == firstPass) ++notFinite;
                    continue;
                }
                int n = 3;
                PolyVertex* cur = poly;
                PolyVertex* next = scratch;
                if (!inside) {
                    // Each plane clips the previous plane's result, and the swap makes `cur` the
                    // newest polygon. Fewer than three vertices means nothing is left to draw.
                    for (int plane = 0; plane < 5 && n >= 3; ++plane) {
                        n = ClipPolygon(cur, n, next, plane, attributes);
                        std::swap(cur, next);
                    }
                }
                if (n < 3) continue;
                RasterVertex screen[MAX_POLYGON];
                bool usable = true;
                for (int k = 0; k < n && usable; ++k) {
                    screen[k] = ToScreen(cur[k], viewport, attributes);
                    usable = OnScreen(screen[k]);
                }
                if (!usable) {
                    if (p == firstPass) ++notFinite;
                    continue;
                }
                // Splits the convex polygon into a fan around vertex 0: five vertices give (0, 1,
                // 2), (0, 2, 3) and (0, 3, 4).
                for (int k = 1; k + 1 < n; ++k) {
                    const float w0 = screen[0].varyings[0];
                    // Exact comparison is enough: any difference in 1/w merely selects the
                    // per-pixel division.
                    shade.perspective = screen[k].varyings[0] != w0 || screen[k + 1].varyings[0] != w0;
                    RasterizeTriangle(screen[0], screen[k], screen[k + 1], shade.count, bounds, shade);
                }
            }
        }
        if (notFinite > 0)
            Report(list, MeshName(*command.mesh) + " has " + std::to_string(notFinite) +
                             " triangle(s) with a vertex that is not a finite number; they are not drawn");
    }
}

}  // namespace render
