// The message identifiers' high-water mark, kept in a file of its own beside the preference store.
// The store alone is not enough: when its file is damaged the sequence would restart at 1 and the
// collector would drop every later post as a repeat, so the sequence resumes above the higher of
// the two.
#pragma once

#include <cstdint>
#include <filesystem>

namespace NetLib {

// PersistentDataPath()/"message_id_mark".
std::filesystem::path MessageIdMarkPath();
// The stored mark; 0 when there is none. A damaged file is logged and read as 0.
std::uint64_t ReadMessageIdMark(const std::filesystem::path& file);
// Replaces the mark atomically; false (logged) when it cannot be written.
bool WriteMessageIdMark(const std::filesystem::path& file, std::uint64_t mark);

}  // namespace NetLib
