/*
 * Maps request URLs to groups of interchangeable hosts and builds the URL for each try of a
 * request. Load fills the table; Match picks a channel for a URL, and AttemptHost and AttemptUrl
 * then walk its hosts round-robin from a given start. Those two rely on what Load guarantees: a
 * stored channel has a non-empty key and at least one host. Channels are handed out as shared
 * pointers, so a request keeps its channel after the table drops or replaces it.
 */
#include "platform/netlib/channel_table.h"

#include "platform/netlib/text.h"
#include "platform/netlib/url.h"

namespace netlib {

bool ChannelTable::Load(std::string_view key, const std::vector<std::string>& hosts) {
    if (key.empty() || !text::IsClean(key)) return false;
    auto channel = std::make_shared<Channel>();
    channel->key = std::string(key);
    for (const auto& host : hosts) {
        if (host.empty() || !text::IsClean(host)) continue;
        channel->hosts.push_back(host);
        if (auto ep = ParseUdpUrl(host)) channel->udpKeys.push_back(ep->key);
    }
    // The old channel goes before the host check below, so loading a key with no usable hosts
    // removes it. A replacement moves to the end of the load order and starts with lastGood 0.
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        if ((*it)->key == key) {
            m_channels.erase(it);
            break;
        }
    }
    if (channel->hosts.empty()) return false;
    m_channels.push_back(std::move(channel));
    return true;
}

void ChannelTable::Clear() { m_channels.clear(); }

std::shared_ptr<Channel> ChannelTable::Match(std::string_view url) const {
    std::shared_ptr<Channel> best;
    for (const auto& channel : m_channels) {
        if (UrlHasPrefixKey(url, channel->key) && (!best || channel->key.size() > best->key.size())) {
            best = channel;
        }
    }
    return best;
}

std::shared_ptr<Channel> ChannelTable::Find(std::string_view key) const {
    for (const auto& channel : m_channels) {
        if (channel->key == key) return channel;
    }
    return nullptr;
}

std::vector<std::string> ChannelTable::AllUdpKeys() const {
    std::vector<std::string> out;
    for (const auto& channel : m_channels) out.insert(out.end(), channel->udpKeys.begin(), channel->udpKeys.end());
    return out;
}

std::vector<std::shared_ptr<Channel>> ChannelTable::ChannelsWithEndpoint(std::string_view endpointKey) const {
    std::vector<std::shared_ptr<Channel>> out;
    for (const auto& channel : m_channels) {
        for (const auto& k : channel->udpKeys) {
            // One match is enough; the break keeps a channel that lists the endpoint twice from
            // appearing twice.
            if (k == endpointKey) {
                out.push_back(channel);
                break;
            }
        }
    }
    return out;
}

std::size_t ChannelTable::AttemptHost(const Channel& channel, std::size_t start, std::uint32_t attempt) {
    // With 3 hosts and start 2, attempts 0, 1 and 2 use hosts 2, 0 and 1.
    return (start + attempt) % channel.hosts.size();
}

std::string ChannelTable::AttemptUrl(const Channel& channel, std::string_view url, std::size_t start,
                                     std::uint32_t attempt) {
    const std::string& host = channel.hosts[AttemptHost(channel, start, attempt)];
    // The url must begin with the key, since the cut is by length alone.
    std::string_view rest = url.substr(channel.key.size());
    // A key "https://a/" with host "https://b" (or the other way round) must not lose or double
    // the slash between them.
    if (!host.empty() && host.back() == '/' && !rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    std::string out = host;
    if (channel.key.back() == '/' && (host.empty() || host.back() != '/') && !rest.empty()) out.push_back('/');
    out.append(rest);
    return out;
}

}  // namespace netlib
