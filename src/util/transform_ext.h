// Convenience operations on scene nodes, mostly so that scripts can change one coordinate without
// building vectors. Positions are world positions unless the name says "Local"; angles are in
// degrees. A null node is ignored (nothing happens, the tween returned is inert). Main thread.
#pragma once

#include "platform/engine/tween.h"

namespace engine {
class Node;
class RectNode;
}

class TransformExt {
public:
    // Destroys every child's scene object, from the last child to the first. Destruction takes
    // effect at the end of the frame, so until then the children are still counted.
    static void DestroyAllChildren(engine::Node* node);

    static void SetPosX(engine::Node* node, float x);
    static void SetPosY(engine::Node* node, float y);
    static void SetPosZ(engine::Node* node, float z);
    static void SetPosXY(engine::Node* node, float x, float y);
    static void SetLocalPosX(engine::Node* node, float x);
    static void SetLocalPosY(engine::Node* node, float y);
    static void SetLocalPosZ(engine::Node* node, float z);
    static void SetLocalPosXY(engine::Node* node, float x, float y);

    static void SetAnchoredPosX(engine::RectNode* node, float x);
    static void SetAnchoredPosY(engine::RectNode* node, float y);
    static void SetAnchoredPosXY(engine::RectNode* node, float x, float y);

    // (s, s, s).
    static void SetLocalScale(engine::Node* node, float s);
    static void SetLocalScaleX(engine::Node* node, float s);
    static void SetLocalScaleY(engine::Node* node, float s);
    // x and y to s, z kept.
    static void SetLocalScaleXY(engine::Node* node, float s);
    // The local rotation's z angle, keeping the current local x and y angles.
    static void SetLocalRotationZ(engine::Node* node, float angle);

    static void SetSizeDeltaWidth(engine::RectNode* node, float width);
    static void SetSizeDeltaHeight(engine::RectNode* node, float height);

    // A steady clockwise spin: the local rotation turns by -360 degrees around the node's z axis
    // every `onceDuration` seconds, linearly, forever, each turn continuing from the last. The
    // tween stops by itself when the node's object is destroyed.
    static engine::Tween DORotateLoop(engine::Node* node, float onceDuration);

    // The rendering layer of the node's object and of all its descendants, depth first.
    static void SetLayerRecursively(engine::Node* node, int layer);
};
