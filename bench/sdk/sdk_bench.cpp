// The SDK manager's per-frame delivery: an idle frame and a frame of 64 records allocate nothing
// once warm (goal 0), their cost per frame, and the throughput of reports from four threads while
// the main thread delivers them. Prints PASS when the allocation goals hold.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "sdk/managers/sdk_manager.h"

namespace {

using Vantio::PurchaseEventArgs;
using Vantio::SDKManager;

constexpr int FRAMES = 2000;
constexpr int PER_FRAME = 64;

template <class F>
double Seconds(F&& body, int n) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

}  // namespace

int main() {
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    engine::Engine e;
    SDKManager* m = SDKManager::Instance();
    long delivered = 0;
    m->LuaOnPurchased += [&](SDKManager*, const std::shared_ptr<PurchaseEventArgs>&) {
        ++delivered;
        return true;
    };
    std::vector<std::shared_ptr<PurchaseEventArgs>> records;
    for (int i = 0; i < PER_FRAME; ++i) records.push_back(std::make_shared<PurchaseEventArgs>());
    // Warm up: the queues' and the batches' storage grow to the load once.
    for (int i = 0; i < 10; ++i) {
        for (const auto& r : records) SDKManager::EnqueuePurchase(r);
        m->DeliverQueuedEvents();
    }

    auto before = AllocationCounter::Total();
    const double idle = Seconds([&] { m->DeliverQueuedEvents(); }, FRAMES);
    const auto idleAllocations = AllocationCounter::Total() - before;
    std::printf("idle delivery (ten empty queues): %.3f us per frame, %llu heap allocations over %d frames (goal 0)\n",
                idle * 1e6, static_cast<unsigned long long>(idleAllocations), FRAMES);

    before = AllocationCounter::Total();
    const double loaded = Seconds(
        [&] {
            for (const auto& r : records) SDKManager::EnqueuePurchase(r);
            m->DeliverQueuedEvents();
        },
        FRAMES);
    const auto loadedAllocations = AllocationCounter::Total() - before;
    std::printf("frame of %d purchases queued and delivered: %.3f us (%.1f ns a record), %llu heap allocations over %d frames (goal 0)\n",
                PER_FRAME, loaded * 1e6, loaded * 1e9 / PER_FRAME, static_cast<unsigned long long>(loadedAllocations),
                FRAMES);

    // Four service threads report 100,000 records each while the main thread delivers.
    constexpr int THREADS = 4, EACH = 100000;
    delivered = 0;
    std::atomic<int> running{THREADS};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> vendors;
    for (int t = 0; t < THREADS; ++t)
        vendors.emplace_back([&] {
            for (int k = 0; k < EACH; ++k) SDKManager::EnqueuePurchase(std::make_shared<PurchaseEventArgs>());
            --running;
        });
    int frames = 0;
    while (running > 0 || delivered < static_cast<long>(THREADS) * EACH) {
        m->DeliverQueuedEvents();
        ++frames;
    }
    for (auto& v : vendors) v.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d threads x %d reports delivered in %.3f s over %d deliveries: %.2f million reports a second\n", THREADS,
                EACH, seconds, frames, THREADS * EACH / seconds / 1e6);

    const bool ok = idleAllocations == 0 && loadedAllocations == 0 && delivered == static_cast<long>(THREADS) * EACH;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
