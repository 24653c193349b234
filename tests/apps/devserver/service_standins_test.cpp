// The outside services' stand-ins through the whole dev server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "dev_server.h"
#include "store_standin.h"
#include "support/temp_dir.h"

namespace devserver {
namespace {

// The services' stand-ins are reachable through the whole server, beside the CDN and the API
// routes, and the store signs with the configured key only.
TEST(DevServerStandInsTest, TheStoreSignsWithTheConfiguredKeyAndTheSocialLoginIssuesTokens) {
    testsupport::TempDir root;
    Options options;
    options.root = root.path();
    options.out = root.path();
    options.storeKey = "configured-key";
    DevServer server(options);
    ASSERT_TRUE(server.Start()) << server.error();
    httplib::Client c("127.0.0.1", server.httpPort());
    auto bought = c.Post("/store/purchase", "{\"productId\":\"gems_100\",\"userId\":\"7\"}", "application/json");
    ASSERT_TRUE(bought);
    ASSERT_EQ(bought->status, 200);
    const std::string data = bought->body, signature = bought->get_header_value("X-Store-Signature");
    EXPECT_EQ(signature, StoreStandIn::Sign("configured-key", data));
    auto verified = c.Post("/store/verify", "{\"data\":\"x\",\"signature\":\"" + signature + "\"}", "application/json");
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->body, "{\"valid\":false}");
    EXPECT_EQ(c.Post("/store/purchase", "{}", "application/json")->status, 400);

    auto login = c.Post("/social/login", "public_profile,email", "text/plain");
    ASSERT_TRUE(login);
    EXPECT_NE(login->body.find("\"access_token\":\"EAAT"), std::string::npos) << login->body;
    EXPECT_EQ(c.Get("/social/graph/me?fields=name", {{"Authorization", "Bearer forged"}})->status, 401);
    EXPECT_EQ(c.Post("/helpdesk/unread", "{}", "application/json")->body, "{\"count\":0}");
    server.Stop();
    EXPECT_NE(server.Summary().find("store-purchases=1 store-verifications=1"), std::string::npos) << server.Summary();
}

}  // namespace
}  // namespace devserver
