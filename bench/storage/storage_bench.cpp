// Save and load of a 10,000-entry dictionary, plain and enciphered. "Save" is the whole
// Serialize() (encode, cipher, digest, atomic write with fsync of file and folder; the enciphered
// kind also flushes the preference store); "Encode" is the in-memory part alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "storage/persistent_dict.h"

namespace {

// The benchmark names registered below spell this number out, so the two have to change together.
constexpr int ENTRIES = 10000;

// A fresh temporary directory that holds the files of the run and is removed with them at the end.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbel-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable buffer, and the string then holds
        // the real path. Without a folder the process stops before any file is written.
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        engine::Paths::SetPersistentDataPath(path);
        engine::PreferenceStore::ResetSharedForTests();
    }
    ~Folder() {
        // The error_code overload does not throw, so a failed removal cannot escape from the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

template <class Dict>
std::unique_ptr<Dict> Filled(const std::string& name) {
    // Called for its side effect: the data path must point to the temporary folder before Create
    // uses it.
    TheFolder();
    auto dict = Dict::Create(name);
    for (int i = 0; i < ENTRIES; ++i) {
        dict->Set("key_" + std::to_string(i), "value of entry " + std::to_string(i) + " with some text");
    }
    return dict;
}

// Each benchmark and dictionary kind has its own name, so none reads or overwrites another's file.
template <class Dict>
void BM_Save(benchmark::State& state) {
    auto dict = Filled<Dict>(std::is_same_v<Dict, EncryptedPersistentDict> ? "bench_enc" : "bench_plain");
    for (auto _ : state) {
        if (!dict->Serialize()) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
    state.counters["file_bytes"] = static_cast<double>(dict->GetFileSize());
}

template <class Dict>
void BM_Load(benchmark::State& state) {
    const std::string name = std::is_same_v<Dict, EncryptedPersistentDict> ? "bench_enc_load" : "bench_plain_load";
    // The filled dictionary is a temporary, gone after this statement; the loop below has to get
    // its entries from the file. An empty result therefore means that loading failed.
    Filled<Dict>(name)->Serialize();
    for (auto _ : state) {
        auto dict = Dict::Create(name);
        if (dict->IsEmpty()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(dict);
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}

template <class Dict>
void BM_Encode(benchmark::State& state) {
    auto dict = Filled<Dict>(std::is_same_v<Dict, EncryptedPersistentDict> ? "bench_enc_mem" : "bench_plain_mem");
    for (auto _ : state) {
        // Works on the map in memory without saving it. DoNotOptimize keeps the compiler from
        // dropping a result nobody reads.
        Bytes bytes = Dict::Encode(dict->GetDataDict());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}

BENCHMARK(BM_Save<UnencryptedPersistentDict>)->Name("Save/plain/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save<EncryptedPersistentDict>)->Name("Save/enciphered/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load<UnencryptedPersistentDict>)->Name("Load/plain/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load<EncryptedPersistentDict>)->Name("Load/enciphered/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<UnencryptedPersistentDict>)->Name("Encode/plain/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<EncryptedPersistentDict>)->Name("Encode/enciphered/10000")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // An empty sink drops the engine's log lines, keeping them out of the benchmark report.
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
