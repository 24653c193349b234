#include "boot/startup/application_manager.h"

void ApplicationManager::UploadUserLog(startup::UserLogUpload::Callback callback) {
    if (!m_logUpload.now) m_logUpload.now = [this] { return NowTicks(); };
    m_logUpload.Upload(userId, std::move(callback));
}
