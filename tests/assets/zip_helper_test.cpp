/*
 * Packs folders with ZipHelper and unpacks them again, then feeds UnZip archives it must skip
 * parts of or refuse. Ordinary archives come from CreateZip, while those with unusual entry names
 * or sizes are built by the fixture directly through libzip. Two kinds of outcome are kept apart:
 * an entry that would land outside the target is left out and UnZip still returns true, whereas an
 * unreadable archive or one beyond the limits makes it return false. Results are read from the
 * files on disk and from the captured engine log.
 */
#include "assets/zip_helper.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ZipHelperTest : public testsupport::EngineTest {
protected:
    // Writes a zip with the given (name, content) entries straight through libzip, so hostile
    // names can be made.
    void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
        int err = 0;
        // ZIP_TRUNCATE drops whatever an existing file at this path held, so the archive contains
        // just the given entries.
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, data] : entries) {
            // A name ending in a slash becomes a folder entry, which has no data, so its content
            // string is ignored.
            if (!name.empty() && name.back() == '/') {
                ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
                continue;
            }
            // The last argument 0 leaves the buffer with the caller. libzip reads it only in
            // zip_close, so the entries must stay alive and unchanged until then. Once
            // zip_file_add succeeds, the archive owns the source.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            ASSERT_NE(src, nullptr);
            ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
        }
        // The file is written only here, so most write errors would first show in this result.
        ASSERT_EQ(zip_close(z), 0);
    }

    testsupport::TempDir dir_;
};

TEST_F(ZipHelperTest, RoundTripWithFilter) {
    const fs::path src = dir_ / "Lua";
    fs::create_directories(src / "ui" / "deep");
    testsupport::WriteFile(src / "Main.lua", "print('main')");
    testsupport::WriteFile(src / "ui" / "deep" / "View.lua", "return {}");
    testsupport::WriteFile(src / "notes.txt", "skip me");

    // The "out" folder does not exist yet, so CreateZip has to make it. Entry names are relative
    // to the source folder: Main.lua unpacks to x/Main.lua, not x/Lua/Main.lua.
    ASSERT_TRUE(ZipHelper::CreateZip(src.string(), (dir_ / "out" / "lua.zip").string(), ".lua"));
    ASSERT_TRUE(ZipHelper::UnZip((dir_ / "out" / "lua.zip").string(), (dir_ / "x").string()));
    EXPECT_EQ(testsupport::ReadFile(dir_ / "x" / "Main.lua"), "print('main')");
    EXPECT_EQ(testsupport::ReadFile(dir_ / "x" / "ui" / "deep" / "View.lua"), "return {}");
    EXPECT_FALSE(fs::exists(dir_ / "x" / "notes.txt"));

    // Without a target folder: beside the zip, named after it.
    ASSERT_TRUE(ZipHelper::UnZip((dir_ / "out" / "lua.zip").string()));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "lua" / "Main.lua"));
}

// An empty folder is not an error in either direction. fs::is_empty throws when the path is
// missing, so the last check also proves that the target folder was created.
TEST_F(ZipHelperTest, EmptyFolderGivesAnEmptyArchive) {
    fs::create_directories(dir_ / "empty");
    ASSERT_TRUE(ZipHelper::CreateZip((dir_ / "empty").string(), (dir_ / "e.zip").string()));
    ASSERT_TRUE(ZipHelper::UnZip((dir_ / "e.zip").string(), (dir_ / "e").string()));
    EXPECT_TRUE(fs::is_empty(dir_ / "e"));
}

TEST_F(ZipHelperTest, EntriesOutsideTheTargetAreSkipped) {
    const fs::path zip = dir_ / "evil.zip";
    // What counts is where a name ends up, not whether it contains dots: a/../../y.txt resolves to
    // ../y.txt and is skipped, while b/../kept.txt resolves to kept.txt and is unpacked. The
    // skipped entries do not stop the ones after them.
    MakeZip(zip, {{"ok.txt", "fine"},
                  {"../x.txt", "escaped"},
                  {"/abs.txt", "absolute"},
                  {"a/../../y.txt", "escaped too"},
                  {"..\\win.txt", "backslash"},
                  {"C:/drive.txt", "drive"},
                  {"folder/", ""},
                  {"folder/./in.txt", "inside"},
                  {"b/../kept.txt", "normalised inside"}});
    const fs::path target = dir_ / "target";
    ASSERT_TRUE(ZipHelper::UnZip(zip.string(), target.string()));
    EXPECT_EQ(testsupport::ReadFile(target / "ok.txt"), "fine");
    EXPECT_EQ(testsupport::ReadFile(target / "folder" / "in.txt"), "inside");
    EXPECT_EQ(testsupport::ReadFile(target / "kept.txt"), "normalised inside");
    EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "y.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "win.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    // Nothing else appeared beside the target.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir_.path())) beside.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"evil.zip", "target"}));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "ZipHelper UnZip skipped an entry outside the target folder: ../x.txt"));
}

TEST_F(ZipHelperTest, ALinkInsideTheTargetCannotCarryFilesOut) {
    const fs::path target = dir_ / "target";
    fs::create_directories(target);
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", target / "link");
    const fs::path zip = dir_ / "link.zip";
    // As text, link/planted.txt lies inside the target; only the link on disk leads out. Checking
    // the entry name alone would therefore let the file through.
    MakeZip(zip, {{"link/planted.txt", "nope"}});
    ASSERT_TRUE(ZipHelper::UnZip(zip.string(), target.string()));
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "planted.txt"));
}

// A link planted where a temporary file of the extraction could be expected must not carry the
// write outside the target: temporaries have private names and are never opened through a link.
TEST_F(ZipHelperTest, ALinkPlantedAtATemporaryNameIsNeverFollowed) {
    const fs::path target = dir_ / "target";
    fs::create_directories(target);
    testsupport::WriteFile(dir_ / "victim", "keep me");
    // Opening this name for writing would follow the link and overwrite victim, which is why its
    // content is checked after the extraction.
    fs::create_symlink(dir_ / "victim", target / "a.txt.unzip.tmp");
    const fs::path zip = dir_ / "plant.zip";
    MakeZip(zip, {{"a.txt", "payload"}});
    ASSERT_TRUE(ZipHelper::UnZip(zip.string(), target.string()));
    EXPECT_EQ(testsupport::ReadFile(dir_ / "victim"), "keep me");
    EXPECT_FALSE(fs::is_symlink(target / "a.txt"));
    EXPECT_EQ(testsupport::ReadFile(target / "a.txt"), "payload");
    // The planted link may stay where it was, but the extraction must leave no temporary file of
    // its own behind.
    for (const auto& e : fs::directory_iterator(target))
        EXPECT_TRUE(e.path().filename() == "a.txt" || e.path().filename() == "a.txt.unzip.tmp") << e.path();
}

TEST_F(ZipHelperTest, ArchivesBeyondTheLimitsAreRefusedBeforeAnythingIsWritten) {
    // 64u << 20 is 67108864 bytes. At about 1000 to 1 they shrink to some 64 KB, far beyond the
    // ratio of 200 named in the expected message.
    const std::string zeros(64u << 20, '\0');  // deflates about 1000 to 1
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        UnZipLimits limits;
        const char* message;
    };
    // The bomb runs with the default limits and comes second, so small.txt would already be on
    // disk if entries were checked only as they are unpacked. In the second case each entry fits
    // alone, but 600 + 600 = 1200 exceeds 1000.
    const Case cases[] = {
        {"a zip bomb", {{"small.txt", "x"}, {"bomb.bin", zeros}}, {}, "times its size, more than 200"},
        {"over the total size", {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}}, {.maxTotalBytes = 1000},
         "inflates to more than 1000 bytes"},
        {"too many entries", {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}}, {.maxEntries = 3}, "4 entries, more than 3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path zip = dir_ / ("limits" + std::to_string(n) + ".zip");
        // n is raised only after both names are built, so limits0.zip goes with out0. A fresh
        // target per case keeps the emptiness check independent.
        const fs::path target = dir_ / ("out" + std::to_string(n++));
        MakeZip(zip, c.entries);
        // Cleared so that an error logged by an earlier case cannot satisfy the checks of this
        // one.
        log_.clear();
        EXPECT_FALSE(ZipHelper::UnZip(zip.string(), target.string(), c.limits));
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, std::string("ZipHelper UnZip exception ")));
        EXPECT_TRUE(LoggedContains(engine::LogType::Error, c.message));
        EXPECT_TRUE(fs::is_empty(target)) << "nothing is written";
    }
    // Within the limits the same entries unpack.
    MakeZip(dir_ / "fine.zip", {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
    // The limit is inclusive: the two entries add up to exactly 1200 bytes and are still accepted.
    EXPECT_TRUE(ZipHelper::UnZip((dir_ / "fine.zip").string(), (dir_ / "fine").string(), {.maxTotalBytes = 1200}));
    EXPECT_EQ(fs::file_size(dir_ / "fine" / "b"), 600u);
}

// Bad paths and unreadable archives are reported by returning false, not by an exception reaching
// the caller. A failed CreateZip must also leave no output file behind.
TEST_F(ZipHelperTest, BadInputs) {
    EXPECT_FALSE(ZipHelper::UnZip(""));
    EXPECT_FALSE(ZipHelper::UnZip((dir_ / "missing.zip").string()));
    testsupport::WriteFile(dir_ / "junk.zip", "not a zip at all");
    EXPECT_FALSE(ZipHelper::UnZip((dir_ / "junk.zip").string(), (dir_ / "j").string()));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "ZipHelper UnZip exception "));
    EXPECT_FALSE(ZipHelper::CreateZip((dir_ / "no-such-folder").string(), (dir_ / "o.zip").string()));
    EXPECT_FALSE(fs::exists(dir_ / "o.zip"));
}

}  // namespace
