/*
 * Gives one text element its game text and the current language's look at Start, then keeps the
 * font size of certain plain texts fitted to their box. Start sets the text first and the style
 * second, and both pick their target in the same order: plain text, UI rich text, scene rich text.
 * UpdateBestFit decides whether fitting applies and leaves the answer in a flag that Update reads
 * each frame. Fit remembers the last text and box size, so a frame without changes costs only a
 * comparison.
 */
#include "localization/localization_component.h"

#include <span>

#include "boot/text_format.h"
#include "localization/game_text_model.h"
#include "localization/localization_model.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/rivo_font_asset.h"
#include "platform/ui/rivo_text_3d.h"
#include "platform/ui/rivo_text_ui.h"
#include "platform/ui/text.h"

void LocalizationComponent::Start() {
    if (!m_text && !m_rivotext) engine::Log::Error("no text on " + sceneObject().name(), this);
    if (!m_key.empty()) {
        // The key itself is the fallback, shown when no text model exists yet.
        std::string text = m_key;
        if (const GameTextModel* model = GameTextModel::Instance()) {
            std::vector<FormatArg> args(m_params.begin(), m_params.end());
            text = model->GetText(m_key, std::span<const FormatArg>(args));
        }
        if (ui::Text* t = m_text.Get()) {
            t->SetText(std::move(text));
        } else if (ui::RivoTextUI* r = m_rivotext.Get()) {
            r->SetText(std::move(text));
        } else if (ui::RivoText3D* r3 = m_rivotext3D.Get()) {
            r3->SetText(std::move(text));
        }
    }
    if (m_localizeFont) {
        LocalizeFont();
    } else {
        UpdateBestFit();
    }
}

void LocalizationComponent::LocalizeFont() {
    const LocalizationModel* model = LocalizationModel::Instance();
    // Returns before UpdateBestFit, so the fitting flag keeps its value, which is false unless an
    // earlier call set it.
    if (!model) return;
    // The setting counts only once the model has loaded; until then the element keeps its own
    // style.
    const bool bolder = model->Isloaded() && model->bolder();
    if (ui::Text* t = m_text.Get()) {
        if (std::shared_ptr<ui::Font> font = model->loadedFont()) t->SetFont(std::move(font));
        // Bold is only switched on here. A language that is not bolder leaves the style the
        // element came with.
        if (bolder) t->SetFontStyle(ui::FontStyle::Bold);
    } else if (ui::RivoTextUI* r = m_rivotext.Get()) {
        if (std::shared_ptr<ui::RivoFontAsset> font = model->loadedRivoFont()) r->rivo().SetFont(std::move(font));
        if (std::shared_ptr<render::Material> material = model->GetRivoMaterialAsset(m_rivoMaterialType)) r->rivo().SetSharedMaterial(std::move(material));
        if (bolder && m_rivoMaterialType == RivoMaterialType::Default) {
            r->rivo().SetFontStyle(ui::FontStyle::Bold);
            r->rivo().SetCharacterSpacing(-10);
        }
        r->SetVerticesDirty();
    } else if (ui::RivoText3D* r3 = m_rivotext3D.Get()) {
        if (std::shared_ptr<ui::RivoFontAsset> font = model->loadedRivoFont()) r3->rivo().SetFont(std::move(font));
        if (std::shared_ptr<render::Material> material = model->GetRivoMaterialAsset(m_rivoMaterialType)) r3->rivo().SetSharedMaterial(std::move(material));
    }
    UpdateBestFit();
}

void LocalizationComponent::ForceENUSFont() {
    const LocalizationModel* model = LocalizationModel::Instance();
    ui::Text* t = m_text.Get();
    if (!model || !t) return;
    if (model->Isloaded() && model->bolder()) t->SetFontStyle(ui::FontStyle::Bold);
}

void LocalizationComponent::UpdateBestFit() {
    const LocalizationModel* model = LocalizationModel::Instance();
    const ui::Text* t = m_text.Get();
    // A missing text or model means no fitting; the order of the tests also keeps the null
    // pointers from being used.
    m_bBestFit = t && t->resizeTextForBestFit() && model && model->IsLanguageCJK();
}

void LocalizationComponent::Update() {
    if (m_bBestFit && !m_useOrvoBestFit) Fit();
}

void LocalizationComponent::Fit() {
    ui::Text* t = m_text.Get();
    if (!t) return;
    const engine::RectNode* rect = t->rectTransform();
    if (!rect) return;
    const float width = rect->rect().width, height = rect->rect().height;
    // The stored width and height start at -1, so the first call for an ordinary box goes through.
    // The font size is not compared, so the changes made below do not cause another pass.
    if (t->text() == m_strText && width == m_fWidth && height == m_fHeight) return;
    m_strText = t->text();
    // The engine's best fit gives way: this component owns the size from now on (its range stays).
    t->SetResizeTextForBestFit(false);
    m_fWidth = width;
    m_fHeight = height;
    float preferred = t->preferredHeight();
    // Growth stops at the first size that is no longer below the box, which may be one step too
    // large. With a box of 50, a preferred height of 1.2 times the size and a start at 40, it goes
    // 48, 49.2, 50.4 and stops at 42; the loop below then steps back to 41.
    while (preferred < height && t->fontSize() < t->resizeTextMaxSize()) {
        t->SetFontSize(t->fontSize() + 1);
        preferred = t->preferredHeight();
    }
    if (preferred <= height) return;
    // At the minimum size the loop ends even if the text is still higher than the box.
    while (t->fontSize() > t->resizeTextMinSize()) {
        t->SetFontSize(t->fontSize() - 1);
        if (t->preferredHeight() <= height) return;
    }
}
