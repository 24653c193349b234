/*
 * Applies single operations to engine objects and nodes, turning a missing target into a no-op.
 * Functions that take an object ask IsNull first, so one that is destroyed but still addressable
 * is skipped too, while those that take a node test only the pointer. PNG encoding stands apart:
 * it checks a texture's pixels against its size, then gathers the encoder's output in memory. No
 * state is kept between calls.
 */
#include "util/engine_object_ext.h"

#include <stb/stb_image_write.h>

#include <limits>

#include "platform/content/assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

void OrvoEngineObjectExtention::RemoveSelf(engine::Object* object) {
    if (!IsNull(object)) engine::Destroy(object);
}

void OrvoEngineObjectExtention::RemoveChildren(engine::SceneObject* object) {
    if (IsNull(object)) return;
    engine::Node& node = object->node();
    // Detaching is what ends this loop: destruction waits for the end of the frame, so a child
    // left attached would keep the count above zero. Child 0 is a different node on each pass.
    while (node.ChildCount() > 0) {
        engine::Node* child = node.GetChild(0);
        child->SetParent(nullptr, false);
        engine::Destroy(&child->sceneObject());
    }
}

std::vector<std::uint8_t> OrvoEngineObjectExtention::EncodeToPNGData(const content::Texture2D* texture) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return {};
    const auto& pixels = texture->pixels();
    // Four bytes per pixel: a 2 by 3 texture must hold exactly 24, or the encoder would read past
    // the buffer. The width limit keeps the row stride, width * 4, within int.
    if (pixels.size() != static_cast<std::size_t>(texture->width()) * static_cast<std::size_t>(texture->height()) * 4 ||
        texture->width() > std::numeric_limits<int>::max() / 4) {
        engine::Log::Error("EncodeToPNGData: the texture's pixels do not match its size");
        return {};
    }
    std::vector<std::uint8_t> out;
    // The encoder takes a plain C function pointer, so the lambda captures nothing and reaches the
    // output vector through the context argument.
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        if (size > 0) bytes->insert(bytes->end(), begin, begin + size);
    };
    if (stbi_write_png_to_func(append, &out, texture->width(), texture->height(), 4, pixels.data(), texture->width() * 4) == 0) {
        engine::Log::Error("EncodeToPNGData: the PNG encoder failed");
        return {};
    }
    return out;
}

void OrvoEngineObjectExtention::SetPos(engine::SceneObject* object, float x, float y, float z) {
    if (!IsNull(object)) object->node().SetPosition({x, y, z});
}

void OrvoEngineObjectExtention::SetPosition(engine::Node* node, float x, float y, float z) {
    if (node) node->SetPosition({x, y, z});
}

engine::Vector3 OrvoEngineObjectExtention::GetPos(const engine::SceneObject* object) {
    return IsNull(object) ? engine::Vector3{} : object->node().position();
}

void OrvoEngineObjectExtention::SetTransform(engine::Node* node, const engine::Node* target, bool scale) {
    if (!node || !target) return;
    // Position and rotation match in world space, but the scale is local, so under differently
    // scaled parents the two nodes can still differ in visible size.
    node->SetPosition(target->position());
    node->SetRotation(target->rotation());
    if (scale) node->SetLocalScale(target->localScale());
}

void OrvoEngineObjectExtention::SetLocalScale(engine::Node* node, float x, float y, float z) {
    if (node) node->SetLocalScale({x, y, z});
}

void OrvoEngineObjectExtention::SetLocalRotation(engine::Node* node, float x, float y, float z) {
    if (node) node->SetLocalEulerAngles({x, y, z});
}
