// The I/O thread: libcurl's multi interface and the UDP sockets in one poll loop.
//
// Each turn: take the commands, resume transfers the main thread has caught up with, let curl
// work, collect finished transfers, housekeeping, publish the turn's results, take the finished
// transfers apart. After a turn that did work, or while transfers run, wait briefly (spinning)
// for commands or ready sockets; otherwise sleep in curl_multi_wait on curl's sockets, the UDP
// sockets and the wake-up fd (at most the polling interval) unless commands are already waiting.
// Nothing here touches a main-thread object: results go out through the ResultQueue.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/netlib/io_queues.h"

namespace netlib {

class EasyHandle;
class HttpTransfer;
class LogOutput;
class TaskRunner;
class UdpEndpointSet;

struct IoLoopConfig {
    std::vector<std::string> parseDomains;   // host names to resolve ahead
    std::set<std::string> channelEndpoints;  // UDP endpoint keys of channels (kept open)
};

class IoLoop {
public:
    IoLoop(IoLoopConfig config, const LogOutput& log, TaskRunner& tasks, const std::atomic<std::uint32_t>& pollingMs);
    ~IoLoop();
    IoLoop(const IoLoop&) = delete;
    IoLoop& operator=(const IoLoop&) = delete;

    // Main thread. Start returns false when curl or the wake-up fd cannot be set up.
    bool Start();
    // Main thread: ends the thread; transfers in flight are dropped, sockets closed.
    void Stop();

    CommandQueue& Commands() { return *m_commands; }
    ResultQueue& Results() { return m_results; }

private:
    using Clock = std::chrono::steady_clock;
    struct PreResolved {
        std::vector<std::string> addresses;
        Clock::time_point at;
        bool refreshing = false;
    };

    void Run();
    bool ProcessCommands();  // returns whether there were any
    enum class QuickAnswer { Commands, SocketsReady, Nothing };
    // Waits briefly for commands or ready sockets instead of sleeping; SocketsReady leaves the
    // look's revents in `fds`.
    QuickAnswer AwaitQuickAnswer(std::vector<curl_waitfd>& fds);
    void StartHttp(const IoCommand& command);
    void FinishTransfers();
    void RetireFinished();
    void RemoveTransfer(HttpTransfer& transfer);
    // Keeps as many connections, idle handles and spare transfers as requests have been in flight
    // at once (at least the defaults), so a burst of 1,000 does not reconnect every time.
    void FollowInFlight();
    HttpTransfer* FindTransfer(std::uint64_t attempt);
    void Housekeeping(Clock::time_point now);
    std::string ResolveEntryFor(const std::string& url);

    IoLoopConfig m_config;
    const LogOutput& m_log;
    TaskRunner& m_tasks;
    const std::atomic<std::uint32_t>& m_pollingMs;

    std::shared_ptr<CommandQueue> m_commands;
    ResultQueue m_results;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // I/O thread state.
    CURLM* m_multi = nullptr;
    // Running transfers (each knows its place: ending one is O(1)) and ended ones kept with their
    // buffers for the next attempts.
    std::vector<std::unique_ptr<HttpTransfer>> m_transfers;
    std::vector<std::unique_ptr<HttpTransfer>> m_spareTransfers;
    std::vector<std::unique_ptr<EasyHandle>> m_idleEasy;  // the last used at the back
    std::vector<HttpTransfer*> m_finished;  // completed this turn, removed after the publish
    std::size_t m_keep = 0;                 // connections, idle handles, spare transfers kept
    std::vector<IoCommand> m_commandBatch;
    std::unique_ptr<UdpEndpointSet> m_udp;
    std::map<std::string, PreResolved> m_preResolved;
    Clock::time_point m_lastHousekeeping;
    int m_unansweredWaits = 0;  // quick waits in a row that ended with nothing
};

}  // namespace netlib
