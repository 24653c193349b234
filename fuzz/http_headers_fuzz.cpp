// Response header lines from a server, one per input line: split into name and value as the
// requests see them, kept in a header map, and Content-Range values read as the file downloads
// read them. Never a crash; a range read is within what it says.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/header_line.h"
#include "net/header_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    NetLib::HeaderMap headers;
    std::string name, value;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!NetLib::SplitHeaderLine(line, name, value)) continue;
        if (name.empty() || name.find(':') != std::string::npos) std::abort();
        headers.Set(name, value);
        std::int64_t start = 0, total = 0;
        if (NetLib::ParseContentRange(value, start, total) && (start < 0 || total < -1)) std::abort();
    }
    for (const auto& entry : headers) (void)headers.Get(entry.name);
    return 0;
}
