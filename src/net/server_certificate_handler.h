// The certificate check that content downloads and URL images attach to the engine's web
// requests: a server certificate is accepted only when standard validation accepts it - a chain to
// a trusted root (the request's CA file, or the system's store), the requested host name (DNS name
// or IP address), and the validity period of every certificate.
//
// The engine already verifies every TLS connection; this check verifies the chain it was handed a
// second time, on its own, so that a request carrying it can never be weakened by a change of the
// transport's options. Main thread (as the engine calls certificate checks).
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/web_request.h"

namespace NetLib {

class ServerCertificateHandler {
public:
    // True when `chain` (DER, the server's certificate first) verifies against the roots of
    // `caFile` ("" = the system's store) for `host`; otherwise false, with the reason in `error`.
    static bool Verify(const engine::CertificateChain& chain, std::string_view host, std::string_view caFile,
                       std::string* error = nullptr);

    // Adds the check to a request: the host comes from options.url and the roots from
    // options.certificate.caFile. A check already present (pinning) still runs after this one.
    // A URL without a usable host gets a check that rejects every server.
    static void Attach(engine::WebRequestOptions& options);
};

}  // namespace NetLib
