// A long session of restarts must not grow the process: the scene, the Lua heap of each new host,
// open file descriptors, the network manager's pools and the asset package's bookkeeping all come
// back to the same size after every restart.
#include <gtest/gtest.h>

#include <lua5.4/lua.hpp>

#include <ostream>

#include "boot_fixture.h"
#include "net/net_lib_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/tween.h"
#include "support/closed_port.h"
#include "telemetry/cs_bi_manager.h"

namespace boottest {
namespace {

struct Footprint {
    std::size_t objects = 0, behaviours = 0;
    std::int64_t luaHeap = 0;
    std::size_t fds = 0;
    NetLib::NetLibManager::PoolCounts pools;
    std::size_t httpHandles = 0, udpHandles = 0;
    int tweens = 0, contentOperations = 0;
    std::size_t loadedBundles = 0, dataLists = 0;
};

std::ostream& operator<<(std::ostream& os, const Footprint& f) {
    return os << "objects " << f.objects << ", behaviours " << f.behaviours << ", lua heap " << f.luaHeap << ", fds " << f.fds
              << ", pools " << f.pools.generalHttp << "/" << f.pools.apiHttp << "/" << f.pools.fileDownloader << "/"
              << f.pools.generalUdp << "/" << f.pools.apiUdp << "/" << f.pools.reader << "/" << f.pools.writer << ", handles "
              << f.httpHandles << "/" << f.udpHandles << ", tweens " << f.tweens << ", content operations " << f.contentOperations
              << ", bundles " << f.loadedBundles << ", data lists " << f.dataLists;
}

std::size_t OpenFileDescriptors() {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

class RestartGrowthTest : public BootTest {
protected:
    // One normal restart, until the new host runs its scripts and the frame after has freed what
    // the reset destroyed.
    void Restart() {
        app->NormalRestart();
        ASSERT_TRUE(RunUntilScripts(60));
        Frames(2);
    }

    Footprint Measure() {
        // A quiet moment: no BI post in flight (its socket would count as a descriptor).
        CSBIManager* bi = CSBIManager::Instance();
        EXPECT_TRUE(RunUntil([&] { return !bi->IsSending() && bi->InFlightCount() == 0; }, 60));
        Footprint f;
        engine::Engine* e = engine::Engine::Current();
        f.objects = e->objectCount();
        f.behaviours = e->liveBehaviourCount();
        LuaManager* host = LuaManager::Instance();
        if (host && host->luaEnv()) {
            // A full collection first: what is left is what the new state really holds.
            lua_gc(host->luaEnv()->state(), LUA_GCCOLLECT, 0);
            f.luaHeap = host->luaEnv()->MemoryBytes();
        }
        f.fds = OpenFileDescriptors();
        NetLib::NetLibManager* net = NetLib::NetLibManager::Instance();
        f.pools = net->PoolCountsForTests();
        f.httpHandles = net->Client().HttpHandlerCount();
        f.udpHandles = net->Client().UdpHandlerCount();
        f.tweens = engine::Tweens::ActiveCount();
        f.contentOperations = content::Addressables::ActiveOperationCount();
        f.loadedBundles = content::Addressables::LoadedBundleNames().size();
        f.dataLists = DataResource::ConfigMap.size();
        return f;
    }
};

TEST_F(RestartGrowthTest, HundredNormalRestartsLeaveNoGrowth) {
    testsupport::ClosedPort closed;
    PointNetworkAt("http://127.0.0.1:" + std::to_string(closed.Port()));
    BuildScene(BuildVersion(dir.path() / "v1", "v1", true));
    ASSERT_TRUE(RunUntilScripts());
    // Warm-up: pools, caches and the package's loaded bundles reach their steady size.
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Restart());
    const Footprint before = Measure();
    ASSERT_GT(before.luaHeap, 0);

    constexpr int kRestarts = 100;
    for (int i = 0; i < kRestarts; ++i) ASSERT_NO_FATAL_FAILURE(Restart()) << "restart " << i;
    const Footprint after = Measure();

    EXPECT_EQ(Count("[BootTest] Awake on v1"), 1 + 3 + kRestarts);
    EXPECT_EQ(Count("[BootTest] LuaDestroy v1"), 3 + kRestarts);
    EXPECT_EQ(after.objects, before.objects) << "before: " << before << "\nafter: " << after;
    EXPECT_EQ(after.behaviours, before.behaviours);
    // Each host is a fresh Lua state running the same code, so after a full collection the heaps
    // match; the tolerance only covers the string table, whose bucket array Lua may size
    // differently with the per-state random hash seed. Growth from one restart to the next (a
    // registry or global kept across hosts) would be many times this over 100 restarts.
    EXPECT_LE(std::abs(after.luaHeap - before.luaHeap), 1024) << "before: " << before << "\nafter: " << after;
    EXPECT_EQ(after.fds, before.fds) << "before: " << before << "\nafter: " << after;
    EXPECT_EQ(after.pools.generalHttp, before.pools.generalHttp);
    EXPECT_EQ(after.pools.apiHttp, before.pools.apiHttp);
    EXPECT_EQ(after.pools.fileDownloader, before.pools.fileDownloader);
    EXPECT_EQ(after.pools.generalUdp, before.pools.generalUdp);
    EXPECT_EQ(after.pools.apiUdp, before.pools.apiUdp);
    EXPECT_EQ(after.pools.reader, before.pools.reader);
    EXPECT_EQ(after.pools.writer, before.pools.writer);
    EXPECT_EQ(after.httpHandles, before.httpHandles);
    EXPECT_EQ(after.udpHandles, before.udpHandles);
    EXPECT_EQ(after.tweens, before.tweens);
    EXPECT_EQ(after.contentOperations, before.contentOperations) << "before: " << before << "\nafter: " << after;
    EXPECT_EQ(after.loadedBundles, before.loadedBundles);
    EXPECT_EQ(after.dataLists, before.dataLists);
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
}

}  // namespace
}  // namespace boottest
