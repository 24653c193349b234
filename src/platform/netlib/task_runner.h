// Blocking work the I/O thread must not do itself (host-name lookups) goes out as tasks.
//
// With a queue-task callback a task is handed to the caller (its worker pool), which runs it once
// through netlib_process_task. Without one, a helper thread of the library runs the tasks. A task
// carries everything it needs (shared ownership), so running it after the loop that asked for it
// has stopped is harmless: its answer lands in a queue nobody reads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/netlib/netlib.h"

namespace netlib {

class TaskRunner {
public:
    ~TaskRunner();

    void SetCallback(netlib_queue_task_callback callback) { m_callback.store(callback); }
    // Any thread.
    void Queue(std::function<void()> work);
    // Main thread: stops the helper thread (waiting for a task it is running) and drops the
    // tasks it had not started.
    void Stop();
    // Any thread: runs and frees one task handed out through the callback.
    static void Process(void* task);

private:
    struct Task {
        std::function<void()> work;
    };
    void HelperMain();

    std::atomic<netlib_queue_task_callback> m_callback{nullptr};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_helperQueue;
    std::thread m_helper;
    bool m_stopping = false;
};

}  // namespace netlib
