// Localization as the Lua scripts see it. RegisterLocalizationBindings() adds a binder (named
// "localization") that every Lua environment made afterwards runs:
//
//   Language, RivoMaterialType   the enumerations
//   LocalizationModel  Instance; LANGUAGE_KEY; Init([done]), TryUpdateLanguage([done]) (the
//                      multi-step tasks, run on the model's object); CachedLanguage(), DefaultLanguage(),
//                      FromString(text), GetTitleLogo() (static); GetCurLanguage,
//                      GetCurLanguageInString, ChangeLanguageWithString, GetLanguageOptions,
//                      GetLanguageAbbreviation, GetLanguageTextShortName, IsLanguageCJK,
//                      GetTextShortName, GetENUSFont, GetRivoMaterial(type) (the name),
//                      GetRivoMaterialAsset(type) (the loaded material); font, rivoFont (names),
//                      loadedFont, loadedRivoFont (loaded by reference), assetLoadCount, bolder,
//                      Isloaded, bInitialized, curRealShowLanguage
//   GameTextModel      Instance; GetText(key, ...) (up to 8 format arguments: booleans, numbers,
//                      strings), HasText, LoadText, Clear, Init([done]), LoadLocalTextAsync([fn(ok)]),
//                      ReloadLocalText([fn(ok)]),
//                      GetCdnTextFileKey, LoadCdnText(), curLoadedLocalTextFileName, Count
//
// Main thread.
#pragma once

void RegisterLocalizationBindings();
