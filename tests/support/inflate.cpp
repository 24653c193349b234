/*
 * Wraps zlib's streaming calls into one-shot conversions between strings. Decompression grows its
 * output piece by piece because the final size is unknown, while compression sizes its buffer up
 * front.
 */
#include "support/inflate.h"

#include <zlib.h>

namespace testsupport {

std::optional<std::string> Inflate(const std::string& data, int windowBits) {
    z_stream s{};
    if (inflateInit2(&s, windowBits) != Z_OK) return std::nullopt;
    std::string out;
    char buf[4096];
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Input that stops early ends the loop too: with nothing left to read, inflate returns
    // Z_BUF_ERROR instead of Z_OK.
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buf, sizeof buf - s.avail_out);
    }
    inflateEnd(&s);
    if (rc != Z_STREAM_END || s.avail_in != 0) return std::nullopt;
    return out;
}

std::string Gzip(const std::string& data) {
    z_stream zs{};
    // Adding 16 to the window bits selects the gzip wrapper.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the worst-case size, so one Z_FINISH call can complete the stream.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace testsupport
