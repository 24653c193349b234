// Scene nodes: the place of a scene object in the hierarchy and in space.
//
// Every SceneObject has exactly one Node (a RectNode for UI objects). Children are ordered; the
// order is the sibling order used for drawing and for searches. World values are computed from the
// parent chain when asked, so moving a parent needs no bookkeeping in its children.
#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/sibling_list.h"

namespace engine {

class SceneObject;
class Node;

std::size_t& NodeSlot(Node* node);

class Node {
public:
    explicit Node(SceneObject& owner) : m_owner(&owner) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    SceneObject& sceneObject() const { return *m_owner; }

    Node* parent() const { return m_parent; }
    // Moves this node under `parent` (null: a root of its scene), last among the new siblings.
    // With worldPositionStays the world position, rotation and scale are kept. Refuses (logs,
    // returns false) to make a node its own ancestor. Activation hooks run as the move changes
    // whether the object is active in the hierarchy.
    bool SetParent(Node* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    Node* GetChild(int index) const;
    const std::vector<Node*>& children() const { return m_children.items(); }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Node* ancestor) const;  // true for itself
    Node* Root();
    // Finds a descendant by a "/"-separated path of names ("Panel/Button").
    Node* Find(std::string_view path) const;

    Vector3 localPosition() const { return m_localPosition; }
    void SetLocalPosition(Vector3 p) { m_localPosition = p; }
    Quaternion localRotation() const { return m_localRotation; }
    void SetLocalRotation(Quaternion q) { m_localRotation = q.Normalized(); }
    Vector3 localScale() const { return m_localScale; }
    void SetLocalScale(Vector3 s) { m_localScale = s; }
    Vector3 localEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { m_localRotation = Quaternion::Euler(degrees); }

    Vector3 position() const;
    void SetPosition(Vector3 world);
    Quaternion rotation() const;
    void SetRotation(Quaternion world);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    Vector3 lossyScale() const;

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    virtual bool IsRect() const { return false; }

private:
    friend class SceneObject;
    friend class Engine;
    friend class SceneManager;
    friend std::size_t& NodeSlot(Node* node);
    void DetachFromParent();

    SceneObject* m_owner;
    Node* m_parent = nullptr;
    SiblingList<Node, &NodeSlot> m_children;
    std::size_t m_slot = 0;  // place among the parent's children, or the scene's roots
    Vector3 m_localPosition{};
    Quaternion m_localRotation{};
    Vector3 m_localScale = Vector3::One();
};

// A node laid out as a rectangle inside its parent's rectangle (UI).
class RectNode : public Node {
public:
    using Node::Node;
    bool IsRect() const override { return true; }

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};

    Vector2 anchoredPosition() const { return {localPosition().x, localPosition().y}; }
    void SetAnchoredPosition(Vector2 p) { SetLocalPosition({p.x, p.y, localPosition().z}); }

    // The rectangle in local space (relative to the pivot), from the parent's rectangle when the
    // parent is a rect node, else from the anchors alone.
    Rect rect() const;
    Vector2 size() const { const Rect r = rect(); return {r.width, r.height}; }
    // Sets sizeDelta so that the rectangle has the given size on one axis (0 = x, 1 = y).
    void SetSizeWithCurrentAnchors(int axis, float size);
};

}  // namespace engine
