/*
 * Carries an operation from its outcome to its callbacks: Resolve stores the outcome and queues
 * the operation, and RunPump, called by the engine, later passes it to Deliver. The queue, the
 * tick hook and the engine registration share one PumpState without a lock, so all of it must stay
 * on one thread. The reference count is separate from shared_ptr ownership: at zero an operation
 * is marked destroyed and OnDestroy runs, while the object itself lives on as long as a handle
 * points to it.
 */
#include "platform/content/operation.h"

#include <deque>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace content {

const char* ToString(OperationStatus status) {
    switch (status) {
        case OperationStatus::None: return "None";
        case OperationStatus::Succeeded: return "Succeeded";
        case OperationStatus::Failed: return "Failed";
    }
    return "?";
}

float DownloadStatus::Percent() const {
    if (isDone) return 1.f;
    if (totalBytes <= 0) return 0.f;
    const double p = static_cast<double>(downloadedBytes) / static_cast<double>(totalBytes);
    // The clamp covers more bytes than announced: 50 of 200 gives 0.25, 300 of 200 gives 1.
    return static_cast<float>(p > 1 ? 1 : p);
}

std::string OperationError::ToString() const {
    std::string out = message;
    for (const OperationError* e = inner.get(); e; e = e->inner.get()) out += ", caused by: " + e->message;
    return out;
}

ErrorPtr MakeError(std::string message, ErrorPtr inner) {
    auto e = std::make_shared<OperationError>();
    e->message = std::move(message);
    e->inner = std::move(inner);
    return e;
}

std::string RemoteProviderErrorText(const OperationError* error) {
    for (const OperationError* e = error; e; e = e->inner.get())
        if (e->remoteProvider) return e->webRequestError.empty() ? e->message : e->webRequestError;
    return {};
}

namespace detail {
namespace {

// Raised by the constructor and lowered once per operation: by ReleaseRef at zero references, or
// by the destructor when that never happened.
int g_live = 0;

struct Pending {
    std::shared_ptr<Operation> op;
    std::function<void()> callback;
    std::int64_t notBefore;  // frame count that must have passed
};

struct PumpState {
    engine::Engine* engine = nullptr;
    int token = 0;
    std::deque<Pending> pending;
    std::deque<Pending> later;  // reused by every pump: a new deque allocates even when empty
    std::function<void()> tick;
    bool running = false;
};

PumpState& State() {
    static PumpState s;
    return s;
}

void RunPump() {
    PumpState& s = State();
    // A callback that ends up back here must not start a second pass, which would clear the later
    // queue the outer pass is filling.
    if (s.running) return;
    s.running = true;
    // Runs before the queue is counted, so an operation the hook resolves can still be delivered
    // in this pass if it started in an earlier frame.
    if (s.tick) {
        try {
            s.tick();
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
    const std::int64_t frame = engine::Time::frameCount();
    // Only what was pending when the pump began: a delivery that schedules another waits a frame.
    const std::size_t count = s.pending.size();
    std::deque<Pending>& later = s.later;
    later.clear();
    // The second test matters when a callback shrinks the queue, as ResetPumpForTests does.
    for (std::size_t i = 0; i < count && !s.pending.empty(); ++i) {
        Pending p = std::move(s.pending.front());
        s.pending.pop_front();
        // An item stamped with frame 10 is held back in frame 10 and runs from frame 11 on.
        if (p.notBefore >= frame) {
            later.push_back(std::move(p));
            continue;
        }
        try {
            if (p.op) p.op->Deliver();
            else if (p.callback) p.callback();
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
    // Walking backwards keeps the order and puts held items ahead of new ones: held A, B and new C
    // become A, B, C.
    for (auto it = later.rbegin(); it != later.rend(); ++it) s.pending.push_front(std::move(*it));
    later.clear();
    s.running = false;
}

}  // namespace

void EnsurePump() {
    PumpState& s = State();
    engine::Engine* e = engine::Engine::Current();
    // Registers once per engine. Without an engine the items just stay queued until a later call
    // finds one.
    if (!e || s.engine == e) return;
    s.engine = e;
    s.token = e->AddPump(&RunPump);
}

void ScheduleDelivery(std::shared_ptr<Operation> op) {
    EnsurePump();
    // Read before op is moved from on the next line.
    const std::int64_t started = op->startFrame();
    State().pending.push_back({std::move(op), nullptr, started});
}

void ScheduleCallback(std::function<void()> callback) {
    EnsurePump();
    State().pending.push_back({nullptr, std::move(callback), engine::Time::frameCount()});
}

void SetTickHook(std::function<void()> tick) {
    EnsurePump();
    State().tick = std::move(tick);
}

void ResetPumpForTests() {
    PumpState& s = State();
    if (s.engine && s.engine == engine::Engine::Current()) s.engine->RemovePump(s.token);
    s.engine = nullptr;
    s.token = 0;
    s.pending.clear();
    s.later.clear();
    s.tick = nullptr;
    s.running = false;
}

Operation::Operation(std::string debugName) : m_debugName(std::move(debugName)), m_startFrame(engine::Time::frameCount()) {
    ++g_live;
}

Operation::~Operation() {
    if (!m_destroyed) --g_live;
}

int Operation::LiveCount() { return g_live; }

void Operation::AddRef() {
    if (m_destroyed) return;
    ++m_refCount;
}

void Operation::ReleaseRef() {
    if (m_destroyed || m_refCount <= 0) return;
    if (--m_refCount > 0) return;
    m_destroyed = true;
    --g_live;
    auto keep = shared_from_this();  // OnDestroy may drop the last shared owner
    // Handle::Completed stores a copy of the handle in its callback, so the operation owns itself
    // through this list; clearing it breaks the cycle.
    m_completed.clear();
    try {
        OnDestroy();
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
}

void Operation::AddCompleted(std::function<void()> callback) {
    if (m_destroyed) return;
    if (m_delivered) {
        std::weak_ptr<Operation> weak = weak_from_this();
        ScheduleCallback([weak, cb = std::move(callback)] {
            // References may run out before the next pump; the callback is then skipped.
            if (auto op = weak.lock(); op && op->Valid()) cb();
        });
        return;
    }
    m_completed.push_back(std::move(callback));
}

void Operation::OnResolved(std::function<void()> listener) {
    if (m_resolved) {
        listener();
        return;
    }
    m_resolvedListeners.push_back(std::move(listener));
}

void Operation::Resolve(OperationStatus status, ErrorPtr error) {
    if (m_resolved) return;
    m_resolved = true;
    m_status = status;
    m_error = std::move(error);
    auto listeners = std::move(m_resolvedListeners);
    m_resolvedListeners.clear();
    // Queued before the listeners run, so it is delivered ahead of operations that they resolve.
    ScheduleDelivery(shared_from_this());
    for (auto& l : listeners) l();
}

void Operation::Deliver() {
    if (m_delivered || m_destroyed) return;
    auto keep = shared_from_this();
    try {
        BeforeDelivery();
    } catch (const std::exception& e) {
        SetOutcome(OperationStatus::Failed, MakeError(e.what()));
    }
    // Set after BeforeDelivery, which may still change the outcome, and before the callbacks,
    // which must see it through Status().
    m_delivered = true;
    auto callbacks = std::move(m_completed);
    m_completed.clear();
    for (auto& cb : callbacks) {
        // A callback may release the last reference; the remaining ones are then dropped.
        if (m_destroyed) break;
        try {
            cb();
        } catch (...) {
            engine::Log::Exception(std::current_exception());
        }
    }
    if (m_autoRelease) ReleaseRef();
}

}  // namespace detail
}  // namespace content
