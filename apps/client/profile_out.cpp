/*
 * Gathers frames, hiccups and launch steps in one list in memory and writes it out as a trace and
 * a CSV. Frame and CollectLaunchSteps append to the list, with times in milliseconds from the
 * start of the run. Launch steps carry clock times instead, so they are shifted by the origin read
 * in the constructor, which therefore has to run when the run starts. Write leaves the list as it
 * is.
 */
#include "profile_out.h"

#include <cstdio>
#include <sstream>

#include "platform/engine/atomic_file.h"
#include "profiling/harbel_profiler.h"
#include "profiling/hiccup_profiler.h"
#include "profiling/trace/profiling_clock.h"

namespace {

using Harbel::Profiling::HiccupProfiler;

// Quotes and backslashes get a backslash, and control characters are dropped. The cast matters
// where char is signed: bytes of UTF-8 text from 0x80 up would be negative there and be dropped
// too.
std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

}  // namespace

ProfileOut::ProfileOut(std::filesystem::path file)
    : m_file(std::move(file)), m_originMicroseconds(Harbel::ProfilingClock::LocalNow().microseconds) {
    // Room for 65536 events, so that the list does not have to grow in the middle of a measured
    // frame before then.
    m_events.reserve(1 << 16);
}

// A slow frame adds two events with the same start and length, one "frame" and one "hiccup". The
// higher threshold is tested first, or a PJank would be filed as a GJank: 0.2 s is 200000
// microseconds and a PJank, 0.1 s a GJank.
void ProfileOut::Frame(double startSeconds, double seconds) {
    ++m_frames;
    const double ms = seconds * 1000.0;
    m_events.push_back({"frame", "frame " + std::to_string(m_frames), startSeconds * 1000.0, ms});
    if (ms * 1000.0 >= static_cast<double>(HiccupProfiler::PJANK_MICROSECONDS))
        m_events.push_back({"hiccup", "PJank", startSeconds * 1000.0, ms});
    else if (ms * 1000.0 >= static_cast<double>(HiccupProfiler::GJANK_MICROSECONDS))
        m_events.push_back({"hiccup", "GJank", startSeconds * 1000.0, ms});
}

void ProfileOut::CollectLaunchSteps() {
    auto* profiler = Harbel::Profiling::HarbelProfiler::Instance();
    if (!profiler) return;
    const auto& launch = profiler->launchTimeProfiler();
    // Steps end in order; the first one still running stops the copy until a later frame.
    while (m_launchStepsSeen < launch.launchStepCount()) {
        const auto step = launch.GetLaunchStepAt(m_launchStepsSeen);
        // The index does not advance here, so the next call tries the same step again.
        if (!step || step->time() < 0) break;
        // With an origin of 5000000 and a start of 5250000 this gives 250 ms. A step that began
        // before this object was made gets a negative start.
        const double startMs = static_cast<double>(step->start().microseconds - m_originMicroseconds) / 1000.0;
        m_events.push_back({"launch", step->name(), startMs, step->time() * 1000.0});
        ++m_launchStepsSeen;
    }
}

// Each event writes its own leading comma and the last thread name has none after it, so the JSON
// stays valid with no events.
bool ProfileOut::Write(std::string& error) const {
    std::ostringstream trace;
    trace << "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n";
    trace << R"({"name":"thread_name","ph":"M","pid":1,"tid":1,"args":{"name":"launch steps"}},)" << "\n";
    trace << R"({"name":"thread_name","ph":"M","pid":1,"tid":2,"args":{"name":"frames"}},)" << "\n";
    trace << R"({"name":"thread_name","ph":"M","pid":1,"tid":3,"args":{"name":"hiccups"}})";
    std::ostringstream csv;
    csv << "kind,name,start_ms,duration_ms\n";
    for (const Event& e : m_events) {
        const int tid = e.kind == "launch" ? 1 : e.kind == "frame" ? 2 : 3;
        // Trace times are microseconds.
        trace << ",\n{\"name\":" << JsonText(e.name) << ",\"cat\":" << JsonText(e.kind) << ",\"ph\":\"X\",\"pid\":1,\"tid\":" << tid
              << ",\"ts\":" << Number(e.startMs * 1000.0) << ",\"dur\":" << Number(e.durationMs * 1000.0) << "}";
        csv << e.kind << ',' << e.name << ',' << Number(e.startMs) << ',' << Number(e.durationMs) << '\n';
    }
    trace << "\n]}\n";
    std::filesystem::path csvFile = m_file;
    // Appends to the name and keeps the extension: run.json gives run.json.csv.
    csvFile += ".csv";
    // The CSV is tried only after the trace was written, so a failure can leave the trace without
    // its CSV.
    return engine::WriteFileAtomic(m_file, trace.str(), &error) && engine::WriteFileAtomic(csvFile, csv.str(), &error);
}
