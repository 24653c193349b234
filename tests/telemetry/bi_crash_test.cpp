// The BI logger survives SIGKILL: a child process sends numbered events to a loopback collector
// and is killed at random moments, many times; then a last child runs until its queue is empty.
// Every event must reach the collector exactly once (the collector de-duplicating by
// "Message-Id"), and a record may only ever be repeated under its own identifier.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/bi_fixture.h"

#ifndef BI_CHILD_PATH
#error "BI_CHILD_PATH must name the crash-test child"
#endif

namespace {

using namespace std::chrono_literals;

struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's stdout
};

Child Spawn(const std::vector<std::string>& args) {
    Child child;
    int fds[2];
    if (::pipe(fds) != 0) return child;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return child;
    }
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    child.pid = pid;
    child.out = fds[0];
    return child;
}

// Waits for the child's first frame, lets it run `delay`, kills it. False when it could not be
// started, never got ready, or ended by itself (a fault in the child) other than by a SIGKILL of
// its own.
bool RunAndKill(const std::vector<std::string>& args, std::chrono::milliseconds delay) {
    Child child = Spawn(args);
    if (child.pid < 0) return false;
    pollfd p{child.out, POLLIN, 0};
    char byte = 0;
    const bool woke = ::poll(&p, 1, 60000) == 1;
    const bool ready = woke && ::read(child.out, &byte, 1) == 1;
    if (ready) std::this_thread::sleep_for(delay);
    int status = 0;
    bool ok = false;
    // Closed output without the ready byte: the child is gone (or going); wait for it.
    if ((woke && !ready ? ::waitpid(child.pid, &status, 0) : ::waitpid(child.pid, &status, WNOHANG)) == child.pid) {
        ok = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;  // only a kill of its own is fine
    } else {
        ok = ready;
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
    }
    ::close(child.out);
    return ok;
}

// Runs the child to its end; its exit code, or -1 when it had to be killed after `timeout`.
int RunToEnd(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    Child child = Spawn(args);
    if (child.pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            ::close(child.out);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::close(child.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int HighestSeen(const bitest::Collector& collector) {
    int highest = -1;
    for (const auto& s : collector.Requests())
        for (const std::string& m : s.msgs) highest = std::max(highest, std::atoi(m.c_str()));
    return highest;
}

// Kills children running in `killMode` at random moments, then drains the queue with a last one,
// and checks that every event reached the collector exactly once under one identifier.
void KillManyTimesThenDrain(const char* killMode, unsigned seed) {
    testsupport::TempDir dir;
    testsupport::HttpServer server;
    bitest::Collector collector(server);
    // A collector that fails a third of the time, sometimes after storing the records.
    collector.SetPolicy([](std::size_t i) {
        switch ((i * 2654435761u) % 9) {
            case 6: return bitest::Collector::Answer::Fail;
            case 7: return bitest::Collector::Answer::AcceptLoseReply;
            case 8: return bitest::Collector::Answer::Unavailable;
            default: return bitest::Collector::Answer::Accept;
        }
    });
    std::mt19937 rng(seed);
    constexpr int kEvents = 240;
    constexpr int kKills = 30;
    const std::string folder = (dir / "persistent").string();
    auto args = [&](const char* mode) {
        return std::vector<std::string>{BI_CHILD_PATH,   folder, std::to_string(server.Port()), std::to_string(kEvents),
                                        std::to_string(HighestSeen(collector) + 1), mode, std::to_string(rng())};
    };
    for (int run = 0; run < kKills; ++run) {
        const auto delay = std::chrono::milliseconds(rng() % 400);
        ASSERT_TRUE(RunAndKill(args(killMode), delay)) << "run " << run << " (seed " << seed << ")";
        // Every event the child had made durable is acknowledged or in the queue the disk holds.
        const int durable = std::atoi(testsupport::ReadFile(dir / "persistent" / "durable").c_str());
        if (durable <= 0) continue;
        BICache disk;
        std::vector<std::string> problems;
        disk.Load(dir / "persistent" / CSBIManager::CACHE_FILE_NAME, problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        std::set<int> present;
        for (const auto& [msg, count] : collector.DeliveredCounts()) present.insert(std::atoi(msg.c_str()));
        for (const ReqData& e : disk.Entries())
            for (const std::string& r : e.messageList) {
                rapidjson::Document doc;
                doc.Parse(r.data(), r.size());
                if (doc.IsObject() && doc.HasMember("msg") && doc["msg"].IsString()) present.insert(std::atoi(doc["msg"].GetString()));
            }
        for (int i = 0; i < durable; ++i) ASSERT_TRUE(present.count(i)) << "event " << i << " lost after run " << run;
    }
    const int sentBeforeDrain = HighestSeen(collector) + 1;
    ASSERT_EQ(RunToEnd(args("drain"), 180s), 0) << "seed " << seed;

    const std::map<std::string, int> counts = collector.DeliveredCounts();
    int missing = 0, repeated = 0;
    for (int i = 0; i < kEvents; ++i) {
        const auto it = counts.find(std::to_string(i));
        if (it == counts.end()) ++missing;
        else if (it->second != 1) ++repeated;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kEvents));
    EXPECT_EQ(collector.CheckIdentity(), "");
    // The kills really hit the work: events went out while the children were being killed, and
    // identifiers had to be posted again.
    EXPECT_GT(sentBeforeDrain, 0);
    std::map<std::uint64_t, int> posts;
    for (const auto& s : collector.Requests()) ++posts[s.id];
    const auto reposted = std::count_if(posts.begin(), posts.end(), [](const auto& p) { return p.second > 1; });
    EXPECT_GT(reposted, 0);
    std::printf("bi crash test (%s): %d kills, %d events sent before the drain, %zu requests, %zu identifiers, %ld posted again\n",
                killMode, kKills, sentBeforeDrain, collector.Requests().size(), posts.size(), static_cast<long>(reposted));
}

TEST(BICrashTest, KilledAtRandomMomentsManyTimesLosesNothing) { KillManyTimesThenDrain("kill", 20240611); }

// The children compact often and kill themselves at random steps of a compaction (before the new
// snapshot, after its rename, after the next journal started): still nothing lost, nothing twice.
TEST(BICrashTest, KilledWhileCompactingManyTimesLosesNothing) { KillManyTimesThenDrain("compact", 20270101); }

}  // namespace
