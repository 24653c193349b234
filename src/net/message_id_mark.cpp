/*
 * Keeps one unsigned number as the decimal text of a whole file. Reading turns a missing,
 * unreadable or malformed file into 0, so callers can tell these cases apart only in the log.
 */
#include "net/message_id_mark.h"

#include <charconv>
#include <string>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"

namespace NetLib {

std::filesystem::path MessageIdMarkPath() { return engine::Paths::PersistentDataPath() / "message_id_mark"; }

std::uint64_t ReadMessageIdMark(const std::filesystem::path& file) {
    std::string text, error;
    switch (engine::ReadWholeFile(file, text, &error)) {
        case engine::ReadFileResult::Missing: return 0;
        case engine::ReadFileResult::Failed:
            engine::Log::Error("[NetLib] the message identifier mark " + file.string() + " cannot be read: " + error);
            return 0;
        case engine::ReadFileResult::Ok: break;
    }
    std::uint64_t mark = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mark);
    // from_chars skips no blanks and accepts no sign here, so the digits must fill the file: "42"
    // gives 42, while "42" plus a newline stops early and a number beyond 64 bits sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        engine::Log::Error("[NetLib] the message identifier mark " + file.string() + " is damaged; the preference store's value is used");
        return 0;
    }
    return mark;
}

bool WriteMessageIdMark(const std::filesystem::path& file, std::uint64_t mark) {
    std::string error;
    // Written without a newline, as the strict read requires.
    if (engine::WriteFileAtomic(file, std::to_string(mark), &error)) return true;
    engine::Log::Error("[NetLib] the message identifier mark could not be saved: " + error);
    return false;
}

}  // namespace NetLib
