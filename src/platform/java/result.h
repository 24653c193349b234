// The outcome of a bridge operation: a value, or the error that stopped it. A Java exception is
// captured (class, message, stack trace) and cleared where it happened, so nothing stays pending
// for the next call; a fault of the bridge itself (no such class or method, a wrong argument)
// carries no exception class.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace java {

struct Error {
    std::string operation;       // "com/harbel/vantio/Platform.getLocale()Ljava/lang/String;"
    std::string exceptionClass;  // "java.lang.IllegalStateException"; empty for a bridge fault
    std::string message;
    std::string stackTrace;      // Java's printed stack trace, when there was an exception

    bool IsJavaException() const { return !exceptionClass.empty(); }
    // One line: "<operation> threw <class>: <message>" or "<operation> failed: <message>".
    std::string Summary() const;
};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

}  // namespace java
