// The store's stand-in: sells anything, and signs each purchase record so that a receipt can be
// checked the way a game server checks one.
//
//   POST /store/purchase  {"productId":P,"userId":U} -> the purchase record (JSON text) as the
//                         body, its signature in the header "X-Store-Signature" (Base64 of
//                         HMAC-SHA256 over the record with the store key) and the status in
//                         "X-Store-Status" (0); 400 for a body without a product
//   POST /store/verify    {"data":D,"signature":S} -> {"valid":true,"productId":P} when S signs D
//                         with the store key, else {"valid":false}; 400 for a body that is no
//                         such object
//
// The key is a setting (--store-key); without one the server makes a random key when it starts,
// so records signed by one run verify only in that run. The key is never logged or answered.
#pragma once

#include <atomic>
#include <string>

namespace httplib {
class Server;
}

namespace devserver {

class StoreStandIn {
public:
    explicit StoreStandIn(std::string key);
    void AddRoutes(httplib::Server& http);
    // Base64 of HMAC-SHA256(key, data).
    static std::string Sign(const std::string& key, const std::string& data);
    int purchases() const { return m_purchases; }
    int verifications() const { return m_verifications; }

private:
    const std::string m_key;
    std::atomic<int> m_purchases{0}, m_verifications{0}, m_orders{0};
};

// A random key for a run without --store-key (64 hex digits).
std::string RandomStoreKey();

}  // namespace devserver
