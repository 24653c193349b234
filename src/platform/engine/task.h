// Multi-step tasks as C++20 coroutines.
//
//   Task<void> Boot() {
//       co_await NextFrame{};                 // resume in the next frame
//       int n = co_await CountFiles();        // await another task (its fault is rethrown here)
//       co_await WaitUntil([&] { return ready; });
//       co_await someOperation;               // an AsyncOperation<T> completed by a callback
//   }
//   StartTask(owner, Boot());
//
// Rules:
// - A task starts synchronously: the call runs its body until the first wait.
// - It resumes only on the main thread, in the frame loop's task phase (after Update).
// - StartTask gives a task an owner; when the owner is destroyed the task stops: it never resumes
//   again, and its frame (locals, awaited child tasks) is destroyed at the end of that frame, so
//   scopes on its stack still close.
// - A fault escaping a task propagates to the task awaiting it; a top-level fault is logged.
// - Waiting allocates nothing: waits are intrusive list nodes inside the coroutine frame.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace engine {

class Object;
template <class T> class Task;

namespace detail {

struct PromiseBase;

// An intrusive node of one of the scheduler's wait lists. Lives inside an awaiter, so inside the
// coroutine frame; unlinks itself when the frame is destroyed.
struct WaitNode {
    WaitNode* prev = nullptr;
    WaitNode* next = nullptr;
    struct WaitList* list = nullptr;
    std::coroutine_handle<> handle;
    PromiseBase* promise = nullptr;
    bool (*ready)(void* context) = nullptr;  // for polled waits
    void* context = nullptr;

    WaitNode() = default;
    WaitNode(const WaitNode&) = delete;
    WaitNode& operator=(const WaitNode&) = delete;
    ~WaitNode() { Unlink(); }
    bool linked() const { return list != nullptr; }
    void Unlink();
};

struct WaitList {
    WaitNode* head = nullptr;
    WaitNode* tail = nullptr;
    bool empty() const { return head == nullptr; }
    void PushBack(WaitNode& node);
    WaitNode* PopFront();
    void TakeAll(WaitList& from);  // appends `from` to this list, leaving `from` empty
};

struct TaskRoot;

struct PromiseBase {
    std::coroutine_handle<> continuation;
    PromiseBase* parent = nullptr;  // the promise awaiting this one
    TaskRoot* root = nullptr;       // set on a top-level task
    std::exception_ptr exception;

    bool Stopped() const;
    void unhandled_exception() { exception = std::current_exception(); }
};

struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
        return OnFinal(h.promise());
    }
    void await_resume() noexcept {}
    static std::coroutine_handle<> OnFinal(PromiseBase& promise) noexcept;
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    template <class U> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
};

// Scheduler entry points (main thread).
void WaitNextFrame(WaitNode& node);
void WaitPolled(WaitNode& node);
void MakeReady(WaitNode& node);

template <class P>
PromiseBase* AsBase(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<PromiseBase, P>, "engine waits can only be awaited inside a Task");
    return &h.promise();
}

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : m_handle(h) {}
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Task() { Reset(); }

    bool valid() const { return static_cast<bool>(m_handle); }
    bool IsDone() const { return !m_handle || m_handle.done(); }
    bool Failed() const { return m_handle && m_handle.done() && m_handle.promise().exception; }

    // The result of a finished task (rethrows its fault).
    decltype(auto) Result() {
        auto& p = m_handle.promise();
        if (p.exception) std::rethrow_exception(p.exception);
        if constexpr (!std::is_void_v<T>) return *p.value;
    }

    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> parent) noexcept {
            child.promise().continuation = parent;
            child.promise().parent = detail::AsBase(parent);
        }
        decltype(auto) await_resume() {
            auto& p = child.promise();
            if (p.exception) std::rethrow_exception(p.exception);
            if constexpr (!std::is_void_v<T>) return std::move(*p.value);
        }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{m_handle}; }
    Awaiter operator co_await() && noexcept { return Awaiter{m_handle}; }

    // Gives up ownership of the frame (used by StartTask).
    Handle Release() { return std::exchange(m_handle, {}); }

private:
    void Reset() {
        if (m_handle) m_handle.destroy();
        m_handle = {};
    }
    Handle m_handle;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() { return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this)); }
inline Task<void> Promise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// co_await NextFrame{}: resume in the task phase of the next frame.
struct NextFrame {
    struct Awaiter {
        detail::WaitNode node;
        bool await_ready() const noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            node.handle = h;
            node.promise = detail::AsBase(h);
            detail::WaitNextFrame(node);
        }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const noexcept { return {}; }
};

// co_await WaitUntil(pred): resume in the first task phase in which pred() is true (at once when
// it already is).
// g++ 12 destroys a temporary awaitable of a co_await expression twice, so a predicate written in
// place must capture only things without a destructor (references, `this`, numbers); otherwise
// name the awaitable first: `WaitUntil w(pred); co_await w;`.
template <class Pred>
class WaitUntil {
public:
    explicit WaitUntil(Pred pred) : m_pred(std::move(pred)) {}
    bool await_ready() { return m_pred(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        m_node.handle = h;
        m_node.promise = detail::AsBase(h);
        m_node.ready = &Check;
        m_node.context = this;
        detail::WaitPolled(m_node);
    }
    void await_resume() const noexcept {}

private:
    static bool Check(void* self) { return static_cast<WaitUntil*>(self)->m_pred(); }
    detail::WaitNode m_node;
    Pred m_pred;
};

// Waits for scaled (WaitSeconds) or real (WaitSecondsRealtime) time to pass.
Task<void> WaitSeconds(double seconds);
Task<void> WaitSecondsRealtime(double seconds);

// The completion side of an operation that a task can await: whoever runs the operation keeps a
// copy and calls Complete (or Fail) on the main thread; the awaiting task resumes in the next task
// phase. Awaiting an already completed operation does not suspend.
template <class T>
class AsyncOperation {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        detail::WaitNode* waiter = nullptr;
    };

public:
    AsyncOperation() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    void Complete(T value) {
        if (m_state->done) return;
        m_state->value.emplace(std::move(value));
        Finish();
    }
    void Fail(std::exception_ptr error) {
        if (m_state->done) return;
        m_state->error = std::move(error);
        Finish();
    }
    const T* value() const { return m_state->value ? &*m_state->value : nullptr; }

    struct Awaiter {
        std::shared_ptr<State> state;
        detail::WaitNode node;
        bool await_ready() const noexcept { return state->done; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            node.handle = h;
            node.promise = detail::AsBase(h);
            state->waiter = &node;
        }
        T await_resume() {
            state->waiter = nullptr;
            if (state->error) std::rethrow_exception(state->error);
            return *state->value;
        }
        Awaiter(std::shared_ptr<State> s) : state(std::move(s)) {}
        Awaiter(const Awaiter&) = delete;
        ~Awaiter() {
            if (state && state->waiter == &node) state->waiter = nullptr;
        }
    };
    Awaiter operator co_await() const { return Awaiter(m_state); }

private:
    void Finish() {
        m_state->done = true;
        if (m_state->waiter) {
            detail::MakeReady(*m_state->waiter);
            m_state->waiter = nullptr;
        }
    }
    std::shared_ptr<State> m_state;
};

// A started top-level task, as seen from outside. Copyable; reads as done once the task finished
// or stopped.
class TaskHandle {
public:
    TaskHandle() = default;
    bool IsRunning() const;
    // Stops the task: it never resumes; its frame is destroyed at the end of the frame.
    void Stop();

private:
    friend TaskHandle StartTaskImpl(Object*, std::coroutine_handle<>, detail::PromiseBase*);
    std::weak_ptr<detail::TaskRoot> m_root;
};

// The tasks owned by one object (or by the engine itself for tasks without owner).
class TaskScope {
public:
    TaskScope() = default;
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    void StopAll();
    int RunningCount() const;

private:
    friend TaskHandle StartTaskImpl(Object*, std::coroutine_handle<>, detail::PromiseBase*);
    friend struct detail::TaskRoot;
    detail::TaskRoot* m_first = nullptr;
};

TaskHandle StartTaskImpl(Object* owner, std::coroutine_handle<> handle, detail::PromiseBase* promise);

// Starts a task owned by `owner` (null: owned by the engine, stopped when the engine shuts down).
// A task that already finished during its synchronous start is disposed at once (a fault logged).
template <class T>
TaskHandle StartTask(Object* owner, Task<T> task) {
    auto h = task.Release();
    if (!h) return {};
    return StartTaskImpl(owner, h, &h.promise());
}
template <class T>
TaskHandle StartTask(Task<T> task) { return StartTask(nullptr, std::move(task)); }

// The scheduler, driven by the engine's frame loop.
class TaskScheduler {
public:
    // Task phase: resumes next-frame waits, polls WaitUntil predicates, resumes completed operations.
    static void RunTaskPhase();
    // End of frame: destroys frames of tasks that finished or stopped.
    static void ReapFinished();
    // Stops and destroys every task (engine shutdown, tests).
    static void StopAllForShutdown();
    static int PendingWaitCount();  // tests and benchmarks
};

}  // namespace engine
