// The rich-text element's records (characters, words, lines, links, the mesh), its link hit test,
// the rebuild rules (steady text costs nothing, the atlas rebuild and ForceMeshUpdate rebuild)
// and the scene variant's draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/render/draw_list.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/ui/rivo_shaders.h"
#include "platform/ui/rivo_text.h"
#include "platform/ui/rivo_text_3d.h"
#include "support/engine_fixture.h"
#include "text_fixture.h"

namespace {

// Each test gets its own text_ with the same font, size and rectangle, so expected numbers such as
// the 0.5 scale in uvs2 hold across runs. The text sits on no canvas, so the tests bring it up to
// date themselves through ForceMeshUpdate, UpdateIfDirty or UpdateAll.
class RivoTextTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        testsupport::EngineTest::SetUp();
        // The skip macro returns from SetUp and gtest then leaves out the test body, so the font
        // below is not fetched when a font file is absent.
        TEXTTEST_REQUIRE_FONTS();
        text_.SetFont(texttest::RivoLatin());
        text_.SetFontSize(24);
        text_.SetRect({400, 100}, {0, 1});  // origin at the top-left corner
    }
    ui::RivoText text_;
};

// Two kinds of index are checked here. Character, word and link records count laid-out characters,
// while index and startCharIdx count UTF-16 units of the raw string, tags and line feed included.
// For the b of "brave" these are 7 and 10.
TEST_F(RivoTextTest, RecordsCharactersWordsLinesAndLinks) {
    text_.SetText("Hello, <b>brave</b> new\n<link=shop>世界 shop</link>!");
    text_.ForceMeshUpdate();
    const ui::RivoTextInfo& info = text_.textInfo();
    // Tags are not characters; the line feed is not one either.
    ASSERT_EQ(info.characterCount, 24);
    EXPECT_EQ(info.characterInfo[0].character, U'H');
    EXPECT_EQ(info.characterInfo[7].character, U'b');
    EXPECT_EQ(info.characterInfo[7].index, 10) << "UTF-16 index into the raw text, after <b>";
    EXPECT_EQ(info.characterInfo[7].style, ui::FontStyle::Bold);
    // One space after the comma, one after "brave" and one inside the link. The line feed is not
    // counted.
    EXPECT_EQ(info.spaceCount, 3);
    // Words: Hello | brave | new | 世 | 界 | shop
    ASSERT_EQ(info.wordCount, 6);
    // Each word record points into characterInfo: "Hello," and its space take 0 to 6, so "brave"
    // starts at 7. The comma belongs to no word, and each CJK character is a word of its own.
    EXPECT_EQ(info.wordInfo[1].firstCharacterIndex, 7);
    EXPECT_EQ(info.wordInfo[1].characterCount, 5);
    EXPECT_EQ(info.wordInfo[3].characterCount, 1);
    EXPECT_EQ(info.characterInfo[5].wordNumber, -1) << "a space";
    // Lines.
    ASSERT_EQ(info.lineCount, 2);
    EXPECT_EQ(info.lineInfo[0].firstCharacterIndex, 0);
    EXPECT_EQ(info.lineInfo[0].lastCharacterIndex, 15);
    EXPECT_EQ(info.lineInfo[1].firstCharacterIndex, 16);
    // The raw first line takes 23 units and the line feed is unit 23, so the second line starts at
    // 24, where the link tag opens. Its first laid-out character is number 16.
    EXPECT_EQ(info.lineInfo[1].startCharIdx, 24);
    EXPECT_GT(info.lineInfo[0].width, 100);
    // The link covers its text, tags excluded.
    ASSERT_EQ(info.linkCount, 1);
    EXPECT_EQ(info.linkInfo[0].linkId, "shop");
    EXPECT_EQ(info.linkInfo[0].linkText, "世界 shop");
    EXPECT_EQ(info.linkInfo[0].linkTextfirstCharacterIndex, 16);
    EXPECT_EQ(info.linkInfo[0].linkTextLength, 7);
    // One mesh: four vertices per visible character, two triangles each, the font asset's material.
    ASSERT_EQ(info.materialCount, 1);
    const ui::RivoMeshInfo& mesh = info.meshInfo[0];
    // 21 drawn characters give 84 vertices and, at six indices per quad, 126 triangle indices.
    EXPECT_EQ(mesh.vertexCount(), 4 * (24 - 3)) << "everything but the three spaces is drawn";
    EXPECT_EQ(mesh.triangles.size(), static_cast<std::size_t>(mesh.vertexCount() / 4 * 6));
    EXPECT_EQ(mesh.material, texttest::RivoLatin()->material());
    EXPECT_EQ(mesh.material->shader()->name(), ui::RIVO_DISTANCE_FIELD_SHADER);
    EXPECT_FLOAT_EQ(mesh.uvs2[0].x, 24.0f / 48.0f) << "target pixels per atlas pixel";
    EXPECT_FLOAT_EQ(mesh.uvs2[0].y, 6.0f);
    const ui::RivoCharacterInfo& h = info.characterInfo[0];
    // Spaces have no vertices, so a character's place in the mesh must come from its vertexIndex
    // and not from four times its number.
    EXPECT_EQ(mesh.vertices[static_cast<std::size_t>(h.vertexIndex)].x, h.topLeft.x);
}

TEST_F(RivoTextTest, LinkHitTestFindsTheLinkUnderAPoint) {
    text_.SetText("Visit <link=shop>the shop</link> or <link=\"help\">help</link>.");
    text_.ForceMeshUpdate();
    const ui::RivoTextInfo& info = text_.textInfo();
    ASSERT_EQ(info.linkCount, 2);
    EXPECT_EQ(info.linkInfo[1].linkId, "help");
    // The middle of a character's pen box, in the text's local space, is a point well inside the
    // character and away from the edges shared with its neighbours.
    auto centre = [&](int charIndex) {
        const ui::RivoCharacterInfo& c = info.characterInfo[static_cast<std::size_t>(charIndex)];
        return engine::Vector2{(c.origin + c.xAdvance) / 2, (c.ascender + c.descender) / 2};
    };
    // Two characters in is the e of "the", so the hit is inside the link and not on its border.
    EXPECT_EQ(text_.FindIntersectingLink(centre(info.linkInfo[0].linkTextfirstCharacterIndex + 2)), 0);
    EXPECT_EQ(text_.FindIntersectingLink(centre(info.linkInfo[1].linkTextfirstCharacterIndex)), 1);
    // Character 0 is the V of "Visit", which lies on the text but in no link. The next point lies
    // left of the rectangle altogether. Both must give -1, since 0 is a valid link index.
    EXPECT_EQ(text_.FindIntersectingLink(centre(0)), -1);
    EXPECT_EQ(text_.FindIntersectingLink({-50, -50}), -1);
}

// The listener count follows rebuilds, not setter calls: one for the first text, one for the
// colour and one for the forced update make 3.
TEST_F(RivoTextTest, ASteadyTextIsNotRebuiltAndChangesAreAnnounced) {
    int changed = 0;
    const int token = text_.AddTextChangedListener([&](ui::RivoText&) { ++changed; });
    text_.SetText("steady");
    EXPECT_TRUE(text_.UpdateIfDirty());
    // The first update clears the dirty state, so ten more calls do no work and rebuildCount stays
    // at 1.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(text_.UpdateIfDirty());
    EXPECT_EQ(text_.rebuildCount(), 1);
    EXPECT_EQ(changed, 1);
    text_.SetText("steady");  // the same text: nothing to do
    EXPECT_FALSE(text_.UpdateIfDirty());
    text_.SetColor({1, 0, 0, 1});
    EXPECT_TRUE(text_.UpdateIfDirty());
    EXPECT_EQ(text_.textInfo().characterInfo[0].color, (engine::Color32{255, 0, 0, 255}));
    text_.ForceMeshUpdate();
    EXPECT_EQ(changed, 3);
    text_.RemoveTextChangedListener(token);
    // The forced update does rebuild, so an unchanged count shows that the token really removed
    // the listener.
    text_.ForceMeshUpdate();
    EXPECT_EQ(changed, 3);
}

// Glyph coordinates are fractions of the atlas size, so a mesh built before the atlas changes
// points at the wrong place afterwards. The first text is laid out while the atlas is small, and
// the second then brings in 24 new letters.
TEST_F(RivoTextTest, UpdatingAllLeavesNoMeshWithStaleCoordinatesAfterTheAtlasGrows) {
    std::string error;
    auto asset = ui::RivoFontAsset::LoadFile(texttest::DEJAVU_SANS, 0, &error);
    ASSERT_TRUE(asset) << error;
    // A private asset is used because resetting the shared one would spoil the coordinates of
    // texts in other tests.
    asset->font()->ResetAtlasForTests(64, 2048);
    ui::RivoText first, second;
    first.SetFont(asset);
    first.SetText("ab");
    second.SetFont(asset);
    second.SetText("cdefghijklmnopqrstuvwxyz");
    const int version = asset->font()->textureVersion();
    EXPECT_GE(ui::RivoText::UpdateAll(), 3) << "both, then the first again";
    // Without a new texture version the atlas never changed, and the checks below would prove
    // nothing.
    ASSERT_NE(asset->font()->textureVersion(), version);
    ui::CharacterInfo a;
    ASSERT_TRUE(asset->font()->GetCharacterInfo(U'a', a, 36, ui::FontStyle::Normal));
    // Vertex 2 of a quad is on the glyph's right edge, so its x must equal uMax as computed from
    // the atlas in its present state.
    EXPECT_FLOAT_EQ(first.textInfo().meshInfo[0].uvs0[2].x, asset->font()->GetUvRect(a).uMax);
    // A second pass finds nothing dirty, so the repeated rebuilding has come to an end.
    EXPECT_EQ(ui::RivoText::UpdateAll(), 0);
}

TEST_F(RivoTextTest, AutoSizingAndAMissingFontAsset) {
    text_.SetText("auto sized");
    text_.SetEnableAutoSizing(true);
    text_.SetFontSizeRange(8, 72);
    text_.ForceMeshUpdate();
    // The fixture sets size 24, so a result above 30 shows that the size was searched for in the
    // range and not simply kept.
    EXPECT_GT(text_.fontSizeUsed(), 30);
    EXPECT_LE(text_.fontSizeUsed(), 72);
    ui::RivoText none;
    none.SetText("no font");
    none.ForceMeshUpdate();
    // With no font asset the layout ends with empty records and a warning, and FillMesh then
    // yields an empty mesh.
    EXPECT_EQ(none.textInfo().characterCount, 0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[RivoText] no font asset"));
    render::Mesh mesh("m");
    none.FillMesh(mesh);
    EXPECT_EQ(mesh.vertexCount(), 0);
}

TEST_F(RivoTextTest, TheSceneVariantDrawsItsMeshWithTheSharedMaterial) {
    engine::SceneObject* object = engine::SceneObject::Create("Label", {.rect = true});
    auto* label = object->AddComponent<ui::RivoText3D>();
    label->rivo().SetFont(texttest::RivoLatin());
    label->SetText("3D");
    // One frame lets the component lay out its text and fill its mesh; two glyphs make 8 vertices.
    Frames(1);
    EXPECT_EQ(label->mesh()->vertexCount(), 8);
    render::DrawList list;
    label->CollectDraws(list);
    ASSERT_EQ(list.commands().size(), 1u);
    EXPECT_EQ(list.commands()[0].material, texttest::RivoLatin()->material().get());
    const int rebuilds = label->rivo().rebuildCount();
    Frames(3);
    EXPECT_EQ(label->rivo().rebuildCount(), rebuilds) << "a steady text is not rebuilt";
    // An effect lifts the first glyph and pushes the vertices; the next layout starts afresh.
    const float y = label->mesh()->vertices()[0].y;
    // The edit goes to the layout's own vertex arrays and reaches the drawn mesh only through
    // UpdateVertexData, which does not lay the text out again.
    for (int k = 0; k < 4; ++k) label->rivo().textInfo().meshInfo[0].vertices[static_cast<std::size_t>(k)].y += 10;
    label->UpdateVertexData();
    EXPECT_EQ(label->mesh()->vertices()[0].y, y + 10);
    label->SetText("3d");
    Frames(1);
    // The first glyph is still "3", so its height would stay lifted by 10 if the new layout kept
    // the edited vertices.
    EXPECT_NE(label->mesh()->vertices()[0].y, y + 10);
}

}  // namespace
