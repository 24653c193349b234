// RaycastWithHit: the hit records of 3D and 2D ray casts as return values, and empty records.
#include <gtest/gtest.h>

#include "platform/engine/scene_object.h"
#include "platform/fx/physics2d.h"
#include "platform/fx/physics3d.h"
#include "presentation/raycast_with_hit.h"
#include "support/engine_fixture.h"

namespace {

// Casts rays at a 3D box and a 2D box and checks the returned records. A miss comes back as a
// record with a null collider, so callers test the collider before they use the rest.
class RaycastWithHitTest : public testsupport::EngineTest {};

TEST_F(RaycastWithHitTest, HitsComeBackAsRecordsAndMissesAsEmptyOnes) {
    engine::SceneObject* cube = engine::SceneObject::Create("Cube");
    cube->node().SetPosition({0, 0, 10});
    auto* box = cube->AddComponent<fx::BoxCollider>();
    engine::SceneObject* card = engine::SceneObject::Create("Card");
    card->node().SetPosition({3, 0, 4});
    auto* square = card->AddComponent<fx::BoxCollider2D>();
    card->SetLayer(2);

    fx::RaycastHit hit = RaycastWithHit::Raycast({{0, 0, 0}, {0, 0, 1}});
    EXPECT_EQ(hit.collider, box);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4);
    // The cube's near face is at 10 - 0.5 = 9.5, beyond a length of 5. The next cast is long
    // enough, but ~1 leaves out layer 0, where the cube is.
    EXPECT_EQ(RaycastWithHit::RaycastWithLengthAndLayerMask({{0, 0, 0}, {0, 0, 1}}, 5, -1).collider, nullptr);
    EXPECT_EQ(RaycastWithHit::RaycastWithLengthAndLayerMask({{0, 0, 0}, {0, 0, 1}}, 50, ~1).collider, nullptr);
    const fx::RaycastHit miss = RaycastWithHit::Raycast({{5, 5, 0}, {0, 0, 1}});
    EXPECT_EQ(miss.collider, nullptr);
    EXPECT_EQ(miss.distance, 0);

    fx::RaycastHit2D hit2 = RaycastWithHit::Raycast2D({0, 0}, {1, 0});
    EXPECT_EQ(hit2.collider, square);
    EXPECT_NEAR(hit2.distance, 2.5f, 1e-4);
    hit2 = RaycastWithHit::Raycast2DWithLengthAndLayerMask({{3, 0, -10}, {0, 0, 1}}, 20, 1 << 2);
    EXPECT_EQ(hit2.collider, square);
    // This ray runs along z and meets the card in its plane: from -10 to 4 is 14, within the
    // length of 20. The mask 1 << 2 picks the card's layer.
    EXPECT_NEAR(hit2.distance, 14, 1e-4);
    EXPECT_EQ(RaycastWithHit::Raycast2DWithLengthAndLayerMask({{3, 0, -10}, {0, 0, 1}}, 20, 1 << 3).collider, nullptr);
    EXPECT_EQ(RaycastWithHit::Raycast2D({0, 0}, {0, 0}).collider, nullptr);  // logged, empty
}

}  // namespace
