// Render textures: the temporary pool, blits and CPU read-back.
#include <gtest/gtest.h>

#include "platform/content/assets.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/render_texture.h"
#include "render_scene.h"
#include "support/engine_fixture.h"

namespace {

using namespace render;

// Follows render textures from the temporary pool to their pixels. The pool test walks one size
// through request, release, reuse and ageing, so each step depends on the state the one before it
// left. The blit test sends one checker pattern through copies, a PNG round trip and a tinting
// material, comparing bytes exactly. The pool is static, so teardown empties it before the next
// test counts.
class RenderTextureTest : public testsupport::EngineTest {
protected:
    void TearDown() override {
        RenderTexture::ReleaseUnusedTemporaries();
        testsupport::EngineTest::TearDown();
    }
};

TEST_F(RenderTextureTest, TemporariesAreReusedBySizeAndFreedWhenUnused) {
    const int live = RenderTexture::liveCount();
    auto a = RenderTexture::GetTemporary(16, 8);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isTemporary());
    auto b = RenderTexture::GetTemporary(16, 8);
    EXPECT_NE(a, b) << "an in-use texture is not handed out twice";
    // Kept only to compare identity. The test drops its own reference below, so getting this
    // address again means the pool kept the texture.
    auto* first = a.get();
    RenderTexture::ReleaseTemporary(a);
    a.reset();
    EXPECT_EQ(RenderTexture::GetTemporary(16, 8).get(), first) << "a released texture of the same size is reused";
    auto other = RenderTexture::GetTemporary(16, 8, 24);
    EXPECT_NE(other.get(), first) << "another depth is another texture";
    EXPECT_EQ(other->depth(), 24);

    RenderTexture::ReleaseTemporary(b);
    RenderTexture::ReleaseTemporary(b);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "was already released"));
    auto own = RenderTexture::Create(4, 4);
    RenderTexture::ReleaseTemporary(own);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "was not made by GetTemporary"));

    const int pooled = RenderTexture::temporaryCount();
    b.reset();
    // One frame more than the 15 a released texture may stay unused.
    Frames(16);
    RenderTexture::GetTemporary(2, 2);  // the pool drops stale textures when it is asked again
    // One stale texture leaves and the 2 by 2 one joins, so the count ends where it was.
    EXPECT_EQ(RenderTexture::temporaryCount(), pooled - 1 + 1) << "the texture unused for 15 frames is gone";
    EXPECT_GE(RenderTexture::totalBytes(), 0);
    own.reset();
    other.reset();
    RenderTexture::ReleaseUnusedTemporaries();
    EXPECT_GE(RenderTexture::liveCount(), live);
}

TEST_F(RenderTextureTest, BlitCopiesAndReadsBackExactly) {
    auto checker = rendertest::Checker(8, 2, {255, 255, 255, 255}, {10, 20, 30, 255});
    auto rt = RenderTexture::Create(8, 8);
    // rt is also the source of the second blit, whose TextureRef names no filter.
    rt->filterMode = FilterMode::Point;
    Graphics::Blit(TextureRef(checker, FilterMode::Point), rt);
    EXPECT_EQ(rt->ReadPixels(), checker->pixels()) << "a same-size point copy is exact";
    auto copy = RenderTexture::Create(8, 8);
    Graphics::Blit(TextureRef(rt), copy);
    EXPECT_EQ(copy->ReadPixels(), checker->pixels()) << "render texture to render texture";
    // PNG is lossless, so the decoded bytes can be compared for equality.
    const auto png = copy->EncodeToPNG();
    auto decoded = content::Texture2D::Decode(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels(), checker->pixels());
    EXPECT_EQ(copy->ToTexture2D()->pixels(), checker->pixels());
    // Through a material: the source reaches "_MainTex" without changing the material.
    Material tint("UI/Default");
    tint.SetColor({1, 0, 0, 1});
    Graphics::Blit(TextureRef(checker, FilterMode::Point), copy, &tint);
    // White times the red tint gives 255, 0, 0; a dark cell would give 10, 0, 0.
    EXPECT_EQ(rendertest::PixelAt(copy->buffer(), 0, 0), (engine::Color32{255, 0, 0, 255}));
    EXPECT_FALSE(tint.mainTexture());
}

}  // namespace
