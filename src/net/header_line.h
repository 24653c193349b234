// Response header lines and the Content-Range value, as the requests read them from a server:
// outside bytes, parsed without trusting their shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NetLib {

// "Name: value" -> the name lower-cased (ASCII) and the value, both without surrounding blanks.
// False for a line without ':' or with an empty name.
bool SplitHeaderLine(std::string_view line, std::string& lowerName, std::string& value);

// "bytes START-END/TOTAL" (TOTAL may be "*", giving -1). False when it is not of that form.
bool ParseContentRange(std::string_view text, std::int64_t& start, std::int64_t& total);

}  // namespace NetLib
