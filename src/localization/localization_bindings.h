// Localization as the Lua scripts see it. RegisterLocalizationBindings() adds a binder (named
// "localization") that every Lua environment made afterwards runs:
//
//   Language, RivoMaterialType   the enumerations
//   LocalizationModel  Instance; LANGUAGE_KEY; CachedLanguage(), DefaultLanguage(),
//                      FromString(text), GetTitleLogo() (static); GetCurLanguage,
//                      GetCurLanguageInString, ChangeLanguageWithString, GetLanguageOptions,
//                      GetLanguageAbbreviation, GetLanguageTextShortName, IsLanguageCJK,
//                      GetTextShortName, GetENUSFont, GetRivoMaterial(type); font, rivoFont,
//                      bolder, Isloaded, bInitialized, curRealShowLanguage
//   GameTextModel      Instance; GetText(key, ...) (up to 8 format arguments: booleans, numbers,
//                      strings), HasText, LoadText, Clear, ReloadLocalText([fn(ok)]),
//                      GetCdnTextFileKey, curLoadedLocalTextFileName, Count
//
// Main thread.
#pragma once

void RegisterLocalizationBindings();
