// Host-name lookups as tasks: the answer comes back to the I/O thread as a Resolved command.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netlib {

class CommandQueue;
class TaskRunner;

// Numeric addresses (IPv4 dotted, IPv6) of a host, empty when it cannot be resolved. Blocking.
std::vector<std::string> ResolveHost(const std::string& host);
// True when host is already a numeric address.
bool IsNumericHost(const std::string& host);

// Queues a lookup of host; its answer is pushed to `commands` (endpointKey is passed back).
void QueueResolve(TaskRunner& tasks, const std::shared_ptr<CommandQueue>& commands, const std::string& host,
                  const std::string& endpointKey);

}  // namespace netlib
