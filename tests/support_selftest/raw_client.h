// A minimal blocking HTTP client over a plain or TLS socket, for checking the fixtures themselves
// byte for byte (a real client would hide exactly what these tests look at).
#pragma once

#include <string>

namespace selftest {

class RawClient {
public:
    // Connects to 127.0.0.1:port. With caPem, speaks TLS and verifies the server against that CA
    // and `host` (an IP address or a DNS name). Reads give up after timeoutMs.
    explicit RawClient(int port, int timeoutMs = 10000);
    RawClient(int port, const std::string& caPem, const std::string& host, int timeoutMs = 10000);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return m_fd >= 0 && m_connected; }
    // TLS only: the verification error text when the handshake failed ("" when it succeeded).
    const std::string& TlsError() const { return m_tlsError; }
    int ConnectErrno() const { return m_connectErrno; }

    bool Send(const std::string& bytes);
    // Everything until the server closes (or the timeout); `timedOut` tells which.
    std::string ReadAll(bool* timedOut = nullptr);
    // One response whose body is delimited by Content-Length (keep-alive checks).
    std::string ReadResponse();
    void ShutdownWrite();

private:
    int Read(char* buffer, int size);

    int m_fd = -1;
    void* m_ctx = nullptr;
    void* m_ssl = nullptr;
    bool m_connected = false;
    int m_connectErrno = 0;
    std::string m_tlsError;
    std::string m_pending;
};

}  // namespace selftest
