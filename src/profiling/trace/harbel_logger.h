// The trace logger: the client's log in rotating files below the persistent data folder, so a
// player's recent log can be uploaded on request.
//
// HarbelLogger is the overridable component; DefaultLogger, its concrete form, writes through a
// FileLogger to "<persistent data>/mlogs/log" (1 MiB per file, 5 rotated files kept). Once
// receiveLogMessage is switched on, every message of the engine's log goes to the file as well.
// A message that arrives while the logger is itself writing (a failure it reports, a listener that
// logs) is not written again, so the logger never recurses into itself.
//
// Main thread: the engine delivers its log messages to subscribers on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "profiling/trace/file_logger.h"

namespace Harbel::Trace {

class HarbelLogger : public engine::Behaviour {
public:
    // The instance; when there is none (and an engine runs), creates a scene object "HarbelLogger"
    // kept across scene loads with a DefaultLogger. Null without an engine.
    static HarbelLogger* Instance();

    void Log(std::string_view log, std::string_view stackTrace = {}) { Forward(log, stackTrace, engine::LogType::Log); }
    void Warn(std::string_view log, std::string_view stackTrace = {}) { Forward(log, stackTrace, engine::LogType::Warning); }
    void Error(std::string_view log, std::string_view stackTrace = {}) { Forward(log, stackTrace, engine::LogType::Error); }

    // True: every engine log message also goes to LogToFile with its type.
    virtual bool receiveLogMessage() const { return m_receiveLogMessage; }
    virtual void SetReceiveLogMessage(bool receive);

    virtual std::optional<std::string> GetLog() { return std::nullopt; }
    virtual void LogToFile(std::string_view condition, std::string_view stackTrace, engine::LogType type);
    virtual void Flush() {}

    ~HarbelLogger() override;

protected:
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    bool m_receiveLogMessage = false;

private:
    void Forward(std::string_view condition, std::string_view stackTrace, engine::LogType type);
    void Unsubscribe();

    int m_listenerToken = 0;
    bool m_forwarding = false;
    static inline engine::Ref<HarbelLogger> s_instance;
};

class DefaultLogger : public HarbelLogger {
public:
    static constexpr int DEFAULT_FILE_SIZE_LIMIT = 1048576;
    static constexpr int DEFAULT_FILE_COUNT_LIMIT = 5;
    static constexpr const char* LOG_FILE_NAME = "log";
    // "<persistent data>/mlogs".
    static std::string LogFolder();

    int logFileSizeLimit = DEFAULT_FILE_SIZE_LIMIT;
    int logFileCountLimit = DEFAULT_FILE_COUNT_LIMIT;

    // Appends "\n" + stack trace when there is one; warnings, logs and errors (error, assert,
    // exception) go to the file; nothing without a file logger.
    void LogToFile(std::string_view condition, std::string_view stackTrace, engine::LogType type) override;
    void Flush() override;
    std::optional<std::string> GetLog() override;

    FileLogger* fileLogger() const { return m_fileLogger.get(); }

protected:
    void Awake() override;

private:
    std::unique_ptr<FileLogger> m_fileLogger;
    std::string m_entry;  // reused for message + stack trace
};

}  // namespace Harbel::Trace
