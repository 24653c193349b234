/*
 * Drives a loopback HTTP exchange through raw socket calls, with OpenSSL layered on top when a CA
 * is given. The TLS constructor delegates to the plain one, so both share the connect step and its
 * timeouts, and Send and Read pick their path by whether m_ssl is set. Bytes read past one
 * response wait in m_pending, which ReadResponse and ReadAll use before the socket.
 */
#include "support_selftest/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace selftest {

RawClient::RawClient(int port, int timeoutMs) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!m_connected) m_connectErrno = errno;
}

RawClient::RawClient(int port, const std::string& caPem, const std::string& host, int timeoutMs)
    : RawClient(port, timeoutMs) {
    if (!m_connected) return;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    m_ctx = ctx;
    BIO* bio = BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // The store takes its own reference, so ca is released below either way.
    if (ca) X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), ca);
    X509_free(ca);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

    SSL* ssl = SSL_new(ctx);
    m_ssl = ssl;
    SSL_set_fd(ssl, m_fd);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // This call fails for anything but an IP literal; host is then matched as a DNS name and also
    // sent as SNI, which does not carry IP addresses.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        SSL_set_tlsext_host_name(ssl, host.c_str());
    }
    if (SSL_connect(ssl) != 1) {
        long result = SSL_get_verify_result(ssl);
        m_tlsError = result != X509_V_OK ? X509_verify_cert_error_string(result) : "handshake failed";
        m_connected = false;
        ERR_clear_error();
    }
}

RawClient::~RawClient() {
    if (m_ssl) SSL_free(static_cast<SSL*>(m_ssl));
    if (m_ctx) SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
    if (m_fd >= 0) close(m_fd);
}

bool RawClient::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Either call may take only part of the data, so the loop resumes at the first unsent
        // byte.
        long n = m_ssl ? SSL_write(static_cast<SSL*>(m_ssl), bytes.data() + done, static_cast<int>(bytes.size() - done))
                       : send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int RawClient::Read(char* buffer, int size) {
    if (m_ssl) {
        int n = SSL_read(static_cast<SSL*>(m_ssl), buffer, size);
        if (n <= 0) ERR_clear_error();
        return n;
    }
    return static_cast<int>(recv(m_fd, buffer, static_cast<size_t>(size), 0));
}

std::string RawClient::ReadAll(bool* timedOut) {
    std::string out = std::exchange(m_pending, {});
    if (timedOut) *timedOut = false;
    char buffer[16384];
    for (;;) {
        // A failed TLS read need not set errno, so a stale EAGAIN could otherwise pass for a
        // timeout.
        errno = 0;
        int n = Read(buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (timedOut) *timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        return out;
    }
}

std::string RawClient::ReadResponse() {
    std::string& in = m_pending;
    char buffer[16384];
    auto more = [&] {
        int n = Read(buffer, sizeof buffer);
        if (n <= 0) return false;
        in.append(buffer, static_cast<size_t>(n));
        return true;
    };
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos)
        if (!more()) return std::exchange(in, {});
    size_t length = 0;
    size_t at = in.find("Content-Length: ");
    // The header name and its separator take 16 characters, and strtoul stops at the CR. A match
    // beyond headEnd lies in the body and is ignored.
    if (at != std::string::npos && at < headEnd) length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
    // With headEnd 40 and length 6 the response is 40 + 4 + 6 = 50 bytes; anything after that
    // stays in m_pending for the next call.
    while (in.size() < headEnd + 4 + length)
        if (!more()) break;
    std::string response = in.substr(0, headEnd + 4 + length);
    in.erase(0, response.size());
    return response;
}

void RawClient::ShutdownWrite() {
    shutdown(m_fd, SHUT_WR);
}

}  // namespace selftest
