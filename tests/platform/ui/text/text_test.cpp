// The UI text on a canvas: its mesh from the generator, dirty rules (a steady text is not rebuilt;
// an atlas rebuild is), preferred sizes for layouts, and golden pictures of paragraphs in each
// alignment and of style tags.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/node.h"
#include "platform/render/graphics.h"
#include "platform/render/material.h"
#include "platform/render/shader.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/rivo_shaders.h"
#include "platform/ui/rivo_text_ui.h"
#include "platform/ui/text.h"
#include "text_fixture.h"
#include "text_golden.h"
#include "platform/ui/ui_fixture.h"

namespace {

// Long enough to wrap in the 150 and 170 wide boxes below. The alignment picture shows these
// words, so a change here calls for a new golden picture.
const char* PARAGRAPH = "A paragraph of text that wraps over a few lines, aligned in its box.";

// Each test gets a canvas with a light background and a font of its own. Tests change texts
// through their setters and then run either one registry update, to inspect meshes and counters,
// or a whole frame through Picture, to compare pixels.
class TextTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TEXTTEST_REQUIRE_FONTS();
        canvas_ = MakeCanvas();
        // Larger than any screen used here, and created first so that the texts are drawn over it.
        auto* background = MakeRect("Background", &canvas_->sceneObject(), {2000, 2000})->AddComponent<ui::Image>();
        background->SetColor({0.97f, 0.96f, 0.92f, 1});
        // A fresh atlas per test: pictures must not depend on which glyphs earlier tests placed.
        font_ = texttest::LoadFont(texttest::DEJAVU_SANS);
        // The Chinese and Japanese characters of the style picture come from this fallback.
        font_->SetFallbackFonts({texttest::Cjk()});
    }
    ui::Text* MakeText(const std::string& s, engine::Vector2 size, engine::Vector2 position = {}) {
        auto* t = MakeRect("Text", &canvas_->sceneObject(), size, position)->AddComponent<ui::Text>();
        t->SetFont(font_);
        t->SetFontSize(16);
        t->SetText(s);
        return t;
    }
    // The screen after one frame: the canvas draws the texts (placed by their centres, in pixels
    // from the bottom-left corner) over a light background.
    const render::FrameBuffer& Picture(const std::vector<std::pair<ui::Text*, engine::Vector2>>& texts, int w, int h) {
        engine::Device::SetScreenSize(w, h);
        // The canvas rectangle is set by hand to match the new screen, because the placement below
        // measures from its centre.
        canvas_->sceneObject().rectNode()->sizeDelta = {static_cast<float>(w), static_cast<float>(h)};
        // Turns a pixel position into an offset from the centre: on a 550 x 300 screen (95, 250)
        // becomes (-180, 100). A null text is skipped, so a test can draw a scene that has no
        // ui::Text to place.
        for (const auto& [text, at] : texts)
            if (text) text->rectTransform()->SetAnchoredPosition({at.x - static_cast<float>(w) / 2, at.y - static_cast<float>(h) / 2});
        Frames(1);
        // This refers to the screen's own buffer, so compare it before drawing another frame.
        return render::Screen::buffer();
    }
    ui::Canvas* canvas_ = nullptr;
    std::shared_ptr<ui::Font> font_;
};

TEST_F(TextTest, TheMeshIsTheGeneratorsQuadsAndASteadyTextIsNotRebuilt) {
    ui::Text* t = MakeText("Hi there", {200, 40});
    ui::CanvasUpdateRegistry::PerformUpdate();
    // "Hi there" has eight characters, but the space draws nothing, which leaves seven quads of
    // four vertices and two triangles.
    EXPECT_EQ(t->mesh().vertexCount(), 7 * 4);
    EXPECT_EQ(t->mesh().triangleCount(), 7 * 2);
    EXPECT_EQ(t->cachedTextGenerator().lineCount(), 1);
    // Two counters are watched from here on: how often the component asked for its text, and how
    // often the generator really laid it out. Neither may move while nothing changes.
    const int populated = t->populateCountForTests();
    for (int i = 0; i < 5; ++i) ui::CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(t->populateCountForTests(), populated);
    EXPECT_EQ(t->cachedTextGenerator().populateCount(), 1);
    t->SetText("Hi there");  // unchanged
    ui::CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(t->populateCountForTests(), populated);
    t->SetText("Hi");
    ui::CanvasUpdateRegistry::PerformUpdate();
    // The shorter text must replace the mesh, so no vertex of the former seven quads remains.
    EXPECT_EQ(t->mesh().vertexCount(), 2 * 4);
    // The text draws with the font's current atlas texture itself and not with a copy.
    EXPECT_EQ(t->mainTexture().identity(), t->font()->texture().get());
}

TEST_F(TextTest, AnAtlasRebuildMarksTheTextDirty) {
    auto font = texttest::LoadFont(texttest::DEJAVU_SANS);
    // This test uses its own small atlas, which the loop below can make grow with a few large
    // glyphs.
    font->ResetAtlasForTests(64, 2048);
    ui::Text* t = MakeText("rebuilt", {200, 40});
    t->SetFont(font);
    ui::CanvasUpdateRegistry::PerformUpdate();
    EXPECT_FALSE(t->verticesDirty());
    const int version = font->textureVersion();
    // The atlas grows through the font alone, without touching the text, so the dirty flag checked
    // next can only come from the font's change. The flag is read before the update, which would
    // clear it.
    for (char32_t c = U'A'; font->textureVersion() == version; ++c) font->RequestCharacter(c, 50, ui::FontStyle::Normal);
    EXPECT_TRUE(t->verticesDirty());
    ui::CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(t->mainTexture().identity(), font->texture().get());
    // One layout for the first update and one for the rebuilt atlas.
    EXPECT_EQ(t->cachedTextGenerator().populateCount(), 2);
}

// Covers growth in the middle of an update: the first text has taken its coordinates when the
// second one forces a larger atlas. The first has to be brought up to date within the same update,
// or it would draw wrong parts of the texture for a frame.
TEST_F(TextTest, TextsThatGrowTheAtlasInOneUpdateLeaveNoStaleMesh) {
    auto font = texttest::LoadFont(texttest::DEJAVU_SANS);
    font->ResetAtlasForTests(64, 2048);
    ui::Text* first = MakeText("first", {300, 60});
    first->SetFont(font);
    ui::Text* second = MakeText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", {300, 60});
    second->SetFont(font);
    second->SetFontSize(40);  // grows the atlas while the first text is laid out already
    const int version = font->textureVersion();
    ui::CanvasUpdateRegistry::PerformUpdate();
    // Without growth the checks below would prove nothing, so the test stops here if the version
    // stayed the same.
    ASSERT_NE(font->textureVersion(), version);
    // The first text's mesh holds the coordinates of the grown atlas.
    ui::CharacterInfo f;
    // Size 16 is the one MakeText sets, and the glyph must be looked up at the size the first text
    // uses.
    ASSERT_TRUE(font->GetCharacterInfo(U'f', f, 16, ui::FontStyle::Normal));
    // Vertex 2 lies on the right side of the quad for "f", the first glyph, so its u has to equal
    // the right edge of that glyph in the present atlas.
    EXPECT_FLOAT_EQ(first->cachedTextGenerator().verts()[2].uv0.x, font->GetUvRect(f).uMax);
    EXPECT_FALSE(first->verticesDirty());
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "refused") == false);
}

TEST_F(TextTest, PreferredSizesFollowTheTextAndTheWidth) {
    ui::Text* t = MakeText(PARAGRAPH, {150, 40});
    // The preferred width ignores the box: it is the paragraph on a single line, although the box
    // is only 150 wide.
    const float oneLine = t->preferredWidth();
    EXPECT_GT(oneLine, 400);
    const float wrapped = t->preferredHeight();
    // A single line is below 20 high, as checked further down, so more than 72 means at least four
    // lines.
    EXPECT_GT(wrapped, 4 * 18);
    // No update runs after this change, so the preferred height has to be worked out from the
    // rectangle as it is now.
    t->rectTransform()->sizeDelta = {1000, 40};
    EXPECT_LT(t->preferredHeight(), 20) << "one line when the box is wide enough";
    t->SetFontSize(32);
    // Twice the font size should give about twice the width; the factor 1.9 leaves room for
    // rounded advances.
    EXPECT_GT(t->preferredWidth(), 1.9f * oneLine);
    t->SetFont(nullptr);
    EXPECT_EQ(t->preferredWidth(), 0);
    // Losing the font must empty the mesh on the next update and not leave the old glyphs in
    // place.
    ui::CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(t->mesh().vertexCount(), 0);
}

TEST_F(TextTest, GoldenParagraphInEachAlignment) {
    const ui::TextAnchor anchors[] = {ui::TextAnchor::UpperLeft,  ui::TextAnchor::UpperCenter,  ui::TextAnchor::UpperRight,
                                      ui::TextAnchor::MiddleLeft, ui::TextAnchor::MiddleCenter, ui::TextAnchor::MiddleRight,
                                      ui::TextAnchor::LowerLeft,  ui::TextAnchor::LowerCenter,  ui::TextAnchor::LowerRight};
    std::vector<std::pair<ui::Text*, engine::Vector2>> texts;
    for (int i = 0; i < 9; ++i) {
        // The 170 x 90 boxes leave a gap of 10 between cells. Index 4, for example, is column 1
        // and row 1, so its centre is 95 + 180 = 275 and 250 - 100 = 150, the middle of the 550 x
        // 300 screen.
        ui::Text* t = MakeText(PARAGRAPH, {170, 90});
        t->SetFontSize(13);
        t->SetAlignment(anchors[i]);
        // Box centres of a 3 x 3 grid of 180 x 100 cells.
        texts.push_back({t, {95.0f + 180.0f * static_cast<float>(i % 3), 250.0f - 100.0f * static_cast<float>(i / 3)}});
    }
    // The comparison returns a text that is empty on a match, so a failing check prints what it
    // reported.
    EXPECT_EQ(texttest::MatchTextGolden("text_alignments", Picture(texts, 550, 300)), "");
}

TEST_F(TextTest, GoldenBoldItalicAndColourTags) {
    // Covers nested tags and colours with both six and eight digits; the last words carry a size
    // above the component's 18.
    ui::Text* latin = MakeText("Plain <b>bold</b> <i>italic</i> <b><i>both</i></b> <color=#d02020>red</color> "
                               "<color=#2060d0ff><size=24>big blue</size></color>", {380, 70});
    latin->SetFontSize(18);
    // The same tags on characters from the fallback font, with a colour given by name.
    ui::Text* cjk = MakeText("中文<b>粗体</b>と<color=orange>色</color>、<i>斜体</i>。", {380, 40});
    cjk->SetFontSize(18);
    // Here style and colour come from the component and not from tags, so both routes appear in
    // one picture.
    ui::Text* whole = MakeText("Bold italic style", {380, 30});
    whole->SetFontSize(18);
    whole->SetFontStyle(ui::FontStyle::BoldAndItalic);
    whole->SetColor({0.1f, 0.5f, 0.2f, 1});
    // The boxes do not overlap: around these centres they cover y from 90 to 160, 40 to 80 and 7
    // to 37.
    EXPECT_EQ(texttest::MatchTextGolden("text_style_tags", Picture({{latin, {200, 125}}, {cjk, {200, 60}}, {whole, {200, 22}}}, 400, 160)), "");
}

TEST_F(TextTest, GoldenRichTextOnACanvas) {
    std::string error;
    auto asset = ui::RivoFontAsset::LoadFile(texttest::DEJAVU_SANS, 0, &error);
    ASSERT_TRUE(asset) << error;
    // The outline is set on an instance, so the font asset's own material keeps its values.
    auto material = render::Material::Instantiate(*asset->material());
    material->SetColor("_OutlineColor", {0.6f, 0.1f, 0.1f, 1});
    material->SetFloat("_OutlineWidth", 0.3f);
    auto* rivo = MakeRect("Rivo", &canvas_->sceneObject(), {300, 60})->AddComponent<ui::RivoTextUI>();
    rivo->rivo().SetFont(asset);
    rivo->rivo().SetSharedMaterial(material);
    rivo->rivo().SetFontSize(32);
    rivo->rivo().SetAlignment(ui::TextAnchor::MiddleCenter);
    rivo->SetText("Rivo <color=#ffd040>UI</color>");
    // The null entry places nothing: the rich text already sits at the centre of the canvas, and
    // Picture is needed only to size the screen and draw a frame.
    EXPECT_EQ(texttest::MatchTextGolden("rivo_on_canvas", Picture({{nullptr, {}}}, 320, 80)), "");
}

TEST_F(TextTest, TheRichTextElementOnACanvasDrawsItsMeshAndFindsLinksUnderTheScreenPoint) {
    engine::Device::SetScreenSize(400, 100);
    canvas_->sceneObject().rectNode()->sizeDelta = {400, 100};
    auto* object = MakeRect("Rivo", &canvas_->sceneObject(), {400, 100});
    auto* rivo = object->AddComponent<ui::RivoTextUI>();
    rivo->rivo().SetFont(texttest::RivoLatin());
    rivo->rivo().SetFontSize(30);
    rivo->SetText("Go <link=next>next</link>");
    ui::CanvasUpdateRegistry::PerformUpdate();
    // The tags and the space draw nothing, so "Go next" leaves six quads.
    EXPECT_EQ(rivo->mesh().vertexCount(), 6 * 4);
    EXPECT_EQ(rivo->materialForRendering()->shader()->name(), ui::RIVO_DISTANCE_FIELD_SHADER);
    EXPECT_EQ(rivo->mesh().uv(1)[0].y, 6.0f) << "the spread reaches the shader";
    const int rebuilds = rivo->rivo().rebuildCount();
    for (int i = 0; i < 3; ++i) ui::CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(rivo->rivo().rebuildCount(), rebuilds);
    EXPECT_GT(rivo->preferredWidth(), 60);
    // The link's middle character on screen (the canvas covers the screen, origin at its centre).
    const ui::RivoCharacterInfo& e = rivo->textInfo().characterInfo[4];
    // Index 4 counts displayed characters without the tags: G, o, space, n, e. The middle of that
    // character's box is found in the object's own space and then transformed; on this canvas the
    // resulting x and y serve as the screen point.
    const engine::Vector3 world = object->node().TransformPoint({(e.origin + e.xAdvance) / 2, (e.ascender + e.descender) / 2, 0});
    // The result is the index of the link, so 0 is a hit on the first one, and -1 means that no
    // link lies under the point.
    EXPECT_EQ(rivo->FindIntersectingLink({world.x, world.y}, nullptr), 0);
    EXPECT_EQ(rivo->FindIntersectingLink({1, 1}, nullptr), -1);
}

}  // namespace

namespace {

// Follows the chosen index through its life, from -1 without options, to the first option once
// there are some, and back to -1 when they are cleared. The caption has to follow at every step,
// while listeners hear only of changes made through SetValue.
TEST_F(TextTest, TheDropdownShowsItsChosenOptionAndTellsChanges) {
    ui::Text* caption = MakeText("", {200, 30});
    auto* dropdown = MakeRect("Dropdown", &canvas_->sceneObject(), {200, 30})->AddComponent<ui::Dropdown>();
    std::vector<int> told;
    // Collects every notification, so the check at the end covers the silent steps as well as the
    // one that speaks.
    const int token = dropdown->AddValueChangedListener([&](int v) { told.push_back(v); });
    dropdown->SetCaptionText(caption);
    EXPECT_EQ(dropdown->value(), -1);
    dropdown->AddOptions({"Easy", "Normal", "Hard"});
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_EQ(caption->text(), "Easy");
    dropdown->SetValue(2);
    dropdown->SetValue(9);  // clamped to the last: no change
    // The caption changes to "Normal" here, but no listener is called.
    dropdown->SetValueWithoutNotify(1);
    EXPECT_EQ(caption->text(), "Normal");
    // Only SetValue(2) may appear. Adding options chose index 0 silently, 9 was clamped to the
    // value already set, and 1 was set without notice.
    EXPECT_EQ(told, (std::vector<int>{2}));
    dropdown->RemoveValueChangedListener(token);
    dropdown->ClearOptions();
    EXPECT_EQ(dropdown->value(), -1);
    EXPECT_EQ(caption->text(), "");
    engine::DestroyImmediate(&caption->sceneObject());
    // The dropdown does not keep its caption alive, so a destroyed one must read as null and not
    // as a dangling pointer.
    EXPECT_EQ(dropdown->captionText(), nullptr);
    dropdown->AddOptions({"after"});  // the caption is gone: nothing to write, no crash
    EXPECT_EQ(dropdown->value(), 0);
}

}  // namespace
