// Materials as an asset kind of the package: catalog type "material", a JSON description (the
// material's name is the file name, as for every asset).
//
//   {"shader": "UI/Default",              required; an unknown name gives the error shader
//    "renderQueue": 3000,                 optional
//    "keywords": ["GRADIENT_TEX"],        optional, at most 64
//    "floats":  {"_Stencil": 1},          optional property tables, at most 256 entries in all
//    "colors":  {"_Color": [1, 0, 0, 1]},
//    "vectors": {"_startPos": [0.5, 0.5, 0, 0]},
//    "textures": {"_MainTex": {"address": "Assets/UI/button.png", "scale": [1, 1], "offset": [0, 0]}}}
//
// Texture entries keep their scale and offset on the material and their address in
// MaterialTextureAddresses; a decoder cannot load other assets, so LoadMaterialTextures binds
// them afterwards through the asset package (list them as the material's dependencies in the
// catalog so their bundles come with it). A description that is not this shape is refused
// with an error naming the field. RegisterMaterialAssetKind registers the decoder (once at
// start-up, main thread; content's ResetForTests removes it).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/render/material.h"

namespace render {

void RegisterMaterialAssetKind();

// Decodes a material description; null with `error` set.
std::shared_ptr<Material> DecodeMaterial(std::span<const std::uint8_t> json, std::string* error);

// The texture addresses a decoded material names, by property (null for other materials).
const std::map<std::string, std::string>* MaterialTextureAddresses(const Material& material);

// Loads every texture a decoded material names and sets it on the material; `done(true)` once
// all loaded (a texture that fails to load is logged and its slot stays empty: done(false)). The
// material holds one package reference per texture and gives it back when it is freed; textures
// that arrive after the material was freed are given back at once. A material without texture
// addresses calls done(true) at once. Main thread.
void LoadMaterialTextures(const std::shared_ptr<Material>& material, std::function<void(bool)> done = {});

}  // namespace render
