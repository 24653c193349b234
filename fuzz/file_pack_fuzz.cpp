// File packs from outside: parsing never reads past the input, and what parses writes back to the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "assets/file_pack.h"
#include "platform/content/pack_format.h"
#include "platform/engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::span<const std::uint8_t> input(data, size);
    std::vector<content::PackEntryView> entries;
    if (content::ParsePack(input, entries)) {
        std::vector<content::PackEntryInput> back;
        for (const auto& e : entries) back.push_back({e.name, e.data});
        std::vector<std::uint8_t> bytes;
        if (!content::WritePack(back, bytes)) std::abort();
        // A pack with a non-positive count is empty whatever its count said.
        if (!entries.empty() && (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data))) std::abort();
    }
    FilePack::FileMap map;
    FilePack::Unpack(input, map);
    return 0;
}
