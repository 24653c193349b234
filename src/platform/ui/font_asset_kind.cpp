/*
 * Adapts Font::Load and RivoFontAsset::Load to the decoder signature, both with face index 0 and
 * the caller's `error`, and enters them in the decoder table under "font".
 */
#include "platform/ui/font_asset_kind.h"

#include "platform/content/assets.h"
#include "platform/ui/font.h"
#include "platform/ui/rivo_font_asset.h"

namespace ui {
namespace {

std::shared_ptr<content::Asset> DecodeFont(const content::DecodeInput& in, std::string* error) {
    return Font::Load({in.bytes.begin(), in.bytes.end()}, 0, error);
}

std::shared_ptr<content::Asset> DecodeRivoFontAsset(const content::DecodeInput& in, std::string* error) {
    return RivoFontAsset::Load({in.bytes.begin(), in.bytes.end()}, 0, error);
}

}  // namespace

void RegisterFontAssetKind() {
    content::AssetDecoding::RegisterDecoder("font", "", DecodeFont);
    // Shares DecodeFont with the entry above, so a change to that function affects both
    // registrations.
    content::AssetDecoding::RegisterDecoder("font", std::string(Font::TYPE_NAME), DecodeFont);
    content::AssetDecoding::RegisterDecoder("font", std::string(RivoFontAsset::TYPE_NAME), DecodeRivoFontAsset);
}

}  // namespace ui
