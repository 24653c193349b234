// BICache: the BI logger's queue of entries the collector has not acknowledged yet, and its file.
//
// The queue is FIFO. An entry with messageId 0 has never been posted; once posted, an entry keeps
// its identifier for good (re-posts carry the same identifier, so the collector can drop
// duplicates), and it leaves the queue only through Remove(id) when the collector acknowledged
// that identifier. Never-posted entries may be combined into larger ones (CombineNeverPosted);
// posted ones are never changed, merged or split.
//
// Bounded: Add drops the oldest entries first when the queue holds more records or bytes than its
// limits allow (entries the caller marks as busy - in flight - are spared); every dropped record is
// counted (droppedPending until reported, droppedTotal for good).
//
// File: a snapshot (JSON, written whole and atomically: temporary file, fsync, rename)
//   {"format":1,"biMsgId":N,"droppedPending":N,"droppedTotal":N,"journal":G,
//    "entries":[{"messageId":N,"messageList":["<record>",...]},...]}
// and its journal "<file>.jG" (bi_journal.h): one JSON array per line for every change since the
// snapshot, appended and flushed by Save, so a queued record or an acknowledgement costs O(1) disk
// work: ["a","<record>"] (queued), ["x",i] (the entry at position i dropped), ["r",id]
// (acknowledged), ["i",i,id] (the entry at position i posted under id), ["m",maxRecords,maxBytes]
// (never-posted entries combined within those limits), ["c",biMsgId,droppedPending,droppedTotal].
// Save compacts (a new snapshot, the next journal generation) when the journal has grown past the
// snapshot, after changes the journal does not describe (restored entries, recovery marks), and
// after a load. "biMsgId" is the last BI record counter
// handed out, saved together with the records so the two never disagree after a crash. Reading
// keeps whatever is sound: a damaged file or entry is dropped and described in `problems`, never
// thrown; journal lines are replayed up to the first that cannot be applied.
//
// Main thread (plain data; no locking).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/atomic_file.h"
#include "telemetry/bi_journal.h"
#include "telemetry/req_data.h"

class BICache {
public:
    static constexpr int FORMAT = 1;

    BICache() = default;
    // Waits for a compaction still writing on a worker.
    ~BICache();
    BICache(const BICache&) = delete;
    BICache& operator=(const BICache&) = delete;

    struct Limits {
        std::size_t maxRecords = 10000;
        std::size_t maxBytes = 8u << 20;  // record texts
        // The journal is compacted once it holds more than this and more than twice the snapshot.
        std::size_t journalBytes = 64u << 10;
        // Test-only: called at each step of a compaction (0 before the new snapshot is written,
        // 1 after its rename, 2 after the new journal started), e.g. to kill the process there.
        void (*compactionStepHookForTests)(int step) = nullptr;
    };
    // How large one combined entry may grow.
    struct ChunkLimits {
        std::size_t maxRecords = 500;
        std::size_t maxBytes = 512u << 10;
    };
    // True for entries that must not be dropped (in flight).
    using BusyPredicate = std::function<bool(const ReqData&)>;

    void SetLimits(const Limits& limits) { m_limits = limits; }
    const Limits& GetLimits() const { return m_limits; }

    const std::deque<ReqData>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    std::size_t EntryCount() const { return m_entries.size(); }
    std::size_t RecordCount() const { return m_records; }
    std::size_t Bytes() const { return m_bytes; }

    // Queues `record` as a new never-posted entry, then enforces the limits. Returns the number
    // of records dropped to make room.
    std::size_t Add(std::string record, const BusyPredicate& busy = {});
    // Puts a whole entry at the head (a restored entry). Returns the records dropped.
    std::size_t PushFront(ReqData entry, const BusyPredicate& busy = {});
    // Drops oldest entries that are not busy until the queue is within its limits; the records
    // dropped are counted and returned.
    std::size_t EnforceLimits(const BusyPredicate& busy = {});

    // The entry posted under `messageId` (never the never-posted ones); null when none.
    ReqData* Find(std::uint64_t messageId);
    // Removes the entry acknowledged under `messageId` and nothing else. False when there is none
    // (or for 0).
    bool Remove(std::uint64_t messageId);
    // Gives a never-posted entry of this queue its identifier for good.
    void SetMessageId(ReqData& entry, std::uint64_t messageId);
    // The first entry, oldest first, for which `skip` is false; null when none.
    ReqData* First(const BusyPredicate& skip = {});

    // Merges every never-posted entry into as few never-posted entries as `limits` allow, in
    // queue order; each combined entry takes the place of the first entry it absorbed. Returns
    // pointers to the combined entries (valid until the queue changes).
    std::vector<ReqData*> CombineNeverPosted(const ChunkLimits& limits);

    // Applies MarkBIRecordRecovered to every record.
    void MarkAllRecovered();

    std::uint64_t biMsgId = 0;         // last BI record counter handed out
    std::uint64_t droppedPending = 0;  // dropped records not yet reported
    std::uint64_t droppedTotal = 0;    // dropped records since the cache was created

    // --- file form ---
    std::string ToText() const;
    void AppendText(std::string& out) const;
    // Replaces the content with what `text` holds that is sound. Damaged entries and records are
    // left out and described in `problems`; a text that is not a cache at all leaves the cache
    // empty. Returns false when anything was left out.
    bool FromText(std::string_view text, std::vector<std::string>& problems);
    // Reads `path` (Missing: empty cache). Damage is described in `problems`.
    engine::ReadFileResult Load(const std::filesystem::path& path, std::vector<std::string>& problems);
    // Whether the last Load read a file of which nothing sound was left (not a cache, too deep,
    // every entry damaged): the caller keeps such a file aside before a save replaces it.
    bool lastLoadRefused() const { return m_lastLoadRefused; }
    // Makes the file hold the cache: appends the changes since the last save to the journal, or
    // compacts (see above). False (with `error`) when a write failed; the file then still holds the
    // previous content, and the next save compacts.
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;
    // Test-only: how many compactions Save made so far (a background one counts once a later save
    // saw it done).
    std::size_t CompactionsForTests() const { return m_compactions; }
    // Waits until a compaction running on a worker has ended (its snapshot written or failed).
    void WaitForBackgroundCompaction() const;

    void Clear();

private:
    static std::size_t EntryBytes(const ReqData& entry);
    void Recount();
    bool Compact(const std::filesystem::path& path, std::string* error) const;
    bool CompactInBackground(const std::filesystem::path& path, std::string* error) const;
    bool AppendPending(std::string* error) const;
    void NoteCountersSaved() const;
    struct Snapshot {
        std::deque<ReqData> entries;
        std::size_t bytes;
        std::uint64_t biMsgId, droppedPending, droppedTotal;
    };
    static void AppendSnapshotText(std::string& out, const Snapshot& snapshot, std::uint64_t journal);
    static void AppendSnapshotHead(std::string& out, std::uint64_t msgId, std::uint64_t pending, std::uint64_t total,
                                   std::uint64_t journal);
    static void AppendEntries(std::string& out, const std::deque<ReqData>& entries);
    bool BackgroundCompactionRunning() const;
    struct BackgroundCompaction {
        enum class State { Running, Written, Failed };
        std::mutex lock;  // guards the fields below (the worker writes them once)
        State state = State::Running;
        std::uint64_t bytes = 0;
        std::string error;
        // Set before the worker starts, read-only afterwards.
        std::uint64_t generation = 0;
        std::filesystem::path path;
    };
    void AppendText(std::string& out, std::uint64_t journal) const;
    // Journal lines of the changes since the last save.
    void Note(std::string line) const;
    void NoteSnapshotNeeded() const { m_snapshotNeeded = true; }
    bool Replay(std::string_view line);
    // Applies the journals from the generation the snapshot named up to `last` (the chain stops at
    // a missing generation or a line that cannot be applied, described in `problems`).
    void ReplayJournals(const std::filesystem::path& path, std::uint64_t last, std::vector<std::string>& problems);
    // The snapshot text naming `generation`, built from the file and its journals before it.
    static bool SnapshotFromDisk(const std::filesystem::path& path, std::uint64_t generation, std::string& text, std::string& failure);

    std::deque<ReqData> m_entries;
    std::size_t m_records = 0;
    std::size_t m_bytes = 0;
    Limits m_limits;
    mutable std::string m_text;  // reused by Save

    // Persistence state (changes nothing a caller sees).
    mutable BIJournal m_journal;
    mutable std::string m_pendingLines;
    mutable bool m_snapshotNeeded = true;
    mutable std::uint64_t m_savedCounters[3] = {0, 0, 0};
    mutable std::uint64_t m_snapshotBytes = 0;
    mutable std::size_t m_compactions = 0;
    mutable std::uint64_t m_generation = 0;  // the newest journal generation in use or named
    bool m_lastLoadRefused = false;
    mutable std::shared_ptr<BackgroundCompaction> m_background;
};
