// The BI queue file, a saved request entry and BI records: damaged bytes give problems, never a
// crash; what loads saves to a text that loads to the same queue.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "telemetry/bi_cache.h"
#include "telemetry/bi_record.h"
#include "telemetry/req_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogType, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    BICache cache;
    std::vector<std::string> problems;
    cache.FromText(text, problems);
    const std::string saved = cache.ToText();
    BICache again;
    problems.clear();
    if (!again.FromText(saved, problems) || again.ToText() != saved) {
        std::fprintf(stderr, "the saved queue does not load back: %s\n", saved.c_str());
        std::abort();
    }
    std::string error;
    ReqData::FromText(text, &error);
    IsBIRecordText(text);
    return 0;
}
