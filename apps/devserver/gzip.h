// Gzip for the dev server's answers (the test configuration document, CDN files asked for with
// "Accept-Encoding: gzip").
#pragma once

#include <string>

namespace devserver {

// `data` as one gzip stream; empty when zlib fails.
std::string Gzip(const std::string& data);

// Whether an Accept-Encoding header value accepts gzip ("gzip", "deflate, gzip", "gzip;q=1";
// not "gzip;q=0").
bool AcceptsGzip(const std::string& acceptEncoding);

}  // namespace devserver
