// The text classes as scripts see them. RegisterUiTextBindings() adds the binder "ui_text" to every
// Lua environment made afterwards (after the render bindings: materials and textures are theirs).
//
//   Engine.FontStyle, Engine.HorizontalWrapMode, Engine.VerticalWrapMode (alignments are the layout
//   bindings' Engine.UI.TextAnchor)
//   Engine.Font (Font.LoadFile(path [, faceIndex]) or nil; name, familyName, material, texture,
//     fallbackFonts; HasCharacter(s), RequestCharactersInTexture(text, size [, style]),
//     Font.AddTextureRebuiltListener(fn(fontName)) -> token, Font.RemoveTextureRebuiltListener(token))
//   Engine.UI.Text (text, font, fontSize, fontStyle, lineSpacing, supportRichText, alignment,
//     horizontalOverflow, verticalOverflow, resizeTextForBestFit, resizeTextMinSize,
//     resizeTextMaxSize, color, preferredWidth, preferredHeight, lineCount, GetLineStart(i)
//     (UTF-16 index of line i), Get/Add(go))
//   Rivo.RivoFontAsset (LoadFile(path [, faceIndex]); name, material, atlasTexture,
//     fallbackFontAssets), Rivo.RivoTextUI and Rivo.RivoText3D (text, font, fontSize, color,
//     fontStyle, alignment, enableWordWrapping, overflowMode, enableAutoSizing, fontSizeMin,
//     fontSizeMax, lineSpacing, characterSpacing, richText, fontSharedMaterial, textInfo,
//     ForceMeshUpdate(), UpdateVertexData(), OffsetCharacter(i, dx, dy), SetCharacterColor(i, color32)
//     (0-based characters of textInfo), FindIntersectingLink(x, y [, camera]), AddTextChangedListener(fn) -> token,
//     RemoveTextChangedListener(token), Get/Add(go)), Rivo.RivoOverflowMode, the value types of
//     textInfo (Rivo.RivoTextInfo, RivoCharacterInfo, RivoWordInfo, RivoLineInfo, RivoLinkInfo)
//   Engine.UI.InputFieldModel (the input field's editing model: text, caretPosition,
//     characterLimit, contentType, lineType, characterValidation, SetValidationPattern,
//     onValidateInput(fn(text, index, unit) -> unit), onValueChanged, onSubmit, Insert, Backspace,
//     DeleteForward, MoveLeft/Right/ToStart/ToEnd(select), SelectAll, selectedText, Cut, Paste),
//     Engine.UI.InputContentType, InputLineType, InputCharacterValidation;
//   Engine.UI.InputField (a Selectable: text, SetTextWithoutNotify, textComponent, placeholder,
//     isFocused, caretPosition, characterLimit, contentType, lineType, Activate/DeactivateInputField,
//     ProcessText, ProcessKey(Engine.UI.InputField.Key [, shift]), Add{ValueChanged,EndEdit,Submit}Listener,
//     Get/Add(go)); after the event bindings (Engine.UI.Selectable).
//   Engine.UI.Dropdown (a Selectable: options as texts, value, captionText, itemHeight, isExpanded,
//     Show, Hide, AddOptions, ClearOptions,
//     SetValueWithoutNotify, RefreshShownValue, Add/RemoveValueChangedListener, Get/Add(go))
//
// Texts cross as UTF-8; indices and units as UTF-16 (as the layout reports them). Main thread.
#pragma once

namespace lua {
class Binder;
}

namespace ui {

void RegisterUiTextBindings();
void BindUiText(lua::Binder& binder);

}  // namespace ui
