#include "lua/config_body_decoder.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "util/utf.h"

namespace {

bool DecodeBase64(std::string_view text, std::string& out, std::string& error) {
    std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(), &EVP_ENCODE_CTX_free);
    if (!ctx) {
        error = "out of memory";
        return false;
    }
    EVP_DecodeInit(ctx.get());
    out.assign(text.size() / 4 * 3 + 3, '\0');
    int written = 0;
    // EVP takes int lengths; the body is capped far below that by the request.
    if (text.size() > 0x7fffffffu) {
        error = "the Base64 text is too long";
        return false;
    }
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_DecodeUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0) {
        error = "the body is not Base64";
        return false;
    }
    int tail = 0;
    if (EVP_DecodeFinal(ctx.get(), dst + written, &tail) < 0) {
        error = "the Base64 text is truncated";
        return false;
    }
    out.resize(static_cast<std::size_t>(written + tail));
    return true;
}

}  // namespace

bool GunzipCapped(std::string_view compressed, std::size_t maxBytes, std::string& out, std::string& error) {
    out.clear();
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
        error = "cannot start inflating";
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());  // the body cap keeps it far below 4 GiB
    char chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            error = rc == Z_BUF_ERROR ? "the gzip stream is truncated" : std::string("the gzip stream is damaged: ") + (zs.msg ? zs.msg : "?");
            inflateEnd(&zs);
            return false;
        }
        const std::size_t produced = sizeof chunk - zs.avail_out;
        if (out.size() + produced > maxBytes) {
            error = "the content inflates past " + std::to_string(maxBytes) + " bytes";
            inflateEnd(&zs);
            out.clear();
            return false;
        }
        out.append(chunk, produced);
    }
    const bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (trailing) {
        error = "bytes follow the gzip stream";
        out.clear();
        return false;
    }
    return true;
}

ConfigBodyDecodeResult DecodeConfigBody(std::string_view body, std::size_t maxTextBytes) {
    ConfigBodyDecodeResult result;
    std::string compressed;
    if (!DecodeBase64(body, compressed, result.error)) return result;
    std::string plain;
    if (!GunzipCapped(compressed, maxTextBytes, plain, result.error)) return result;
    utf::AppendSanitizedUtf8(result.text, plain, utf::Utf8Errors::MaximalSubpart);
    result.ok = true;
    return result;
}
