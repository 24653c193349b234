/*
 * Saves the screen as a PNG in frames where the canvases' change counter differs from the one seen
 * last.
 */
#include "ui_snapshots.h"

#include <cstdio>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/render/graphics.h"
#include "platform/render/png.h"

UiSnapshots::UiSnapshots(std::filesystem::path folder) : m_folder(std::move(folder)) {
    engine::ExecutionOrder::Set<UiSnapshots>(EXECUTION_ORDER);
}

void UiSnapshots::LateUpdate() {
    const std::uint64_t changes = ui::Canvas::changeCount();
    if (changes == m_seen) return;
    // Noted before the write, so a failed picture is logged once and not tried again until a
    // canvas changes.
    m_seen = changes;
    char name[32];
    // Zero-padded so that names sort by frame: frame 42 gives ui_000042.png.
    std::snprintf(name, sizeof name, "ui_%06lld.png", static_cast<long long>(engine::Time::frameCount()));
    const render::FrameBuffer& screen = render::Screen::buffer();
    std::string error;
    const std::string path = (m_folder / name).string();
    if (!render::WritePNG(path, screen.width(), screen.height(), screen.color(), &error)) {
        engine::Log::Error("[UI] snapshot " + path + " not written: " + error);
        return;
    }
    ++m_written;
}
