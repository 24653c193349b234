/*
 * Filters log messages, passes them to a replaceable handler, prints them and tells listeners.
 * Write and Exception check Allowed and then call the current handler; the default one prints to
 * the sink or stderr and calls RaiseMessageEvent. On the main thread listeners run at once, while
 * messages from other threads are queued until DrainQueued. One mutex guards the shared state and
 * is released before any handler, sink or listener is called, so these may call back into the log.
 */
#include "platform/engine/log.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/engine/main_thread.h"
#include "platform/engine/object.h"

namespace engine {
namespace {

// An exception already described ("TypeName: message"), for Log::Exception(const std::exception&),
// which cannot copy the original's dynamic type.
class DescribedException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// typeid on a reference to a polymorphic class gives the dynamic type, so a derived exception
// caught as std::exception still prints its own name.
std::string Describe(const std::exception& e) { return ShortTypeName(typeid(e)) + ": " + e.what(); }

// Exceptions print as "TypeName: message", so a Lua error shows as "LuaException: ...".
std::string DescribeException(const std::exception_ptr& exception) {
    // Rethrowing a null exception_ptr is undefined, so it's answered here.
    if (!exception) return "Exception: unknown";
    try {
        // Rethrowing is how the type behind the pointer is recovered. DescribedException must be
        // caught before its base std::exception, or text that already reads "TypeName: message"
        // would get a second type name in front.
        std::rethrow_exception(exception);
    } catch (const DescribedException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return Describe(e);
    } catch (...) {
        return "Exception: unknown";
    }
}

// The last link of the chain: prints, then raises the message event.
class EngineLogHandler final : public ILogHandler {
public:
    void LogFormat(LogType type, const Object*, std::string_view message) override {
        // Printed before the event is raised, so the text is out even if a listener misbehaves.
        Print(type, message);
        Log::RaiseMessageEvent(type, std::string(message), std::string());
    }
    void LogException(const std::exception_ptr& exception, const Object*) override {
        std::string text = DescribeException(exception);
        Print(LogType::Exception, text);
        Log::RaiseMessageEvent(LogType::Exception, std::move(text), std::string());
    }

private:
    static void Print(LogType type, std::string_view message);
};

// Owns its strings, because a queued message outlives the call that logged it.
struct QueuedMessage {
    LogType type;
    std::string message;
    std::string stackTrace;
};

struct LogState {
    std::mutex mutex;  // guards everything below
    // Kept apart from handler so that SetHandler(nullptr) and ResetForTests can return to it.
    std::shared_ptr<ILogHandler> defaultHandler = std::make_shared<EngineLogHandler>();
    std::shared_ptr<ILogHandler> handler = defaultHandler;
    Log::Sink sink;
    // Listeners are copied out under the lock and called without it, so a listener may log.
    std::shared_ptr<const std::map<int, LogMessageListener>> listeners =
        std::make_shared<const std::map<int, LogMessageListener>>();
    int nextToken = 1;
    std::vector<QueuedMessage> queued;
    // Atomic, so that Allowed can turn a message away without taking the mutex.
    std::atomic<int> filter{static_cast<int>(LogType::Log)};
    std::atomic<bool> enabled{true};
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: other statics may log at exit
    return *state;
}

// A sink replaces stderr output entirely. It's copied under the lock and called after release: the
// mutex isn't recursive, so a sink that called SetSink would otherwise deadlock.
void EngineLogHandler::Print(LogType type, std::string_view message) {
    LogState& s = State();
    Log::Sink sink;
    {
        std::lock_guard lock(s.mutex);
        sink = s.sink;
    }
    if (sink) {
        sink(type, message);
        return;
    }
    const char* prefix = "";
    switch (type) {
        case LogType::Error: prefix = "Error: "; break;
        case LogType::Assert: prefix = "Assert: "; break;
        case LogType::Warning: prefix = "Warning: "; break;
        case LogType::Exception: prefix = "Exception: "; break;
        case LogType::Log: break;
    }
    // A string_view need not end in a null byte, so its length is passed along.
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

// Switching logging off silences exceptions too; while it is on, they pass whatever the filter
// says. Other types can be compared with the filter by enum value, so the order of the LogType
// values matters.
bool Allowed(LogType type) {
    LogState& s = State();
    if (!s.enabled.load()) return false;
    if (type == LogType::Exception) return true;
    const int filter = s.filter.load();
    if (filter == static_cast<int>(LogType::Exception)) return true;
    return static_cast<int>(type) <= filter;
}

// Listeners run in token order, which is the order they were added. The caller's shared_ptr keeps
// this map alive, so a listener may remove itself while it runs.
void Deliver(const std::shared_ptr<const std::map<int, LogMessageListener>>& listeners, const QueuedMessage& m) {
    for (const auto& [token, listener] : *listeners) {
        try {
            listener(m.message, m.stackTrace, m.type);
        } catch (const std::exception& e) {
            // A failing listener must not stop the others, nor recurse into the event.
            std::fprintf(stderr, "Exception: log listener failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Exception: log listener failed\n");
        }
    }
}

}  // namespace

const char* ToString(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Unknown";
}

void Log::Info(std::string_view message, const Object* context) { Write(LogType::Log, message, context); }
void Log::Warning(std::string_view message, const Object* context) { Write(LogType::Warning, message, context); }
void Log::Error(std::string_view message, const Object* context) { Write(LogType::Error, message, context); }

void Log::Assert(bool condition, std::string_view message, const Object* context) {
    if (condition) return;
    // Built only on failure: a false condition with "index in range" logs "Assertion failed: index
    // in range".
    std::string text = "Assertion failed: ";
    text.append(message);
    Write(LogType::Assert, text, context);
}

void Log::Write(LogType type, std::string_view message, const Object* context) {
    if (!Allowed(type)) return;
    // Handler() returns a shared_ptr copy, so the handler survives this call even if another
    // thread replaces it meanwhile.
    Handler()->LogFormat(type, context, message);
}

void Log::Exception(const std::exception_ptr& exception, const Object* context) {
    if (!Allowed(LogType::Exception)) return;
    Handler()->LogException(exception, context);
}

void Log::Exception(const std::exception& exception, const Object* context) {
    // The text is made here, while the dynamic type is still known, and travels inside a
    // DescribedException that DescribeException prints unchanged.
    Exception(std::make_exception_ptr(DescribedException(Describe(exception))), context);
}

// Returns the handler that was in place, so a caller can forward to it or restore it later. Null
// brings back the default.
std::shared_ptr<ILogHandler> Log::SetHandler(std::shared_ptr<ILogHandler> handler) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    auto previous = s.handler;
    s.handler = handler ? std::move(handler) : s.defaultHandler;
    return previous;
}

std::shared_ptr<ILogHandler> Log::Handler() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return s.handler;
}

std::shared_ptr<ILogHandler> Log::DefaultHandler() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return s.defaultHandler;
}

void Log::SetFilter(LogType filter) { State().filter.store(static_cast<int>(filter)); }
LogType Log::Filter() { return static_cast<LogType>(State().filter.load()); }
void Log::SetEnabled(bool enabled) { State().enabled.store(enabled); }
bool Log::Enabled() { return State().enabled.load(); }

int Log::AddMessageListener(LogMessageListener listener) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // The published map is never changed; a changed copy takes its place. A delivery already under
    // way finishes with the old map, so a new listener hears only later messages.
    auto next = std::make_shared<std::map<int, LogMessageListener>>(*s.listeners);
    const int token = s.nextToken++;
    next->emplace(token, std::move(listener));
    s.listeners = std::move(next);
    return token;
}

void Log::RemoveMessageListener(int token) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // An unknown or already removed token returns before the map is copied.
    if (!s.listeners->count(token)) return;
    auto next = std::make_shared<std::map<int, LogMessageListener>>(*s.listeners);
    next->erase(token);
    s.listeners = std::move(next);
}

void Log::SetSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void Log::RaiseMessageEvent(LogType type, std::string message, std::string stackTrace) {
    LogState& s = State();
    std::shared_ptr<const std::map<int, LogMessageListener>> listeners;
    {
        std::lock_guard lock(s.mutex);
        // The thread check decides the route. Off the main thread a message is queued only if
        // someone is listening at that moment, so a listener added later doesn't receive earlier
        // ones. A queued message can reach listeners after a newer one logged on the main thread.
        if (!MainThread::IsCurrent()) {
            if (!s.listeners->empty()) s.queued.push_back({type, std::move(message), std::move(stackTrace)});
            return;
        }
        listeners = s.listeners;
    }
    if (listeners->empty()) return;
    Deliver(listeners, QueuedMessage{type, std::move(message), std::move(stackTrace)});
}

void Log::DrainQueued() {
    LogState& s = State();
    std::vector<QueuedMessage> batch;
    std::shared_ptr<const std::map<int, LogMessageListener>> listeners;
    {
        std::lock_guard lock(s.mutex);
        if (s.queued.empty()) return;
        // Taking the whole batch lets other threads go on queuing during delivery; what they add
        // waits for the next drain. Messages go to the listeners registered now, not to those
        // present when they were logged.
        batch.swap(s.queued);
        listeners = s.listeners;
    }
    for (const auto& m : batch) Deliver(listeners, m);
}

// nextToken isn't reset, so a token from before the reset can't remove a listener added after it.
void Log::ResetForTests() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.handler = s.defaultHandler;
    s.sink = nullptr;
    s.listeners = std::make_shared<const std::map<int, LogMessageListener>>();
    s.queued.clear();
    s.filter.store(static_cast<int>(LogType::Log));
    s.enabled.store(true);
}

}  // namespace engine
