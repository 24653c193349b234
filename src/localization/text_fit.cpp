/*
 * Repairs a text after its mesh is built. OnPopulateMesh starts a delayed Pass, which hands the
 * text and the line starts of that mesh to RepairFirstLine and sets the changed text; m_passes
 * limits how often one text is repaired in a row.
 */
#include "localization/text_fit.h"

#include <exception>
#include <vector>

#include "localization/text_fit_breaks.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/text_generator_utf16.h"

void TextFit::OnPopulateMesh(ui::VertexHelper& vh) {
    Text::OnPopulateMesh(vh);
    m_layoutText = text();
    if (m_layoutText != m_repairedText) m_passes = 0;  // set from outside
    if (!sceneObject().activeInHierarchy()) return;
    // At most one pass is pending; the newer mesh makes the older pass out of date.
    m_pass.Stop();
    m_pass = engine::StartTask(this, Pass(m_layoutText));
}

void TextFit::OnDisable() {
    m_pass.Stop();
    Text::OnDisable();
}

engine::Task<void> TextFit::Pass(std::string shown) {
    engine::Ref<TextFit> self(this);
    co_await engine::WaitSeconds(0.02);
    if (!self) co_return;
    try {
        // The lines are those of the last mesh: only a repair of that very text is sound.
        if (shown != text() || m_layoutText != shown) co_return;
        const std::vector<ui::UILineInfo>& lines = cachedTextGenerator().lines();
        std::vector<int> starts;
        starts.reserve(lines.size());
        for (const ui::UILineInfo& line : lines) starts.push_back(line.startCharIdx);
        std::u16string units = ui::Utf8ToUtf16(shown);
        if (!textfit::RepairFirstLine(units, starts)) co_return;
        if (m_passes >= kMaxPasses) {
            engine::Log::Warning("TextFit stops after " + std::to_string(kMaxPasses) + " repairs of one text", this);
            co_return;
        }
        ++m_passes;
        // Recorded before SetText, so the next OnPopulateMesh recognises the repair as its own and
        // does not reset m_passes.
        m_repairedText = ui::Utf16ToUtf8(units);
        SetText(m_repairedText);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("textfit exception:") + e.what() + ", " + text(), this);
    }
}
