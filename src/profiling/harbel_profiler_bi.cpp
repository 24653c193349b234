/*
 * Builds each launch report as the text of one flat JSON object and hands it to SendImmediately,
 * which does nothing in this base class. A message runs from BeginMessage through the Append
 * methods to EndMessage, which share m_builder and the m_first flag that decides on commas. Only
 * one message can therefore be open at a time: an AppendCustomUserInfo override that began another
 * would wipe the one in progress. Device and user members come from the profiler given to Init and
 * are left out while there is none.
 */
#include "profiling/harbel_profiler_bi.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "profiling/harbel_profiler.h"

namespace Harbel::Profiling {

void AppendJsonString(std::string& out, std::string_view text) {
    static const char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : text) {
        // Unsigned, so bytes of 0x80 and above do not turn negative and pass for control
        // characters; UTF-8 sequences are copied through unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(HEX[c >> 4]);
                    out.push_back(HEX[c & 15]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

std::string FormatFloat3(float value) {
    if (!std::isfinite(value)) return "0";
    // The longest finite float takes 39 digits before the point, so sign, point, decimals and
    // terminator fit.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(value));
    std::string s(buf);
    // 1.5 is printed as "1.500" and cut to "1.5"; 2 is printed as "2.000" and loses its point too.
    // The zeros before the point are kept because the loop stops at the point.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative such as -0.0001 rounds to "-0.000" and is trimmed to "-0", which is written
    // as plain 0.
    if (s == "-0") s = "0";
    return s;
}

namespace {
// Seconds as whole milliseconds, truncated, in float arithmetic; kept inside the 32-bit range.
std::int32_t Milliseconds(float seconds) {
    const float ms = seconds * 1000.0f;
    // Converting a float outside the int range is undefined, so both ends are clamped first;
    // 2147483520 is the largest float below 2^31. NaN fails this comparison too and becomes 0. In
    // range, 1.2345 s gives 1234.
    if (!(ms > -2147483520.0f)) return ms != ms ? 0 : -2147483647 - 1;
    if (!(ms < 2147483520.0f)) return 2147483647;
    return static_cast<std::int32_t>(ms);
}
}  // namespace

void HarbelProfilerBI::Send(const std::string&, const std::string&, const std::string&, const std::string&) {}
void HarbelProfilerBI::SendImmediately(const std::string&, const std::string&, const std::string&, const std::string&) {}

// Until this has run, profiler() is null: BuildLaunchTime then returns nothing, and step reports
// lack device and user members.
void HarbelProfilerBI::Init(HarbelProfiler* profiler) { m_profiler = profiler; }

// Discards whatever an unfinished message left in the builder.
void HarbelProfilerBI::BeginMessage() {
    m_builder.clear();
    m_builder.push_back('{');
    m_building = true;
    m_first = true;
}

std::string HarbelProfilerBI::EndMessage() {
    m_builder.push_back('}');
    m_building = false;
    // Copied rather than moved, so the builder can keep its buffer for the next message.
    std::string text = m_builder;
    m_builder.clear();
    return text;
}

void HarbelProfilerBI::AppendKey(std::string_view key) {
    if (!m_first) m_builder.push_back(',');
    m_first = false;
    AppendJsonString(m_builder, key);
    m_builder.push_back(':');
}

// The text is not escaped or checked, so the caller must supply complete "key":value members, with
// commas between them if there are several.
void HarbelProfilerBI::AppendPlainInfo(std::string_view info) {
    if (info.empty() && m_first) return;  // the next member stays first
    if (!m_first) m_builder.push_back(',');
    m_first = false;
    m_builder.append(info);
}

void HarbelProfilerBI::AppendKeyValue(std::string_view key, std::string_view value) {
    AppendKey(key);
    AppendJsonString(m_builder, value);
}

void HarbelProfilerBI::AppendKeyValue(std::string_view key, std::int32_t value) {
    AppendKey(key);
    m_builder += std::to_string(value);
}

void HarbelProfilerBI::AppendKeyValue(std::string_view key, std::int64_t value) {
    AppendKey(key);
    m_builder += std::to_string(value);
}

void HarbelProfilerBI::AppendKeyValue(std::string_view key, float value) {
    AppendKey(key);
    m_builder += FormatFloat3(value);
}

void HarbelProfilerBI::AppendKeyValue(std::string_view key, bool value) {
    AppendKey(key);
    m_builder += value ? "\"true\"" : "\"false\"";
}

void HarbelProfilerBI::AppendDeviceInfo() {
    HarbelProfiler* p = profiler();
    if (!p) return;
    DeviceInfo::Pairs pairs;
    p->deviceInfo().GetAllInfo(pairs);
    for (const auto& [key, value] : pairs) AppendKeyValue(key, value);
}

void HarbelProfilerBI::AppendUserInfo() {
    HarbelProfiler* p = profiler();
    if (!p) return;
    const SessionInfo& s = p->sessionInfo();
    AppendKeyValue("uuid", s.uuid());
    AppendKeyValue("newInstall", s.installedThisSession());
    // A user id of 0 or below counts as no user, and then both user members are left out rather
    // than written as zero.
    if (s.userid() > 0) {
        AppendKeyValue("userid", static_cast<std::int32_t>(s.userid()));
        AppendKeyValue("newUser", s.registeredThisSession());
    }
    AppendKeyValue("session", s.session());
    // Called last, when "uuid" and others are already written, so a game's first custom member is
    // preceded by a comma.
    AppendCustomUserInfo();
}

std::optional<std::string> HarbelProfilerBI::BuildLaunchTime() {
    HarbelProfiler* p = profiler();
    if (!p) return std::nullopt;
    std::vector<std::pair<std::string, int>> pairs;
    p->launchTimeProfiler().GetLaunchTimeInfo(pairs);
    // Checked before BeginMessage, so giving up here leaves the builder untouched.
    if (pairs.empty()) return std::nullopt;
    BeginMessage();
    for (const auto& [key, value] : pairs) AppendKeyValue(key, static_cast<std::int32_t>(value));
    AppendDeviceInfo();
    AppendUserInfo();
    return EndMessage();
}

void HarbelProfilerBI::SendLaunchTime() {
    const std::optional<std::string> json = BuildLaunchTime();
    if (json && !json->empty()) SendImmediately(LAUNCH_EVENT, "", LAUNCH_SCENE, *json);
}

void HarbelProfilerBI::SendLaunchTimeStamp(const TimeStamp& stamp) {
    SendLaunchTimeStamp(stamp.name(), stamp.time(), stamp.gameTime());
}

// Also called directly for the enter-game step, which is passed as plain numbers instead of a
// stamp. Unlike the launch report, it goes out even without a profiler, holding just the step and
// its times; 1.5 s is sent as 1500. An empty name omits "step" and leaves the scene empty.
void HarbelProfilerBI::SendLaunchTimeStamp(const std::string& name, float time, float gameTime) {
    BeginMessage();
    if (!name.empty()) AppendKeyValue("step", name);
    AppendKeyValue("time", Milliseconds(time));
    AppendKeyValue("gameTime", Milliseconds(gameTime));
    AppendDeviceInfo();
    AppendUserInfo();
    SendImmediately(LAUNCH_EVENT, "", name, EndMessage());
}

}  // namespace Harbel::Profiling
