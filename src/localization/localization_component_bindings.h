// The localized text components as the Lua scripts see them. RegisterLocalizationComponentBindings()
// adds a binder (named "localization_components") that builds on the UI text classes, so it is
// registered after them:
//
//   TextFit   (an Engine.UI.Text) Get(object), Add(object); strRegex, kMaxPasses; passCount
//
// Main thread.
#pragma once

void RegisterLocalizationComponentBindings();
