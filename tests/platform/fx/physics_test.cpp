// Physics queries on real Box2D worlds: point overlaps over box, circle and rotated polygon
// colliders, the nearest of several ray hits, colliders following their nodes, shapes Box2D
// cannot hold, and 3D rays against boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "platform/fx/physics2d.h"
#include "platform/fx/physics3d.h"
#include "platform/fx/polygon2d.h"
#include "support/engine_fixture.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using namespace fx;

// Supplies the tests with colliders placed in an engine world. Expected values that come without
// an explicit size rest on the colliders' defaults: a box of side 1 and a circle of radius 0.5.
class PhysicsTest : public testsupport::EngineTest {
protected:
    // The node gets its position and z angle before the component is added, so the collider starts
    // out in its final pose.
    template <class C>
    C* At(const char* name, Vector3 position, float angleZ = 0) {
        engine::SceneObject* o = engine::SceneObject::Create(name);
        o->node().SetPosition(position);
        o->node().SetLocalEulerAngles({0, 0, angleZ});
        return o->AddComponent<C>();
    }
};

TEST_F(PhysicsTest, OverlapPointOverBoxCircleAndRotatedPolygon) {
    auto* box = At<BoxCollider2D>("Box", {0, 0, 0});
    // Covers x from -1 to 1 and y from -0.5 to 0.5, hence (0.9, 0.4) is in while (1.1, 0) and (0,
    // 0.6) are out.
    box->SetSize({2, 1});
    auto* circle = At<CircleCollider2D>("Circle", {5, 0, 0});
    circle->SetRadius(1);
    // A thin triangle pointing along +x, turned 90 degrees so that it points along +y.
    auto* polygon = At<PolygonCollider2D>("Triangle", {10, 0, 0}, 90);
    // A quarter turn takes (x, y) to (-y, x), so the tip (3, 0) lands at world (10, 3) and the
    // base spans x 9.75 to 10.25. At height 1 the half width is 0.25 * 2/3, about 0.17, which
    // leaves (10.2, 1) outside.
    const Vector2 tri[] = {{0, -0.25f}, {3, 0}, {0, 0.25f}};
    polygon->SetPoints(tri);
    // The circle pair tells a true circle from its bounding square: (0.7, 0.7) from the centre is
    // 0.99 away and inside, (0.8, 0.8) is 1.13 away and outside, though both lie within the
    // square.
    struct Case {
        Vector2 point;
        Collider2D* expected;
    } cases[] = {
        {{0.9f, 0.4f}, box},  {{1.1f, 0}, nullptr},  {{0, 0.6f}, nullptr},   {{5.7f, 0.7f}, circle},
        {{5.8f, 0.8f}, nullptr}, {{10, 2.5f}, polygon}, {{12, 0}, nullptr},  // along +x it would be inside
        {{10.2f, 1}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Physics2D::OverlapPoint(c.point), c.expected) << c.point.x << "," << c.point.y;
    EXPECT_TRUE(polygon->OverlapPoint({10, 1}));
    // A layer mask without the object's layer finds nothing.
    box->sceneObject().SetLayer(5);
    // The mask holds one bit per layer. Inverting bit 5 selects the other layers, so the box on
    // layer 5 is passed over.
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}, ~(1 << 5)), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}, 1 << 5), box);
}

TEST_F(PhysicsTest, ARayAgainstSeveralCollidersReturnsTheNearest) {
    // Created farthest first, so a query that returned the first collider made, not the nearest,
    // would fail.
    auto* far = At<BoxCollider2D>("Far", {8, 0, 0});
    auto* near = At<CircleCollider2D>("Near", {3, 0, 0});
    auto* middle = At<BoxCollider2D>("Middle", {5, 0, 0});
    RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, near);
    // The circle at x 3 with radius 0.5 is met at 3 - 0.5 = 2.5, and its normal points back at the
    // ray's origin.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4);
    EXPECT_NEAR(hit.point.x, 2.5f, 1e-4);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4);
    // A disabled collider must drop out of queries at once, which leaves the middle box, met at 5
    // - 0.5 = 4.5.
    near->SetEnabled(false);
    hit = Physics2D::Raycast({0, 0}, {2, 0}, 20);  // the direction need not be of unit length
    EXPECT_EQ(hit.collider, middle);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4);
    // The fraction is the distance over the maximum length passed in, here 4.5 / 20 = 0.225, and
    // is not affected by the direction's length of 2.
    EXPECT_NEAR(hit.fraction, 4.5f / 20, 1e-5);
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 4));  // too short
    // From the other side the far box is nearest; from inside a collider the hit is at once.
    EXPECT_EQ(Physics2D::Raycast({20, 0}, {-1, 0}).collider, far);
    // The origin lies inside the middle box, which spans x 4.5 to 5.5. Such a hit reports a
    // distance of exactly 0, unlike the 3D ray, which ignores a box it starts in.
    hit = Physics2D::Raycast({5, 0.2f}, {1, 0});
    EXPECT_EQ(hit.collider, middle);
    EXPECT_EQ(hit.distance, 0);
    EXPECT_FALSE(Physics2D::Raycast({0, 3}, {1, 0}));
}

// No frame is run between a change and the query after it, so queries must pick up node changes by
// themselves.
TEST_F(PhysicsTest, MovingTurningAndScalingANodeMovesItsCollider) {
    auto* box = At<BoxCollider2D>("Crate", {0, 0, 0});
    EXPECT_TRUE(Physics2D::OverlapPoint({0.4f, 0}));
    box->node().SetPosition({4, 4, 0});
    EXPECT_EQ(Physics2D::OverlapPoint({0.4f, 0}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({4.4f, 4}), box);
    // The parent's move carries the child's collider along.
    engine::SceneObject* parent = engine::SceneObject::Create("Cart");
    box->node().SetParent(&parent->node());
    // The box keeps its place at (4, 4) under the parent, so this move puts its centre at (-6, 4).
    parent->node().SetPosition({-10, 0, 0});
    EXPECT_EQ(Physics2D::OverlapPoint({-5.6f, 4}), box);
    // Stretches the box to x -8 to -4. The point at -4.2 would miss the unscaled box, which ends
    // at -5.5.
    box->node().SetLocalScale({4, 1, 1});
    EXPECT_EQ(Physics2D::OverlapPoint({-4.2f, 4}), box);
    // The long side now runs along y from 2 to 6 and the box is only 1 wide in x, so the two probe
    // points swap their results.
    box->node().SetLocalEulerAngles({0, 0, 90});
    EXPECT_EQ(Physics2D::OverlapPoint({-4.2f, 4}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({-6, 5.8f}), box);
    // The local offset (0, 10) becomes (-10, 0) after the turn, moving the shape's centre to (-16,
    // 4).
    box->SetOffset({0, 10});  // an offset of the shape turns and scales with the node (now along -x)
    EXPECT_EQ(Physics2D::OverlapPoint({-6, 5.8f}), nullptr);
}

TEST_F(PhysicsTest, A3DRayFindsTheNearest2DColliderInItsPlane) {
    auto* back = At<BoxCollider2D>("Back", {0, 0, 5});
    auto* front = At<CircleCollider2D>("Front", {0.5f, 0, 2});
    // The ray meets each collider at that collider's own z. At x 0 it touches the circle exactly
    // on its rim (0.5 - 0.5), which counts as a hit, and the distance runs from z -10 to z 2.
    RaycastHit2D hit = Physics2D::GetRayIntersection({{0, 0, -10}, {0, 0, 1}});
    EXPECT_EQ(hit.collider, front);
    EXPECT_NEAR(hit.distance, 12, 1e-4);
    // At x -0.4 the ray passes beside the circle, which starts at x 0, and goes on to the box
    // behind it.
    hit = Physics2D::GetRayIntersection({{-0.4f, 0, -10}, {0, 0, 1}});
    EXPECT_EQ(hit.collider, back);
    EXPECT_FALSE(Physics2D::GetRayIntersection({{0, 0, -10}, {0, 0, 1}}, 11));
    // A ray along x stays at z -10 and so never reaches the plane of either collider.
    EXPECT_FALSE(Physics2D::GetRayIntersection({{0, 0, -10}, {1, 0, 0}}));
}

// A refused shape must leave the collider with no shapes at all, not with the one it had before.
// The refused colliders sit at the origin, so a single query there shows up anything left behind.
TEST_F(PhysicsTest, ShapesBox2DCannotHoldAreRefusedWithAWarning) {
    auto* flat = At<BoxCollider2D>("Flat", {0, 0, 0});
    flat->SetSize({0, 1});
    EXPECT_EQ(flat->shapeCount(), 0);
    auto* nanBox = At<BoxCollider2D>("NaN box", {0, 0, 0});
    nanBox->SetSize({std::nanf(""), 1});
    EXPECT_EQ(nanBox->shapeCount(), 0);
    auto* dot = At<CircleCollider2D>("Dot", {0, 0, 0});
    dot->SetRadius(0);
    EXPECT_EQ(dot->shapeCount(), 0);
    auto* line = At<PolygonCollider2D>("Line", {0, 0, 0});
    // Four points, but they lie on one line and enclose no area.
    const Vector2 collinear[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    line->SetPoints(collinear);
    EXPECT_EQ(line->shapeCount(), 0);
    auto* bowtie = At<PolygonCollider2D>("Bowtie", {0, 0, 0});
    // The first edge, along y = x, meets the third, from (2, 0) to (0, 1), at (2/3, 2/3).
    const Vector2 crossing[] = {{0, 0}, {2, 2}, {2, 0}, {0, 1}};
    bowtie->SetPoints(crossing);
    EXPECT_EQ(bowtie->shapeCount(), 0);
    auto* tiny = At<PolygonCollider2D>("Tiny", {0, 0, 0});
    // The corners are 0.001 apart, closer than Box2D's default linear slop of 0.005, so they
    // cannot make a usable polygon.
    const Vector2 specks[] = {{0, 0}, {0.001f, 0}, {0, 0.001f}};
    tiny->SetPoints(specks);
    EXPECT_EQ(tiny->shapeCount(), 0);
    auto* nanPoly = At<PolygonCollider2D>("NaN polygon", {0, 0, 0});
    const Vector2 bad[] = {{0, 0}, {1, 0}, {std::nanf(""), 1}};
    nanPoly->SetPoints(bad);
    EXPECT_EQ(nanPoly->shapeCount(), 0);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
    for (const char* why : {"size is zero", "radius is zero", "fewer than 3", "crosses itself", "not a finite"})
        EXPECT_TRUE(LoggedContains(engine::LogType::Warning, why)) << why;
    // A squashed-to-nothing scale refuses a polygon that was fine.
    auto* squashed = At<PolygonCollider2D>("Squashed", {20, 0, 0});
    // No points were set, so this single shape is the polygon collider's default outline.
    EXPECT_EQ(squashed->shapeCount(), 1);
    squashed->node().SetLocalScale({1, 0, 1});
    EXPECT_EQ(squashed->shapeCount(), 0);
    // A node at a position that is not finite keeps its collider where it was.
    auto* lost = At<CircleCollider2D>("Lost", {30, 0, 0});
    EXPECT_EQ(Physics2D::OverlapPoint({30, 0}), lost);
    // The circle stays at x 30 because its last good position is kept, and the bad one is reported
    // as a warning.
    lost->node().SetPosition({std::nanf(""), 0, 0});
    EXPECT_EQ(Physics2D::OverlapPoint({30, 0}), lost);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "not at a finite position"));
    // Bad query input hits nothing.
    EXPECT_EQ(Physics2D::OverlapPoint({std::nanf(""), 0}), nullptr);
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, 0}));
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, -1));
}

TEST_F(PhysicsTest, PolygonsOfManyPointsOrConcaveAreCutIntoPieces) {
    auto* round = At<PolygonCollider2D>("Round", {0, 0, 0});
    std::vector<Vector2> ring;
    // Twelve points counterclockwise on the unit circle, 30 degrees apart and starting at (1, 0).
    // That is more than the 8 vertices Box2D allows in one polygon by default.
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) * 2 * 3.14159265f / 12;
        ring.push_back({std::cos(a), std::sin(a)});
    }
    round->SetPoints(ring);
    EXPECT_EQ(round->shapeCount(), 10);  // a 12-gon is 10 triangles
    EXPECT_TRUE(round->OverlapPoint({0.9f, 0}));
    EXPECT_FALSE(round->OverlapPoint({1.01f, 0}));
    // An L shape, given clockwise: the notch stays empty.
    auto* ell = At<PolygonCollider2D>("Ell", {10, 0, 0});
    const Vector2 l[] = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
    ell->SetPoints(l);
    // Six corners make 6 - 2 = 4 triangles. The check is a lower bound, so a finer cut passes too.
    EXPECT_GE(ell->shapeCount(), 4);
    EXPECT_TRUE(ell->OverlapPoint({10.5f, 1.5f}));
    EXPECT_TRUE(ell->OverlapPoint({11.5f, 0.5f}));
    EXPECT_FALSE(ell->OverlapPoint({11.5f, 1.5f}));
    // The splitter on its own: repeated points are dropped, a square stays one piece.
    const Vector2 square[] = {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0.5f, 1}, {0, 1}};
    const ConvexPieces pieces = SplitIntoConvexPieces(square);
    // The second (1, 0) is a repeat and (0.5, 1) lies on the straight top edge, so six points come
    // down to the four corners.
    ASSERT_EQ(pieces.pieces.size(), 1u);
    EXPECT_EQ(pieces.pieces[0].size(), 4u);
}

TEST_F(PhysicsTest, EachSceneHasItsWorldAndDestroyedCollidersLeaveIt) {
    auto* here = At<BoxCollider2D>("Here", {0, 0, 0});
    engine::Scene* other = engine::SceneManager::CreateScene("Other");
    engine::SceneManager::SetActiveScene(other);
    auto* there = At<BoxCollider2D>("There", {0, 0, 0});
    // Both boxes sit at the origin of different scenes. The query gathers hits from each scene's
    // world, not only from the active one.
    EXPECT_EQ(Physics2D::OverlapPointAll({0, 0}).size(), 2u);
    EXPECT_EQ(Physics2D::worldCount(), 2);
    engine::Destroy(&there->sceneObject());
    // Destroy takes effect with the frame, and the emptied world goes with its last collider
    // although its scene still exists. DestroyImmediate below needs no frame.
    Frames(1);
    EXPECT_EQ(Physics2D::worldCount(), 1);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), here);
    engine::DestroyImmediate(&here->sceneObject());
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
    EXPECT_EQ(Physics2D::worldCount(), 0);
}

TEST_F(PhysicsTest, A3DRayHitsTheNearestTurnedAndScaledBox) {
    engine::SceneObject* a = engine::SceneObject::Create("A");
    a->node().SetPosition({0, 0, 10});
    auto* boxA = a->AddComponent<BoxCollider>();
    engine::SceneObject* b = engine::SceneObject::Create("B");
    b->node().SetPosition({0, 0, 5});
    b->node().SetLocalScale({2, 2, 2});
    b->node().SetLocalEulerAngles({0, 45, 0});
    auto* boxB = b->AddComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider, boxB);
    // A cube of side 2 turned 45 degrees about y: its edge faces the ray at 5 - sqrt(2).
    EXPECT_NEAR(hit.distance, 5 - std::sqrt(2.0f), 1e-4);
    // The ray strikes the edge shared by two faces, and either may be reported. Their normals
    // differ in the sign of x, hence the absolute value.
    EXPECT_NEAR(std::fabs(hit.normal.x), std::sqrt(0.5f), 1e-3);
    b->SetActive(false);
    // With B inactive the ray reaches A's near face at 10 - 0.5 = 9.5. The direction has length 3,
    // yet the distance stays in world units.
    ASSERT_TRUE(Physics::Raycast({{0, 0, 0}, {0, 0, 3}}, hit));
    EXPECT_EQ(hit.collider, boxA);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4);
    EXPECT_NEAR(hit.normal.z, -1, 1e-5);
    EXPECT_NEAR(hit.point.z, 9.5f, 1e-4);
    EXPECT_FALSE(Physics::Raycast({{0, 0, 0}, {0, 0, 1}}, hit, 9));
    EXPECT_FALSE(Physics::Raycast({{0, 0, 10}, {0, 0, 1}}, hit));  // from inside
    EXPECT_FALSE(Physics::Raycast({{0, 0, 0}, {0, 0, 0}}, hit));
    EXPECT_FALSE(Physics::Raycast({{std::nanf(""), 0, 0}, {0, 0, 1}}, hit));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[Physics] Raycast"));
}

}  // namespace
