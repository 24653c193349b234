// The dev server's developer routes: code archives stored and served per folder (concurrently, on
// the server's threads), bad folder names refused, and the configuration service's encoding.
#include "developer_routes.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <thread>
#include <vector>

#include "dev_server.h"
#include "support/temp_dir.h"

namespace devserver {
namespace {

// Base64 text to its original bytes in two steps, each with its own marker for failure, so a
// failed comparison shows which step broke instead of an empty string.
std::string Unbase64Gunzip(const std::string& text) {
    std::string gz(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(gz.data()), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return "<not base64>";
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so n is a multiple of 3 and the
    // tail has to be cut: "QQ==" gives n = 3, less 2 leaves the 1 real byte.
    gz.resize(static_cast<std::size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header; the default setting would
    // reject the stream.
    inflateInit2(&zs, 16 + MAX_WBITS);
    // The output has a fixed 64 KiB. Longer content would not reach Z_STREAM_END and would come
    // back as "<not gzip>", so test data has to stay below that.
    std::string out(1 << 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(gz.data());
    zs.avail_in = static_cast<uInt>(gz.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : "<not gzip>";
}

class DeveloperRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        options.root = root.path();
        options.out = out.path();
        options.maxSeconds = 60;
        server = std::make_unique<DevServer>(options);
        ASSERT_TRUE(server->Start());
    }
    httplib::Client Client() const { return httplib::Client("127.0.0.1", server->httpPort()); }
    // Members are destroyed in reverse order, so the server goes before the folders it works in.
    testsupport::TempDir root, out;
    Options options;
    std::unique_ptr<DevServer> server;
};

TEST_F(DeveloperRoutesTest, ArchivesAreStoredAndServedPerFolder) {
    std::vector<std::thread> developers;
    for (int i = 0; i < 4; ++i) {
        // A failed ASSERT inside the lambda leaves just that thread's function; the other
        // developers go on and the test body continues.
        developers.emplace_back([this, i] {
            httplib::Client client = Client();
            const std::string folder = "/testlua/dev" + std::to_string(i) + "/Lua.zip";
            for (int round = 0; round < 5; ++round) {
                const std::string body = "archive " + std::to_string(i) + "." + std::to_string(round);
                auto put = client.Put(folder, body, "application/zip");
                ASSERT_TRUE(put);
                EXPECT_EQ(put->status, 200);
                auto get = client.Get(folder);
                ASSERT_TRUE(get);
                EXPECT_EQ(get->body, body);
            }
        });
    }
    // The file and the upload count below are final only once each developer has finished.
    for (std::thread& t : developers) t.join();
    // Each round replaces the archive of the one before, so the last round, 4, is what stays on
    // disk.
    EXPECT_EQ(testsupport::ReadFile(out.path() / "testlua" / "dev2" / "Lua.zip"), "archive 2.4");
    httplib::Client client = Client();
    EXPECT_EQ(client.Get("/testlua/nobody/Lua.zip")->status, 404);
    ASSERT_TRUE(client.Put("/testlua/team/alice/Lua.zip", "nested", "application/zip"));
    EXPECT_EQ(client.Get("/testlua/team/alice/Lua.zip")->body, "nested");
    for (const char* bad : {"/testlua/../x/Lua.zip", "/testlua/a..b/Lua.zip", "/testlua/.hidden/Lua.zip", "/testlua//Lua.zip"}) {
        auto r = client.Put(bad, "x", "application/zip");
        // A dropped connection counts as a refusal too; the one wrong outcome is a 200.
        EXPECT_TRUE(!r || r->status != 200) << bad;
    }
    // Four developers times five rounds make 20, and the nested folder makes 21; the four refused
    // names must not be counted.
    EXPECT_NE(server->Summary().find("code upload=21"), std::string::npos) << server->Summary();
}

TEST_F(DeveloperRoutesTest, ConfigServiceAnswersBase64Gzip) {
    httplib::Client client = Client();
    // The environment in the answer is the first label of the Host header, and the schema comes
    // from the query.
    auto built = client.Get("/server/get_all_config?schema=s1", {{"Host", "tamo-test-03.cn.localhost"}});
    ASSERT_TRUE(built);
    EXPECT_EQ(Unbase64Gunzip(built->body), R"({"environment":"tamo-test-03","schema":"s1","servers":[]})");
    // With this file in the root, its text replaces the built answer, which is why the built one
    // is requested first. The non-ASCII value shows that the bytes pass through unchanged.
    testsupport::WriteFile(root.path() / "server_config.json", R"({"servers":["测试"]})");
    EXPECT_EQ(Unbase64Gunzip(client.Get("/server/get_all_config")->body), R"({"servers":["测试"]})");
    // Even empty input has to become a complete gzip stream; an empty string here would decode to
    // "<not gzip>".
    EXPECT_EQ(Unbase64Gunzip(GzipBase64("")), "");
}

}  // namespace
}  // namespace devserver
