/*
 * Changes single coordinates, scales, angles and sizes of scene nodes, and handles whole subtrees
 * for destruction and layers. Most setters read the current vector, replace the named parts and
 * write the result back, so the other parts keep their values. The spin is the one operation that
 * outlives its call: it hands a tween two lambdas that share the current angle and hold a weak
 * handle to the node's object.
 */
#include "util/transform_ext.h"

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"

using engine::Node;
using engine::RectNode;
using engine::Vector3;

void TransformExt::DestroyAllChildren(Node* node) {
    if (!node) return;
    // The children stay attached until the frame ends, so the loop counts an index down instead of
    // waiting for ChildCount to reach zero. Going from the last child also keeps the lower indexes
    // valid should one leave the list.
    for (int i = node->ChildCount() - 1; i >= 0; --i)
        if (Node* child = node->GetChild(i)) engine::Destroy(&child->sceneObject());
}

void TransformExt::SetPosX(Node* node, float x) {
    if (!node) return;
    // With the node at (1, 2, 3) and x = 5, this writes (5, 2, 3). The kept y and z are world
    // coordinates, so under a rotated parent more than one local coordinate may change.
    Vector3 p = node->position();
    p.x = x;
    node->SetPosition(p);
}
void TransformExt::SetPosY(Node* node, float y) {
    if (!node) return;
    Vector3 p = node->position();
    p.y = y;
    node->SetPosition(p);
}
void TransformExt::SetPosZ(Node* node, float z) {
    if (!node) return;
    Vector3 p = node->position();
    p.z = z;
    node->SetPosition(p);
}
void TransformExt::SetPosXY(Node* node, float x, float y) {
    if (!node) return;
    node->SetPosition({x, y, node->position().z});
}
void TransformExt::SetLocalPosX(Node* node, float x) {
    if (!node) return;
    Vector3 p = node->localPosition();
    p.x = x;
    node->SetLocalPosition(p);
}
void TransformExt::SetLocalPosY(Node* node, float y) {
    if (!node) return;
    Vector3 p = node->localPosition();
    p.y = y;
    node->SetLocalPosition(p);
}
void TransformExt::SetLocalPosZ(Node* node, float z) {
    if (!node) return;
    Vector3 p = node->localPosition();
    p.z = z;
    node->SetLocalPosition(p);
}
void TransformExt::SetLocalPosXY(Node* node, float x, float y) {
    if (!node) return;
    node->SetLocalPosition({x, y, node->localPosition().z});
}

void TransformExt::SetAnchoredPosX(RectNode* node, float x) {
    if (!node) return;
    node->SetAnchoredPosition({x, node->anchoredPosition().y});
}
void TransformExt::SetAnchoredPosY(RectNode* node, float y) {
    if (!node) return;
    node->SetAnchoredPosition({node->anchoredPosition().x, y});
}
void TransformExt::SetAnchoredPosXY(RectNode* node, float x, float y) {
    if (!node) return;
    node->SetAnchoredPosition({x, y});
}

void TransformExt::SetLocalScale(Node* node, float s) {
    if (node) node->SetLocalScale({s, s, s});
}
void TransformExt::SetLocalScaleX(Node* node, float s) {
    if (!node) return;
    Vector3 v = node->localScale();
    v.x = s;
    node->SetLocalScale(v);
}
void TransformExt::SetLocalScaleY(Node* node, float s) {
    if (!node) return;
    Vector3 v = node->localScale();
    v.y = s;
    node->SetLocalScale(v);
}
void TransformExt::SetLocalScaleXY(Node* node, float s) {
    if (!node) return;
    node->SetLocalScale({s, s, node->localScale().z});
}

void TransformExt::SetLocalRotationZ(Node* node, float angle) {
    if (!node) return;
    // Local angles of (10, 20, 30) with angle 90 become (10, 20, 90).
    const Vector3 e = node->localEulerAngles();
    node->SetLocalEulerAngles({e.x, e.y, angle});
}

void TransformExt::SetSizeDeltaWidth(RectNode* node, float width) {
    // sizeDelta is a directly writable member, so one part can be assigned without reading and
    // writing back the whole.
    if (node) node->sizeDelta.x = width;
}
void TransformExt::SetSizeDeltaHeight(RectNode* node, float height) {
    if (node) node->sizeDelta.y = height;
}

engine::Tween TransformExt::DORotateLoop(Node* node, float onceDuration) {
    if (!node) return {};
    // The turn is applied about the node's own z axis on top of the rotation it had when the spin
    // started; at -360 the rotation equals the start again, so each loop continues the last.
    const engine::Quaternion base = node->localRotation();
    // The spin can outlive the node, so the setter goes through this handle on every step; the raw
    // node pointer could dangle by then.
    const engine::Ref<engine::SceneObject> owner(&node->sceneObject());
    auto angle = std::make_shared<float>(0.0f);
    auto self = std::make_shared<engine::Tween>();  // lets the setter end the spin once the node is gone
    // The tween runs on a plain number because the rotations at 0 and -360 are the same and would
    // not tell which way to turn. With onceDuration 4, one second gives -90. Each step multiplies
    // the fixed base by the full angle, so rounding errors do not build up from step to step.
    engine::Tween tween = engine::Tweens::To(
        [angle] { return *angle; },
        [angle, owner, base, self](float value) {
            *angle = value;
            if (engine::SceneObject* object = owner.Get())
                object->node().SetLocalRotation(base * engine::Quaternion::AngleAxis(value, {0, 0, 1}));
            else
                self->Kill();
        },
        -360.0f, onceDuration);
    // Linear easing keeps the speed even across the seam between turns, and -1 loops without end.
    // The handle in self can be filled only now, since the setter had to be built before the tween
    // existed.
    tween.SetEase(engine::Ease::Linear).SetLoops(-1, engine::LoopType::Restart);
    *self = tween;
    return tween;
}

void TransformExt::SetLayerRecursively(Node* node, int layer) {
    if (!node) return;
    node->sceneObject().SetLayer(layer);
    // Each child gets the same layer whatever it had before. The recursion goes as deep as the
    // hierarchy below the node.
    for (Node* child : node->children()) SetLayerRecursively(child, layer);
}
