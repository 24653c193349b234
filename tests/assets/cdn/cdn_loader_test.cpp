// CDNLoader: texts with the game-data deciphering rule, the PNG test and images as sprites.
#include "assets/cdn_loader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "assets/crypt.h"
#include "platform/content/assets.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

// A 3 x 2 RGBA PNG file.
const std::vector<std::uint8_t> PNG_3X2 = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d, 0x74, 0x66, 0x1a, 0x00, 0x00, 0x00, 0x1b, 0x49, 0x44, 0x41,
    0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x90, 0xfb, 0xcf, 0x05, 0xc4, 0x22, 0x40, 0xcc, 0xc0, 0x20, 0x02, 0xe4, 0x00, 0xb1,
    0x08, 0x10, 0x03, 0x00, 0x52, 0x09, 0x07, 0x27, 0x20, 0x68, 0xb1, 0xba, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
    0xae, 0x42, 0x60, 0x82};

// Built from the range, so zero bytes inside the PNG are kept; going through a C string would stop
// at the first of them.
std::string Text(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

class CDNLoaderTest : public testsupport::EngineTest {
protected:
    std::string Put(const std::string& relative, const std::string& bytes) {
        const auto path = dir / relative;
        testsupport::WriteFile(path, bytes);
        return path.string();
    }
    std::string Enciphered(std::string s) {
        Crypt::CryptBytes(s);
        return s;
    }
    // What a text of these bytes reads as (invalid UTF-8 as U+FFFD), as the asset package gives it.
    static std::string AsText(const std::string& bytes) { return Utf16ToUtf8Lossless(Utf8ToUtf16Lossless(bytes)); }
    testsupport::TempDir dir;
};

// The blanks before the brace make sure that the check for plain JSON skips whitespace, and the
// non-ASCII name shows that multi-byte text passes through deciphering unharmed.
const std::string JSON = " \t\r\n{\"name\":\"英雄\",\"hp\":[1,2]}";

TEST_F(CDNLoaderTest, GameDataFilesAreDecipheredOnlyWhenEnciphered) {
    struct Row {
        std::string file;
        std::string bytes;
        std::string expected;
    };
    const std::string plainArray = "\n[1, 2, 3]";
    const Row rows[] = {
        {"cdn/Data/Hero.bytes", JSON, JSON},                     // JSON after blanks: unchanged
        {"cdn/Data/Hero2.bytes", Enciphered(JSON), JSON},        // enciphered: deciphered
        {"cdn/Data/List.bytes", plainArray, plainArray},
        {"cdn/Data/sub/Deep.bytes", Enciphered(JSON), JSON},     // any depth below /Data/
        {"cdn/Other/Hero.bytes", Enciphered(JSON), AsText(Enciphered(JSON))},  // outside /Data/: never
        {"cdn/Data/Hero.json", Enciphered(JSON), AsText(Enciphered(JSON))},    // not .bytes: never
        {"cdn/Data/Empty.bytes", "", ""},
        {"cdn/text.txt", "plain text", "plain text"},
        // Decoded as UTF-8: each invalid sequence becomes U+FFFD, valid text stays as it is.
        {"cdn/bad.txt", "a\xff b\xc3 c\xf0\x9f\x98\x80", "a\xef\xbf\xbd b\xef\xbf\xbd c\xf0\x9f\x98\x80"},
        {"cdn/Data/Bad.bytes", Enciphered("{\"a\":\"\xfe\"}"), "{\"a\":\"\xef\xbf\xbd\"}"},
    };
    for (const Row& row : rows) {
        const std::string path = Put(row.file, row.bytes);
        const std::optional<std::string> text = CDNLoader::LoadText(path);
        ASSERT_TRUE(text.has_value()) << row.file;
        EXPECT_EQ(*text, row.expected) << row.file;
    }
}

TEST_F(CDNLoaderTest, MissingTextIsNoneWithTheLogLine) {
    const std::string path = (dir / "cdn/none.txt").string();
    EXPECT_FALSE(CDNLoader::LoadText(path).has_value());
    // A missing file is reported at the ordinary log level, not as an error, so callers may probe
    // for files that might not exist.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "CDNLoader LoadText " + path + " not exist"));
    // A folder at the path is no file either.
    std::filesystem::create_directories(dir / "cdn/folder.txt");
    EXPECT_FALSE(CDNLoader::LoadText((dir / "cdn/folder.txt").string()).has_value());
    EXPECT_FALSE(CDNLoader::LoadText("").has_value());
}

TEST(CDNPngTest, TheCheapTestLooksAtTwoLeadingAndTwoTrailingBytes) {
    // The bytes looked at are 137 and 80 at the start and 96 and 130 at the end, which the sample
    // file has as 0x89 0x50 and 0x60 0x82.
    EXPECT_TRUE(CDNLoader::CheckPngImage(PNG_3X2));
    const std::vector<std::uint8_t> fourBytes = {137, 80, 96, 130};
    // Both pairs are right, yet four bytes are refused: the data must be longer than the two pairs
    // together. One more byte of any value in the middle, as in the next case, is enough.
    EXPECT_FALSE(CDNLoader::CheckPngImage(fourBytes));
    const std::vector<std::uint8_t> fiveBytes = {137, 80, 0, 96, 130};
    EXPECT_TRUE(CDNLoader::CheckPngImage(fiveBytes));
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
    EXPECT_FALSE(CDNLoader::CheckPngImage(jpeg));
    // Without its last byte the file ends in 0x42 0x60 instead of 0x60 0x82, so the trailing pair
    // catches a file that was cut short.
    std::vector<std::uint8_t> cut(PNG_3X2.begin(), PNG_3X2.end() - 1);
    EXPECT_FALSE(CDNLoader::CheckPngImage(cut));
    EXPECT_FALSE(CDNLoader::CheckPngImage({}));
}

TEST_F(CDNLoaderTest, LoadImageCallsBackOnceBeforeReturning) {
    struct Row {
        std::string name;
        std::string bytes;
        bool sprite;
        std::string log;  // fragment of the expected line ("" none)
    };
    // The binary strings carry explicit lengths because the JPEG row contains zero bytes, at which
    // a plain literal would end; its 13 bytes are all written to the file. four.png fails on
    // length and photo.jpg on its leading bytes, so neither reaches the decoder.
    const Row rows[] = {
        {"icon.png", Text(PNG_3X2), true, ""},
        {"four.png", std::string("\x89P`\x82", 4), false, ""},
        {"photo.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\xFF\xD9", 13), false, ""},
        // Passes the cheap test, but is no image: the decoder's failure is logged.
        {"fake.png", std::string("\x89PNG garbage`\x82"), false, "CDNLoader LoadImage exception "},
    };
    for (const Row& row : rows) {
        // Each row judges only its own log lines; otherwise an error from one row would spoil the
        // check for silence in another.
        log_.clear();
        const std::string path = Put("cdn/img/" + row.name, row.bytes);
        int calls = 0;
        std::shared_ptr<content::Sprite> got;
        CDNLoader::LoadImage(path, [&](std::shared_ptr<content::Sprite> s) {
            ++calls;
            got = std::move(s);
        });
        // Checked right after the call with no frame run in between, so the callback must come
        // from inside LoadImage. A failure also calls back once, with a null sprite.
        EXPECT_EQ(calls, 1) << row.name;
        EXPECT_EQ(got != nullptr, row.sprite) << row.name;
        if (got) {
            EXPECT_EQ(got->texture()->width(), 3);
            EXPECT_EQ(got->texture()->height(), 2);
            // The sprite covers the whole 3 x 2 texture, and its pivot is a fraction of the size,
            // so 0.5 and 0.5 mean the centre.
            EXPECT_EQ(got->rect(), (engine::Rect{0, 0, 3, 2}));
            EXPECT_EQ(got->pivot(), (engine::Vector2{0.5f, 0.5f}));
        }
        // A file refused by the cheap test is turned down without an error line; only data that
        // gets as far as the decoder and fails there is logged.
        if (row.log.empty()) EXPECT_TRUE(Logged(engine::LogType::Error).empty()) << row.name;
        else EXPECT_TRUE(LoggedContains(engine::LogType::Error, row.log)) << row.name;
    }
}

TEST_F(CDNLoaderTest, MissingImageAndThrowingCallback) {
    const std::string missing = (dir / "cdn/none.png").string();
    int calls = 0;
    CDNLoader::LoadImage(missing, [&](std::shared_ptr<content::Sprite> s) {
        ++calls;
        EXPECT_EQ(s, nullptr);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "CDNLoader LoadImage " + missing + " not exist"));

    const std::string path = Put("cdn/ok.png", Text(PNG_3X2));
    calls = 0;
    CDNLoader::LoadImage(path, [&](std::shared_ptr<content::Sprite>) {
        ++calls;
        // The exception must stay inside LoadImage and end up in the log. The count of one below
        // also means that a throwing callback is not called again with null, as if loading had
        // failed.
        throw std::runtime_error("script broke");
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "script broke"));
    CDNLoader::LoadImage(path, nullptr);  // no callback: nothing to do, nothing fails
}

}  // namespace
