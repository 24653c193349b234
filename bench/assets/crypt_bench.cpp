// File cipher throughput against memcpy of the same buffer (the floor any pass over the bytes
// pays), serial and over the worker pool. Compare bytes_per_second of the rows of one size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "assets/crypt.h"
#include "platform/engine/worker_pool.h"

namespace {

std::vector<std::uint8_t> Buffer(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::mt19937 rng(3);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

void BM_Memcpy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto src = Buffer(n);
    std::vector<std::uint8_t> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_CryptBytes(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto buf = Buffer(n);
    for (auto _ : state) {
        Crypt::CryptBytes(buf);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_CryptBytesParallel(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto buf = Buffer(n);
    engine::WorkerPool::Shared();  // start the pool outside the timing
    for (auto _ : state) {
        Crypt::CryptBytesParallelNow(buf);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
    state.counters["workers"] = engine::WorkerPool::Shared().WorkerCount();
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(4 << 20)->Arg(32 << 20)->UseRealTime();
BENCHMARK(BM_CryptBytes)->Arg(4 << 20)->Arg(32 << 20)->UseRealTime();
BENCHMARK(BM_CryptBytesParallel)->Arg(4 << 20)->Arg(32 << 20)->UseRealTime();
BENCHMARK_MAIN();
