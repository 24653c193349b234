// BIJournal: the append-only side of the BI queue's file.
//
// The queue lives in two parts beside each other: a snapshot (the whole queue, written atomically
// by compaction) and the journal of the changes made since, one line per change, appended and
// flushed to the disk (fdatasync) by every save. The snapshot names the journal that continues it
// by a generation number: "<snapshot>.j<generation>". Compaction writes a new snapshot naming the
// next generation, then starts that journal empty and deletes the older ones, so a crash at any
// point leaves a snapshot and exactly the journal lines that came after it:
// - before the new snapshot's rename: the old snapshot and its journal, complete;
// - after it: the new snapshot, and its journal empty or missing (nothing to replay).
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
    // makes its folder entry durable, and deletes the older generations. False with `error`.
    bool Begin(const std::filesystem::path& snapshot, std::uint64_t generation, std::string* error);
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
