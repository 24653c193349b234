// The thread an outside service answers on. Service libraries call back on threads of their own;
// the desktop versions do the same, so the code above them meets the same threading as on a phone.
//
// Work runs in the order posted, one item at a time. The destructor lets posted work finish and
// joins the thread. A work item that throws is logged and the thread goes on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace services {

class ServiceThread {
public:
    explicit ServiceThread(std::string name);
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    void Post(std::function<void()> work);
    // Blocks until everything posted so far has run (tests).
    void WaitIdle();

private:
    void Run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace services
