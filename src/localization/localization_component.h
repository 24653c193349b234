// LocalizationComponent: fills a text element from a game text key and applies the language's
// presentation: the bold style (and, on rich texts of the Default material role, a character
// spacing of -10), and for Chinese, Korean and Japanese plain texts with best fit on, its own
// fitting of the font size to the box.
//
// Targets, first present wins: a plain UI text (m_text, also TextCmp), a UI rich text
// (m_rivotext), a scene rich text (m_rivotext3D). At Start: without a plain or UI rich text it
// logs "no text on {object}"; a non-empty key sets the target's text to GameTextModel::GetText(key,
// params); m_localizeFont applies the language (LocalizeFont), otherwise only the fitting is
// decided. The text is set once: a language change reaches it through the restart that rebuilds
// the screens.
//
// Fitting (each frame while m_bBestFit and not m_useOrvoBestFit, only when the text or the box
// changed): the engine's best fit is switched off, the size grows by 1 while the preferred height
// is below the box height and the size below the best-fit maximum, then shrinks by 1 towards the
// minimum until the preferred height is at most the box height.
//
// Fonts: the language's fonts loaded by reference (LocalizationModel::loadedFont, loadedRivoFont)
// replace the targets' own; without one (a named font, a failed load) the targets keep theirs.
// The rich texts take the loaded material of their role (GetRivoMaterialAsset) as their shared
// material. Main thread.
#pragma once

#include <string>
#include <vector>

#include "localization/language.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace ui {
class Text;
class RivoTextUI;
class RivoText3D;
}  // namespace ui

class LocalizationComponent : public engine::Behaviour {
public:
    engine::Ref<ui::Text> m_text;
    engine::Ref<ui::RivoTextUI> m_rivotext;
    engine::Ref<ui::RivoText3D> m_rivotext3D;
    RivoMaterialType m_rivoMaterialType = RivoMaterialType::Default;
    bool m_localizeFont = true;
    std::string m_key;
    bool m_useOrvoBestFit = false;
    std::vector<std::string> m_params;

    ui::Text* TextCmp() const { return m_text.Get(); }
    void SetTextCmp(ui::Text* text) { m_text = text; }
    // Applies the loaded language's style to the first present target, then decides the fitting.
    void LocalizeFont();
    // The EN_US entry's font style on the plain text: bold when the language is bolder.
    void ForceENUSFont();
    // Stores the key only; the text is not refreshed.
    void SetKey(std::string key) { m_key = std::move(key); }
    bool bestFit() const { return m_bBestFit; }

protected:
    void Start() override;
    void Update() override;

private:
    void UpdateBestFit();
    void Fit();

    bool m_bBestFit = false;
    std::string m_strText;
    float m_fWidth = -1, m_fHeight = -1;
};
