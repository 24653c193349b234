/*
 * Hands out copies of a material with stencil settings applied, sharing one copy among callers
 * that ask for the same base and the same six numbers. Add searches the cache, and only on a miss
 * evicts stale entries and builds a new variant, so a released variant can be picked up again
 * until then.
 */
#include "platform/ui/stencil_material.h"

#include <vector>

#include "platform/engine/log.h"
#include "platform/render/material.h"

namespace ui {
namespace {

// The weak base lets the material die while cached. baseKey is just an address, which a later
// material may reuse, so a match also requires that base has not expired. The strong variant makes
// a use count of 1 mean that no caller holds it.
struct Entry {
    std::weak_ptr<render::Material> base;
    const render::Material* baseKey;
    int id, op, compare, colorMask, readMask, writeMask;
    std::shared_ptr<render::Material> variant;
};

std::vector<Entry>& Cache() {
    static std::vector<Entry> c;
    return c;
}

}  // namespace

std::shared_ptr<render::Material> StencilMaterial::Add(const std::shared_ptr<render::Material>& base, int id, render::StencilOp op,
                                                       render::CompareFunction compare, int colorMask, int readMask, int writeMask) {
    if (!base) return nullptr;
    if (!base->HasProperty("_Stencil") || !base->HasProperty("_StencilOp") || !base->HasProperty("_StencilComp")) {
        static const render::Material* reported = nullptr;
        // Remembers the last reported material only: A, A logs once, but A, B, A logs three times.
        if (reported != base.get())
            engine::Log::Warning("[UI] Material " + base->name() + " has no stencil properties; it cannot be masked");
        reported = base.get();
        return base;
    }
    auto& cache = Cache();
    for (const Entry& e : cache)
        if (e.baseKey == base.get() && !e.base.expired() && e.id == id && e.op == static_cast<int>(op) &&
            e.compare == static_cast<int>(compare) && e.colorMask == colorMask && e.readMask == readMask && e.writeMask == writeMask)
            return e.variant;
    // Drop variants only the cache still holds, or whose base is gone.
    std::erase_if(cache, [](const Entry& e) { return e.base.expired() || e.variant.use_count() == 1; });
    // The settings go on a copy, so users of the base keep drawing without them.
    auto m = render::Material::Instantiate(*base);
    m->SetName("Stencil Id:" + std::to_string(id) + ", Op:" + std::to_string(static_cast<int>(op)) +
               ", Comp:" + std::to_string(static_cast<int>(compare)) + ", WriteMask:" + std::to_string(writeMask) +
               ", ReadMask:" + std::to_string(readMask) + ", ColorMask:" + std::to_string(colorMask) + " " + base->name());
    m->SetFloat("_Stencil", static_cast<float>(id));
    m->SetFloat("_StencilOp", static_cast<float>(op));
    m->SetFloat("_StencilComp", static_cast<float>(compare));
    m->SetFloat("_StencilReadMask", static_cast<float>(readMask));
    m->SetFloat("_StencilWriteMask", static_cast<float>(writeMask));
    m->SetFloat("_ColorMask", static_cast<float>(colorMask));
    cache.push_back({base, base.get(), id, static_cast<int>(op), static_cast<int>(compare), colorMask, readMask, writeMask, m});
    return m;
}

int StencilMaterial::cachedCount() { return static_cast<int>(Cache().size()); }

// Variants held by callers live on, but the next Add for the same settings builds a separate one.
void StencilMaterial::ClearAll() { Cache().clear(); }

}  // namespace ui
