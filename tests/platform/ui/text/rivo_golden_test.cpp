// Pictures of the rich-text element drawn by the software rasteriser with the distance-field
// shader: an outlined text at two sizes, an underlay, and a link's region.
#include <gtest/gtest.h>

#include <memory>

#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/shader.h"
#include "platform/ui/rivo_font_asset.h"
#include "platform/ui/rivo_text.h"
#include "text_fixture.h"
#include "text_golden.h"

namespace {

// Draws `text` with its origin (the rectangle's top-left corner) at (x, y) of the picture.
void Draw(render::DrawList& list, const ui::RivoText& text, render::Mesh& mesh, const render::Material& material, float x, float y) {
    text.FillMesh(mesh);
    list.Add({.mesh = &mesh, .material = &material, .localToWorld = engine::Matrix4x4::Translate({x, y, 0})});
}

// A fresh asset per picture: where glyphs land in the atlas (and so the sampling's rounding) must
// not depend on which tests ran before.
std::shared_ptr<ui::RivoFontAsset> FreshAsset() {
    std::string error;
    auto asset = ui::RivoFontAsset::LoadFile(texttest::DEJAVU_SANS, 0, &error);
    EXPECT_TRUE(asset) << error;
    return asset;
}

std::unique_ptr<ui::RivoText> Label(const std::shared_ptr<ui::RivoFontAsset>& asset, const char* s, float size,
                                    engine::Color color = {1, 1, 1, 1}) {
    auto t = std::make_unique<ui::RivoText>();
    t->SetColor(color);
    t->SetFont(asset);
    t->SetFontSize(size);
    t->SetRect({300, 80}, {0, 1});
    t->SetText(s);
    t->ForceMeshUpdate();
    return t;
}

TEST(RivoGoldenTest, OutlinedTextAtTwoSizesAndAnUnderlay) {
    TEXTTEST_REQUIRE_FONTS();
    const auto asset = FreshAsset();
    const auto small = Label(asset, "Outline 20 <color=#ffd040>gold</color>", 20);
    const auto large = Label(asset, "Outline <b>48</b>", 48);
    const auto under = Label(asset, "<i>Underlay</i> 32", 32);
    render::Material outline = *asset->material();
    outline.SetColor("_OutlineColor", {0.1f, 0.15f, 0.5f, 1});
    outline.SetFloat("_OutlineWidth", 0.35f);
    render::Material underlay = *asset->material();
    underlay.EnableKeyword("UNDERLAY_ON");
    underlay.SetColor("_UnderlayColor", {0, 0, 0, 0.7f});
    underlay.SetVector("_UnderlayOffset", {0.5f, -0.5f, 0, 0});
    underlay.SetFloat("_UnderlaySoftness", 0.3f);
    ui::RivoText::UpdateAll();  // meshes made before a later text grew the atlas take the new coordinates
    render::FrameBuffer picture(320, 180);
    render::DrawList list = texttest::PixelList(picture, {0.55f, 0.6f, 0.65f, 1});
    render::Mesh a("a"), b("b"), c("c");
    Draw(list, *small, a, outline, 10, 170);
    Draw(list, *large, b, outline, 10, 140);
    Draw(list, *under, c, underlay, 10, 70);
    render::Graphics::Execute(list);
    EXPECT_EQ(texttest::MatchTextGolden("rivo_outline_two_sizes", picture), "");
}

TEST(RivoGoldenTest, TheLinkRegionCoversItsCharacters) {
    TEXTTEST_REQUIRE_FONTS();
    const auto asset = FreshAsset();
    const auto text = Label(asset, "Tap <link=shop><color=#3050ff>the shop</color></link> now", 28, {0.1f, 0.1f, 0.1f, 1});
    const ui::RivoTextInfo& info = text->textInfo();
    ASSERT_EQ(info.linkCount, 1);
    // The region: the pen boxes of the link's characters, as the hit test sees them.
    render::Mesh region("region");
    const ui::RivoLinkInfo& link = info.linkInfo[0];
    for (int i = link.linkTextfirstCharacterIndex; i < link.linkTextfirstCharacterIndex + link.linkTextLength; ++i) {
        const ui::RivoCharacterInfo& ch = info.characterInfo[static_cast<std::size_t>(i)];
        const int base = region.vertexCount();
        const engine::Color32 tint{255, 220, 60, 110};
        region.AddVertex({ch.origin, ch.ascender, 0}, tint, {0, 0, 0, 0});
        region.AddVertex({ch.xAdvance, ch.ascender, 0}, tint, {0, 0, 0, 0});
        region.AddVertex({ch.xAdvance, ch.descender, 0}, tint, {0, 0, 0, 0});
        region.AddVertex({ch.origin, ch.descender, 0}, tint, {0, 0, 0, 0});
        region.AddTriangle(base, base + 1, base + 2);
        region.AddTriangle(base + 2, base + 3, base);
    }
    render::FrameBuffer picture(300, 60);
    render::DrawList list = texttest::PixelList(picture, {0.95f, 0.95f, 0.95f, 1});
    render::Material fill("UI/Default");
    list.Add({.mesh = &region, .material = &fill, .localToWorld = engine::Matrix4x4::Translate({10, 50, 0})});
    render::Mesh mesh("text");
    Draw(list, *text, mesh, *asset->material(), 10, 50);
    render::Graphics::Execute(list);
    EXPECT_EQ(texttest::MatchTextGolden("rivo_link_region", picture), "");
}

}  // namespace
