// Both persistent dictionary formats, as files: the first byte picks plain or enciphered, the rest
// is the file. A damaged file loads as nothing (logged), never a crash; what loads saves and loads
// back to the same entries. The entry-list parsers and the JSON form are fed the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "storage/dict_format.h"
#include "storage/persistent_dict.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        char pattern[] = "/tmp/harbel-fuzz-dict-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        engine::Paths::SetPersistentDataPath(made);
        return std::filesystem::path(made);
    }();
    return folder;
}

template <class Dict>
void LoadAndRoundTrip(const char* name) {
    auto dict = Dict::Create(name);
    if (dict->IsEmpty()) return;
    const OrderedStringMap loaded = dict->GetDataDict();
    if (!dict->Serialize()) return;
    auto back = Dict::Create(name);
    if (!(back->GetDataDict() == loaded)) {
        std::fprintf(stderr, "a saved dictionary does not load back\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = Folder();
    if (size == 0) return 0;
    const bool enciphered = data[0] & 1;
    const char* name = enciphered ? "fuzz_enc" : "fuzz_plain";
    {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    if (enciphered) LoadAndRoundTrip<EncryptedPersistentDict>(name);
    else LoadAndRoundTrip<UnencryptedPersistentDict>(name);

    OrderedStringMap map;
    try {
        dict_format::ParseEntryList(data + 1, size - 1, map);
    } catch (const DictFormatError&) {
    }
    try {
        dict_format::ParseOlderEntryList(data + 1, size - 1, Bytes{0x5a, 0x13, 0x77}, map);
    } catch (const DictFormatError&) {
    }
    auto json = UnencryptedPersistentDict::Create("fuzz_json");
    json->FromJson(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
