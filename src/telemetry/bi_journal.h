// BIJournal: the append-only side of the BI queue's file.
//
// The queue lives in two parts beside each other: a snapshot (the whole queue, written atomically
// by compaction) and the journal of the changes made since, one line per change, appended and
// flushed to the disk (fdatasync) by every save. The snapshot names the journal that continues it
// by a generation number: "<snapshot>.j<generation>"; reading replays that journal and every
// following generation present. Compaction first completes the current journal, starts the next
// generation (where the changes go from then on), writes a new snapshot naming that generation
// (on a worker when the queue is in use: the main thread goes on appending meanwhile), and only
// then deletes the older generations. So a crash at any point leaves a snapshot and exactly the
// journal lines that came after it:
// - before the new snapshot's rename: the old snapshot, its journal and the next, complete;
// - after it: the new snapshot and the journal it names (older ones are no longer read).
// A line cut short by a crash is the last one; reading stops there, and the next save compacts
// rather than appending after it.
//
// Main thread (plain file operations; no locking).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class BIJournal {
public:
    BIJournal() = default;
    ~BIJournal();
    BIJournal(const BIJournal&) = delete;
    BIJournal& operator=(const BIJournal&) = delete;

    static std::filesystem::path PathOf(const std::filesystem::path& snapshot, std::uint64_t generation);

    // Starts generation `generation` of the snapshot's journal empty (creating or truncating it),
    // makes its folder entry durable and deletes later generations (left from an earlier life of the
    // file); with dropOlder it also deletes the older ones (only once a snapshot naming this
    // generation is in place). False with `error`.
    bool Begin(const std::filesystem::path& snapshot, std::uint64_t generation, bool dropOlder, std::string* error);
    // Deletes the generations before `generation` (a few are looked for).
    static void DropBefore(const std::filesystem::path& snapshot, std::uint64_t generation);
    bool open() const { return m_fd >= 0; }
    std::uint64_t generation() const { return m_generation; }
    const std::filesystem::path& snapshot() const { return m_snapshot; }
    // Bytes in the current journal.
    std::uint64_t bytes() const { return m_bytes; }

    // Appends `lines` (each ending in '\n') and flushes them to the disk. On failure the journal
    // is closed (its tail may be torn) and false is returned with `error`.
    bool Append(std::string_view lines, std::string* error);
    void Close();

    // The complete lines of a journal file, in order; a last line without its '\n' (cut by a crash)
    // is left out. Missing file: none.
    static std::vector<std::string> ReadLines(const std::filesystem::path& path);

private:
    int m_fd = -1;
    std::uint64_t m_generation = 0;
    std::uint64_t m_bytes = 0;
    std::filesystem::path m_snapshot;
};
