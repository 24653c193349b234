// Shared set-up of the network client tests: an engine with a manual clock, the preference store
// in a temp folder, a NetLibManager in the scene, every channel of the address table pointed at
// loopback servers the test starts, and a pump that runs frames until a condition holds.
//
// Also the server side's own checks, written from the wire format and independent of the code
// under test: the "Signature" header of a recorded request and the trailer of a datagram.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boot/url_config_initializer.h"
#include "build_settings_values.h"
#include "net/net_lib_manager.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/netlib/netlib.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/inflate.h"
#include "support/temp_dir.h"
#include "support/udp_server.h"

namespace nettest {

using namespace std::chrono_literals;

// ---- the server's checks -------------------------------------------------------------------

inline std::string HexBytes(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

inline std::string Sha256Hex(const std::string& data) {
    unsigned char md[32];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return HexBytes(md, len);
}

inline std::string HmacRaw(const std::string& key, const std::string& data) {
    unsigned char md[32];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), md, &len);
    return std::string(reinterpret_cast<char*>(md), len);
}

inline std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// Verifies the "Signature" header of a request as the game server does, from the bytes it
// received. Returns "" when it holds, otherwise why not.
inline std::string VerifySignature(const testsupport::RecordedRequest& r, std::uint64_t userId,
                                   const std::string& secret = HARBEL_SIGNATURE_SECRET,
                                   const std::string& label = HARBEL_SIGNATURE_HTTP_LABEL) {
    const std::string header = r.Header("Signature");
    if (header.empty()) return "no Signature header";
    const std::vector<std::string> parts = Split(header, ';');
    if (parts.size() != 5 && parts.size() != 6) return "bad header shape: " + header;
    if (parts[0] != "HMAC-SHA256" || parts[3] != "SIGNED-PAYLOAD") return "bad header fields: " + header;
    const std::string& date = parts[1];
    const std::string& names = parts[2];
    const std::string addition = parts.size() == 6 ? parts[5] : "";
    std::string path = r.path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::string query = r.target.find('?') == std::string::npos ? "" : r.target.substr(r.target.find('?') + 1);
    while (!query.empty() && query.front() == '?') query.erase(0, 1);
    std::string canonical = r.method + "\n" + path + "\n" + query + "\n";
    if (!names.empty()) {
        for (const std::string& name : Split(names, ',')) {
            if (r.HeaderCount(name) != 1) return "signed header " + name + " is not sent exactly once";
            canonical += name + ":" + r.Header(name) + "\n";
        }
    }
    canonical += Sha256Hex(r.body);
    const std::string toSign = "HMAC-SHA256\n" + date + "\n" + names + "\nSIGNED-PAYLOAD\n" + addition + "\n" + Sha256Hex(canonical);
    std::string key = HmacRaw(secret, std::to_string(userId));
    key = HmacRaw(key, std::to_string(r.body.size()));
    key = HmacRaw(key, label);
    const std::string expected = HexBytes(reinterpret_cast<const unsigned char*>(HmacRaw(key, toSign).data()), 32);
    if (expected != parts[4]) return "signature mismatch over canonical request:\n" + canonical;
    return "";
}

// Checks the MD5 trailer of an API datagram; "" when it holds.
inline std::string VerifyTrailer(const std::string& datagram, std::uint64_t userId, std::int32_t bodyLength) {
    if (datagram.size() < 16) return "shorter than a trailer";
    const std::string payload = datagram.substr(0, datagram.size() - 16);
    const std::string text = payload + HARBEL_SIGNATURE_SECRET + std::to_string(userId) + std::to_string(bodyLength) +
                             HARBEL_SIGNATURE_UDP_LABEL;
    unsigned char md[16];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
    if (std::string(reinterpret_cast<char*>(md), 16) != datagram.substr(datagram.size() - 16)) return "trailer mismatch";
    return "";
}

using testsupport::Inflate;

inline std::string MessageIdBytes(std::uint64_t id) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
    return out;
}

// ---- the client side -----------------------------------------------------------------------

class NetTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path() / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
    }

    void TearDown() override {
        manager = nullptr;
        engine_.reset();  // the manager shuts the library down
        UrlConfigInitializer::ClearOverride();
        engine::PreferenceStore::ResetSharedForTests();
        engine::Paths::ResetForTests();
        EngineTest::TearDown();
    }

    // Points every channel at `http` (and "BL-UDP" at `udp`), optionally giving "BL" more hosts,
    // then makes and starts the manager.
    void StartManager(const testsupport::HttpServer& http, const testsupport::UdpServer* udp = nullptr,
                      std::vector<std::string> blHosts = {}) {
        UrlConfigContent table;
        for (const char* key : UrlConfigContent::keys) table.Set(key, {http.Origin()});
        table.Set("BL-UDP", {"udp://127.0.0.1:" + std::to_string(udp ? udp->Port() : 9)});
        if (!blHosts.empty()) table.Set("BL", blHosts);
        ASSERT_TRUE(UrlConfigInitializer::SetOverride(table));
        CreateManager();
        ASSERT_TRUE(manager->Init());
        ASSERT_TRUE(manager->Working());
    }

    void CreateManager() {
        engine::SceneObject* object = engine::SceneObject::Create("net");
        manager = object->AddComponent<NetLib::NetLibManager>();
        ASSERT_EQ(NetLib::NetLibManager::Instance(), manager);
    }

    // Runs frames until done() holds; false after the deadline (generous for a loaded CI machine).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            netlib_wait_response(20);
            Frames(1);
        }
        return true;
    }

    testsupport::TempDir dir;
    NetLib::NetLibManager* manager = nullptr;
};

// Records the completions of a request.
struct Completions {
    int count = 0;
    NetLib::ResultCode rcode = NetLib::ResultCode::Unknown;
    int status = 0;
    std::string error;
    std::string body;
};

}  // namespace nettest
