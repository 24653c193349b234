// Physics2DExtensions: the first 2D collider at a point, by a point or by its coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/scene_object.h"
#include "platform/fx/physics2d.h"
#include "support/engine_fixture.h"
#include "util/physics2d_extensions.h"

namespace {

// Runs the point query against one circle collider centred at (2, 2): points inside return that
// component, while an outside point, a NaN coordinate and the centre after destruction give null.
class Physics2DExtensionsTest : public testsupport::EngineTest {};

TEST_F(Physics2DExtensionsTest, TheFirstColliderAtThePointOrNone) {
    engine::SceneObject* o = engine::SceneObject::Create("Button");
    o->node().SetPosition({2, 2, 0});
    auto* circle = o->AddComponent<fx::CircleCollider2D>();
    // Offsets of 0.3 on both axes lie about 0.42 from the centre; (3, 3) lies about 1.41 away.
    EXPECT_EQ(Physics2DExtensions::OverlapPoint(engine::Vector2{2.3f, 2.3f}), circle);
    EXPECT_EQ(Physics2DExtensions::OverlapPoint(2.3f, 1.7f), circle);
    EXPECT_EQ(Physics2DExtensions::OverlapPoint(3, 3), nullptr);
    EXPECT_EQ(Physics2DExtensions::OverlapPoint(std::nanf(""), 0), nullptr);
    engine::DestroyImmediate(o);
    EXPECT_EQ(Physics2DExtensions::OverlapPoint(2, 2), nullptr);
}

}  // namespace
