// Log lines: stamps, the tag filter, and collapsing of repeated lines.
#include "platform/engine/log_lines.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace engine {
namespace {

// Collects what LogLines writes. The callback keeps a pointer to this object, so it must stay in
// place and outlive the LogLines; each line is copied because a string_view owns nothing.
struct Captured {
    std::vector<std::string> lines;
    LogLinesOptions Options(bool stamp = false) {
        LogLinesOptions o;
        o.stamp = stamp;
        o.write = [this](LogType, std::string_view line) { lines.emplace_back(line); };
        return o;
    }
};

TEST(LogLinesTest, IdenticalConsecutiveLinesCollapseIntoOneAndACount) {
    Captured out;
    LogLines lines(out.Options());
    // The first line is written at once and the four repeats are only counted. The count comes out
    // when a different line arrives or on Flush, which also ends the run: the same text after a
    // flush is printed in full again.
    for (int i = 0; i < 5; ++i) lines.Accept(LogType::Log, "percent:0");
    lines.Accept(LogType::Log, "percent:1");
    lines.Accept(LogType::Log, "percent:1");
    lines.Accept(LogType::Warning, "percent:1");  // another type is another line
    lines.Accept(LogType::Log, "percent:0");      // not consecutive: printed again
    lines.Flush();
    lines.Accept(LogType::Log, "percent:0");      // after a flush: a line of its own
    lines.Flush();
    EXPECT_EQ(out.lines, (std::vector<std::string>{"percent:0", "(the line above, 4 more times)", "percent:1",
                                                   "(the line above, 1 more time)", "Warning: percent:1", "percent:0", "percent:0"}));
}

TEST(LogLinesTest, StampsCarryTheFrameAndTheTime) {
    Captured out;
    LogLines lines(out.Options(/*stamp=*/true));
    lines.SetFrame(412);
    lines.Accept(LogType::Error, "boom");
    ASSERT_EQ(out.lines.size(), 1u);
    // The time differs from run to run, so only its form is checked: seconds with exactly three
    // decimals, after the frame number 412.
    EXPECT_TRUE(std::regex_match(out.lines[0], std::regex(R"(\[f412 [0-9]+\.[0-9]{3}s\] Error: boom)"))) << out.lines[0];
}

TEST(LogLinesTest, TheTagFilterKeepsItsComponentsAndEveryError) {
    Captured out;
    LogLinesOptions o = out.Options();
    // A tag need not stand in brackets or at the start: "AddressableManager" and "x [CDN]" both
    // pass. Errors and exceptions pass without any tag, a warning does not.
    o.tags = {"Addressable", "CDN"};
    LogLines lines(o);
    struct Row {
        LogType type;
        const char* message;
        bool passes;
    } rows[] = {
        {LogType::Log, "[Addressable]initialised", true},
        {LogType::Log, "AddressableManager download success", true},
        {LogType::Log, "x [CDN]文件使用CDN路径", true},
        {LogType::Log, "[CSBILog]添加一条待发送的BIInfo", false},
        {LogType::Warning, "[LuaManager] slow", false},
        {LogType::Error, "[LuaManager] broken", true},
        {LogType::Exception, "LuaException: x", true},
    };
    for (const Row& r : rows) lines.Accept(r.type, r.message);
    std::vector<std::string> want;
    // Builds the expected lines from the rows themselves. No prefix for warnings is needed,
    // because the only warning is filtered out.
    for (const Row& r : rows)
        if (r.passes) want.push_back(std::string(r.type == LogType::Error ? "Error: " : r.type == LogType::Exception ? "Exception: " : "") + r.message);
    EXPECT_EQ(out.lines, want);
}

// Lines from several threads: every one arrives whole, none is lost (a run of repeats counts them).
TEST(LogLinesTest, LinesFromManyThreadsAllArrive) {
    // The vector behind the callback has no lock, so the test relies on LogLines calling it from
    // one thread at a time.
    Captured out;
    LogLines lines(out.Options());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&lines, t] {
            // Thread and line number make every message different, so nothing collapses and the
            // total must be exactly 4 * 200 = 800.
            for (int i = 0; i < 200; ++i) lines.Accept(LogType::Log, "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& t : threads) t.join();
    lines.Flush();
    EXPECT_EQ(out.lines.size(), 800u);
}

}  // namespace
}  // namespace engine
