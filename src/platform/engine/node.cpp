/*
 * Keeps the scene hierarchy linked and converts between local and world space. A node sits either
 * in its parent's child list or, through its owner, in a scene's root list, and SetParent moves it
 * from one to the other. World values are worked out by recursion up the parent chain, and their
 * setters convert back to the local values that are stored. The rectangle code sizes a UI node
 * from its parent's size in the same on-demand way.
 */
#include "platform/engine/node.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"

namespace engine {
namespace {
// The conjugate, which equals the inverse only for unit quaternions; the rotation setters
// normalize for this reason.
Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
// An axis divided by zero gives 0, so a node scaled flat yields finite coordinates rather than
// infinity or NaN.
Vector3 Divide(Vector3 a, Vector3 b) {
    return {b.x != 0 ? a.x / b.x : 0, b.y != 0 ? a.y / b.y : 0, b.z != 0 ? a.z / b.z : 0};
}
}  // namespace

std::size_t& NodeSlot(Node* node) { return node->m_slot; }
// A root uses the same slot as a child would, which works because a node is in one list at a time.
std::size_t& RootSlot(SceneObject* root) { return NodeSlot(&root->node()); }

Node* Node::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return m_children.at(static_cast<std::size_t>(index));
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->m_parent)
        if (n == ancestor) return true;
    return false;
}

Node* Node::Root() {
    Node* n = this;
    while (n->m_parent) n = n->m_parent;
    return n;
}

void Node::DetachFromParent() {
    if (m_parent) {
        m_parent->m_children.Remove(this);
        m_parent = nullptr;
    } else if (Scene* scene = m_owner->m_scene) {
        scene->m_roots.Remove(m_owner);
        m_owner->m_scene = nullptr;
    }
}

bool Node::SetParent(Node* parent, bool worldPositionStays) {
    if (parent == m_parent) return true;
    // IsChildOf counts the node itself, so this also refuses to make a node its own parent.
    if (parent && parent->IsChildOf(this)) {
        Log::Error("Node::SetParent: '" + m_owner->name() + "' cannot become a child of its own descendant");
        return false;
    }
    if (m_owner->m_destroying || (parent && parent->m_owner->m_destroying)) {
        Log::Error("Node::SetParent: '" + m_owner->name() + "' or its new parent is being destroyed");
        return false;
    }
    // World values and scene are read before the detach, which cuts the parent chain they depend
    // on and clears a root's m_scene.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    Scene* scene = m_owner->scene();

    DetachFromParent();
    if (parent) {
        m_parent = parent;
        parent->m_children.PushBack(this);
    } else {
        Engine* e = Engine::Current();
        if (!scene && e) scene = e->scenes().active;
        m_owner->m_scene = scene;
        if (scene) scene->m_roots.PushBack(m_owner);
    }
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const Vector3 parentScale = m_parent ? m_parent->lossyScale() : Vector3::One();
        // A world scale of 6 under a parent scale of 2 is stored as 3.
        m_localScale = Divide(worldScale, parentScale);
    }
    // Comes last so that activation hooks see the new links and the final transform.
    if (Engine* e = Engine::Current()) e->RefreshActive(*m_owner);
    return true;
}

int Node::GetSiblingIndex() const {
    if (m_parent) return static_cast<int>(m_parent->m_children.IndexOf(const_cast<Node*>(this)));
    if (Scene* s = m_owner->m_scene) return static_cast<int>(s->m_roots.IndexOf(m_owner));
    return 0;
}

void Node::SetSiblingIndex(int index) {
    const auto to = static_cast<std::size_t>(std::max(index, 0));
    if (m_parent) m_parent->m_children.MoveTo(this, to);
    else if (Scene* s = m_owner->m_scene) s->m_roots.MoveTo(m_owner, to);
}

void Node::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Takes the first living child with a matching name at each level and never backtracks: if two
// children are called "Panel" and only the second has "Button", "Panel/Button" gives null. An
// empty path returns this node.
Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        for (const Node* child : current->m_children.items()) {
            if (child->m_owner->name() == part && child->m_owner->IsAlive()) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Node*>(current);
}

Vector3 Node::position() const {
    return m_parent ? m_parent->TransformPoint(m_localPosition) : m_localPosition;
}

void Node::SetPosition(Vector3 world) {
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(world) : world;
}

Quaternion Node::rotation() const {
    return m_parent ? (m_parent->rotation() * m_localRotation).Normalized() : m_localRotation;
}

void Node::SetRotation(Quaternion world) {
    m_localRotation = m_parent ? (Inverse(m_parent->rotation()) * world).Normalized() : world.Normalized();
}

// Multiplies scales axis by axis and ignores rotations between the levels, so it is inexact when a
// rotated node has an unevenly scaled ancestor.
Vector3 Node::lossyScale() const {
    return m_parent ? Scale(m_parent->lossyScale(), m_localScale) : m_localScale;
}

Vector3 Node::TransformPoint(Vector3 local) const {
    const Vector3 p = m_localRotation * Scale(local, m_localScale) + m_localPosition;
    return m_parent ? m_parent->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse, outermost ancestor first. With position 10 and scale 2, local
// 3 becomes 16, and (16 - 10) / 2 returns 3.
Vector3 Node::InverseTransformPoint(Vector3 world) const {
    const Vector3 inParent = m_parent ? m_parent->InverseTransformPoint(world) : world;
    return Divide(Inverse(m_localRotation) * (inParent - m_localPosition), m_localScale);
}

Rect RectNode::rect() const {
    Vector2 parentSize{0, 0};
    if (const Node* p = parent(); p && p->IsRect()) parentSize = static_cast<const RectNode*>(p)->size();
    // The anchors claim a share of the parent and sizeDelta is added to it: a parent 800 wide,
    // anchors 0 to 1 and a sizeDelta of -20 give 780. With equal anchors, sizeDelta is the size
    // itself.
    const float w = parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x;
    const float h = parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y;
    return {-pivot.x * w, -pivot.y * h, w, h};
}

void RectNode::SetSizeWithCurrentAnchors(int axis, float size) {
    Vector2 parentSize{0, 0};
    if (const Node* p = parent(); p && p->IsRect()) parentSize = static_cast<const RectNode*>(p)->size();
    if (axis == 0) sizeDelta.x = size - parentSize.x * (anchorMax.x - anchorMin.x);
    else sizeDelta.y = size - parentSize.y * (anchorMax.y - anchorMin.y);
}

}  // namespace engine
