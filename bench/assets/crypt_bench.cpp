// File cipher throughput, each comparison paired in one run (the two sides alternate within every
// iteration, so the machine's load hits both alike):
// - BM_CipherVsMemcpy/threads: the cipher over N threads against memcpy over the same N threads
//   (the floor any pass over the bytes pays), work units of the cipher's own size; 1 = serial.
//   ratio = cipher time / memcpy time.
// - BM_ParallelVsSerial/bytes: CryptBytesParallelNow (which picks serial or the shared pool by
//   size) against the serial CryptBytes on the same buffer. Goal: speedup = serial / parallel
//   >= 1 at every size (the parallel cipher is never slower than the serial one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "assets/crypt.h"
#include "platform/engine/worker_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> Buffer(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::mt19937 rng(3);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

double Seconds(const auto& body) {
    const auto t0 = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

constexpr std::size_t kPairBytes = 32 << 20;

void BM_CipherVsMemcpy(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    engine::WorkerPool pool(threads - 1);  // the caller takes part
    auto src = Buffer(kPairBytes);
    std::vector<std::uint8_t> dst(kPairBytes);
    const std::string_view key = Crypt::FileKey();
    double cipher = 0, copy = 0;
    for (auto _ : state) {
        copy += Seconds([&] {
            pool.ParallelFor(kPairBytes, Crypt::PARALLEL_UNIT, [&](std::size_t begin, std::size_t end) {
                std::memcpy(dst.data() + begin, src.data() + begin, end - begin);
            });
        });
        benchmark::DoNotOptimize(dst.data());
        cipher += Seconds([&] {
            pool.ParallelFor(kPairBytes, Crypt::PARALLEL_UNIT, [&](std::size_t begin, std::size_t end) {
                Crypt::CryptBytesWithKey(std::span<std::uint8_t>(src.data() + begin, end - begin), key);
            });
        });
        benchmark::ClobberMemory();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cipher_GBps"] = kPairBytes * n / cipher / 1e9;
    state.counters["memcpy_GBps"] = kPairBytes * n / copy / 1e9;
    state.counters["ratio"] = cipher / copy;
}
BENCHMARK(BM_CipherVsMemcpy)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParallelVsSerial(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto buf = Buffer(n);
    engine::WorkerPool::Shared();  // start the pool outside the timing
    double serial = 0, parallel = 0;
    for (auto _ : state) {
        serial += Seconds([&] { Crypt::CryptBytes(std::span<std::uint8_t>(buf)); });
        benchmark::ClobberMemory();
        parallel += Seconds([&] { Crypt::CryptBytesParallelNow(std::span<std::uint8_t>(buf)); });
        benchmark::ClobberMemory();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["serial_GBps"] = static_cast<double>(n) * iterations / serial / 1e9;
    state.counters["parallel_GBps"] = static_cast<double>(n) * iterations / parallel / 1e9;
    state.counters["speedup"] = serial / parallel;  // goal >= 1
    state.counters["workers"] = engine::WorkerPool::Shared().WorkerCount();
}
BENCHMARK(BM_ParallelVsSerial)
    ->Arg(256 << 10)->Arg(1 << 20)->Arg(2 << 20)->Arg(3 << 20)->Arg(4 << 20)->Arg(8 << 20)->Arg(16 << 20)->Arg(32 << 20)->Arg(64 << 20)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
