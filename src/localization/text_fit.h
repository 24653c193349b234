// TextFit: a UI text that re-breaks its lines so that no wrapped line begins with one of the
// punctuation marks of textfit::strRegex (the Chinese, Korean and Japanese texts' rule). After
// each rebuild of its mesh while its object is active it waits 0.02 s, then repairs the first
// offending line (textfit::RepairFirstLine) and sets the changed text, whose rebuild starts the
// next pass.
//
// Passes end when one changes nothing, and after at most kMaxPasses repairs of one text (a text
// set from outside starts the count again), so a layout that keeps moving cannot loop for ever.
// A pass whose layout was made for another text than the one now shown does nothing (the newer
// text's own rebuild follows). A fault in a pass logs "textfit exception:" + reason + ", " + the
// text and leaves the text as it was. Main thread.
#pragma once

#include <string>

#include "platform/engine/task.h"
#include "platform/ui/text.h"

class TextFit : public ui::Text {
public:
    static constexpr int kMaxPasses = 32;

    // Repairs made since the text was last set from outside.
    int passCount() const { return m_passes; }

protected:
    void OnPopulateMesh(ui::VertexHelper& vh) override;
    void OnDisable() override;

private:
    engine::Task<void> Pass(std::string text);

    std::string m_layoutText;    // the text of the last mesh
    std::string m_repairedText;  // what the last repair set
    int m_passes = 0;
    engine::TaskHandle m_pass;
};
