#include "boot/startup/application_manager.h"

void ApplicationManager::UploadUserLog(startup::UserLogUpload::Callback callback) {
    if (!m_logUpload.now) m_logUpload.now = [this] { return NowTicks(); };
    // The same roots as the content downloads: a test run's servers use a certificate authority of their own.
    m_logUpload.caFile = m_contentSettings.caFile;
    m_logUpload.Upload(userId, std::move(callback));
}
