/*
 * Sells products over HTTP and checks the receipts it signed. A purchase builds a JSON record,
 * signs its exact text with the store key and returns both; a verification signs the submitted
 * text again and compares the results. No purchase is stored, so a receipt is judged by its
 * signature alone. The key never changes after construction and the counters are atomic, so the
 * handlers need no lock.
 */
#include "store_standin.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>

#include "platform/engine/json_parse.h"

namespace devserver {
namespace {

// An absent member and one that is not a string both give an empty result. The document must
// already be known to be an object, since FindMember requires one. Passing the length keeps text
// with embedded zero bytes whole.
std::string StringMember(const rapidjson::Document& doc, const char* name) {
    auto it = doc.FindMember(name);
    return it != doc.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                         : std::string();
}

// Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both. Its
// running time does not depend on where the texts differ.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

StoreStandIn::StoreStandIn(std::string key) : m_key(std::move(key)) {}

// Each of the 32 bytes becomes two digits, high half first: 0xA7 gives "a7". If the generator
// fails the result is empty, which the caller must check for.
std::string RandomStoreKey() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    std::string hex;
    for (unsigned char b : bytes) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

std::string StoreStandIn::Sign(const std::string& key, const std::string& data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac, &length);
    // Base64 turns each started group of 3 bytes into 4 characters: a 32-byte MAC needs 4 * ((32 +
    // 2) / 3) = 44. EVP_EncodeBlock also writes a terminating zero, which lands on the string's
    // own terminator.
    std::string out(4 * ((length + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), mac, static_cast<int>(length));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

void StoreStandIn::AddRoutes(httplib::Server& http) {
    http.Post("/store/purchase", [this](const httplib::Request& req, httplib::Response& res) {
        rapidjson::Document doc;
        // The order matters: the member lookup is reached only for a parsed object. A missing
        // userId is accepted and recorded as empty text.
        if (!engine::ParseJson(doc, req.body) || !doc.IsObject() || StringMember(doc, "productId").empty()) {
            res.status = 400;
            return res.set_content("{\"error\":\"expected {\\\"productId\\\":...,\\\"userId\\\":...}\"}", "application/json");
        }
        ++m_purchases;
        // Takes the value returned by the atomic increment, so simultaneous purchases get
        // different numbers. The first order is "DEV.1".
        const int order = ++m_orders;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("orderId");
        w.String(("DEV." + std::to_string(order)).c_str());
        w.Key("productId");
        w.String(StringMember(doc, "productId").c_str());
        w.Key("userId");
        w.String(StringMember(doc, "userId").c_str());
        w.Key("purchaseTime");
        w.Int64(now);
        w.Key("purchaseState");
        w.Int(0);
        w.EndObject();
        // The signature covers these exact bytes, and the same string is sent as the body. A
        // client that formats the record anew, even with other spacing, makes the check fail.
        const std::string data = buffer.GetString();
        res.set_header("X-Store-Signature", Sign(m_key, data));
        res.set_header("X-Store-Status", "0");
        res.set_content(data, "application/json");
    });
    http.Post("/store/verify", [this](const httplib::Request& req, httplib::Response& res) {
        rapidjson::Document doc;
        // HasMember is asked before each lookup because operator[] needs an existing member.
        if (!engine::ParseJson(doc, req.body) || !doc.IsObject() || !doc.HasMember("data") || !doc["data"].IsString() ||
            !doc.HasMember("signature") || !doc["signature"].IsString()) {
            res.status = 400;
            return res.set_content("{\"error\":\"expected {\\\"data\\\":...,\\\"signature\\\":...}\"}", "application/json");
        }
        // Counts well-formed requests, including those whose signature then fails.
        ++m_verifications;
        const std::string data = StringMember(doc, "data");
        const bool valid = SameText(Sign(m_key, data), StringMember(doc, "signature"));
        if (!valid) return res.set_content("{\"valid\":false}", "application/json");
        rapidjson::Document record;
        std::string productId;
        // The product is read from the signed record, not from the request around it. It stays
        // empty when the signed text is not a JSON object.
        if (engine::ParseJson(record, data) && record.IsObject()) productId = StringMember(record, "productId");
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("valid");
        w.Bool(true);
        w.Key("productId");
        w.String(productId.c_str());
        w.EndObject();
        res.set_content(buffer.GetString(), "application/json");
    });
}

}  // namespace devserver
