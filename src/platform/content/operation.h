// Operation handles of the asset package.
//
// Every asynchronous call of Addressables returns a Handle<T>. An operation completes on the main
// thread in the package's per-frame pump, never inside the call that started it and never in the
// frame in which it started; Completed callbacks run then (a callback added to a completed
// operation runs in the next frame's pump). Until then Status() is None and IsDone() false.
//
// Reference counts: the call that returns a handle gives it one reference; Acquire adds one,
// Release drops one. At zero the operation is destroyed: IsValid() becomes false, its result and
// what it held (bundles, assets, an instance, a scene) are released. Copies of a handle share the
// operation and do not count. A handle may be awaited in a Task: `co_await handle;` resumes once it
// is done (or invalid).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/task.h"

namespace content {

class Asset;

enum class OperationStatus { None, Succeeded, Failed };
const char* ToString(OperationStatus status);

struct DownloadStatus {
    std::int64_t totalBytes = 0;
    std::int64_t downloadedBytes = 0;
    bool isDone = false;
    // downloaded / total; 1 when done, 0 while nothing is known.
    float Percent() const;
};

// A failure and its causes. The package's web request failures are marked remoteProvider and
// carry the request's error text, status and URL.
struct OperationError {
    std::string message;
    bool remoteProvider = false;
    std::string webRequestError;
    long responseCode = 0;
    std::string url;
    std::shared_ptr<const OperationError> inner;

    // message, then each inner cause's message after ", caused by: ".
    std::string ToString() const;
};
using ErrorPtr = std::shared_ptr<const OperationError>;

ErrorPtr MakeError(std::string message, ErrorPtr inner = nullptr);

// Walks the chain to the first remote-provider failure: its web request's error text, or its
// message when it has none; "" when there is no such cause (or no error).
std::string RemoteProviderErrorText(const OperationError* error);

namespace detail {

class Operation : public std::enable_shared_from_this<Operation> {
public:
    explicit Operation(std::string debugName);
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    const std::string& debugName() const { return m_debugName; }
    bool Valid() const { return m_refCount > 0; }
    int ReferenceCount() const { return m_refCount; }
    bool Delivered() const { return m_delivered; }
    bool Resolved() const { return m_resolved; }
    OperationStatus Status() const { return m_delivered ? m_status : OperationStatus::None; }
    OperationStatus ResolvedStatus() const { return m_status; }
    const ErrorPtr& Error() const { return m_error; }

    virtual float Percent() const { return m_resolved ? 1.f : 0.f; }
    virtual DownloadStatus Download() const { return {0, 0, m_resolved}; }

    void AddRef();
    void ReleaseRef();
    // Called once when the operation is delivered (or at once, via the next pump, when it already was).
    void AddCompleted(std::function<void()> callback);
    // Internal: called when the outcome is known (possibly inside the starting call); listeners of
    // other operations that wait for this one run at once, users hear of it in the next pump.
    void Resolve(OperationStatus status, ErrorPtr error = nullptr);
    void OnResolved(std::function<void()> listener);

    // Runs in the pump right before the completion callbacks (main thread, a later frame than the
    // start); may change the outcome (an instantiation that fails).
    virtual void BeforeDelivery() {}
    // Runs once when the last reference goes.
    virtual void OnDestroy() {}

    // Pump side.
    std::int64_t startFrame() const { return m_startFrame; }
    void Deliver();
    void SetOutcome(OperationStatus status, ErrorPtr error) { m_status = status; m_error = std::move(error); }
    // Drops the starting reference after the completion callbacks have run.
    void SetAutoRelease() { m_autoRelease = true; }
    // Operations still referenced (leak checks).
    static int LiveCount();

private:
    std::string m_debugName;
    int m_refCount = 1;
    bool m_resolved = false;
    bool m_delivered = false;
    bool m_destroyed = false;
    bool m_autoRelease = false;
    OperationStatus m_status = OperationStatus::None;
    ErrorPtr m_error;
    std::int64_t m_startFrame = 0;
    std::vector<std::function<void()>> m_completed;
    std::vector<std::function<void()>> m_resolvedListeners;
};

template <class S>
class ValueOperation : public Operation {
public:
    using Operation::Operation;
    S value{};
};

// How a handle's T is stored: assets are kept as the base class and cast on access.
template <class T>
struct ResultTraits {
    using Stored = T;
    static T Get(const Stored& s) { return s; }
};
template <class A>
    requires std::is_base_of_v<Asset, A>
struct ResultTraits<std::shared_ptr<A>> {
    using Stored = std::shared_ptr<Asset>;
    static std::shared_ptr<A> Get(const Stored& s) { return std::dynamic_pointer_cast<A>(s); }
};

// Drives deliveries: registered as a pump of the running engine on first use.
void ScheduleDelivery(std::shared_ptr<Operation> op);
void ScheduleCallback(std::function<void()> callback);
void EnsurePump();
void SetTickHook(std::function<void()> tick);  // the package's per-frame work before deliveries
void ResetPumpForTests();

struct DoneCheck {
    std::shared_ptr<Operation> op;
    bool operator()() const { return !op || !op->Valid() || op->Delivered(); }
};

}  // namespace detail

template <class T>
class Handle {
public:
    using Stored = typename detail::ResultTraits<T>::Stored;
    using Op = detail::ValueOperation<Stored>;

    Handle() = default;
    explicit Handle(std::shared_ptr<Op> op) : m_op(std::move(op)) {}

    bool IsValid() const { return m_op && m_op->Valid(); }
    OperationStatus Status() const { return IsValid() ? m_op->Status() : OperationStatus::None; }
    bool IsDone() const { return IsValid() && m_op->Delivered(); }
    float PercentComplete() const { return IsValid() ? (m_op->Delivered() ? 1.f : m_op->Percent()) : 0.f; }
    DownloadStatus GetDownloadStatus() const { return IsValid() ? m_op->Download() : DownloadStatus{}; }
    ErrorPtr OperationException() const { return IsValid() && m_op->Delivered() ? m_op->Error() : nullptr; }
    // The result once succeeded; a default value otherwise.
    T Result() const {
        if (!IsValid() || m_op->Status() != OperationStatus::Succeeded) return T{};
        return detail::ResultTraits<T>::Get(m_op->value);
    }
    int ReferenceCount() const { return IsValid() ? m_op->ReferenceCount() : 0; }
    std::string DebugName() const { return m_op ? m_op->debugName() : std::string(); }

    void Acquire() {
        if (IsValid()) m_op->AddRef();
    }
    // Drops one reference; false (nothing happens) on an invalid handle.
    bool Release() {
        if (!IsValid()) return false;
        m_op->ReleaseRef();
        return true;
    }

    void Completed(std::function<void(Handle<T>)> callback) {
        if (!IsValid() || !callback) return;
        Handle self = *this;
        m_op->AddCompleted([self, cb = std::move(callback)] { cb(self); });
    }

    engine::WaitUntil<detail::DoneCheck> operator co_await() const {
        return engine::WaitUntil<detail::DoneCheck>(detail::DoneCheck{m_op});
    }

    const std::shared_ptr<Op>& op() const { return m_op; }
    friend bool operator==(const Handle& a, const Handle& b) { return a.m_op == b.m_op; }

private:
    std::shared_ptr<Op> m_op;
};

}  // namespace content
