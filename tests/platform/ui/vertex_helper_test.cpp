// The vertex helper as data: what goes in comes out of the streams, the triangle stream and the
// mesh; bad indices are refused rather than drawn.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/render/mesh.h"
#include "platform/ui/vertex_helper.h"
#include "support/engine_fixture.h"

namespace {

using ui::UIVertex;
using ui::VertexHelper;

// Feeds hand-made vertices into a VertexHelper and reads them back as indices, as an expanded
// stream, as single vertices and as a mesh. V derives uv0 from the position and fills uv1 with
// four different numbers, so a swapped vertex or a lost component shows up in the comparisons. The
// last test covers a triangle that names a missing vertex, where filling the mesh must fail.
UIVertex V(float x, float y, std::uint8_t r = 255) {
    UIVertex v;
    v.position = {x, y, 0};
    v.color = {r, 0, 0, 255};
    v.uv0 = {x / 10, y / 10, 0, 0};
    v.uv1 = {1, 2, 3, 4};
    return v;
}

TEST(VertexHelper, QuadBecomesTwoTrianglesSharingTheDiagonal) {
    VertexHelper vh;
    const std::array<UIVertex, 4> quad{V(0, 0), V(0, 10), V(10, 10), V(10, 0)};
    vh.AddUIVertexQuad(quad);
    EXPECT_EQ(vh.currentVertCount(), 4);
    EXPECT_EQ(std::vector<int>(vh.indices().begin(), vh.indices().end()), (std::vector<int>{0, 1, 2, 2, 3, 0}));

    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    ASSERT_EQ(stream.size(), 6u);
    // The stream holds one vertex per index, so with indices 0, 1, 2, 2, 3, 0 entry 3 is corner 2
    // again and entry 5 is corner 0.
    EXPECT_EQ(stream[3], quad[2]);
    EXPECT_EQ(stream[5], quad[0]);
}

TEST(VertexHelper, StreamsRoundTripThroughSetAndPopulate) {
    VertexHelper vh;
    const std::vector<UIVertex> tri{V(0, 0), V(5, 5), V(5, 0)};
    vh.AddUIVertexTriangleStream(tri);
    vh.AddUIVertexStream(tri, std::vector<int>{0, 2, 1});
    // Indices passed to AddUIVertexStream count from the first vertex of that call. Three vertices
    // are already stored, so 0, 2, 1 becomes 3, 5, 4.
    EXPECT_EQ(std::vector<int>(vh.indices().begin(), vh.indices().end()), (std::vector<int>{0, 1, 2, 3, 5, 4}));

    UIVertex v = V(7, 7, 9);
    v.normal = {0, 1, 0};
    v.tangent = {0, 0, 1, 1};
    vh.SetUIVertex(v, 4);
    UIVertex back;
    vh.PopulateUIVertex(back, 4);
    EXPECT_EQ(back, v);

    render::Mesh mesh;
    ASSERT_TRUE(vh.FillMesh(mesh));
    EXPECT_EQ(mesh.vertexCount(), 6);
    EXPECT_EQ(mesh.triangleCount(), 2);
    // Vertex 4 was replaced above, yet V gives uv1 = {1, 2, 3, 4} each time, so w is 4.
    EXPECT_EQ(mesh.uv(1)[4].w, 4.0f);
    EXPECT_EQ(mesh.colors()[4].r, 9);
    EXPECT_EQ(mesh.normals()[4].y, 1.0f);

    // A standalone mesh read back into a helper gives the same vertices.
    VertexHelper again(mesh);
    UIVertex fromMesh;
    again.PopulateUIVertex(fromMesh, 4);
    EXPECT_EQ(fromMesh, v);
    EXPECT_EQ(again.currentIndexCount(), 6);
}

class VertexHelperBadInput : public testsupport::EngineTest {};

TEST_F(VertexHelperBadInput, IndexOutsideTheVerticesLeavesTheMeshEmptyAndLogs) {
    VertexHelper vh;
    vh.AddVert({0, 0, 0}, {255, 255, 255, 255}, {});
    vh.AddVert({1, 0, 0}, {255, 255, 255, 255}, {});
    vh.AddTriangle(0, 1, 2);
    render::Mesh mesh;
    // The mesh starts with one vertex, so a count of 0 afterwards proves that a failed fill clears
    // old content.
    mesh.AddVertex({9, 9, 9}, {}, {});
    EXPECT_FALSE(vh.FillMesh(mesh));
    EXPECT_EQ(mesh.vertexCount(), 0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "index 2 outside 2 vertices"));

    UIVertex v;
    vh.PopulateUIVertex(v, 5);  // logged, v untouched
    EXPECT_EQ(v, UIVertex::simpleVert());
    vh.Clear();
    EXPECT_EQ(vh.currentVertCount(), 0);
    EXPECT_EQ(vh.currentIndexCount(), 0);
}

}  // namespace
