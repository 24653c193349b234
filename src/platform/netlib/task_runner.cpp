/*
 * Sends work to the callback as a heap-allocated Task that comes back through Process, or else to
 * one helper thread started on first use. The mutex guards the helper's queue, thread handle and
 * stop flag. The helper sleeps on the condition variable until work or a stop arrives.
 */
#include "platform/netlib/task_runner.h"

#include <pthread.h>

namespace netlib {

TaskRunner::~TaskRunner() { Stop(); }

void TaskRunner::Queue(std::function<void()> work) {
    if (auto callback = m_callback.load()) {
        callback(new Task{std::move(work)});
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_helperQueue.push_back(std::move(work));
    if (!m_helper.joinable()) m_helper = std::thread([this] { HelperMain(); });
    m_cv.notify_one();
}

void TaskRunner::Stop() {
    std::thread helper;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_helperQueue.clear();
        // Moved out so that the join happens without the mutex, which the helper must take again
        // before it can see m_stopping and return.
        helper = std::move(m_helper);
    }
    m_cv.notify_all();
    if (helper.joinable()) helper.join();
    std::lock_guard lock(m_mutex);
    m_stopping = false;
}

void TaskRunner::Process(void* task) {
    if (!task) return;
    auto* t = static_cast<Task*>(task);
    if (t->work) t->work();
    delete t;
}

void TaskRunner::HelperMain() {
    pthread_setname_np(pthread_self(), "netlib-task");
    std::unique_lock lock(m_mutex);
    while (true) {
        m_cv.wait(lock, [this] { return m_stopping || !m_helperQueue.empty(); });
        if (m_stopping) return;
        auto work = std::move(m_helperQueue.front());
        m_helperQueue.pop_front();
        // Released while the work runs, so Queue can add more without waiting for a slow lookup.
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace netlib
