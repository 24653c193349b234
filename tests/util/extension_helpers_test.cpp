// The extension helpers on scene nodes and engine objects, the two-level map and EnumExt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/content/assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/tween.h"
#include "support/engine_fixture.h"
#include "util/engine_object_ext.h"
#include "util/enum_ext.h"
#include "util/multi_key_dictionary.h"
#include "util/transform_ext.h"

namespace {

using engine::Node;
using engine::SceneObject;
using engine::Vector3;

// Compares by component, so a failure names the axis that is off; eps is an absolute tolerance,
// the same for each axis.
void ExpectNear(Vector3 actual, Vector3 expected, float eps = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// The same rotation: |dot| of the quaternions is 1.
void ExpectSameRotation(engine::Quaternion a, engine::Quaternion b) {
    // A quaternion and its negation describe the same rotation, and their dot product is -1; the
    // absolute value accepts both.
    EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-4f);
}

class ExtensionTest : public testsupport::EngineTest {
protected:
    // Without a parent the object becomes a root. With rect set it also gets the rectangle node
    // that the UI helpers work on.
    SceneObject* Make(const std::string& name, SceneObject* parent = nullptr, bool rect = false) {
        SceneObject::CreateOptions options;
        options.parent = parent ? &parent->node() : nullptr;
        options.rect = rect;
        return SceneObject::Create(name, options);
    }
};

// The parent sits at (10, 20, 30), so world and local coordinates differ and a setter that mixed
// up the two spaces would be caught.
TEST_F(ExtensionTest, SingleCoordinatesKeepTheOthersInWorldAndLocalSpace) {
    SceneObject* parent = Make("parent");
    parent->node().SetLocalPosition({10, 20, 30});
    SceneObject* child = Make("child", parent);
    child->node().SetLocalPosition({1, 2, 3});
    Node* n = &child->node();

    TransformExt::SetPosX(n, 100);
    // The child starts at world (11, 22, 33), parent plus local offset; only x is replaced.
    ExpectNear(n->position(), {100, 22, 33});
    TransformExt::SetPosY(n, 200);
    TransformExt::SetPosZ(n, 300);
    ExpectNear(n->position(), {100, 200, 300});
    TransformExt::SetPosXY(n, 5, 6);
    ExpectNear(n->position(), {5, 6, 300});
    // The world setters move the local position along: (5, 6, 300) minus the parent's (10, 20, 30)
    // is (-5, -14, 270).
    ExpectNear(n->localPosition(), {-5, -14, 270});

    TransformExt::SetLocalPosX(n, 1);
    TransformExt::SetLocalPosY(n, 2);
    TransformExt::SetLocalPosZ(n, 3);
    ExpectNear(n->localPosition(), {1, 2, 3});
    TransformExt::SetLocalPosXY(n, 7, 8);
    ExpectNear(n->localPosition(), {7, 8, 3});

    TransformExt::SetLocalScale(n, 2);
    ExpectNear(n->localScale(), {2, 2, 2});
    TransformExt::SetLocalScaleX(n, 3);
    TransformExt::SetLocalScaleY(n, 4);
    ExpectNear(n->localScale(), {3, 4, 2});
    // The single argument goes to both x and y, while z keeps the 2 from the uniform scale above.
    TransformExt::SetLocalScaleXY(n, 5);
    ExpectNear(n->localScale(), {5, 5, 2});

    // This helper takes the scene object, the ones below take its node; both act on the same
    // child.
    OrvoEngineObjectExtention::SetPos(child, 1, 1, 1);
    const Vector3 p = OrvoEngineObjectExtention::GetPos(child);
    ExpectNear(p, {1, 1, 1});
    OrvoEngineObjectExtention::SetPosition(n, 4, 5, 6);
    ExpectNear(n->position(), {4, 5, 6});
    OrvoEngineObjectExtention::SetLocalScale(n, 1, 2, 3);
    ExpectNear(n->localScale(), {1, 2, 3});
    OrvoEngineObjectExtention::SetLocalRotation(n, 0, 90, 0);
    ExpectSameRotation(n->localRotation(), engine::Quaternion::Euler({0, 90, 0}));

    // Null nodes are ignored.
    TransformExt::SetPosX(nullptr, 1);
    OrvoEngineObjectExtention::SetPos(nullptr, 1, 2, 3);
    // For a missing object the getter returns the zero vector, so a caller cannot tell it from an
    // object at the origin.
    ExpectNear(OrvoEngineObjectExtention::GetPos(nullptr), {0, 0, 0});
}

TEST_F(ExtensionTest, RectangleCoordinates) {
    SceneObject* ui = Make("ui", nullptr, true);
    engine::RectNode* r = ui->rectNode();
    // Fatal, because the rest of the test dereferences the rectangle node.
    ASSERT_NE(r, nullptr);
    r->SetAnchoredPosition({1, 2});
    TransformExt::SetAnchoredPosX(r, 10);
    EXPECT_EQ(r->anchoredPosition(), (engine::Vector2{10, 2}));
    TransformExt::SetAnchoredPosY(r, 20);
    EXPECT_EQ(r->anchoredPosition(), (engine::Vector2{10, 20}));
    TransformExt::SetAnchoredPosXY(r, -1, -2);
    EXPECT_EQ(r->anchoredPosition(), (engine::Vector2{-1, -2}));
    // Both sides start with distinct values, so writing the wrong one, or both, would show.
    r->sizeDelta = {100, 50};
    TransformExt::SetSizeDeltaWidth(r, 30);
    EXPECT_EQ(r->sizeDelta, (engine::Vector2{30, 50}));
    TransformExt::SetSizeDeltaHeight(r, 40);
    EXPECT_EQ(r->sizeDelta, (engine::Vector2{30, 40}));
}

TEST_F(ExtensionTest, SetLocalRotationZKeepsTheXRotation) {
    SceneObject* o = Make("o");
    o->node().SetLocalEulerAngles({30, 0, 0});
    // Only z is given; the x tilt of 30 has to be read back from the node and combined with it.
    TransformExt::SetLocalRotationZ(&o->node(), 45);
    ExpectSameRotation(o->node().localRotation(), engine::Quaternion::Euler({30, 0, 45}));
    const Vector3 e = o->node().localEulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.z, 45, 1e-3);
}

TEST_F(ExtensionTest, SetTransformCopiesWorldPlacementAndOptionallyScale) {
    SceneObject* target = Make("target");
    target->node().SetPosition({1, 2, 3});
    target->node().SetRotation(engine::Quaternion::Euler({0, 0, 90}));
    target->node().SetLocalScale({2, 2, 2});
    SceneObject* parent = Make("parent");
    // The offset parent makes the copy meaningful: with local coordinates copied instead, the
    // object would land at (6, 7, 8), not (1, 2, 3).
    parent->node().SetPosition({5, 5, 5});
    SceneObject* o = Make("o", parent);
    // With the last argument false the scale stays at its initial 1; the second call below, with
    // true, takes over the target's 2.
    OrvoEngineObjectExtention::SetTransform(&o->node(), &target->node(), false);
    ExpectNear(o->node().position(), {1, 2, 3});
    ExpectSameRotation(o->node().rotation(), target->node().rotation());
    ExpectNear(o->node().localScale(), {1, 1, 1});
    OrvoEngineObjectExtention::SetTransform(&o->node(), &target->node(), true);
    ExpectNear(o->node().localScale(), {2, 2, 2});
}

TEST_F(ExtensionTest, DestroyAllChildrenCountsThemUntilTheFrameEndsRemoveChildrenAtOnce) {
    SceneObject* a = Make("a");
    // A Ref turns false once its object is destroyed, so it can be tested afterwards where a raw
    // pointer would dangle.
    engine::Ref<SceneObject> a1 = Make("a1", a);
    Make("a2", a);
    Make("a3", a);
    TransformExt::DestroyAllChildren(&a->node());
    // Destruction is deferred, so code that runs in the same frame still sees and counts the old
    // children.
    EXPECT_EQ(a->node().ChildCount(), 3);
    Frames(1);
    EXPECT_EQ(a->node().ChildCount(), 0);
    EXPECT_FALSE(a1);

    SceneObject* b = Make("b");
    engine::Ref<SceneObject> b1 = Make("b1", b);
    Make("b2", b);
    OrvoEngineObjectExtention::RemoveChildren(b);
    // Here the children leave the parent immediately, so new ones can be added in the same frame
    // without mixing with the old. The objects themselves are checked for destruction only after a
    // frame.
    EXPECT_EQ(b->node().ChildCount(), 0);
    Frames(1);
    EXPECT_FALSE(b1);
    EXPECT_EQ(b->node().ChildCount(), 0);

    engine::Ref<SceneObject> c = Make("c");
    EXPECT_FALSE(OrvoEngineObjectExtention::IsNull(c.Get()));
    OrvoEngineObjectExtention::RemoveSelf(c.Get());
    Frames(1);
    // Two kinds of missing object give true: a reference whose object has been destroyed and a
    // plain null pointer.
    EXPECT_TRUE(OrvoEngineObjectExtention::IsNull(c));
    EXPECT_TRUE(OrvoEngineObjectExtention::IsNull(static_cast<engine::Object*>(nullptr)));
}

TEST_F(ExtensionTest, SetLayerRecursivelyReachesEveryDescendant) {
    SceneObject* root = Make("root");
    SceneObject* child = Make("child", root);
    SceneObject* grandchild = Make("grandchild", child);
    // An unrelated root shows that the change stays inside the given subtree.
    SceneObject* other = Make("other");
    TransformExt::SetLayerRecursively(&root->node(), 5);
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(child->layer(), 5);
    EXPECT_EQ(grandchild->layer(), 5);
    EXPECT_EQ(other->layer(), 0);
}

// The duration of 2 seconds is the time for one full turn, so the speed is 180 degrees per second.
// The initial x tilt of 30 degrees shows that the spin is added to the starting rotation rather
// than replacing it.
TEST_F(ExtensionTest, RotateLoopSpinsClockwiseForeverAndEndsWithItsObject) {
    engine::Ref<SceneObject> o = Make("spinner");
    o->node().SetLocalEulerAngles({30, 0, 0});
    const engine::Quaternion start = o->node().localRotation();
    engine::Tween tween = TransformExt::DORotateLoop(&o->node(), 2.0f);
    EXPECT_TRUE(tween.IsActive());
    Frames(10, 0.1f);  // one second: half a turn
    // The spin is multiplied on the right of the start rotation, which turns the object about its
    // own tilted z axis. Half a turn looks the same in both directions, so this check alone does
    // not prove the direction.
    ExpectSameRotation(o->node().localRotation(), start * engine::Quaternion::AngleAxis(-180, {0, 0, 1}));
    Frames(15, 0.1f);  // 2.5 s: a turn and a quarter
    // 2.5 s at 180 degrees per second is -450 degrees, which equals -90. A counter-clockwise spin
    // would be at +90 and fail.
    ExpectSameRotation(o->node().localRotation(), start * engine::Quaternion::AngleAxis(-90, {0, 0, 1}));
    // Clockwise: a little later the z turn has gone further negative.
    const engine::Quaternion before = o->node().localRotation();
    Frames(1, 0.1f);
    // One frame of 0.1 s is 18 degrees.
    ExpectSameRotation(o->node().localRotation(), before * engine::Quaternion::AngleAxis(-18, {0, 0, 1}));
    // The loop has no end of its own, so the test checks that destroying the object also ends the
    // tween.
    engine::Destroy(o.Get());
    Frames(2, 0.1f);
    EXPECT_FALSE(tween.IsActive());
    // A null node gives an inactive tween, so the caller can still query the result.
    EXPECT_FALSE(TransformExt::DORotateLoop(nullptr, 1).IsActive());
}

TEST_F(ExtensionTest, EncodeToPngDataRoundTrips) {
    std::vector<std::uint8_t> pixels;
    // Six RGBA pixels whose red values run from 0 to 200 in steps of 40. They all differ, so
    // swapped rows or columns would show in the round trip.
    for (int i = 0; i < 3 * 2; ++i) pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i * 40), 7, 200, 255});
    content::Texture2D texture(3, 2, pixels);
    const std::vector<std::uint8_t> png = OrvoEngineObjectExtention::EncodeToPNGData(&texture);
    // The PNG signature alone takes 8 bytes, so a real image must be longer; its first two bytes
    // are checked next.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[0], 137);
    EXPECT_EQ(png[1], 'P');
    auto decoded = content::Texture2D::Decode(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 3);
    EXPECT_EQ(decoded->height(), 2);
    EXPECT_EQ(decoded->pixels(), pixels);
    EXPECT_TRUE(OrvoEngineObjectExtention::EncodeToPNGData(nullptr).empty());
    // A 4 by 4 RGBA image needs 64 bytes and this one has 3. The helper reports that with an empty
    // result and a logged error.
    content::Texture2D broken(4, 4, std::vector<std::uint8_t>(3));
    EXPECT_TRUE(OrvoEngineObjectExtention::EncodeToPNGData(&broken).empty());
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "EncodeToPNGData"));
}

// The order matters: lookups come before and after the first indexing, to separate what creates an
// entry from what only looks.
TEST(MultiKeyDictionaryTest, IndexingCreatesAnEmptyInnerMap) {
    MultiKeyDictionary<std::string, int, std::string> d;
    EXPECT_FALSE(d.ContainsKey("a", 1));
    EXPECT_TRUE(d["a"].empty());  // created and stored
    EXPECT_TRUE(d.ContainsKey("a"));
    // The outer key now exists, but its inner map is still empty.
    EXPECT_FALSE(d.ContainsKey("a", 1));
    d["a"][1] = "one";
    d["b"][2] = "two";
    EXPECT_TRUE(d.ContainsKey("a", 1));
    EXPECT_FALSE(d.ContainsKey("a", 2));
    EXPECT_FALSE(d.ContainsKey("c", 1));
    EXPECT_FALSE(d.ContainsKey("c"));  // ContainsKey never creates
    // The size counts outer keys, here "a" and "b"; the lookups of "c" added nothing.
    EXPECT_EQ(d.size(), 2u);
    d.erase("a");
    EXPECT_FALSE(d.ContainsKey("a", 1));
}

// High is 2^33 + 5. Since 2^33 is a multiple of 2^32, the low 32 bits hold just 5.
enum class Wide : std::int64_t { Low = -3, High = (1ll << 33) + 5 };
enum Plain { Zero, One, Two };

TEST(EnumExtTest, GetValueIsTheNumber) {
    EXPECT_EQ(EnumExt::GetValue(Wide::Low), -3);
    EXPECT_EQ(EnumExt::GetValue(Wide::High), 5);  // low 32 bits, as a cast gives
    EXPECT_EQ(EnumExt::GetValue(Two), 2);
}

}  // namespace
