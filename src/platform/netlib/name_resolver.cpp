/*
 * Looks up host names with the blocking system resolver inside a queued task and posts the numeric
 * addresses, or the failure, to the command queue as a Resolved command.
 */
#include "platform/netlib/name_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/netlib/io_queues.h"
#include "platform/netlib/task_runner.h"

namespace netlib {

bool IsNumericHost(const std::string& host) {
    // Sized for the larger IPv6 form, so either parse fits; the bytes are discarded. "::1" passes,
    // "[::1]" and "10.1" do not.
    unsigned char buf[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

std::vector<std::string> ResolveHost(const std::string& host) {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing one socket type stops getaddrinfo repeating an address per type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* addr = nullptr;
        if (ai->ai_family == AF_INET) {
            addr = &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr;
        } else if (ai->ai_family == AF_INET6) {
            addr = &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr;
        } else {
            continue;
        }
        if (::inet_ntop(ai->ai_family, addr, text, sizeof text)) {
            std::string s(text);
            bool seen = false;
            // Keeps the resolver's order: A, B, A becomes A, B.
            for (const auto& e : out) seen = seen || e == s;
            if (!seen) out.push_back(std::move(s));
        }
    }
    ::freeaddrinfo(list);
    return out;
}

void QueueResolve(TaskRunner& tasks, const std::shared_ptr<CommandQueue>& commands, const std::string& host,
                  const std::string& endpointKey) {
    // Weak, so a task run after the queue is gone drops its answer; the strings are copied because
    // the task may outlive the caller's.
    std::weak_ptr<CommandQueue> target = commands;
    tasks.Queue([target, host, endpointKey] {
        IoCommand command;
        command.kind = IoCommand::Kind::Resolved;
        command.host = host;
        command.endpointKey = endpointKey;
        command.addresses = ResolveHost(host);
        // A failed lookup is still pushed, with ok false.
        command.ok = !command.addresses.empty();
        if (auto queue = target.lock()) queue->Push(std::move(command), true);
    });
}

}  // namespace netlib
