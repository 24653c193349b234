/*
 * Stores and serves developer code archives over HTTP, and answers a configuration request with
 * compressed text. Upload and download build the same path below the output folder, so the file on
 * disk is all that links them. Each handler reports to the counter only after its failure exits,
 * so refused or failed requests go uncounted.
 */
#include "developer_routes.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "gzip.h"
#include "platform/engine/atomic_file.h"

namespace devserver {
namespace {

constexpr std::size_t MAX_ARCHIVE_BYTES = 64u << 20;
// No folder segment may start with a dot, so a bare ".." segment cannot match. For
// /testlua/dev/a/Lua.zip the captured folder is "dev/a".
constexpr const char* ARCHIVE_ROUTE = R"(/testlua/((?:[A-Za-z0-9_-][A-Za-z0-9_.-]*/)*[A-Za-z0-9_-][A-Za-z0-9_.-]*)/Lua\.zip)";

// Quotes and backslashes are escaped, while control characters below 0x20 are dropped, so the
// result stays a valid JSON string literal.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

std::string GzipBase64(const std::string& data) {
    const std::string gz = Gzip(data);
    // Base64 turns every started group of 3 bytes into 4 characters, and EVP_EncodeBlock also
    // writes a terminating NUL, hence the extra byte. For 20 bytes that is 4 * 7 + 1 = 29, and the
    // returned 28 trims the NUL off again.
    std::string out(4 * ((gz.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(gz.data()),
                                  static_cast<int>(gz.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void AddDeveloperRoutes(httplib::Server& http, const std::filesystem::path& root, const std::filesystem::path& out,
                        std::function<void(const std::string&)> count) {
    // The handlers outlive this call, so they capture copies of the paths and the counter, not
    // references.
    const std::filesystem::path store = out / "testlua";
    http.Put(ARCHIVE_ROUTE, [store, count](const httplib::Request& req, httplib::Response& res) {
        const std::string folder = req.matches[1].str();
        // The route pattern still lets dots through inside a segment, so a name such as "a..b" is
        // refused here.
        if (folder.find("..") != std::string::npos || req.body.size() > MAX_ARCHIVE_BYTES) {
            res.status = 400;
            res.set_content("refused", "text/plain");
            return;
        }
        const std::filesystem::path target = store / folder / "Lua.zip";
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        std::string error;
        if (!engine::WriteFileAtomic(target, req.body, &error)) {
            res.status = 500;
            res.set_content(error, "text/plain");
            return;
        }
        count("code upload");
        res.set_content("stored", "text/plain");
    });
    http.Get(ARCHIVE_ROUTE, [store, count](const httplib::Request& req, httplib::Response& res) {
        const std::string folder = req.matches[1].str();
        std::string bytes;
        if (folder.find("..") != std::string::npos ||
            engine::ReadWholeFile(store / folder / "Lua.zip", bytes) != engine::ReadFileResult::Ok) {
            res.status = 404;
            return;
        }
        count("code download");
        res.set_content(bytes, "application/zip");
    });
    http.Get("/server/get_all_config", [root, count](const httplib::Request& req, httplib::Response& res) {
        std::string document;
        if (engine::ReadWholeFile(root / "server_config.json", document) != engine::ReadFileResult::Ok) {
            const std::string host = req.get_header_value("Host");
            // "qa1.test:8080" gives "qa1"; a Host without a dot is used whole, port included.
            const std::string environment = host.substr(0, host.find('.'));
            document = "{\"environment\":" + JsonString(environment) + ",\"schema\":" +
                       JsonString(req.has_param("schema") ? req.get_param_value("schema") : "") + ",\"servers\":[]}";
        }
        count("config");
        res.set_content(GzipBase64(document), "text/plain");
    });
}

}  // namespace devserver
