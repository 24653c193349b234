// The shared command-line parser: values, flags, positionals and every way a command line is bad.
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Parsed {
    std::string content, data;
    bool quiet = false;
    std::vector<std::string> positionals;
    std::int64_t frames = -1;
};

cli::Program MakeProgram(Parsed& p, bool positionals = true) {
    cli::Program program{
        .name = "tool",
        .usage = {"[options] [DIR]"},
        .options = {
            {"--content", "DIR", "content", [&p](const std::string& v) { return !v.empty() && (p.content = v, true); }},
            {"--data", "DIR", "data\nsecond line", [&p](const std::string& v) { return (p.data = v, true); }},
            {"--quiet", "", "quiet", [&p](const std::string&) { return p.quiet = true; }},
            {"--frames", "N", "frames", [&p](const std::string& v) { return cli::ParseInteger(v, 0, 1000, p.frames); }},
            {"--a-rather-long-option-name", "VALUE", "long", [](const std::string&) { return true; }},
        },
    };
    if (positionals) program.positional = [&p](const std::string& a) { return p.positionals.push_back(a), true; };
    return program;
}

std::optional<int> ParseArgs(const cli::Program& program, std::vector<std::string> args) {
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return cli::Parse(program, static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineTest, ValuesFlagsAndPositionals) {
    Parsed p;
    const auto program = MakeProgram(p);
    EXPECT_EQ(ParseArgs(program, {"--content", "a", "--data=b=c", "--quiet", "game", "--frames", "12", "--", "--not-an-option"}), std::nullopt);
    EXPECT_EQ(p.content, "a");
    EXPECT_EQ(p.data, "b=c");  // only the first '=' splits
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(p.frames, 12);
    EXPECT_EQ(p.positionals, (std::vector<std::string>{"game", "--not-an-option"}));
}

TEST(CommandLineTest, BadCommandLinesExitWithStatusTwo) {
    const std::vector<std::vector<std::string>> rows = {
        {"--nope"},                // unknown option
        {"--content"},             // missing value
        {"--content="},            // empty value refused by the row
        {"--quiet=yes"},           // a flag takes no value
        {"--frames", "12x"},       // not a whole number
        {"--frames", "1001"},      // out of range
        {"-x"},                    // unknown short option
    };
    for (const auto& row : rows) {
        Parsed p;
        EXPECT_EQ(ParseArgs(MakeProgram(p), row), 2) << row.front();
    }
    Parsed p;
    EXPECT_EQ(ParseArgs(MakeProgram(p, /*positionals=*/false), {"stray"}), 2);
}

TEST(CommandLineTest, HelpAndVersionExitWithStatusZero) {
    for (const char* flag : {"-h", "--help", "--version"}) {
        Parsed p;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ParseArgs(MakeProgram(p), {"--quiet", flag, "--nope"}), 0) << flag;  // stops at the flag
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string(flag) == "--version" ? "tool " : "usage: tool [options] [DIR]"), std::string::npos) << out;
    }
}

// Rows keep their column whatever other rows are added; a long one moves its help to the next line.
TEST(CommandLineTest, HelpRowsKeepAFixedColumn) {
    Parsed p;
    const std::string help = cli::HelpText(MakeProgram(p));
    EXPECT_NE(help.find("\n  --content DIR             content\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --data DIR                data\n                            second line\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --a-rather-long-option-name VALUE\n                            long\n"), std::string::npos) << help;
}

}  // namespace
