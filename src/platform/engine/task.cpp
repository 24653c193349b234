/*
 * Runs coroutine tasks from the frame loop. StartTaskImpl wraps a suspended coroutine in a
 * TaskRoot linked into its owner's scope; waits queue nodes on lists that RunTaskPhase drains to
 * resume them. Finishing or stopping only moves the root to the reap list, and ReapFinished later
 * destroys the frame. The shared scheduler state has no locking, so everything here belongs on the
 * main thread.
 */
#include "platform/engine/task.h"

#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/time.h"

namespace engine {
namespace detail {

// Record of one top-level task. It owns itself through self, and TaskHandle holds only a weak
// pointer, so a handle reads as not running once the root is freed.
struct TaskRoot {
    std::coroutine_handle<> handle;
    PromiseBase* promise = nullptr;
    TaskScope* scope = nullptr;
    TaskRoot* prev = nullptr;
    TaskRoot* next = nullptr;
    bool stopped = false;
    bool done = false;
    std::shared_ptr<TaskRoot> self;  // the scope's ownership; dropped when reaped

    void UnlinkFromScope() {
        if (!scope) return;
        if (prev) prev->next = next; else scope->m_first = next;
        if (next) next->prev = prev;
        prev = next = nullptr;
        scope = nullptr;
    }
};

namespace {

struct SchedulerState {
    WaitList nextFrame;
    WaitList polled;
    WaitList ready;
    std::vector<std::shared_ptr<TaskRoot>> reap;
    TaskScope unowned;
};

SchedulerState& S() {
    static SchedulerState* state = new SchedulerState();  // outlives static destructors that may own tasks
    return *state;
}

// Moving self out turns a repeat call into a no-op: a task that stops itself and then runs to its
// end comes here twice but is queued once.
void ScheduleReap(TaskRoot& root) {
    root.UnlinkFromScope();
    if (root.self) S().reap.push_back(std::move(root.self));
}

void Resume(WaitNode& node) {
    // `node` is unlinked; it may be destroyed by the resumption (the awaiter goes out of scope).
    if (node.promise && node.promise->Stopped()) return;
    node.handle.resume();
}

}  // namespace

void WaitNode::Unlink() {
    if (!list) return;
    if (prev) prev->next = next; else list->head = next;
    if (next) next->prev = prev; else list->tail = prev;
    prev = next = nullptr;
    list = nullptr;
}

void WaitList::PushBack(WaitNode& node) {
    node.Unlink();
    node.list = this;
    node.prev = tail;
    node.next = nullptr;
    if (tail) tail->next = &node; else head = &node;
    tail = &node;
}

WaitNode* WaitList::PopFront() {
    WaitNode* n = head;
    if (n) n->Unlink();
    return n;
}

void WaitList::TakeAll(WaitList& from) {
    while (WaitNode* n = from.PopFront()) PushBack(*n);
}

// Only the top-level promise has a root, so the parent chain is climbed: if A awaits B and B
// awaits C, stopping A makes C read as stopped too.
bool PromiseBase::Stopped() const {
    for (const PromiseBase* p = this; p; p = p->parent)
        if (p->root && p->root->stopped) return true;
    return false;
}

// Returning the continuation resumes the awaiting task directly, without deepening the stack. With
// neither continuation nor root, the task ended before it was awaited or given a root, and its
// frame just stays suspended.
std::coroutine_handle<> FinalAwaiter::OnFinal(PromiseBase& promise) noexcept {
    if (promise.continuation) {
        if (promise.parent && promise.parent->Stopped()) return std::noop_coroutine();
        return promise.continuation;
    }
    if (TaskRoot* root = promise.root) {
        root->done = true;
        if (promise.exception && !root->stopped) Log::Exception(promise.exception);
        ScheduleReap(*root);
    }
    return std::noop_coroutine();
}

void WaitNextFrame(WaitNode& node) { S().nextFrame.PushBack(node); }
void WaitPolled(WaitNode& node) { S().polled.PushBack(node); }
void MakeReady(WaitNode& node) { S().ready.PushBack(node); }

}  // namespace detail

using detail::TaskRoot;

TaskHandle StartTaskImpl(Object* owner, std::coroutine_handle<> handle, detail::PromiseBase* promise) {
    if (handle.done()) {
        if (promise->exception) Log::Exception(promise->exception);
        handle.destroy();
        return {};
    }
    TaskScope& scope = owner ? owner->Tasks() : detail::S().unowned;
    auto root = std::make_shared<TaskRoot>();
    root->handle = handle;
    root->promise = promise;
    root->self = root;
    promise->root = root.get();
    // The body has already run to its first wait; with a dead owner it goes no further and is
    // queued for reaping.
    if (owner && !owner->IsAlive()) {
        root->stopped = true;
        detail::ScheduleReap(*root);
    } else {
        root->scope = &scope;
        root->next = scope.m_first;
        if (scope.m_first) scope.m_first->prev = root.get();
        scope.m_first = root.get();
    }
    TaskHandle h;
    h.m_root = root;
    return h;
}

bool TaskHandle::IsRunning() const {
    auto root = m_root.lock();
    return root && !root->stopped && !root->done;
}

void TaskHandle::Stop() {
    auto root = m_root.lock();
    if (!root || root->stopped || root->done) return;
    // Only marked and queued, as the task may be stopping itself and a running frame cannot be
    // destroyed.
    root->stopped = true;
    detail::ScheduleReap(*root);
}

TaskScope::~TaskScope() { StopAll(); }

void TaskScope::StopAll() {
    while (TaskRoot* root = m_first) {
        root->stopped = true;
        detail::ScheduleReap(*root);  // unlinks it from this scope
    }
}

int TaskScope::RunningCount() const {
    int n = 0;
    for (TaskRoot* r = m_first; r; r = r->next) ++n;
    return n;
}

void TaskScheduler::RunTaskPhase() {
    auto& s = detail::S();
    // Only the waits registered before this phase run now; a task that waits for the next frame
    // again lands in the (now empty) list for the next phase.
    detail::WaitList current;
    current.TakeAll(s.nextFrame);
    while (detail::WaitNode* node = current.PopFront()) detail::Resume(*node);

    // Taken after the next-frame waits have run, so a WaitUntil reached by a task resumed above is
    // polled again in this same phase.
    detail::WaitList polled;
    polled.TakeAll(s.polled);
    while (detail::WaitNode* node = polled.PopFront()) {
        if (node->promise && node->promise->Stopped()) continue;  // reaped at the end of the frame
        bool ready = false;
        try {
            ready = node->ready(node->context);
        } catch (...) {
            // A throwing predicate leaves ready false, so it is polled again next phase.
            Log::Exception(std::current_exception());
        }
        if (ready) detail::Resume(*node);
        else s.polled.PushBack(*node);
    }

    while (detail::WaitNode* node = s.ready.PopFront()) detail::Resume(*node);
}

void TaskScheduler::ReapFinished() {
    auto& s = detail::S();
    while (!s.reap.empty()) {
        std::vector<std::shared_ptr<TaskRoot>> batch;
        // Swapped out because destroying frames may push onto s.reap; the outer loop picks up the
        // additions.
        batch.swap(s.reap);
        for (auto& root : batch) {
            // Destroying a frame runs its locals' destructors, which may stop or finish other tasks.
            auto h = root->handle;
            root->handle = {};
            if (h) h.destroy();
        }
    }
}

void TaskScheduler::StopAllForShutdown() {
    detail::S().unowned.StopAll();
    ReapFinished();
}

// Waits on an uncompleted AsyncOperation are on no list and so are not counted.
int TaskScheduler::PendingWaitCount() {
    auto& s = detail::S();
    int n = 0;
    for (auto* l : {&s.nextFrame, &s.polled, &s.ready})
        for (auto* node = l->head; node; node = node->next) ++n;
    return n;
}

Task<void> WaitSeconds(double seconds) {
    // Fixed once at the call: 2 seconds at time 10 gives 12, and the task resumes in the first
    // phase at or after that. Zero or less finishes without suspending.
    const double until = Time::time() + seconds;
    co_await WaitUntil([until] { return Time::time() >= until; });
}

Task<void> WaitSecondsRealtime(double seconds) {
    const double until = Time::realtimeSinceStartup() + seconds;
    co_await WaitUntil([until] { return Time::realtimeSinceStartup() >= until; });
}

}  // namespace engine
