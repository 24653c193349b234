// The UDP gateway stand-in: datagrams are an 8-byte little-endian message identifier, a payload
// and a 16-byte MD5 trailer. A datagram whose trailer checks is answered to its sender with the
// same identifier and the reply "ok:" + payload; others are counted and dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "signature_check.h"

namespace devserver {

class UdpGateway {
public:
    UdpGateway(std::uint64_t userId, SignatureKeys keys);
    ~UdpGateway();
    // Binds 127.0.0.1:port (0: any free port). Returns the port, or -1.
    int Start(int port);
    void Stop();

    std::int64_t accepted() const { return m_accepted.load(); }
    std::int64_t rejected() const { return m_rejected.load(); }

private:
    void Run();
    std::uint64_t m_userId;
    SignatureKeys m_keys;
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_accepted{0}, m_rejected{0};
    std::thread m_thread;
};

}  // namespace devserver
