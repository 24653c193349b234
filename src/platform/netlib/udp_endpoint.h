// The UDP side of the I/O thread: one connected, non-blocking socket per remote endpoint.
//
// A connected socket hears only its peer, so answers and pushes from anyone else never reach the
// library, and the kernel reports "port unreachable" back to us. Endpoints are created on first
// send; a host name is resolved by a task first (datagrams wait meanwhile). Endpoints of channels
// stay open for server pushes; others close after a minute without traffic.
#pragma once

#include <curl/curl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/netlib/io_messages.h"

namespace netlib {

class CommandQueue;
class LogOutput;
class ResultQueue;
class TaskRunner;

class UdpEndpointSet {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxDatagram = 65535;

    UdpEndpointSet(ResultQueue& results, const LogOutput& log, TaskRunner& tasks,
                   std::shared_ptr<CommandQueue> commands, std::set<std::string> channelKeys);
    ~UdpEndpointSet();
    UdpEndpointSet(const UdpEndpointSet&) = delete;
    UdpEndpointSet& operator=(const UdpEndpointSet&) = delete;

    void Send(IoCommand&& command);
    void OnResolved(const IoCommand& command);

    // Poll set: appends one entry per open socket; HandlePoll reads those entries back.
    void AppendPollFds(std::vector<curl_waitfd>& fds);
    void HandlePoll(const curl_waitfd* fds, std::size_t count);

    void CloseIdle(Clock::time_point now);
    void CloseAll();

private:
    enum class State { Resolving, Ready, Failed };
    struct Waiting {
        std::uint64_t attempt = 0;
        std::vector<std::uint8_t> data;
    };
    struct Endpoint {
        std::string key;
        std::string host;
        std::uint16_t port = 0;
        State state = State::Resolving;
        int fd = -1;
        std::string ip;
        bool numericHost = false;
        std::vector<Waiting> waiting;
        Clock::time_point lastUse;
    };

    bool Open(Endpoint& endpoint, const std::string& address);
    void SendNow(Endpoint& endpoint, std::uint64_t attempt, const std::vector<std::uint8_t>& data);
    void Receive(Endpoint& endpoint);
    void Fail(std::uint64_t attempt, const std::string& text);

    ResultQueue& m_results;
    const LogOutput& m_log;
    TaskRunner& m_tasks;
    std::shared_ptr<CommandQueue> m_commands;
    std::set<std::string> m_channelKeys;
    std::map<std::string, std::unique_ptr<Endpoint>> m_endpoints;
    std::map<int, Endpoint*> m_byFd;
    std::vector<std::uint8_t> m_buffer;
    bool m_dropping = false;  // the last datagram was refused by the full queue
};

}  // namespace netlib
