// A logger killed (SIGKILL) at random moments, many times over, leaves files that read back as a
// log: every surviving entry in order, at most the entry being written cut short, the rotated files
// within their limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "platform/engine/atomic_file.h"
#include "profiling/kill_child_runner.h"
#include "profiling/trace/file_logger.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The (run, line) of every complete entry "[I]run R line N xxxx... end\n", in order of the text.
std::vector<std::pair<long, long>> CompleteEntries(const std::string& text) {
    std::vector<std::pair<long, long>> out;
    const std::string head = "[I]run ";
    const std::string tail = " " + std::string(40, 'x') + " end\n";
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        std::size_t i = at + head.size();
        auto number = [&](long& value) {
            const std::size_t start = i;
            value = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
            return i > start;
        };
        long run = 0, line = 0;
        if (!number(run) || text.compare(i, 6, " line ") != 0) continue;
        i += 6;
        if (!number(line) || text.compare(i, tail.size(), tail) != 0) continue;
        out.emplace_back(run, line);
    }
    return out;
}

struct Mode {
    const char* name;
    int sizeLimit;
    int countLimit;
    bool persistentFolderArgument;  // the child is given the persistent folder, it logs to "mlogs"
};

class LogCrashTest : public ::testing::TestWithParam<Mode> {};

TEST_P(LogCrashTest, KilledWhileLoggingLeavesReadableOrderedFiles) {
    const Mode mode = GetParam();
    testsupport::TempDir dir;
    const fs::path folder = mode.persistentFolderArgument ? dir.path() / "mlogs" : dir.path() / "logs";
    const std::string argument = mode.persistentFolderArgument ? dir.str() : folder.string();
    std::mt19937 random(20240305);
    std::size_t entries = 0;
    for (int run = 0; run < 24; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const bool inTheMiddle = run % 4 != 3;  // every fourth child dies during its start-up
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, inTheMiddle ? 30 : 10)(random));
        ASSERT_TRUE(testsupport::RunAndKill({KILL_CHILD_PATH, mode.name, argument, std::to_string(run)}, inTheMiddle, delay));
        if (!fs::exists(folder)) continue;

        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string bytes;
            EXPECT_EQ(engine::ReadWholeFile(entry.path(), bytes), engine::ReadFileResult::Ok) << entry.path();
        }
        Harbel::Trace::FileLogger reader;
        ASSERT_TRUE(reader.Init("log", folder.string(), mode.sizeLimit, mode.countLimit));
        EXPECT_LE(reader.savedLogs().size(), static_cast<std::size_t>(mode.countLimit));
        const std::optional<std::string> log = reader.GetLog();
        if (!log) continue;
        const auto found = CompleteEntries(*log);
        for (std::size_t i = 1; i < found.size(); ++i)
            ASSERT_LT(found[i - 1], found[i]) << "entry " << i << " out of order";
        if (!found.empty()) {
            EXPECT_LE(found.back().first, run);
        }
        entries = found.size();
    }
    EXPECT_GT(entries, 0u);
}

INSTANTIATE_TEST_SUITE_P(Loggers, LogCrashTest,
                         ::testing::Values(Mode{"rawlog", 4096, 3, false}, Mode{"log", 1048576, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
