/*
 * Drives coroutine tasks frame by frame with Frames() and checks when their bodies run, mostly by
 * comparing an ordered trace the bodies write. A task runs up to its first wait inside StartTask,
 * and its later steps need frames. Some tests destroy the owner object or stop the handle, then
 * run more frames to show that nothing resumes. The traces, flags and operations are locals used
 * by reference, so they have to outlive the tasks.
 */
#include "platform/engine/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "support/engine_fixture.h"

namespace engine {
namespace {

class TaskTest : public testsupport::EngineTest {};

struct Probe : Behaviour {};

// Closes when its frame is destroyed: shows that a stopped task's scopes still end.
struct Scope {
    // Not owned. The vector must outlive the coroutine frame, because the destructor still writes
    // to it when a stopped task is torn down.
    std::vector<std::string>* trace;
    std::string name;
    ~Scope() { trace->push_back("close " + name); }
};

// The trace parameter stays a reference inside the coroutine frame. With frames = 2 a full run
// gives begin, frame 1, frame 2, end, close steps: the scope closes last because locals are
// destroyed after the body's final statement.
Task<void> Steps(std::vector<std::string>& trace, int frames) {
    trace.push_back("begin");
    Scope scope{&trace, "steps"};
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame{};
        trace.push_back("frame " + std::to_string(i + 1));
    }
    trace.push_back("end");
}

TEST_F(TaskTest, StartsSynchronouslyAndResumesOncePerFrame) {
    std::vector<std::string> trace;
    StartTask(Steps(trace, 2));
    EXPECT_EQ(trace, (std::vector<std::string>{"begin"}));
    Frames(1);
    EXPECT_EQ(trace.back(), "frame 1");
    // This resumes the last wait. The loop then ends and the body finishes without waiting again,
    // so three entries appear in one frame.
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "frame 1", "frame 2", "end", "close steps"}));
}

TEST_F(TaskTest, StopsWhenOwnerIsDestroyedAndNeverResumes) {
    std::vector<std::string> trace;
    SceneObject* owner = SceneObject::Create("owner");
    TaskHandle h = StartTask(owner, Steps(trace, 10));
    Frames(1);
    EXPECT_TRUE(h.IsRunning());
    DestroyImmediate(owner);
    EXPECT_FALSE(h.IsRunning());
    // Ten steps were asked for, so a task still scheduled would add "frame 2" to "frame 4" here.
    Frames(3);
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "frame 1", "close steps"}))
        << "no resume after stop; the frame's scopes close at the end of the frame";
}

TEST_F(TaskTest, ChildOfAStoppedTaskDoesNotResumeItsParent) {
    std::vector<std::string> trace;
    SceneObject* owner = SceneObject::Create("owner");
    // The trace comes in as a parameter, kept in the coroutine frame, so the body depends on no
    // captures.
    auto parent = [](std::vector<std::string>& t) -> Task<void> {
        co_await Steps(t, 3);
        t.push_back("parent resumed");
    };
    StartTask(owner, parent(trace));
    Frames(1);
    Destroy(owner);  // at the end of the next frame
    // Four frames in all would let the child finish its three steps, so without the stop the
    // parent would have added its line.
    Frames(3);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "parent resumed"), 0);
    EXPECT_EQ(trace.back(), "close steps");
}

// Throws after one wait, so the exception arises in a later frame and not while the task is being
// started.
Task<int> Fails() {
    co_await NextFrame{};
    throw std::runtime_error("child failed");
}

TEST_F(TaskTest, FaultPropagatesToTheAwaitingTask) {
    std::string caught;
    auto parent = [&]() -> Task<void> {
        try {
            (void)co_await Fails();
        } catch (const std::exception& e) {
            caught = e.what();
        }
    };
    StartTask(parent());
    Frames(2);
    EXPECT_EQ(caught, "child failed");
    // A fault caught by the awaiting task counts as handled and leaves no log entry.
    EXPECT_TRUE(Logged(LogType::Exception).empty());
}

TEST_F(TaskTest, TopLevelFaultIsLogged) {
    StartTask(Fails());
    Frames(2);
    EXPECT_TRUE(LoggedContains(LogType::Exception, "runtime_error: child failed"));
    // A fault before the first wait is logged at start.
    StartTask([]() -> Task<void> { throw std::logic_error("at once"); co_return; }());
    // The unreachable co_return is what makes that lambda a coroutine. No frame runs before this
    // check.
    EXPECT_TRUE(LoggedContains(LogType::Exception, "logic_error: at once"));
}

TEST_F(TaskTest, AwaitValueWaitUntilAndOperations) {
    bool flag = false;
    AsyncOperation<std::string> op;
    std::vector<std::string> trace;
    auto body = [&]() -> Task<void> {
        auto add = []() -> Task<int> { co_await NextFrame{}; co_return 41; };
        const int v = co_await add();
        trace.push_back("value " + std::to_string(v + 1));
        co_await WaitUntil([&] { return flag; });
        trace.push_back("flag");
        trace.push_back(co_await op);
    };
    StartTask(body());
    // add() yields 41, traced as 42. The body is then held at WaitUntil while flag is false.
    Frames(2);
    EXPECT_EQ(trace, (std::vector<std::string>{"value 42"}));
    flag = true;
    Frames(1);
    EXPECT_EQ(trace.back(), "flag");
    op.Complete("done");
    EXPECT_EQ(trace.back(), "flag") << "completion resumes in the task phase, not inside Complete";
    Frames(1);
    EXPECT_EQ(trace.back(), "done");
    EXPECT_EQ(TaskScheduler::PendingWaitCount(), 0);
}

TEST_F(TaskTest, StoppedTaskIgnoresLateOperationCompletion) {
    AsyncOperation<int> op;
    bool resumed = false;
    SceneObject* owner = SceneObject::Create("o");
    // Named: a coroutine lambda's captures live in the closure, which must outlive the task.
    auto body = [&]() -> Task<void> {
        (void)co_await op;
        resumed = true;
    };
    StartTask(owner, body());
    DestroyImmediate(owner);
    Frames(1);
    op.Complete(1);  // the awaiting frame is gone: nothing to resume, nothing dangling
    Frames(1);
    EXPECT_FALSE(resumed);
}

TEST_F(TaskTest, WaitSecondsUsesScaledTime) {
    bool done = false;
    auto body = [&]() -> Task<void> {
        co_await WaitSeconds(1.0);
        done = true;
    };
    StartTask(body());
    // Nine frames give 0.9 s, short of the 1.0 s wait. Two more give 1.1 s, so rounding of 0.1f
    // does not decide either check.
    Frames(9, 0.1f);
    EXPECT_FALSE(done);
    Frames(2, 0.1f);
    EXPECT_TRUE(done);
}

TEST_F(TaskTest, TaskHandleStop) {
    std::vector<std::string> trace;
    TaskHandle h = StartTask(Steps(trace, 5));
    h.Stop();
    Frames(2);
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "close steps"}));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A predicate that owns something: the named form keeps exactly one live copy (the in-place form
// is miscompiled by g++ 12, which destroys the temporary awaitable twice).
TEST_F(TaskTest, NamedWaitUntilWithAnOwningPredicate) {
    auto owned = std::make_shared<int>(0);
    // Watches the int without keeping it alive, so expiry shows when the last owning copy is gone.
    std::weak_ptr<int> watch = owned;
    bool done = false;
    auto body = [&](std::shared_ptr<int> keep) -> Task<void> {
        WaitUntil wait([keep] { return *keep > 0; });
        co_await wait;
        done = true;
    };
    StartTask(body(owned));
    *owned = 1;
    // From here only the coroutine's copies own the int. The 1 is written first, since owned can't
    // be dereferenced after the reset.
    owned.reset();
    EXPECT_FALSE(watch.expired()) << "the waiting predicate keeps its copy";
    Frames(1);
    EXPECT_TRUE(done);
    Frames(1);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace engine
