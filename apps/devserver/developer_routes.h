// The dev server's routes for the Lua developer loop (test builds):
//
//   PUT /testlua/<folder>/Lua.zip     stores a developer code archive (at most 64 MiB; <folder> is
//                                     one or more segments of letters, digits, '_', '-', '.') under
//                                     <out>/testlua/<folder>/Lua.zip, written crash-safely
//   GET /testlua/<folder>/Lua.zip     serves the stored archive; 404 when there is none
//   GET /server/get_all_config[?schema=S]
//                                     the test configuration service: <root>/server_config.json
//                                     (or a small built-in document naming the environment, taken
//                                     from the first label of the Host header, and the schema),
//                                     answered as Base64 text of its gzip compression
//
// `count` is told the name of every answered kind ("code upload", "code download", "config").
// Handlers run on the server's threads and share nothing but the files below <out>.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace devserver {

void AddDeveloperRoutes(httplib::Server& http, const std::filesystem::path& root, const std::filesystem::path& out,
                        std::function<void(const std::string&)> count);

// Base64 (RFC 4648, no line breaks) of the gzip compression of `data`.
std::string GzipBase64(const std::string& data);

}  // namespace devserver
