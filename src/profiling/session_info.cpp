/*
 * Keeps the identity of an installation across starts: a random uuid, the user id, and the
 * sessions recorded for the installation and for the user's registration. Init derives the current
 * session from the local clock, then loads the JSON cache or falls back to a new identity;
 * SetUserId changes the user and writes the cache back. Init has to run before SetUserId, which
 * uses the session and saves the uuid that Init settled.
 */
#include "profiling/session_info.h"

#include <uuid/uuid.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "profiling/trace/file_system.h"
#include "platform/engine/json_parse.h"

namespace Harbel::Profiling {

std::string SessionInfo::CachePath() { return FileSystem::persistentDataPath() + "/" + FILE_NAME; }

std::string SessionInfo::NewUuid() {
    uuid_t id;
    uuid_generate_random(id);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    // Each of the 16 bytes gives two digits, high half first, without dashes: 0xAF becomes "af",
    // 32 characters in all.
    for (unsigned char b : id) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 15]);
    }
    return out;
}

// Accepts exactly the form NewUuid writes; upper-case digits or dashes are refused.
bool SessionInfo::IsUuid(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void SessionInfo::NewIdentity() {
    // A valid uuid rescued from an otherwise damaged cache is kept, so the installation stays
    // recognisable.
    if (m_uuid.empty()) m_uuid = NewUuid();
    m_userid = 0;
    m_registerSession = 0;
    m_installSession = m_session;
}

void SessionInfo::Init() {
    // Set before anything else because NewIdentity copies it into the install session.
    m_session = DateTimeToSession(ProfilingClock::LocalNow());
    // Without this, a repeated Init would carry the earlier uuid past the empty checks below.
    m_uuid.clear();
    std::string text, error;
    switch (engine::ReadWholeFile(CachePath(), text, &error)) {
        case engine::ReadFileResult::Missing:
            NewIdentity();
            Save();
            return;
        case engine::ReadFileResult::Failed:
            NewIdentity();  // an input/output failure: silent
            // Returns without saving, so a file that could not be read is not replaced here.
            return;
        case engine::ReadFileResult::Ok: break;
    }
    rapidjson::Document doc;
    std::string problem, parseError;
    if (!engine::ParseJson(doc, text, &parseError) || !doc.IsObject()) {
        problem = parseError.empty() ? "not a JSON object" : "not JSON: " + parseError;
    } else {
        const auto member = [&](const char* name) -> const rapidjson::Value* {
            const auto it = doc.FindMember(name);
            return it == doc.MemberEnd() ? nullptr : &it->value;
        };
        const rapidjson::Value* uuid = member("uuid");
        const rapidjson::Value* userid = member("userid");
        const rapidjson::Value* install = member("installSession");
        const rapidjson::Value* registerSession = member("registerSession");
        // Taken over before the other members are checked, so that NewIdentity can still find it
        // if one of them is bad.
        if (uuid && uuid->IsString() && IsUuid(uuid->GetString())) m_uuid = uuid->GetString();
        if (m_uuid.empty())
            problem = "no valid \"uuid\"";
        else if (!userid || !userid->IsInt())
            problem = "no valid \"userid\"";
        else if (!install || !install->IsInt64())
            problem = "no valid \"installSession\"";
        else if (!registerSession || !registerSession->IsInt64())
            problem = "no valid \"registerSession\"";
        if (problem.empty()) {
            // Assigned only once all four members have passed, so a damaged cache never leaves a
            // half-loaded state.
            m_userid = userid->GetInt();
            m_installSession = install->GetInt64();
            m_registerSession = registerSession->GetInt64();
            return;
        }
    }
    engine::Log::Error("[HarbelProfiler] damaged session cache " + CachePath() + ": " + problem);
    NewIdentity();
}

// Names and number types must match what Init checks, or the next start treats the cache as
// damaged.
std::string SessionInfo::ToJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("uuid");
    w.String(m_uuid.c_str(), static_cast<rapidjson::SizeType>(m_uuid.size()));
    w.Key("userid");
    w.Int(m_userid);
    w.Key("installSession");
    w.Int64(m_installSession);
    w.Key("registerSession");
    w.Int64(m_registerSession);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool SessionInfo::Save() {
    // Failures of the file system are input/output failures: the client goes on without the cache.
    return engine::WriteFileAtomic(CachePath(), ToJson());
}

void SessionInfo::SetUserId(int userid, bool newUser) {
    // Going from user 5 to 7 drops the register session of 5; going from 0 to 7 keeps the stored
    // value.
    if (m_userid != 0 && m_userid != userid) m_registerSession = 0;
    m_userid = userid;
    // Runs after the reset above, so a new user replacing another ends up with the current
    // session, not 0.
    if (userid != 0 && newUser) m_registerSession = m_session;
    Save();
}

}  // namespace Harbel::Profiling
