// The engine's log: the one place every component writes its messages.
//
// Flow of a message: Log::Write checks the output filter, then hands the message to the installed
// handler (a chain: a handler may wrap the one it replaced and forward to it). The engine's own
// handler, at the end of the chain, prints the line and raises the message event. Subscribers of
// the event are called on the main thread only: messages logged on other threads are queued and
// delivered when the main thread next drains the log (once per frame, see Engine::RunFrame).
//
// Every entry point is thread-safe.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Object;

// Ordered as the filter compares them: a filter of `Assert` lets Error and Assert through.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };
const char* ToString(LogType type);

// A link of the handler chain. Implementations must be thread-safe.
class ILogHandler {
public:
    virtual ~ILogHandler() = default;
    virtual void LogFormat(LogType type, const Object* context, std::string_view message) = 0;
    virtual void LogException(const std::exception_ptr& exception, const Object* context) = 0;
};

// (condition, stack trace, type) as delivered to message-event subscribers.
using LogMessageListener = std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;

class Log {
public:
    static void Info(std::string_view message, const Object* context = nullptr);
    static void Warning(std::string_view message, const Object* context = nullptr);
    static void Error(std::string_view message, const Object* context = nullptr);
    static void Exception(const std::exception_ptr& exception, const Object* context = nullptr);
    static void Exception(const std::exception& exception, const Object* context = nullptr);
    // Logs "Assertion failed: " + message as an Assert when the condition is false.
    static void Assert(bool condition, std::string_view message, const Object* context = nullptr);
    static void Write(LogType type, std::string_view message, const Object* context = nullptr);

    // Handler chain. Install returns the handler it replaced (never null: the engine's own handler
    // is the last link). Passing null restores the engine's own handler.
    static std::shared_ptr<ILogHandler> SetHandler(std::shared_ptr<ILogHandler> handler);
    static std::shared_ptr<ILogHandler> Handler();
    static std::shared_ptr<ILogHandler> DefaultHandler();

    // Output filter: messages of a type above the filter are dropped before the handler. Exceptions
    // always pass. `Log` (the default) lets everything through.
    static void SetFilter(LogType filter);
    static LogType Filter();
    // Switches all output off (nothing reaches the handler), as a disabled logger does.
    static void SetEnabled(bool enabled);
    static bool Enabled();

    // Message event. Returns a token for RemoveMessageListener. Listeners run on the main thread.
    static int AddMessageListener(LogMessageListener listener);
    static void RemoveMessageListener(int token);

    // Where the engine's own handler prints; the client prints to stderr, tests may capture.
    using Sink = std::function<void(LogType type, std::string_view line)>;
    static void SetSink(Sink sink);

    // Main thread: delivers messages queued by other threads to the listeners. Called by the frame
    // loop; harmless elsewhere on the main thread.
    static void DrainQueued();

    // Called by the engine's own handler: raises the message event now (main thread) or queues it.
    static void RaiseMessageEvent(LogType type, std::string message, std::string stackTrace);

    // Test-only: drops listeners, queued messages and custom handlers, and resets filter and sink.
    static void ResetForTests();
};

}  // namespace engine
