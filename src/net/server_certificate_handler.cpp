/*
 * Validates a server's certificate chain with OpenSSL and hooks that validation into a web
 * request. Attach captures the host and CA path in a closure; when the engine calls it with a
 * chain, Verify parses the DER data, loads the roots, sets the purpose and host to match, and lets
 * OpenSSL build the path. Failures leave Verify through Fail, which supplies the reason that the
 * closure logs.
 */
#include "net/server_certificate_handler.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "net/message_signature.h"
#include "platform/engine/log.h"

namespace NetLib {

namespace {

struct StoreDeleter {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxDeleter {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
// Frees the stack together with the certificates in it, so a certificate belongs to the stack once
// it is pushed.
struct StackDeleter {
    void operator()(STACK_OF(X509)* s) const { sk_X509_pop_free(s, X509_free); }
};

// d2i_X509 moves p past the bytes it consumed, so comparing p with the end of the buffer shows
// whether the input was exactly one certificate. Returns null otherwise.
std::unique_ptr<X509, X509Deleter> ParseDer(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (cert && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        X509_free(cert);  // trailing bytes: not one certificate
        cert = nullptr;
    }
    return std::unique_ptr<X509, X509Deleter>(cert);
}

// Empties OpenSSL's per-thread error queue, so that errors from this check are not mistaken for
// those of a later OpenSSL call on the same thread.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    ERR_clear_error();
    return false;
}

}  // namespace

bool ServerCertificateHandler::Verify(const engine::CertificateChain& chain, std::string_view host,
                                      std::string_view caFile, std::string* error) {
    if (chain.der.empty()) return Fail(error, "no certificate");
    if (host.empty()) return Fail(error, "no host name to check");

    auto leaf = ParseDer(chain.der.front());
    if (!leaf) return Fail(error, "the server certificate cannot be parsed");
    // Certificates sent after the leaf only help to build a path; trust comes from the store
    // alone.
    std::unique_ptr<STACK_OF(X509), StackDeleter> untrusted(sk_X509_new_null());
    if (!untrusted) return Fail(error, "out of memory");
    for (std::size_t i = 1; i < chain.der.size(); ++i) {
        auto cert = ParseDer(chain.der[i]);
        if (!cert) return Fail(error, "a chain certificate cannot be parsed");
        if (!sk_X509_push(untrusted.get(), cert.get())) return Fail(error, "out of memory");
        // The stack owns the certificate now; without the release it would be freed twice. When
        // the push fails, cert still owns it.
        cert.release();
    }

    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    if (!store) return Fail(error, "out of memory");
    const std::string caPath(caFile);
    const int loaded = caPath.empty() ? X509_STORE_set_default_paths(store.get())
                                      : X509_STORE_load_file(store.get(), caPath.c_str());
    if (loaded != 1) return Fail(error, "the trusted roots cannot be loaded");

    // The context borrows the store, leaf and stack, so it is declared after them and destroyed
    // before them.
    std::unique_ptr<X509_STORE_CTX, StoreCtxDeleter> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1) {
        return Fail(error, "out of memory");
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const std::string hostName(host);
    // An IP address is matched against the certificate's IP names, anything else as a DNS name.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, hostName.c_str()) != 1) {
        // A wildcard must fill a whole label: "*" can match, "w*" cannot.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host(param, hostName.c_str(), hostName.size()) != 1) {
            return Fail(error, "bad host name");
        }
    }
    if (X509_verify_cert(ctx.get()) != 1) {
        const int code = X509_STORE_CTX_get_error(ctx.get());
        return Fail(error, X509_verify_cert_error_string(code));
    }
    ERR_clear_error();
    return true;
}

void ServerCertificateHandler::Attach(engine::WebRequestOptions& options) {
    // Host and CA path are copied here, so set them in the options before attaching; later changes
    // do not reach the check.
    std::string host = HostOfUrl(options.url);
    std::string caFile = options.certificate.caFile;
    auto previous = std::move(options.certificate.accept);
    options.certificate.accept = [host = std::move(host), caFile = std::move(caFile),
                                  previous = std::move(previous)](const engine::CertificateChain& chain) {
        std::string why;
        if (!Verify(chain, host, caFile, &why)) {
            engine::Log::Warning("[ServerCertificate] rejected the certificate of " + host + ": " + why);
            return false;
        }
        // The earlier check can only narrow the result: it runs after Verify has accepted, and its
        // false still rejects.
        return previous ? previous(chain) : true;
    };
}

}  // namespace NetLib
