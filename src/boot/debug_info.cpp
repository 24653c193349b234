/*
 * Keeps the base text and the error code apart and rebuilds the visible line from both after each
 * change, so setting one does not lose the other. Awake builds the base text only if it is still
 * empty, which preserves a text given earlier through SetInfo.
 */
#include "boot/debug_info.h"

#include <utility>

#include "boot/project_config.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"

namespace {
DebugInfo::UserIdEncoder& Encoder() {
    static DebugInfo::UserIdEncoder encoder;
    return encoder;
}
}  // namespace

void DebugInfo::SetUserIdEncoder(UserIdEncoder encoder) { Encoder() = std::move(encoder); }

void DebugInfo::Awake() {
    if (m_info.empty()) {
        // Built by appending: g++ 12 reports a false -Wrestrict for short literal assignments.
        m_info.push_back('v');
        m_info += ProjectConfig::CLIENT_CODE_VERSION();
        const int userId = engine::PreferenceStore::Shared().GetInt(ProjectConfig::UserIdKey, 0);
        // A user id of 0 counts as none. If the encoder throws, the error is logged and the
        // version is still shown.
        if (userId != 0 && Encoder()) {
            try {
                m_info += ' ';
                m_info += Encoder()(userId);
            } catch (const std::exception& e) {
                engine::Log::Error(std::string("[PreInitView]short id failed: ") + e.what());
            }
        }
    }
    UpdateInfo();
}

void DebugInfo::SetInfo(std::string infoStr) {
    m_info = std::move(infoStr);
    UpdateInfo();
}

void DebugInfo::SetErrorCode(std::string code) {
    m_error = std::move(code);
    UpdateInfo();
}

void DebugInfo::UpdateInfo() {
    infoText.text = m_error.empty() ? m_info : m_info + "\n" + m_error;
}
