// The install and user identity of the profiling reports, kept in "<persistent data>/profiling.session"
// as one compact JSON object: {"uuid":"...","userid":0,"installSession":0,"registerSession":0}.
//
// A session is a run's number: whole seconds from 1970-01-01 00:00:00 to the local wall-clock time
// at Init (no zone conversion). The file is written crash-safely (temporary file, fsync, rename),
// so a crash while saving leaves the previous identity and never makes the next run look like a new
// install. A file that cannot be understood is reported (error log) and a fresh identity is used for
// the run without overwriting it; the next Save writes the fresh identity. Read and write failures of
// the file system stay silent.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "profiling/trace/profiling_clock.h"

namespace Harbel::Profiling {

class SessionInfo {
public:
    static constexpr const char* FILE_NAME = "profiling.session";
    // FileSystem::persistentDataPath() + "/profiling.session".
    static std::string CachePath();

    void Init();
    // Writes the four members; false when the write failed.
    bool Save();
    // A different non-zero stored user id clears registerSession; a new user (non-zero id) is
    // registered in this session. Saves.
    void SetUserId(int userid, bool newUser);

    const std::string& uuid() const { return m_uuid; }
    std::int64_t session() const { return m_session; }
    int userid() const { return m_userid; }
    std::int64_t registerSession() const { return m_registerSession; }
    std::int64_t installSession() const { return m_installSession; }

    bool installedThisSession() const { return m_installSession == m_session; }
    bool registeredThisSession() const { return m_registerSession == m_session; }
    bool registered() const { return m_userid > 0; }

    // The cache file's text for the current members.
    std::string ToJson() const;

    static std::int64_t DateTimeToSession(const LocalDateTime& time) { return time.WholeSeconds(); }
    static LocalDateTime SessionToDateTime(std::int64_t session) { return LocalDateTime{session * 1000000}; }
    // 32 lower-case hexadecimal digits of a random identifier.
    static std::string NewUuid();
    static bool IsUuid(const std::string& text);

private:
    void NewIdentity();

    std::string m_uuid;
    std::int64_t m_session = 0;
    int m_userid = 0;
    std::int64_t m_registerSession = 0;
    std::int64_t m_installSession = 0;
};

}  // namespace Harbel::Profiling
