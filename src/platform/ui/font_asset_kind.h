// Fonts as an asset kind of the package: catalog type "font", the entry's bytes a TrueType or
// OpenType file (the first face of a collection). Loading them as "Font" gives a ui::Font; as a
// "RivoFontAsset" the signed-distance-field font asset of the rich-text element.
// Register once at start-up, main thread (content's ResetForTests removes it).
#pragma once

namespace ui {

void RegisterFontAssetKind();

}  // namespace ui
