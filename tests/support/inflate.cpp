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

}  // namespace testsupport
