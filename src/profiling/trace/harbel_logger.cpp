/*
 * Funnels direct log calls and, once subscribed, the engine's own messages through one guarded
 * entry, Forward, into the virtual LogToFile, which DefaultLogger implements on top of a
 * FileLogger. Awake opens that file logger; until it succeeds, DefaultLogger drops what it is
 * given. Pausing flushes the log, and so does destroying the registered instance.
 */
#include "profiling/trace/harbel_logger.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_object.h"
#include "profiling/trace/file_system.h"

namespace Harbel::Trace {

HarbelLogger* HarbelLogger::Instance() {
    if (HarbelLogger* existing = s_instance.Get()) return existing;
    if (!engine::Engine::Current()) return nullptr;
    engine::SceneObject* object = engine::SceneObject::Create("HarbelLogger");
    engine::SceneManager::DontDestroyOnLoad(object);
    HarbelLogger* logger = object->AddComponent<DefaultLogger>();
    s_instance = logger;
    return logger;
}

HarbelLogger::~HarbelLogger() { Unsubscribe(); }

void HarbelLogger::SetReceiveLogMessage(bool receive) {
    // Setting the current state again must change nothing: a second subscription would overwrite
    // the first token, and that listener could no longer be removed.
    if (receive == m_receiveLogMessage) return;
    m_receiveLogMessage = receive;
    if (!receive) {
        Unsubscribe();
        return;
    }
    // The event may still deliver a raise that began before an unsubscribe: the handle guards it.
    engine::Ref<HarbelLogger> self(this);
    m_listenerToken = engine::Log::AddMessageListener(
        [self](const std::string& message, const std::string& stackTrace, engine::LogType type) {
            if (HarbelLogger* logger = self.Get()) logger->Forward(message, stackTrace, type);
        });
}

void HarbelLogger::Unsubscribe() {
    // Zero means not subscribed, so the switch, OnDestroy and the destructor can each call this
    // and only the first call removes the listener.
    if (m_listenerToken == 0) return;
    engine::Log::RemoveMessageListener(m_listenerToken);
    m_listenerToken = 0;
}

void HarbelLogger::Forward(std::string_view condition, std::string_view stackTrace, engine::LogType type) {
    if (m_forwarding) return;  // a message logged by the logger's own work
    m_forwarding = true;
    try {
        LogToFile(condition, stackTrace, type);
    } catch (...) {
        // The flag has to be cleared on this path too, or every later message would be dropped as
        // nested.
        m_forwarding = false;
        throw;
    }
    m_forwarding = false;
}

void HarbelLogger::LogToFile(std::string_view, std::string_view, engine::LogType) {}

void HarbelLogger::OnApplicationPause(bool paused) {
    if (paused) Flush();
}

void HarbelLogger::OnDestroy() {
    Unsubscribe();
    if (s_instance.Get() == this) {
        // Flushing happens here and not in the destructor, because the virtual call still reaches
        // DefaultLogger; in ~HarbelLogger the derived part is already gone.
        Flush();
        s_instance.Reset();
    }
}

std::string DefaultLogger::LogFolder() { return FileSystem::persistentDataPath() + "/mlogs"; }

void DefaultLogger::Awake() {
    auto logger = std::make_unique<FileLogger>();
    if (!logger->Init(LOG_FILE_NAME, LogFolder(), logFileSizeLimit, logFileCountLimit)) {
        engine::Log::Error("[HarbelLogger] no trace log file: the log folder is not usable");
        return;
    }
    // Stored only after Init succeeded, so a non-null m_fileLogger is the sign of a usable log for
    // LogToFile, Flush and GetLog.
    m_fileLogger = std::move(logger);
}

void DefaultLogger::LogToFile(std::string_view condition, std::string_view stackTrace, engine::LogType type) {
    if (!m_fileLogger) return;
    std::string_view entry = condition;
    if (!stackTrace.empty()) {
        // "boom" with the trace "at f" becomes "boom", a newline, then "at f". The entry views
        // m_entry, so it holds only until the next assign.
        m_entry.assign(condition).append("\n").append(stackTrace);
        entry = m_entry;
    }
    switch (type) {
        case engine::LogType::Warning: m_fileLogger->Warning(entry); break;
        case engine::LogType::Log: m_fileLogger->Log(entry); break;
        case engine::LogType::Error:
        case engine::LogType::Assert:
        case engine::LogType::Exception: m_fileLogger->Error(entry); break;
    }
}

void DefaultLogger::Flush() {
    if (m_fileLogger) m_fileLogger->Flush();
}

std::optional<std::string> DefaultLogger::GetLog() {
    return m_fileLogger ? m_fileLogger->GetLog() : std::nullopt;
}

}  // namespace Harbel::Trace
