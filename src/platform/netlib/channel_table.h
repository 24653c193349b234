// Channels: a key (a base URL) and the hosts a request on that channel may fail over to.
//
// Main thread only. A channel remembers its last good host, where the next request starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace netlib {

struct Channel {
    std::string key;
    std::vector<std::string> hosts;  // base URLs, in load order; never empty
    std::vector<std::string> udpKeys;  // endpoint keys of the "udp://" hosts (see url.h)
    std::size_t lastGood = 0;
};

class ChannelTable {
public:
    // Replaces the channel of that key. Hosts that are empty or hold control characters are
    // skipped; a channel without usable hosts is not loaded. Returns false then.
    bool Load(std::string_view key, const std::vector<std::string>& hosts);
    void Clear();

    // The channel whose key prefixes url (longest key wins), or null.
    std::shared_ptr<Channel> Match(std::string_view url) const;
    std::shared_ptr<Channel> Find(std::string_view key) const;

    // Every UDP endpoint key of every channel.
    std::vector<std::string> AllUdpKeys() const;
    // Channels containing the UDP endpoint, in load order.
    std::vector<std::shared_ptr<Channel>> ChannelsWithEndpoint(std::string_view endpointKey) const;

    // The URL of attempt `attempt` of a request that started at host `start` of the channel.
    static std::string AttemptUrl(const Channel& channel, std::string_view url, std::size_t start,
                                  std::uint32_t attempt);
    static std::size_t AttemptHost(const Channel& channel, std::size_t start, std::uint32_t attempt);

private:
    std::vector<std::shared_ptr<Channel>> m_channels;
};

}  // namespace netlib
