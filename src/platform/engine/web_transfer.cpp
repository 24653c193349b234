/*
 * Turns request options into a libcurl easy handle and gathers the answer through that handle's
 * callbacks. Configure comes first and registers the Transfer's own address as user data, so the
 * object must stay in place while the handle lives. During the run, each status line resets the
 * header data, body pieces are appended, and live figures go out through atomics for the other
 * thread. The body and progress callbacks also poll the abort flag. Two flags, bodyTooLarge and
 * certificateRejected, record why a callback refused to go on.
 */
#include "platform/engine/web_transfer.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/engine/web_io_thread.h"
#include "platform/engine/web_text.h"

namespace engine::webdetail {

Transfer::~Transfer() {
    // The handle goes first because it still points to the header list, which libcurl does not
    // copy. Freeing a null list is harmless, so a transfer whose set-up ended early can be
    // destroyed too.
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
}

std::string Transfer::Configure(const WebRequestOptions& o) {
    if (o.url.empty()) return "Empty URL";
    // Headers are checked before a handle exists, so a bad one costs nothing to undo. A CR or LF
    // would let a value begin a header line of its own, and a NUL would cut it short at c_str().
    for (const auto& [name, value] : o.headers) {
        if (!IsToken(name)) return "Invalid request header name '" + name + "'";
        // The explicit length 3 keeps the NUL in the set; a view made from the bare literal would
        // end before it.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return "Invalid value of request header '" + name + "'";
    }
    easy = curl_easy_init();
    if (!easy) return "Could not create the transfer";
    onBody = o.onBodyOffMainThread;

    bool ok = true;
    // After the first failure ok stays false and later options are skipped, so one test at the end
    // covers them all. curl_easy_setopt is variadic and converts nothing, hence the 1L constants
    // and the casts: each value must already have the type libcurl reads.
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_URL, o.url.c_str());
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Full verification always; the certificate check can only narrow it further.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.certificate.caFile.empty()) set(CURLOPT_CAINFO, o.certificate.caFile.c_str());
    if (o.certificate.accept) {
        set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
        // A reused connection or resumed session skips the handshake, and with it the check.
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    if (o.timeoutMs > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeoutMs));
    if (o.connectTimeoutMs > 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
    // libcurl follows no redirects by default, so a count of 0 needs no option.
    if (o.maxRedirects > 0) {
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects));
    }
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);

    // Post and Put send a body even when it is empty; Delete does so only when it has one.
    const bool sendsBody = o.method == WebRequestMethod::Post || o.method == WebRequestMethod::Put ||
        (o.method == WebRequestMethod::Delete && !o.body.empty());
    switch (o.method) {
        case WebRequestMethod::Get: set(CURLOPT_HTTPGET, 1L); break;
        case WebRequestMethod::Head: set(CURLOPT_NOBODY, 1L); break;
        // The post fields set below already make this a POST. Put and Delete with a body take the
        // same route and only replace the method word.
        case WebRequestMethod::Post: break;
        case WebRequestMethod::Put: set(CURLOPT_CUSTOMREQUEST, "PUT"); break;
        case WebRequestMethod::Delete: set(CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    }
    if (sendsBody) {
        // Copied: the request (and its options) may go while the I/O thread still sends. The size
        // first, so that libcurl copies binary bodies whole.
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
        set(CURLOPT_COPYPOSTFIELDS, o.body.data());
    }

    // A failed append returns null and leaves the old list intact, so headerList is overwritten
    // only on success and the destructor can still free it.
    auto add = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headerList, line.c_str());
        if (!next) ok = false;
        else headerList = next;
    };
    for (const auto& [name, value] : o.headers) {
        // An empty value goes on as an ordinary header instead, since libcurl reads an empty
        // string here as a wish for every encoding it supports.
        if (EqualsNoCase(name, "Accept-Encoding") && !value.empty()) {
            set(CURLOPT_ACCEPT_ENCODING, value.c_str());  // sent as given, and decoded on arrival
            continue;
        }
        add(value.empty() ? name + ";" : name + ": " + value);  // "name;" is libcurl's form of an empty value
    }
    if (sendsBody && !HasHeader(o.headers, "Content-Type")) add("Content-Type: application/octet-stream");
    // libcurl would otherwise wait for "100 Continue" before larger bodies.
    if (!HasHeader(o.headers, "Expect")) add("Expect:");
    // Set only after the last append: the first one changes headerList from null to the head that
    // libcurl keeps pointing to.
    if (headerList) set(CURLOPT_HTTPHEADER, headerList);
    maxBodyBytes = o.maxBodyBytes;
    queue = o.queue;
    queueSlots = o.queueSlots;
    return ok ? std::string() : "Could not set up the transfer";
}

// Returning less than was offered makes libcurl end the transfer with a write error.
size_t Transfer::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (self->aborted.load(std::memory_order_relaxed)) return 0;
    // Counts decoded bytes. With a limit of 10 and 8 held, a piece of 4 makes 12 and is dropped
    // whole, while a piece of 2 still fits.
    if (self->maxBodyBytes > 0 && self->body.size() + bytes > self->maxBodyBytes) {
        self->bodyTooLarge = true;
        return 0;
    }
    // A body of announced size is received into one block.
    const std::int64_t announced = self->announcedBytes.load(std::memory_order_relaxed);
    // Only the first piece reserves, and never beyond the limit. The announced size is just a
    // hint, as an encoded body grows when decoded; append then enlarges the block.
    if (self->body.empty() && announced > 0 && (self->maxBodyBytes == 0 || static_cast<std::size_t>(announced) <= self->maxBodyBytes))
        self->body.reserve(static_cast<std::size_t>(announced));
    self->body.append(data, bytes);
    self->receivedBytes.store(static_cast<std::int64_t>(self->body.size()), std::memory_order_relaxed);
    return bytes;
}

// libcurl passes one complete header line per call. The blank line that ends the headers has no
// colon, so it is accepted without being stored.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after an interim 1xx or a redirect): only the last one counts.
        self->statusLine = Trim(line);
        self->headers.clear();
        self->expectedBytes = -1;
        self->announcedBytes.store(-1, std::memory_order_relaxed);
        // In "HTTP/1.1 404 Not Found" the first space is at index 8; atol reads from index 9 and
        // stops at the next blank, giving 404. A line without a space gives 0.
        size_t space = self->statusLine.find(' ');
        self->status = space == std::string::npos ? 0 : std::atol(self->statusLine.c_str() + space + 1);
        self->liveStatus.store(self->status, std::memory_order_relaxed);
        return bytes;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        std::string name = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            char* end = nullptr;
            long long n = std::strtoll(value.c_str(), &end, 10);
            // The whole value must be a number: "12abc" leaves end at 'a', so the size stays
            // unknown at -1. The header itself is stored either way.
            if (end && *end == '\0' && !value.empty() && n >= 0) {
                self->expectedBytes = n;
                self->announcedBytes.store(n, std::memory_order_relaxed);
            }
        }
        self->headers.emplace_back(std::move(name), std::move(value));
    }
    return bytes;
}

// The four figures are stored separately and unordered, so a reader may briefly pair a new count
// with an older total. The nonzero return ends an aborted transfer even while no body arrives,
// such as during an upload.
int Transfer::OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* self = static_cast<Transfer*>(user);
    self->downloadTotal.store(static_cast<double>(dlTotal), std::memory_order_relaxed);
    self->downloadNow.store(static_cast<double>(dlNow), std::memory_order_relaxed);
    self->uploadTotal.store(static_cast<double>(ulTotal), std::memory_order_relaxed);
    self->uploadNow.store(static_cast<double>(ulNow), std::memory_order_relaxed);
    return self->aborted.load(std::memory_order_relaxed) ? 1 : 0;
}

namespace {
int VerifyChain(X509_STORE_CTX* store, void* user);
}

// Passes the Transfer on as the verify callback's user data, so VerifyChain can reach its I/O
// thread and flags.
CURLcode Transfer::OnSslContext(CURL*, void* sslContext, void* user) {
    // libcurl has set SSL_VERIFY_PEER; this replaces how the chain is judged, not whether it is.
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &VerifyChain, user);
    return CURLE_OK;
}

namespace {
int VerifyChain(X509_STORE_CTX* store, void* user) {
    // The installed callback takes the place of OpenSSL's built-in verification, so without this
    // call the chain would not be verified at all.
    int verified = X509_verify_cert(store);
    if (verified <= 0) return verified;  // OpenSSL's own verdict stands

    auto* self = static_cast<Transfer*>(user);
    CertificateChain chain;
    // The chain is borrowed from the store context and must not be freed here.
    if (STACK_OF(X509)* certs = X509_STORE_CTX_get0_chain(store)) {
        for (int i = 0; i < sk_X509_num(certs); ++i) {
            X509* cert = sk_X509_value(certs, i);
            // The first call only measures. The second writes and moves its pointer past the end,
            // which is why it gets the separate variable out.
            int length = i2d_X509(cert, nullptr);
            if (length <= 0) continue;
            std::string der(static_cast<size_t>(length), '\0');
            auto* out = reinterpret_cast<unsigned char*>(der.data());
            i2d_X509(cert, &out);
            chain.der.push_back(std::move(der));
        }
    }
    // The request's own check runs on the main thread; the handshake waits for its verdict.
    const bool accepted = self->io && self->io->Check(*self, std::move(chain));
    if (accepted) return 1;
    // Tells a refusal by the request's own check apart from a failure found by OpenSSL.
    self->certificateRejected = true;
    // Verification had succeeded up to here, so the context holds no error yet; this gives the
    // failed handshake a reason.
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}
}  // namespace

}  // namespace engine::webdetail
