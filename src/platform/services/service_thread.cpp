/*
 * Runs posted work on a thread of its own, one item after another. Post queues an item under the
 * mutex and wakes the loop in Run, which takes it from the front and runs it with the mutex
 * released, so an item may itself call Post.
 */
#include "platform/services/service_thread.h"

#include <exception>

#include "platform/engine/log.h"

namespace services {

// m_thread is declared last, so the mutex, queue and flags exist before Run starts.
ServiceThread::ServiceThread(std::string name) : m_name(std::move(name)), m_thread([this] { Run(); }) {}

ServiceThread::~ServiceThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ServiceThread::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

// Not for use inside a work item: m_busy stays true until that item returns, so the wait would
// never end.
void ServiceThread::WaitIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

void ServiceThread::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_work.empty(); });
        if (m_work.empty()) return;  // stopping, and nothing left to do
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        m_busy = true;
        lock.unlock();
        try {
            work();
        } catch (const std::exception& e) {
            engine::Log::Error("[" + m_name + "] " + e.what());
        } catch (...) {
            engine::Log::Error("[" + m_name + "] unknown exception");
        }
        lock.lock();
        m_busy = false;
        if (m_work.empty()) m_idle.notify_all();
    }
}

}  // namespace services
