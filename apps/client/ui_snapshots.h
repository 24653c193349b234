// --ui-snapshots DIR: after the canvases have drawn, a frame in which anything a canvas draws
// changed writes the screen to DIR/ui_<frame>.png (six digits). At most one picture a frame; a
// picture that cannot be written is logged and the game goes on.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/engine/component.h"
#include "platform/ui/canvas.h"

class UiSnapshots : public engine::Behaviour {
public:
    static constexpr int EXECUTION_ORDER = ui::Canvas::EXECUTION_ORDER + 1;
    explicit UiSnapshots(std::filesystem::path folder);
    int written() const { return m_written; }

protected:
    void LateUpdate() override;

private:
    std::filesystem::path m_folder;
    std::uint64_t m_seen = 0;
    int m_written = 0;
};
