// The localized text components as the Lua scripts see them. RegisterLocalizationComponentBindings()
// adds a binder (named "localization_components") that builds on the UI text classes, so it is
// registered after them:
//
//   TextFit                (an Engine.UI.Text) Get(object), Add(object); strRegex, kMaxPasses; passCount
//   LocalizationComponent  Get(object), Add(object); TextCmp, m_rivotext, m_rivotext3D,
//                          m_rivoMaterialType, m_localizeFont, m_useOrvoBestFit, m_params (set
//                          before its Start), m_key (read; SetKey(key) stores it), bestFit;
//                          LocalizeFont(), ForceENUSFont()
//
// Main thread.
#pragma once

namespace lua {
class Binder;
}

void RegisterLocalizationComponentBindings();
// The binder itself, for environments that list their binders (after the UI text classes).
void BindLocalizationComponents(lua::Binder& b);
