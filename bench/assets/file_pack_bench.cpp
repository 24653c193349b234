// Unpacking a Lua-sized pack: 3000 entries, 5 MB in all, into a fresh map each time; memcpy of the
// same 5 MB is the reference row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "assets/file_pack.h"

namespace {

// Builds the input of both rows. Integer division gives each entry 5,000,000 / 3000 = 1666 bytes,
// 4,998,000 in all before names and framing. Entry 250 is named "game.module2.part250", and its
// bytes all hold 250; from entry 256 on the fill value wraps.
FilePack::Bytes MakePack() {
    FilePack pack;
    const std::size_t entries = 3000, total = 5 * 1000 * 1000;
    for (std::size_t i = 0; i < entries; ++i) {
        std::string name = "game.module" + std::to_string(i / 100) + ".part" + std::to_string(i);
        pack.Add(std::move(name), FilePack::Bytes(total / entries, static_cast<std::uint8_t>(i)));
    }
    return pack.ToBytes();
}

void BM_FilePackUnpack(benchmark::State& state) {
    const auto bytes = MakePack();
    for (auto _ : state) {
        // Made inside the loop, so each pass also pays for filling an empty map and for destroying
        // it.
        FilePack::FileMap map;
        const bool ok = FilePack::Unpack(bytes, map);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    // The 3000 repeats `entries` in MakePack; change both together or the items rate is wrong.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 3000));
    state.counters["pack_bytes"] = static_cast<double>(bytes.size());
}

void BM_FilePackMemcpyReference(benchmark::State& state) {
    const auto bytes = MakePack();
    // Allocated once outside the loop, so this row times the copy alone, without allocation.
    FilePack::Bytes dst(bytes.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_FilePackUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilePackMemcpyReference)->Unit(benchmark::kMillisecond)->UseRealTime();
