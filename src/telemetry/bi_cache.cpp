#include "telemetry/bi_cache.h"

#include <limits>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/worker_pool.h"
#include "telemetry/bi_record.h"
#include "platform/engine/json_parse.h"

// Counts record text only; the JSON punctuation and escaping of the file form are not part of the
// byte limit.
std::size_t BICache::EntryBytes(const ReqData& entry) {
    std::size_t n = 0;
    for (const std::string& r : entry.messageList) n += r.size();
    return n;
}

// Rebuilds both totals from the entries, for callers that change many records at once instead of
// tracking each difference.
void BICache::Recount() {
    m_records = 0;
    m_bytes = 0;
    for (const ReqData& e : m_entries) {
        m_records += e.messageList.size();
        m_bytes += EntryBytes(e);
    }
}

void BICache::Clear() {
    NoteSnapshotNeeded();
    m_pendingLines.clear();
    m_entries.clear();
    m_records = 0;
    m_bytes = 0;
    biMsgId = 0;
    droppedPending = 0;
    droppedTotal = 0;
}

namespace {
// One journal line: a JSON array of the operation's name and its values.
template <class... Values>
std::string JournalLine(const char* op, const Values&... values) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    w.String(op);
    auto put = [&w](const auto& v) {
        if constexpr (std::is_convertible_v<decltype(v), std::string_view>) {
            const std::string_view text(v);
            w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        } else {
            w.Uint64(static_cast<std::uint64_t>(v));
        }
    };
    (put(values), ...);
    w.EndArray();
    std::string line(buffer.GetString(), buffer.GetSize());
    line.push_back('\n');
    return line;
}
}  // namespace

void BICache::Note(std::string line) const { m_pendingLines += line; }

std::size_t BICache::Add(std::string record, const BusyPredicate& busy) {
    Note(JournalLine("a", record));
    ReqData entry;
    m_bytes += record.size();
    m_records += 1;
    entry.messageList.push_back(std::move(record));
    m_entries.push_back(std::move(entry));
    return EnforceLimits(busy);
}

std::size_t BICache::PushFront(ReqData entry, const BusyPredicate& busy) {
    NoteSnapshotNeeded();
    m_records += entry.messageList.size();
    m_bytes += EntryBytes(entry);
    m_entries.push_front(std::move(entry));
    return EnforceLimits(busy);
}

std::size_t BICache::EnforceLimits(const BusyPredicate& busy) {
    std::size_t dropped = 0;
    // Oldest first; the newest entry is kept even when it alone is over the limits (the caller
    // bounds single records), so adding can never drop the record being added.
    for (std::size_t i = 0; i + 1 < m_entries.size() && (m_records > m_limits.maxRecords || m_bytes > m_limits.maxBytes);) {
        const ReqData& e = m_entries[i];
        if (busy && busy(e)) {
            ++i;
            continue;
        }
        dropped += e.messageList.size();
        m_records -= e.messageList.size();
        m_bytes -= EntryBytes(e);
        Note(JournalLine("x", i));
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    droppedPending += dropped;
    droppedTotal += dropped;
    return dropped;
}

ReqData* BICache::Find(std::uint64_t messageId) {
    // All never-posted entries share identifier 0, so it cannot name one of them.
    if (messageId == 0) return nullptr;
    for (ReqData& e : m_entries)
        if (e.messageId == messageId) return &e;
    return nullptr;
}

bool BICache::Remove(std::uint64_t messageId) {
    if (messageId == 0) return false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->messageId != messageId) continue;
        Note(JournalLine("r", messageId));
        m_records -= it->messageList.size();
        m_bytes -= EntryBytes(*it);
        m_entries.erase(it);
        return true;
    }
    return false;
}

void BICache::SetMessageId(ReqData& entry, std::uint64_t messageId) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (&m_entries[i] != &entry) continue;
        entry.messageId = messageId;
        Note(JournalLine("i", i, messageId));
        return;
    }
    entry.messageId = messageId;  // not one of ours: nothing to keep
}

ReqData* BICache::First(const BusyPredicate& skip) {
    for (ReqData& e : m_entries)
        if (!skip || !skip(e)) return &e;
    return nullptr;
}

std::vector<ReqData*> BICache::CombineNeverPosted(const ChunkLimits& limits) {
    // The same queue and limits always combine alike, so replaying the limits repeats it.
    Note(JournalLine("m", limits.maxRecords, limits.maxBytes));
    std::deque<ReqData> out;
    std::vector<std::size_t> chunkAt;  // positions in `out` of the combined entries
    std::size_t openBytes = 0;
    bool open = false;
    for (ReqData& e : m_entries) {
        if (e.messageId != 0) {
            out.push_back(std::move(e));
            continue;
        }
        for (std::string& record : e.messageList) {
            ReqData* chunk = open ? &out[chunkAt.back()] : nullptr;
            const bool fits = chunk && chunk->messageList.size() < limits.maxRecords &&
                              openBytes + record.size() <= limits.maxBytes;
            if (!fits) {
                out.emplace_back();
                chunkAt.push_back(out.size() - 1);
                chunk = &out.back();
                openBytes = 0;
                open = true;
            }
            openBytes += record.size();
            chunk->messageList.push_back(std::move(record));
        }
    }
    m_entries = std::move(out);
    std::vector<ReqData*> combined;
    combined.reserve(chunkAt.size());
    for (std::size_t at : chunkAt) combined.push_back(&m_entries[at]);
    return combined;
}

void BICache::MarkAllRecovered() {
    NoteSnapshotNeeded();
    for (ReqData& e : m_entries)
        for (std::string& r : e.messageList) r = MarkBIRecordRecovered(r);
    Recount();
}

std::string BICache::ToText() const {
    std::string out;
    AppendText(out);
    return out;
}

void BICache::AppendText(std::string& out) const { AppendText(out, 0); }

void BICache::AppendText(std::string& out, std::uint64_t journal) const {
    // Built from a view of this queue; the background compaction builds it from a copy.
    out.reserve(out.size() + m_bytes + m_bytes / 8 + 64 * m_entries.size() + 128);
    AppendSnapshotHead(out, biMsgId, droppedPending, droppedTotal, journal);
    AppendEntries(out, m_entries);
}

void BICache::AppendSnapshotText(std::string& out, const Snapshot& s, std::uint64_t journal) {
    out.reserve(out.size() + s.bytes + s.bytes / 8 + 64 * s.entries.size() + 128);
    AppendSnapshotHead(out, s.biMsgId, s.droppedPending, s.droppedTotal, journal);
    AppendEntries(out, s.entries);
}

void BICache::AppendSnapshotHead(std::string& out, std::uint64_t msgId, std::uint64_t pending, std::uint64_t total,
                                 std::uint64_t journal) {
    out.append("{\"format\":").append(std::to_string(FORMAT));
    out.append(",\"biMsgId\":").append(std::to_string(msgId));
    out.append(",\"droppedPending\":").append(std::to_string(pending));
    out.append(",\"droppedTotal\":").append(std::to_string(total));
    if (journal) out.append(",\"journal\":").append(std::to_string(journal));
}

void BICache::AppendEntries(std::string& out, const std::deque<ReqData>& entries) {
    out.append(",\"entries\":[");
    bool first = true;
    for (const ReqData& e : entries) {
        if (!first) out.push_back(',');
        first = false;
        e.AppendText(out);
    }
    out.append("]}");
}

namespace {

// A missing counter reads as 0 without complaint; a negative, fractional or non-numeric one also
// reads as 0 but is reported.
std::uint64_t CounterMember(const rapidjson::Value& doc, const char* name, std::vector<std::string>& problems) {
    const auto it = doc.FindMember(name);
    if (it == doc.MemberEnd()) return 0;
    if (!it->value.IsUint64()) {
        problems.push_back(std::string(name) + " is not an unsigned integer");
        return 0;
    }
    return it->value.GetUint64();
}

}  // namespace

bool BICache::FromText(std::string_view text, std::vector<std::string>& problems) {
    Clear();
    rapidjson::Document doc;
    std::string parseError;
    if (!engine::ParseJson(doc, text, &parseError, {.validateUtf8 = true})) {
        problems.push_back("not JSON: " + parseError);
        return false;
    }
    if (!doc.IsObject()) {
        problems.push_back("not an object");
        return false;
    }
    const auto format = doc.FindMember("format");
    if (format == doc.MemberEnd() || !format->value.IsInt() || format->value.GetInt() != FORMAT) {
        problems.push_back("unknown format");
        return false;
    }
    const auto entries = doc.FindMember("entries");
    if (entries == doc.MemberEnd() || !entries->value.IsArray()) {
        problems.push_back("entries is missing or not an array");
        return false;
    }
    const std::size_t before = problems.size();
    biMsgId = CounterMember(doc, "biMsgId", problems);
    droppedPending = CounterMember(doc, "droppedPending", problems);
    droppedTotal = CounterMember(doc, "droppedTotal", problems);
    m_generation = CounterMember(doc, "journal", problems);
    std::size_t index = 0;
    for (const rapidjson::Value& value : entries->value.GetArray()) {
        std::string error;
        std::optional<ReqData> entry = ReqData::FromJson(value, &error);
        if (!entry) {
            problems.push_back("entry " + std::to_string(index) + ": " + error);
            ++index;
            continue;
        }
        std::vector<std::string> sound;
        sound.reserve(entry->messageList.size());
        for (std::string& record : entry->messageList) {
            if (IsBIRecordText(record)) {
                sound.push_back(std::move(record));
            } else {
                problems.push_back("entry " + std::to_string(index) + ": a record is not a JSON object");
            }
        }
        entry->messageList = std::move(sound);
        if (entry->messageList.empty()) {
            problems.push_back("entry " + std::to_string(index) + " holds no record");
        } else if (entry->messageId != 0 && Find(entry->messageId)) {
            problems.push_back("entry " + std::to_string(index) + " repeats message id " + std::to_string(entry->messageId));
        } else {
            m_entries.push_back(std::move(*entry));
        }
        ++index;
    }
    Recount();
    return problems.size() == before;
}

engine::ReadFileResult BICache::Load(const std::filesystem::path& path, std::vector<std::string>& problems) {
    WaitForBackgroundCompaction();
    std::string text, error;
    const engine::ReadFileResult result = engine::ReadWholeFile(path, text, &error);
    m_generation = 0;
    m_lastLoadRefused = false;
    if (result == engine::ReadFileResult::Missing) {
        Clear();
        return result;
    }
    if (result == engine::ReadFileResult::Failed) {
        Clear();
        problems.push_back("unreadable: " + error);
        return result;
    }
    m_lastLoadRefused = !FromText(text, problems) && Empty();
    ReplayJournals(path, std::numeric_limits<std::uint64_t>::max(), problems);
    // What was read is saved whole next time: a new snapshot, and a journal never appended to
    // after a line a crash may have cut.
    m_pendingLines.clear();
    NoteSnapshotNeeded();
    return result;
}

void BICache::ReplayJournals(const std::filesystem::path& path, std::uint64_t last, std::vector<std::string>& problems) {
    if (m_generation == 0) return;
    // The named journal and the generations a compaction under way had started after it.
    bool stopped = false;
    for (std::uint64_t g = m_generation; !stopped && g <= last; ++g) {
        const std::filesystem::path journal = BIJournal::PathOf(path, g);
        std::error_code ec;
        if (g != m_generation && !std::filesystem::exists(journal, ec)) break;
        const std::vector<std::string> lines = BIJournal::ReadLines(journal);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (Replay(lines[i])) continue;
            problems.push_back("journal " + std::to_string(g) + " line " + std::to_string(i + 1) + " of " +
                               std::to_string(lines.size()) + " cannot be applied; the lines from there on are left out");
            stopped = true;
            break;
        }
        m_generation = g;  // the next compaction goes past every generation read
    }
    Recount();
}

bool BICache::Replay(std::string_view line) {
    rapidjson::Document doc;
    doc.Parse(line.data(), line.size());
    if (doc.HasParseError() || !doc.IsArray() || doc.Empty() || !doc[0].IsString()) return false;
    const std::string_view op(doc[0].GetString(), doc[0].GetStringLength());
    const auto count = doc.Size();
    auto number = [&doc, count](rapidjson::SizeType i, std::uint64_t& out) {
        if (i >= count || !doc[i].IsUint64()) return false;
        out = doc[i].GetUint64();
        return true;
    };
    std::uint64_t a = 0, b = 0, c = 0;
    if (op == "a") {
        if (count != 2 || !doc[1].IsString()) return false;
        std::string record(doc[1].GetString(), doc[1].GetStringLength());
        if (!IsBIRecordText(record)) return false;
        ReqData entry;
        entry.messageList.push_back(std::move(record));
        m_entries.push_back(std::move(entry));
        return true;
    }
    if (op == "x") {
        if (count != 2 || !number(1, a) || a >= m_entries.size()) return false;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(a));
        return true;
    }
    if (op == "r") {
        if (count != 2 || !number(1, a) || a == 0) return false;
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [a](const ReqData& e) { return e.messageId == a; });
        if (it == m_entries.end()) return false;
        m_entries.erase(it);
        return true;
    }
    if (op == "i") {
        if (count != 3 || !number(1, a) || !number(2, b) || a >= m_entries.size() || b == 0) return false;
        if (m_entries[a].messageId != 0 || Find(b)) return false;
        m_entries[a].messageId = b;
        return true;
    }
    if (op == "m") {
        if (count != 3 || !number(1, a) || !number(2, b) || a == 0) return false;
        CombineNeverPosted({static_cast<std::size_t>(a), static_cast<std::size_t>(b)});
        return true;
    }
    if (op == "c") {
        if (count != 4 || !number(1, a) || !number(2, b) || !number(3, c)) return false;
        biMsgId = a;
        droppedPending = b;
        droppedTotal = c;
        return true;
    }
    return false;
}

bool BICache::Compact(const std::filesystem::path& path, std::string* error) const {
    const auto step = [hook = m_limits.compactionStepHookForTests](int n) {
        if (hook) hook(n);
    };
    const std::uint64_t generation = m_generation + 1;
    m_text.clear();
    AppendText(m_text, generation);
    step(0);
    if (!engine::WriteFileAtomic(path, m_text, error)) return false;  // the old snapshot and journal stand
    step(1);
    // The snapshot holds everything now; only its journal is left to start. Should that fail, the
    // next save compacts again.
    m_generation = generation;
    ++m_compactions;
    m_pendingLines.clear();
    m_snapshotBytes = m_text.size();
    NoteCountersSaved();
    std::string journalError;
    m_snapshotNeeded = !m_journal.Begin(path, generation, true, &journalError);
    step(2);
    return true;
}

// A compaction of a queue in use: the journal so far is completed and the next generation started
// here; the snapshot is rebuilt from the disk and written on a worker, while saves go on appending to
// the new generation. The older generations go once the snapshot is in place (a later save).
bool BICache::AppendPending(std::string* error) const {
    if (!m_pendingLines.empty() && !m_journal.Append(m_pendingLines, error)) {
        NoteSnapshotNeeded();
        return false;
    }
    m_pendingLines.clear();
    NoteCountersSaved();
    return true;
}

void BICache::NoteCountersSaved() const {
    m_savedCounters[0] = biMsgId;
    m_savedCounters[1] = droppedPending;
    m_savedCounters[2] = droppedTotal;
}

bool BICache::CompactInBackground(const std::filesystem::path& path, std::string* error) const {
    if (!AppendPending(error)) return false;
    const std::uint64_t generation = m_generation + 1;
    std::string journalError;
    if (!m_journal.Begin(path, generation, false, &journalError)) {
        NoteSnapshotNeeded();  // the current journal is complete: the next save compacts here
        return true;
    }
    m_generation = generation;
    auto job = std::make_shared<BackgroundCompaction>();
    job->generation = generation;
    job->path = path;
    m_background = job;
    // The main thread hands over nothing: everything up to this generation is on the disk (the
    // snapshot and the complete journals before it), so the worker rebuilds the queue from there
    // and writes it as the snapshot of the new generation. Saves from now on append to the new
    // journal, which the worker never reads.
    engine::WorkerPool::Shared().Queue([job, hook = m_limits.compactionStepHookForTests] {
        std::string text, failure;
        bool ok = SnapshotFromDisk(job->path, job->generation, text, failure);
        if (ok && hook) hook(0);
        ok = ok && engine::WriteFileAtomic(job->path, text, &failure);
        if (ok && hook) hook(1);
        std::lock_guard lock(job->lock);
        job->bytes = text.size();
        job->error = std::move(failure);
        job->state = ok ? BackgroundCompaction::State::Written : BackgroundCompaction::State::Failed;
    });
    return true;
}

bool BICache::SnapshotFromDisk(const std::filesystem::path& path, std::uint64_t generation, std::string& text, std::string& failure) {
    std::string current;
    if (engine::ReadWholeFile(path, current, &failure) != engine::ReadFileResult::Ok) {
        if (failure.empty()) failure = "the snapshot to compact is missing";
        return false;
    }
    BICache replica;
    std::vector<std::string> problems;
    replica.FromText(current, problems);
    replica.ReplayJournals(path, generation - 1, problems);
    if (!problems.empty()) {
        // What the disk holds is not the whole queue: the next save compacts from memory.
        failure = "the file to compact does not read back: " + problems.front();
        return false;
    }
    const Snapshot snapshot{std::move(replica.m_entries), replica.m_bytes, replica.biMsgId, replica.droppedPending, replica.droppedTotal};
    AppendSnapshotText(text, snapshot, generation);
    return true;
}

// Takes the outcome of a background compaction that ended; true while one still runs.
bool BICache::BackgroundCompactionRunning() const {
    if (!m_background) return false;
    BackgroundCompaction::State state;
    std::uint64_t bytes = 0;
    {
        std::lock_guard lock(m_background->lock);
        state = m_background->state;
        bytes = m_background->bytes;
    }
    if (state == BackgroundCompaction::State::Running) return true;
    if (state == BackgroundCompaction::State::Written) {
        ++m_compactions;
        m_snapshotBytes = bytes;
        BIJournal::DropBefore(m_background->path, m_background->generation);
        if (m_limits.compactionStepHookForTests) m_limits.compactionStepHookForTests(2);
    } else {
        NoteSnapshotNeeded();  // the old snapshot and the journals since still hold everything
    }
    m_background.reset();
    return false;
}

bool BICache::Save(const std::filesystem::path& path, std::string* error) const {
    if (biMsgId != m_savedCounters[0] || droppedPending != m_savedCounters[1] || droppedTotal != m_savedCounters[2])
        Note(JournalLine("c", biMsgId, droppedPending, droppedTotal));
    // Compaction when the journal outgrows the snapshot keeps the disk work per change O(1) on
    // average and the file at most about three times the queue.
    const std::uint64_t limit = std::max<std::uint64_t>(m_limits.journalBytes, 2 * m_snapshotBytes);
    const bool running = BackgroundCompactionRunning();
    const bool whole = m_snapshotNeeded || !m_journal.open() || m_journal.snapshot() != path;
    if (whole) {
        // After a load, a restore or a failed write: at once (rare, and mostly at start-up). A
        // background one still writing would be overtaken by this newer snapshot: let it end.
        if (running) WaitForBackgroundCompaction();
        return Compact(path, error);
    }
    if (!running && m_journal.bytes() + m_pendingLines.size() > limit) return CompactInBackground(path, error);
    return AppendPending(error);
}

BICache::~BICache() { WaitForBackgroundCompaction(); }

void BICache::WaitForBackgroundCompaction() const {
    while (BackgroundCompactionRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
