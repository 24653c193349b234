// URL images against a loopback server: one download for concurrent callers, the memory and file
// caches (a damaged file included), failures reaching every waiter, and the body cap.
#include "assets/load_url_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/cdn_writer.h"
#include "packaged_content.h"
#include "platform/content/assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "support/temp_dir.h"
#include "support/http_server.h"
#include "util/engine_object_ext.h"
#include "util/singleton_registry.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpReply;

// Fills all w * h * 4 bytes with 90 and encodes them. The kept-copy test compares a file on disk
// with a fresh Png(6, 3), so equal input has to encode to equal bytes.
std::string Png(int w, int h) {
    content::Texture2D texture(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 90));
    const std::vector<std::uint8_t> bytes = OrvoEngineObjectExtention::EncodeToPNGData(&texture);
    return {bytes.begin(), bytes.end()};
}

// Holds the arguments of one callback. The code starts at -1, which is neither the 0 expected on
// success nor an HTTP status, so an unset value cannot pass a check.
struct Answer {
    bool ok = false;
    std::shared_ptr<content::Sprite> sprite;
    std::int64_t code = -1;
};

class LoadUrlImageTest : public packtest::PackagedContentTest {
protected:
    void SetUp() override {
        PackagedContentTest::SetUp();
        CDNWriter::ResetForTests();
        server.Serve("/avatar.png", HttpReply::Text(200, Png(6, 3), "image/png"));
        server.Serve("/missing.png", HttpReply::Status(404));
        // One byte over the cap: 16777216 + 1 = 16777217 bytes.
        server.Serve("/huge.png", HttpReply::Generated(LoadUrlImage::MAX_BODY_BYTES + 1));
        // Status 200 with a body that does not decode, so the failure comes after the transfer has
        // succeeded.
        server.Serve("/text.png", HttpReply::Text(200, "not an image"));
    }
    void TearDown() override {
        server.Stop();
        engine_.reset();
        SingletonRegistry::ResetAllForTests();
        PackagedContentTest::TearDown();
    }
    // The callback keeps a reference to the vector, which must outlive the request. It appends, so
    // a second call for the same request shows up as a size of 2.
    LoadUrlImage::Callback Into(std::vector<Answer>& out) {
        return [&out](bool ok, std::shared_ptr<content::Sprite> sprite, std::int64_t code) { out.push_back({ok, std::move(sprite), code}); };
    }
    // The count is a lower bound; callers check the exact size afterwards to catch an extra
    // callback.
    bool Until(const std::vector<Answer>& answers, std::size_t n) {
        return FramesUntil([&] { return answers.size() >= n; }, 20.0);
    }
    // The component goes away (its memory cache with it), as at shut-down.
    void Forget() {
        // The frame after Destroy lets the removal take effect before the next use of Instance().
        engine::Destroy(&LoadUrlImage::Instance()->sceneObject());
        Frames(1);
    }

    testsupport::HttpServer server;
};

TEST_F(LoadUrlImageTest, ConcurrentCallersShareOneDownloadAndEachHearOnce) {
    const std::string url = server.Url("/avatar.png");
    std::vector<Answer> first, second, later;
    LoadUrlImage::LoadSprite(url, Into(first));
    // No frame runs between the two calls, so this one finds the first download still in progress
    // and joins it.
    LoadUrlImage::LoadSprite(url, Into(second));
    EXPECT_EQ(LoadUrlImage::Instance()->DownloadingCount(), 1u);
    ASSERT_TRUE(Until(second, 1));
    // A few more frames give a duplicate callback the chance to appear before the sizes are
    // checked.
    Frames(3);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(server.RequestCount(), 1u);
    ASSERT_TRUE(first[0].ok);
    EXPECT_EQ(first[0].code, 0);
    ASSERT_NE(first[0].sprite, nullptr);
    // Compares pointers: both callers hold the same sprite object, not two decoded from the same
    // bytes.
    EXPECT_EQ(first[0].sprite, second[0].sprite);
    EXPECT_EQ(first[0].sprite->texture()->width(), 6);
    EXPECT_EQ(first[0].sprite->pivot().x, 0.5f);

    LoadUrlImage::LoadSprite(url, Into(later));
    // No frame has run since the call, so the callback must have come from inside LoadSprite.
    ASSERT_EQ(later.size(), 1u) << "the memory cache answers at once";
    EXPECT_EQ(later[0].sprite, first[0].sprite);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[LoadUrlImage] 有缓存" + url));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_FALSE(fs::exists(LoadUrlImage::CachePath(url))) << "not asked to keep a copy";
}

TEST_F(LoadUrlImageTest, AKeptCopyIsReadBackAndADamagedOneIsDownloadedOnceAndRewritten) {
    const std::string url = server.Url("/avatar.png");
    const std::string path = LoadUrlImage::CachePath(url);
    EXPECT_NE(path.find("URLImage/"), std::string::npos);
    std::vector<Answer> answers;
    // The last argument asks for a copy on disk; the test above leaves it out and expects no file.
    LoadUrlImage::LoadSprite(url, Into(answers), true);
    ASSERT_TRUE(Until(answers, 1));
    // The callback can come before the file is written, so the writer's queue has to drain before
    // the file is looked for.
    ASSERT_TRUE(FramesUntil([] { return CDNWriter::PendingCount() == 0; }, 10.0));
    ASSERT_TRUE(fs::exists(path));

    // With the memory cache gone, only the file can answer without a request, and the request
    // count staying at 1 proves that it did.
    Forget();
    answers.clear();
    LoadUrlImage::LoadSprite(url, Into(answers), true);
    ASSERT_EQ(answers.size(), 1u) << "the file answers at once";
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(server.RequestCount(), 1u);

    Forget();
    // The hex escape ends at P, which is no hex digit. The data therefore begins with the first
    // four bytes of a PNG signature and then breaks off into text.
    testsupport::WriteFile(path, "\x89PNG damaged");
    answers.clear();
    LoadUrlImage::LoadSprite(url, Into(answers), true);
    ASSERT_TRUE(Until(answers, 1));
    ASSERT_TRUE(FramesUntil([] { return CDNWriter::PendingCount() == 0; }, 10.0));
    Frames(3);
    ASSERT_EQ(answers.size(), 1u) << "one callback, with the download's result";
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(testsupport::ReadFile(path), Png(6, 3)) << "the damaged copy is rewritten";
}

TEST_F(LoadUrlImageTest, FailuresReachEveryWaiterWithTheStatus) {
    struct Case {
        const char* path;
        std::int64_t code;
        const char* logged;
    };
    // Only the first case fails by status. The other two arrive with 200 and fail on size or
    // decoding, yet their callbacks still carry 200.
    const Case cases[] = {
        {"/missing.png", 404, "[LoadUrlImage] DownloadImage error HTTP/1.1 404 Not Found"},
        {"/huge.png", 200, "[LoadUrlImage] DownloadImage error Response body exceeds the limit of 16777216 bytes"},
        {"/text.png", 200, "[LoadUrlImage] DownloadImage error not an image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server.Url(c.path);
        std::vector<Answer> a, b;
        // Both callers ask for a kept copy, so the missing file checked below shows that a failed
        // download is not stored.
        LoadUrlImage::LoadSprite(url, Into(a), true);
        LoadUrlImage::LoadSprite(url, Into(b), true);
        ASSERT_TRUE(Until(b, 1));
        Frames(3);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        for (const Answer& x : {a[0], b[0]}) {
            EXPECT_FALSE(x.ok);
            EXPECT_EQ(x.sprite, nullptr);
            EXPECT_EQ(x.code, c.code);
        }
        // Neither a cached entry nor a running download may remain, since all the cases use the
        // same component.
        EXPECT_EQ(LoadUrlImage::Instance()->CachedCount(), 0u);
        EXPECT_EQ(LoadUrlImage::Instance()->DownloadingCount(), 0u);
        EXPECT_FALSE(fs::exists(LoadUrlImage::CachePath(url)));
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, c.logged));
    }
}

}  // namespace
