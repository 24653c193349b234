// Registrations of the text classes (see ui_text_bindings.h for what scripts get).
#include "platform/ui/bind/ui_text_bindings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/lua/binding.h"
#include "platform/render/bind/shared_converters.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/ui/maskable_graphic.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/font.h"
#include "platform/ui/input_field.h"
#include "platform/ui/input_field_model.h"
#include "platform/ui/rivo_font_asset.h"
#include "platform/ui/rivo_text_3d.h"
#include "platform/ui/rivo_text_ui.h"
#include "platform/ui/text.h"
#include "platform/ui/text_generator_utf16.h"

namespace lua {

// Fonts and font assets are shared with the caller (assets loaded elsewhere stay alive).
template <> struct Converter<std::shared_ptr<ui::Font>> : SharedArgConverter<ui::Font> {};
// Both specializations must stand above the binding code: C++ requires an explicit specialization
// to be declared before the first use that would instantiate the general template. A new shared
// type passed to or from scripts belongs here as well.
template <> struct Converter<std::shared_ptr<ui::RivoFontAsset>> : SharedArgConverter<ui::RivoFontAsset> {};

}  // namespace lua

namespace ui {
namespace {

// Turns a script's UTF-8 into whole code points by way of UTF-16, reusing the text system's own
// helpers. For example, U+1F600 arrives as four bytes, becomes the two units D83D DE00, and leaves
// as one char32_t. Both HasCharacter and RequestCharactersInTexture depend on this, since fonts
// are asked by code point and not by byte.
std::u32string CodePoints(const std::string& utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    std::u32string out;
    // The loop header has no step because the step varies: one unit for most characters, two for a
    // surrogate pair.
    for (std::size_t i = 0; i < units.size();) {
        // Starts at 1 for every character, so the length of the previous one cannot leak into this
        // step.
        std::size_t n = 1;
        out.push_back(CodePointAt(units, i, &n));
        // Skips everything CodePointAt consumed. Advancing by one instead would read the second
        // half of a pair as a character of its own.
        i += n;
    }
    return out;
}

// Binds the enumerations that stand alone. The input field's Key is left to BindInputField,
// because it has to follow its class.
void BindEnums(lua::Binder& b) {
    b.Enum<FontStyle>("Engine.FontStyle")
        .Value("Normal", FontStyle::Normal)
        .Value("Bold", FontStyle::Bold)
        .Value("Italic", FontStyle::Italic)
        .Value("BoldAndItalic", FontStyle::BoldAndItalic);
    // Horizontal and vertical overflow are separate types although both have an Overflow value, so
    // each of Text's two overflow properties needs the value from its own enumeration.
    b.Enum<HorizontalWrapMode>("Engine.HorizontalWrapMode").Value("Wrap", HorizontalWrapMode::Wrap).Value("Overflow", HorizontalWrapMode::Overflow);
    b.Enum<VerticalWrapMode>("Engine.VerticalWrapMode").Value("Truncate", VerticalWrapMode::Truncate).Value("Overflow", VerticalWrapMode::Overflow);
    b.Enum<RivoOverflowMode>("Rivo.RivoOverflowMode").Value("Overflow", RivoOverflowMode::Overflow).Value("Truncate", RivoOverflowMode::Truncate);
    auto content = b.Enum<InputContentType>("Engine.UI.InputContentType");
    // Relies on the values running from 0 to 9 without gaps, and takes the script names from
    // ToString. A content type added to the enumeration needs a higher bound here, and a changed
    // ToString text renames the value for scripts.
    for (int i = 0; i < 10; ++i) content.Value(ToString(static_cast<InputContentType>(i)), static_cast<InputContentType>(i));
    b.Enum<InputLineType>("Engine.UI.InputLineType")
        .Value("SingleLine", InputLineType::SingleLine)
        .Value("MultiLineSubmit", InputLineType::MultiLineSubmit)
        .Value("MultiLineNewline", InputLineType::MultiLineNewline);
    b.Enum<InputCharacterValidation>("Engine.UI.InputCharacterValidation")
        .Value("None", InputCharacterValidation::None)
        .Value("Integer", InputCharacterValidation::Integer)
        .Value("Decimal", InputCharacterValidation::Decimal)
        .Value("Alphanumeric", InputCharacterValidation::Alphanumeric)
        .Value("Name", InputCharacterValidation::Name)
        .Value("EmailAddress", InputCharacterValidation::EmailAddress)
        .Value("Regex", InputCharacterValidation::Regex);
}

// Binds the two font types. Both are handed out as shared pointers, so a font stays alive while a
// script or a component still holds it.
void BindFont(lua::Binder& b) {
    b.Class<Font>("Engine.Font")
        .StaticFunction("LoadFile",
                        [](std::string path, std::optional<int> face) -> std::shared_ptr<Font> {
                            // Receives the reason for a failure. The face index is optional for
                            // scripts and falls back to 0, the first face in the file.
                            std::string error;
                            auto f = Font::LoadFile(path, face.value_or(0), &error);
                            // A failed load is logged and comes back as a null font; no script
                            // error is raised, so callers have to test the result.
                            if (!f) engine::Log::Error("[Font] " + error);
                            return f;
                        })
        .Property("name", [](const Font& f) { return f.name(); })
        .Property("familyName", [](const Font& f) { return f.familyName(); })
        .Property("fallbackFonts", &Font::fallbackFonts, [](Font& f, std::vector<std::shared_ptr<Font>> v) { f.SetFallbackFonts(std::move(v)); })
        .Method("HasCharacter", [](const Font& f, std::string s) {
            // Only the first code point counts: for "AB" the answer is about A alone.
            const std::u32string cps = CodePoints(s);
            // The empty test must come first, since cps[0] on an empty string has no character to
            // read. An empty argument therefore answers false.
            return !cps.empty() && f.HasCharacter(cps[0]);
        })
        .Method("RequestCharactersInTexture", [](Font& f, std::string text, int size, std::optional<FontStyle> style) {
            // The style is optional and means Normal when left out.
            return f.RequestCharactersInTexture(CodePoints(text), size, style.value_or(FontStyle::Normal));
        })
        .StaticFunction("AddTextureRebuiltListener", [](std::function<void(std::string)> fn) {
            // The listener gets the font's name (the font itself may be one scripts never held).
            return Font::AddTextureRebuiltListener([fn](Font& f) {
                // The wrapper is registered even when fn is empty, and calling an empty
                // std::function throws, hence the test on each call. The listener is static and so
                // not tied to one font; the name tells the script which font was rebuilt.
                if (fn) fn(f.name());
            });
        })
        .StaticFunction("RemoveTextureRebuiltListener", &Font::RemoveTextureRebuiltListener);

    // Follows the same pattern as Font: an optional face, and a null result on failure. The font
    // property gives the Font beneath the asset, and the fallback list is replaced as a whole on
    // assignment.
    b.Class<RivoFontAsset>("Rivo.RivoFontAsset")
        .StaticFunction("LoadFile",
                        [](std::string path, std::optional<int> face) -> std::shared_ptr<RivoFontAsset> {
                            std::string error;
                            auto a = RivoFontAsset::LoadFile(path, face.value_or(0), &error);
                            // The tag differs from the one Font uses, which tells the two loaders
                            // apart in the log.
                            if (!a) engine::Log::Error("[RivoText] " + error);
                            return a;
                        })
        .Property("name", [](const RivoFontAsset& a) { return a.name(); })
        .Property("font", [](const RivoFontAsset& a) { return a.font(); })
        .Property("fallbackFontAssets", &RivoFontAsset::fallbackFontAssets,
                  [](RivoFontAsset& a, std::vector<std::shared_ptr<RivoFontAsset>> v) { a.SetFallbackFontAssets(std::move(v)); });
}

// Binds the plain text component. Fonts and strings are taken by value and moved into the setters,
// which spares a second copy.
void BindText(lua::Binder& b) {
    auto text = b.Class<Text>("Engine.UI.Text");
    // Writes go through Text's setters, never straight to a field. The lineCount property and
    // GetLineStart read the same cached generator, so a loop from 0 to lineCount - 1 matches the
    // lines GetLineStart knows. Neither of them sets off a layout in this code.
    text.Base<MaskableGraphic>()
        .Property("text", &Text::text, [](Text& t, std::string s) { t.SetText(std::move(s)); })
        .Property("font", &Text::font, [](Text& t, std::shared_ptr<Font> f) { t.SetFont(std::move(f)); })
        .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
        .Property("fontStyle", &Text::fontStyle, &Text::SetFontStyle)
        .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
        .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText)
        .Property("alignment", &Text::alignment, &Text::SetAlignment)
        .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow)
        .Property("verticalOverflow", &Text::verticalOverflow, &Text::SetVerticalOverflow)
        .Property("resizeTextForBestFit", &Text::resizeTextForBestFit, &Text::SetResizeTextForBestFit)
        .Property("resizeTextMinSize", &Text::resizeTextMinSize, &Text::SetResizeTextMinSize)
        .Property("resizeTextMaxSize", &Text::resizeTextMaxSize, &Text::SetResizeTextMaxSize)
        .Property("color", [](const Text& t) { return t.color(); }, [](Text& t, const engine::Color& c) { t.SetColor(c); })
        .Property("preferredWidth", [](const Text& t) { return t.preferredWidth(); })
        .Property("preferredHeight", [](const Text& t) { return t.preferredHeight(); })
        .Property("lineCount", [](const Text& t) { return t.cachedTextGenerator().lineCount(); })
        .Method("GetLineStart", [](const Text& t, int line) {
            // Bound by reference, so the line list is not copied for each lookup.
            const auto& lines = t.cachedTextGenerator().lines();
            // Lines count from 0, and anything outside gives -1 instead of an error: with three
            // lines, 0 to 2 are valid while 3 and -1 both answer -1. The size is cast to int so
            // that a negative line is compared as a signed number.
            return line >= 0 && line < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line)].startCharIdx : -1;
        });
    ComponentAccess(text);
}

// Binds the records that describe a finished text layout. They are value types that scripts read
// after fetching textInfo from a component.
void BindTextInfo(lua::Binder& b) {
    b.Class<RivoCharacterInfo>("Rivo.RivoCharacterInfo")
        .ValueType()
        .Property("character", [](const RivoCharacterInfo& c) {
            std::u16string u;
            // A code point above 0xFFFF does not fit one UTF-16 unit and has to be split for
            // Utf16ToUtf8. Taking 0x1F600: less 0x10000 it is 0xF600, whose upper bits are 0x3D
            // and whose lower ten bits are 0x200, giving D83D and DE00.
            if (c.character >= 0x10000) {
                // The high half must be pushed first; in the other order the two units are not a
                // valid pair.
                u.push_back(static_cast<char16_t>(0xD800 + ((c.character - 0x10000) >> 10)));
                u.push_back(static_cast<char16_t>(0xDC00 + ((c.character - 0x10000) & 0x3FF)));
            } else {
                // Up to 0xFFFF the value is its own single unit, so the cast loses nothing.
                u.push_back(static_cast<char16_t>(c.character));
            }
            return Utf16ToUtf8(u);
        })
        .Field("index", &RivoCharacterInfo::index)
        .Field("stringLength", &RivoCharacterInfo::stringLength)
        .Field("lineNumber", &RivoCharacterInfo::lineNumber)
        .Field("wordNumber", &RivoCharacterInfo::wordNumber)
        .Field("linkNumber", &RivoCharacterInfo::linkNumber)
        .Field("isVisible", &RivoCharacterInfo::isVisible)
        .Field("vertexIndex", &RivoCharacterInfo::vertexIndex)
        .Field("origin", &RivoCharacterInfo::origin)
        .Field("xAdvance", &RivoCharacterInfo::xAdvance)
        .Field("baseLine", &RivoCharacterInfo::baseLine)
        .Field("ascender", &RivoCharacterInfo::ascender)
        .Field("descender", &RivoCharacterInfo::descender)
        .Field("bottomLeft", &RivoCharacterInfo::bottomLeft)
        .Field("topLeft", &RivoCharacterInfo::topLeft)
        .Field("topRight", &RivoCharacterInfo::topRight)
        .Field("bottomRight", &RivoCharacterInfo::bottomRight)
        .Field("pointSize", &RivoCharacterInfo::pointSize)
        .Field("color", &RivoCharacterInfo::color);
    b.Class<RivoWordInfo>("Rivo.RivoWordInfo")
        .ValueType()
        .Field("firstCharacterIndex", &RivoWordInfo::firstCharacterIndex)
        .Field("lastCharacterIndex", &RivoWordInfo::lastCharacterIndex)
        .Field("characterCount", &RivoWordInfo::characterCount);
    b.Class<RivoLineInfo>("Rivo.RivoLineInfo")
        .ValueType()
        .Field("firstCharacterIndex", &RivoLineInfo::firstCharacterIndex)
        .Field("lastCharacterIndex", &RivoLineInfo::lastCharacterIndex)
        .Field("characterCount", &RivoLineInfo::characterCount)
        .Field("visibleCharacterCount", &RivoLineInfo::visibleCharacterCount)
        .Field("ascender", &RivoLineInfo::ascender)
        .Field("descender", &RivoLineInfo::descender)
        .Field("baseline", &RivoLineInfo::baseline)
        .Field("lineHeight", &RivoLineInfo::lineHeight)
        .Field("width", &RivoLineInfo::width)
        .Field("startCharIdx", &RivoLineInfo::startCharIdx);
    // The odd capitals in linkTextfirstCharacterIndex are the script name too, so correcting them
    // would break scripts. The link's text is reachable through GetLinkText only, while its id has
    // both a field and a method.
    b.Class<RivoLinkInfo>("Rivo.RivoLinkInfo")
        .ValueType()
        .Field("linkId", &RivoLinkInfo::linkId)
        .Field("linkTextfirstCharacterIndex", &RivoLinkInfo::linkTextfirstCharacterIndex)
        .Field("linkTextLength", &RivoLinkInfo::linkTextLength)
        .Method("GetLinkID", [](const RivoLinkInfo& l) { return l.linkId; })
        .Method("GetLinkText", [](const RivoLinkInfo& l) { return l.linkText; });
    // The mesh data in meshInfo is left out of this list. Scripts change vertices and colours
    // through OffsetCharacter and SetCharacterColor on the component instead.
    b.Class<RivoTextInfo>("Rivo.RivoTextInfo")
        .ValueType()
        .Field("characterInfo", &RivoTextInfo::characterInfo)
        .Field("wordInfo", &RivoTextInfo::wordInfo)
        .Field("lineInfo", &RivoTextInfo::lineInfo)
        .Field("linkInfo", &RivoTextInfo::linkInfo)
        .Field("characterCount", &RivoTextInfo::characterCount)
        .Field("spaceCount", &RivoTextInfo::spaceCount)
        .Field("wordCount", &RivoTextInfo::wordCount)
        .Field("linkCount", &RivoTextInfo::linkCount)
        .Field("lineCount", &RivoTextInfo::lineCount)
        .Field("materialCount", &RivoTextInfo::materialCount)
        .Field("pageCount", &RivoTextInfo::pageCount);
}

// The members both rich-text components share, through their RivoText.
template <class C>
void RivoMembers(lua::ClassBuilder<C>& c) {
    // Works for any C with rivo(), ForceMeshUpdate() and UpdateVertexData(). The size setters keep
    // the minimum at or below the maximum by dragging the other end along: in a range of 10 to 40,
    // fontSizeMin = 50 gives 50 to 50 and fontSizeMax = 5 gives 5 to 5. The textInfo lambda
    // returns by value, so each read copies the whole structure and edits to the copy never reach
    // the component; a script looping over characters should fetch it once.
    c.Property("text", [](const C& t) { return t.rivo().text(); }, [](C& t, std::string s) { t.rivo().SetText(std::move(s)); })
        .Property("font", [](const C& t) { return t.rivo().font(); }, [](C& t, std::shared_ptr<RivoFontAsset> f) { t.rivo().SetFont(std::move(f)); })
        .Property("fontSize", [](const C& t) { return t.rivo().fontSize(); }, [](C& t, float s) { t.rivo().SetFontSize(s); })
        .Property("color", [](const C& t) { return t.rivo().color(); }, [](C& t, const engine::Color& v) { t.rivo().SetColor(v); })
        .Property("fontStyle", [](const C& t) { return t.rivo().fontStyle(); }, [](C& t, FontStyle v) { t.rivo().SetFontStyle(v); })
        .Property("alignment", [](const C& t) { return t.rivo().alignment(); }, [](C& t, TextAnchor v) { t.rivo().SetAlignment(v); })
        .Property("enableWordWrapping", [](const C& t) { return t.rivo().enableWordWrapping(); },
                  [](C& t, bool v) { t.rivo().SetEnableWordWrapping(v); })
        .Property("overflowMode", [](const C& t) { return t.rivo().overflowMode(); }, [](C& t, RivoOverflowMode v) { t.rivo().SetOverflowMode(v); })
        .Property("enableAutoSizing", [](const C& t) { return t.rivo().enableAutoSizing(); }, [](C& t, bool v) { t.rivo().SetEnableAutoSizing(v); })
        .Property("fontSizeMin", [](const C& t) { return t.rivo().fontSizeMin(); },
                  [](C& t, int v) { t.rivo().SetFontSizeRange(v, std::max(v, t.rivo().fontSizeMax())); })
        .Property("fontSizeMax", [](const C& t) { return t.rivo().fontSizeMax(); },
                  [](C& t, int v) { t.rivo().SetFontSizeRange(std::min(v, t.rivo().fontSizeMin()), v); })
        .Property("lineSpacing", [](const C& t) { return t.rivo().lineSpacing(); }, [](C& t, float v) { t.rivo().SetLineSpacing(v); })
        .Property("characterSpacing", [](const C& t) { return t.rivo().characterSpacing(); }, [](C& t, float v) { t.rivo().SetCharacterSpacing(v); })
        .Property("richText", [](const C& t) { return t.rivo().richText(); }, [](C& t, bool v) { t.rivo().SetRichText(v); })
        .Property("textInfo", [](const C& t) { return t.rivo().textInfo(); })
        .Property("preferredWidth", [](C& t) { return t.rivo().preferredWidth(); })
        .Property("preferredHeight", [](C& t) { return t.rivo().preferredHeight(); })
        .Method("ForceMeshUpdate", [](C& t) { t.ForceMeshUpdate(); })
        .Method("UpdateVertexData", [](C& t) { t.UpdateVertexData(); })
        // Effects from scripts: move or recolour one character's quad, then UpdateVertexData().
        .Method("OffsetCharacter", [](C& t, int character, float dx, float dy) {
            // A reference to the component's own data, unlike the copy the textInfo property
            // returns; the vertex edits below would otherwise be lost.
            RivoTextInfo& info = t.rivo().textInfo();
            // Tests everything the lines below index. A bad index or a text without a mesh gives
            // false, not a script error, so an effect may run before the text has been built.
            if (character < 0 || character >= info.characterCount || info.meshInfo.empty()) return false;
            const int v = info.characterInfo[static_cast<std::size_t>(character)].vertexIndex;
            // A negative vertex index means there is no quad to move, and false tells the script
            // that nothing changed.
            if (v < 0) return false;
            // A quad is four vertices in a row, so a character with vertexIndex 8 uses 8 to 11.
            for (int k = 0; k < 4; ++k) {
                engine::Vector3& p = info.meshInfo[0].vertices[static_cast<std::size_t>(v + k)];
                // The offset is added to the current position, so calls add up: two calls with dx
                // 3 move the quad by 6. An animation should pass the change since its last step,
                // or call ForceMeshUpdate first. Depth is left alone.
                p.x += dx;
                p.y += dy;
            }
            return true;
        })
        .Method("SetCharacterColor", [](C& t, int character, const engine::Color32& color) {
            RivoTextInfo& info = t.rivo().textInfo();
            // The same guards as in OffsetCharacter; keep the two in step.
            if (character < 0 || character >= info.characterCount || info.meshInfo.empty()) return false;
            const int v = info.characterInfo[static_cast<std::size_t>(character)].vertexIndex;
            if (v < 0) return false;
            // Gives all four corners one colour. This overwrites rather than adds, so repeating a
            // call changes nothing further.
            for (int k = 0; k < 4; ++k) info.meshInfo[0].colors32[static_cast<std::size_t>(v + k)] = color;
            return true;
        })
        .Method("AddTextChangedListener", [](C& t, std::function<void()> fn) {
            // The returned token is what RemoveTextChangedListener takes, so a script that wants
            // to stop listening must keep it. The RivoText argument is dropped: the script's
            // function is called with no arguments.
            return t.rivo().AddTextChangedListener([fn](RivoText&) {
                // An empty function can still be registered and then does nothing; without the
                // test the call would throw.
                if (fn) fn();
            });
        })
        .Method("RemoveTextChangedListener", [](C& t, int token) { t.rivo().RemoveTextChangedListener(token); });
    // Done here so that both rich-text components get Get and Add from the one shared routine.
    ComponentAccess(c);
}

// Binds the layout records before the components whose textInfo returns them. The two components
// differ only in their base class and in how they look up a link.
void BindRivo(lua::Binder& b) {
    BindTextInfo(b);
    auto ui = b.Class<RivoTextUI>("Rivo.RivoTextUI");
    // The camera is handed on to RivoTextUI, which does its own conversion of the point. The two
    // numbers are joined into one point by the braces.
    ui.Base<MaskableGraphic>().Method("FindIntersectingLink", [](const RivoTextUI& t, float x, float y, render::Camera* camera) {
        return t.FindIntersectingLink({x, y}, camera);
    });
    RivoMembers(ui);
    auto scene = b.Class<RivoText3D>("Rivo.RivoText3D");
    // Takes no camera and goes directly to the inner RivoText, so x and y must already be in the
    // coordinates that RivoText works in.
    scene.Base<render::Renderer>().Method("FindIntersectingLink", [](const RivoText3D& t, float x, float y) {
        return t.rivo().FindIntersectingLink({x, y});
    });
    RivoMembers(scene);
}

// Binds the editing model first, then the component built around it, then the component's Key
// enumeration.
void BindInputField(lua::Binder& b) {
    // The factory lets scripts create a model with no component, for editing text without a scene
    // object. The anchor of the selection is read-only and is moved through the caret methods,
    // whose optional flag counts as false when left out. The three SetOn functions fill one slot
    // each, so a second call replaces the first callback.
    b.Class<InputFieldModel>("Engine.UI.InputFieldModel")
        .Factory([] { return std::make_shared<InputFieldModel>(); })
        .Property("text", &InputFieldModel::text, [](InputFieldModel& m, std::string s) { m.SetText(s); })
        .Property("displayText", &InputFieldModel::displayText)
        .Property("caretPosition", &InputFieldModel::caretPosition, [](InputFieldModel& m, int p) { m.SetCaret(p); })
        .Property("selectionAnchorPosition", &InputFieldModel::selectionAnchorPosition)
        .Property("characterLimit", &InputFieldModel::characterLimit, &InputFieldModel::SetCharacterLimit)
        .Property("contentType", &InputFieldModel::contentType, &InputFieldModel::SetContentType)
        .Property("lineType", &InputFieldModel::lineType, &InputFieldModel::SetLineType)
        .Property("characterValidation", &InputFieldModel::characterValidation, &InputFieldModel::SetCharacterValidation)
        .Property("selectedText", &InputFieldModel::selectedText)
        .Property("hasSelection", &InputFieldModel::hasSelection)
        .Method("SetValidationPattern", [](InputFieldModel& m, std::string p) { return m.SetValidationPattern(p); })
        .Method("SetOnValidateInput", [](InputFieldModel& m, std::function<int(std::string, int, int)> fn) {
            // An empty function has to clear the slot. Wrapping it would leave a hook that looks
            // set and throws on the first typed character.
            if (!fn) {
                m.onValidateInput = nullptr;
                return;
            }
            // The unit is an integer (0..65535), the answer too (0 refuses).
            m.onValidateInput = [fn](std::u16string_view text, int index, char16_t unit) -> char16_t {
                // The text is converted to UTF-8 for the script, but the index is passed on as it
                // is and is not a byte offset: a character such as é takes two bytes in the
                // script's string and one unit in the model's.
                const int answer = fn(Utf16ToUtf8(text), index, unit);
                // Limits the answer before narrowing it. 65 becomes A, while 0, -1 and 70000 all
                // become 0 and refuse the character. A bare cast would wrap 65601 round to 65 and
                // insert an A.
                return answer > 0 && answer <= 0xFFFF ? static_cast<char16_t>(answer) : u'\0';
            };
        })
        .Method("SetOnValueChanged", [](InputFieldModel& m, std::function<void(std::string)> fn) {
            // The explicit std::function type is needed because a lambda and nullptr share no
            // common type for the conditional. An empty fn clears the slot.
            m.onValueChanged = fn ? std::function<void(const std::string&)>([fn](const std::string& s) { fn(s); }) : nullptr;
        })
        .Method("SetOnSubmit", [](InputFieldModel& m, std::function<void(std::string)> fn) {
            // The same rule as for SetOnValueChanged: one slot, cleared by an empty function.
            m.onSubmit = fn ? std::function<void(const std::string&)>([fn](const std::string& s) { fn(s); }) : nullptr;
        })
        .Method("Insert", [](InputFieldModel& m, std::string s) { return m.Insert(s); })
        .Method("Paste", [](InputFieldModel& m, std::string s) { m.Paste(s); })
        .Method("Backspace", &InputFieldModel::Backspace)
        .Method("DeleteForward", &InputFieldModel::DeleteForward)
        .Method("MoveLeft", [](InputFieldModel& m, std::optional<bool> s) { m.MoveLeft(s.value_or(false)); })
        .Method("MoveRight", [](InputFieldModel& m, std::optional<bool> s) { m.MoveRight(s.value_or(false)); })
        .Method("MoveToStart", [](InputFieldModel& m, std::optional<bool> s) { m.MoveToStart(s.value_or(false)); })
        .Method("MoveToEnd", [](InputFieldModel& m, std::optional<bool> s) { m.MoveToEnd(s.value_or(false)); })
        .Method("SelectAll", &InputFieldModel::SelectAll)
        .Method("Cut", &InputFieldModel::Cut);

    // The component; the editing settings are its model's.
    auto field = b.Class<InputField>("Engine.UI.InputField");
    // The caret, limit, content type and line type go straight to the field's model, so they act
    // exactly as on a bare InputFieldModel, with no InputField setter in between. Text is
    // different: it is set through the field itself, with SetTextWithoutNotify as the quiet
    // variant. ProcessText and ProcessKey let a script feed input by hand, with shift taken as
    // false when omitted.
    field.Base<Selectable>()
        .Property("text", &InputField::text, [](InputField& f, std::string s) { f.SetText(s); })
        .Method("SetTextWithoutNotify", [](InputField& f, std::string s) { f.SetTextWithoutNotify(s); })
        .Property("textComponent", &InputField::textComponent, [](InputField& f, Text* t) { f.SetTextComponent(t); })
        .Property("placeholder", &InputField::placeholder, [](InputField& f, Graphic* g) { f.SetPlaceholder(g); })
        .Property("isFocused", &InputField::isFocused)
        .Property("caretPosition", [](const InputField& f) { return f.model().caretPosition(); },
                  [](InputField& f, int p) { f.model().SetCaret(p); })
        .Property("characterLimit", [](const InputField& f) { return f.model().characterLimit(); },
                  [](InputField& f, int n) { f.model().SetCharacterLimit(n); })
        .Property("contentType", [](const InputField& f) { return f.model().contentType(); },
                  [](InputField& f, InputContentType t) { f.model().SetContentType(t); })
        .Property("lineType", [](const InputField& f) { return f.model().lineType(); },
                  [](InputField& f, InputLineType t) { f.model().SetLineType(t); })
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField)
        .Method("ProcessText", [](InputField& f, std::string s) { f.ProcessText(s); })
        .Method("ProcessKey", [](InputField& f, InputField::Key k, std::optional<bool> shift) { f.ProcessKey(k, shift.value_or(false)); })
        .Method("AddValueChangedListener", [](InputField& f, std::function<void(std::string)> fn) {
            // Unlike the model's single slot, listeners here accumulate, one for each call. An
            // empty function is not added at all, so the wrapper needs no test of its own.
            if (fn) f.onValueChanged.AddListener([fn](const std::string& s) { fn(s); });
        })
        .Method("AddEndEditListener", [](InputField& f, std::function<void(std::string)> fn) {
            if (fn) f.onEndEdit.AddListener([fn](const std::string& s) { fn(s); });
        })
        .Method("AddSubmitListener", [](InputField& f, std::function<void(std::string)> fn) {
            if (fn) f.onSubmit.AddListener([fn](const std::string& s) { fn(s); });
        });
    ComponentAccess(field);
    // After the class: an enumeration under a class's name bound before the class is hidden by it.
    b.Enum<InputField::Key>("Engine.UI.InputField.Key")
        .Value("Backspace", InputField::Key::Backspace)
        .Value("Delete", InputField::Key::Delete)
        .Value("Left", InputField::Key::Left)
        .Value("Right", InputField::Key::Right)
        .Value("Home", InputField::Key::Home)
        .Value("End", InputField::Key::End)
        .Value("Enter", InputField::Key::Enter)
        .Value("SelectAll", InputField::Key::SelectAll)
        .Value("Escape", InputField::Key::Escape);
}

// Binds the dropdown, whose options scripts see as a plain list of strings.
void BindDropdown(lua::Binder& b) {
    auto dropdown = b.Class<Dropdown>("Engine.UI.Dropdown");
    // The itemHeight property is a bare field, so writing it runs no code, while value goes
    // through SetValue. The result of AddValueChangedListener is passed back so that the script
    // can remove the listener later.
    dropdown.Base<Selectable>()
        .Field("itemHeight", &Dropdown::itemHeight)
        .Property("isExpanded", &Dropdown::isExpanded)
        .Method("Show", &Dropdown::Show)
        .Method("Hide", &Dropdown::Hide)
        .Property("options",
                  [](const Dropdown& d) {
                      // Builds a new list on every read, holding just the text of each option.
                      // Adding to the returned list does not change the dropdown; the script has
                      // to assign it back or call AddOptions.
                      std::vector<std::string> texts;
                      for (const auto& o : d.options()) texts.push_back(o.text);
                      return texts;
                  },
                  [](Dropdown& d, std::vector<std::string> texts) {
                      // Assignment replaces the list, so the old entries are cleared before the
                      // new ones go in. Assigning an empty list leaves the dropdown without
                      // options.
                      d.ClearOptions();
                      d.AddOptions(texts);
                  })
        .Property("value", &Dropdown::value, &Dropdown::SetValue)
        .Property("captionText", &Dropdown::captionText, [](Dropdown& d, Text* t) { d.SetCaptionText(t); })
        .Method("AddOptions", [](Dropdown& d, std::vector<std::string> texts) { d.AddOptions(texts); })
        .Method("ClearOptions", &Dropdown::ClearOptions)
        .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
        .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
        .Method("AddValueChangedListener", [](Dropdown& d, std::function<void(int)> fn) { return d.AddValueChangedListener(fn); })
        .Method("RemoveValueChangedListener", &Dropdown::RemoveValueChangedListener);
    ComponentAccess(dropdown);
}

}  // namespace

// Fills one binder, with the shared enumerations ahead of the classes whose properties use them.
// The set does not stand alone: TextAnchor, used for alignment, is bound by the layout bindings,
// and Selectable, the base of the input field and the dropdown, by the UI event bindings.
void BindUiText(lua::Binder& b) {
    BindEnums(b);
    BindFont(b);
    BindText(b);
    BindRivo(b);
    BindInputField(b);
    BindDropdown(b);
}

// Stores BindUiText under its name and binds nothing itself.
void RegisterUiTextBindings() { lua::Bindings::Register("ui_text", BindUiText); }

}  // namespace ui
