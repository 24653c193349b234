/*
 * Compresses a whole string in one zlib call and decides from a request header whether the client
 * takes the result.
 */
#include "gzip.h"

#include <zlib.h>

#include <sstream>

namespace devserver {

std::string Gzip(const std::string& data) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    if (deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives enough room for a single Z_FINISH call to complete the stream.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    deflateEnd(&zs);
    return out;
}

bool AcceptsGzip(const std::string& acceptEncoding) {
    std::istringstream items(acceptEncoding);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto trim = [](std::string s) {
            const auto b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        // The first gzip item decides: "deflate, gzip;q=0" is refused, "gzip;q=0.001" accepted.
        const std::size_t semicolon = item.find(';');
        if (trim(item.substr(0, semicolon)) != "gzip") continue;
        if (semicolon == std::string::npos) return true;
        const std::string q = trim(item.substr(semicolon + 1));
        return !(q == "q=0" || q == "q=0.0" || q == "q=0.00" || q == "q=0.000");
    }
    return false;
}

}  // namespace devserver
