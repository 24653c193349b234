/*
 * Checks path names and wildcards as plain strings, and reading, writing, deleting and listing on
 * a real temporary folder. The string tests touch no disk and need no fixture. Failures come back
 * in different forms that callers must tell apart: reads throw, writes and deletes return false,
 * and listing something that is not a folder gives nullopt, while a search without hits gives an
 * empty list.
 */
#include "profiling/trace/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/paths.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

using Harbel::FileSystem;
namespace fs = std::filesystem;

TEST(FileSystemPaths, NamesAndParents) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* bare;
        // nullopt means the path has no separator at all; an empty string means the only one is
        // its first character.
        std::optional<std::string> parent;
    };
    // Backslashes count as separators and come back as slashes in the parent. Only the last
    // extension is cut, so "c.tar.gz" becomes "c.tar".
    const Case cases[] = {
        {"a/b/c.txt", "c.txt", "c", "a/b"},
        {"a\\b\\c.tar.gz", "c.tar.gz", "c.tar", "a/b"},
        {"/root.txt", "/root.txt", "root", ""},  // the only slash is the first character
        {"dir/", "dir/", "", "dir"},             // the last slash ends the path: no bare name
        {"plain.log", "plain.log", "plain", std::nullopt},
        {"noext/name", "name", "name", "noext"},
        {"", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileSystem::GetFileName(c.path), c.fileName);
        EXPECT_EQ(FileSystem::GetFileNameWithoutExtension(c.path), c.bare);
        EXPECT_EQ(FileSystem::GetParent(c.path), c.parent);
    }
    // The list is changed in place, character by character: the two leading backslashes of the
    // last path become two slashes and are not merged.
    std::vector<std::string> many = {"a\\b", "c/d", "\\\\e"};
    FileSystem::UniformDirectorySeparators(many);
    EXPECT_EQ(many, (std::vector<std::string>{"a/b", "c/d", "//e"}));
}

// A star also matches nothing, which is why "log" fits "*log*"; a question mark stands for exactly
// one character.
TEST(FileSystemPaths, Wildcards) {
    EXPECT_TRUE(Harbel::MatchesWildcard("profile.log", "*log*"));
    EXPECT_TRUE(Harbel::MatchesWildcard("log", "*log*"));
    EXPECT_TRUE(Harbel::MatchesWildcard("abc", "a?c"));
    EXPECT_FALSE(Harbel::MatchesWildcard("abc", "a?d"));
    EXPECT_FALSE(Harbel::MatchesWildcard("LOG", "*log*"));  // case matters on this system
    EXPECT_TRUE(Harbel::MatchesWildcard("anything", "**"));
}

class FileSystemTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path() / "persistent");
    }
    // The persistent path is static and outlives the fixture. Without the reset a later test would
    // inherit a path into this test's temporary folder.
    void TearDown() override {
        EngineTest::TearDown();
        engine::Paths::ResetForTests();
    }
    // rel must not start with a slash, because joining an absolute path replaces the temporary
    // folder instead of extending it.
    std::string P(const std::string& rel) const { return (dir.path() / rel).string(); }
    testsupport::TempDir dir;
    FileSystem fsys;
};

TEST_F(FileSystemTest, PersistentDataPathHasForwardSlashesAndNoTrailingSlash) {
    const std::string p = FileSystem::persistentDataPath();
    EXPECT_EQ(p, (dir.path() / "persistent").string());
    EXPECT_NE(p.back(), '/');
    EXPECT_EQ(&FileSystem::Instance(), &FileSystem::Instance());
}

TEST_F(FileSystemTest, WriteReadDelete) {
    const std::string file = P("sub/dir/data.bin");
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would end after "a".
    const std::string bytes("a\0b\xff", 4);
    // Neither "sub" nor "sub/dir" exists yet, so the write has to create both.
    ASSERT_TRUE(fsys.WriteBinary(file, bytes));
    EXPECT_TRUE(fsys.FileExists(file));
    EXPECT_FALSE(fsys.DirectoryExists(file));
    EXPECT_TRUE(fsys.DirectoryExists(P("sub")));
    EXPECT_EQ(fsys.ReadBinary(file), bytes);
    // The text starts with a three-byte UTF-8 mark. ReadText drops it, while ReadBinary still sees
    // 3 + 5 = 8 bytes.
    ASSERT_TRUE(fsys.WriteText(P("t.txt"), "\xEF\xBB\xBFhello"));
    EXPECT_EQ(fsys.ReadText(P("t.txt")), "hello");
    EXPECT_EQ(fsys.ReadBinary(P("t.txt")).size(), 8u);
    EXPECT_TRUE(fsys.DeleteFile(file));
    EXPECT_TRUE(fsys.DeleteFile(file));  // already gone: nothing to do
    EXPECT_FALSE(fsys.FileExists(file));
    // "sub" still contains "dir", so the delete must be recursive.
    EXPECT_TRUE(fsys.DeleteDirectory(P("sub")));
    EXPECT_FALSE(fs::exists(P("sub")));
}

TEST_F(FileSystemTest, FailuresAreLoggedOrReachTheCallerAsTheContractSays) {
    EXPECT_THROW(fsys.ReadBinary(P("missing")), fs::filesystem_error);
    EXPECT_THROW(fsys.ReadText(P("missing")), fs::filesystem_error);
    // A missing folder is an error, unlike a missing file, whose deletion counts as done.
    EXPECT_FALSE(fsys.DeleteDirectory(P("missing")));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[FileSystem] delete folder"));
    testsupport::WriteFile(P("blocker"), "x");
    EXPECT_FALSE(fsys.WriteBinary(P("blocker/inside.bin"), "data"));  // a file where a folder must be
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[FileSystem] write"));
    fs::create_directories(P("folder"));
    // The folder is empty, so a plain filesystem remove would succeed; DeleteFile must refuse it
    // because it is not a file.
    EXPECT_FALSE(fsys.DeleteFile(P("folder")));
    EXPECT_TRUE(fs::exists(P("folder")));
}

TEST_F(FileSystemTest, ListingAndSearching) {
    testsupport::WriteFile(dir.path() / "root/a.log", "1");
    testsupport::WriteFile(dir.path() / "root/b.txt", "2");
    testsupport::WriteFile(dir.path() / "root/logs/c.log", "3");
    testsupport::WriteFile(dir.path() / "root/logs/deep/mylog", "4");
    fs::create_directories(dir.path() / "root/empty");
    const std::string root = P("root");

    // Listing stays on one level and returns full paths in name order, so "logs/c.log" is absent
    // here.
    EXPECT_EQ(fsys.GetFiles(root), (std::vector<std::string>{root + "/a.log", root + "/b.txt"}));
    EXPECT_EQ(fsys.GetDirectories(root), (std::vector<std::string>{root + "/empty", root + "/logs"}));
    // Searching goes down through all levels and matches the text anywhere in the name, hence
    // "mylog". The folder "logs" matches too but is left out, as only files are wanted.
    EXPECT_EQ(fsys.SearchFiles(root, "log"),
              (std::vector<std::string>{root + "/a.log", root + "/logs/c.log", root + "/logs/deep/mylog"}));
    EXPECT_EQ(fsys.SearchDirectories(root, "e"), (std::vector<std::string>{root + "/empty", root + "/logs/deep"}));
    EXPECT_EQ(fsys.SearchFiles(root, "nothing"), std::vector<std::string>{});
    EXPECT_EQ(fsys.SearchFiles(P("absent"), "log"), std::nullopt);
    EXPECT_EQ(fsys.GetFiles(P("absent")), std::nullopt);
    // The path exists but is a file, which is answered like a missing folder.
    EXPECT_EQ(fsys.GetDirectories(P("root/a.log")), std::nullopt);
}

}  // namespace
