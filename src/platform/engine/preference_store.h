// The engine's preference store: small typed settings (int, float, string) under string keys, kept
// in one file in the persistent-data folder.
//
// Values live in memory; Save() writes the whole store to its file atomically (temporary file in the
// same folder, fsync, rename over the file, fsync of the folder), so a crash at any moment leaves
// the previous or the new content. Nothing is written before Save() (the engine saves on quit).
//
// Reading a key with the wrong type answers the default, as if the key were absent. A damaged file
// is logged and read as an empty store; the file itself is left as it is until a Save() with
// something to write replaces it.
//
// File format (JSON, member order is key order):
//   {"format":1,"ints":{"k":1},"floats":{"k":0.5},"strings":{"k":"v"}}
// Floats are written as the shortest text that reads back to the same float; NaN and infinities
// are written as NaN, Infinity, -Infinity.
//
// Thread-safe: every operation takes the store's one lock (saves are serialised on a second lock,
// so a slow disk never blocks readers).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class PreferenceStore {
public:
    // The process-wide store, opened on first access on Paths::PersistentDataPath() / FILE_NAME.
    static PreferenceStore& Shared();
    static constexpr const char* FILE_NAME = "prefs.json";
    // Saves the shared store if anything opened it (the engine's quit sequence); true otherwise.
    static bool SaveSharedIfOpened();

    // A store on any file (tests, tools). Loads the file now.
    explicit PreferenceStore(std::filesystem::path file);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    // The stored value, or `defaultValue` when the key is absent or holds another type.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the store to its file when anything changed since the last load or save. Returns false
    // (logged) when the write failed; the values stay in memory and the next Save() tries again.
    bool Save();

    // Replaces the values in memory with the file's content (an absent file is an empty store).
    // Returns false when the file was damaged or unreadable (logged; the store is then empty and the
    // file untouched).
    bool Load();

    // Reopens the store on another file: unsaved changes are dropped, then the new file is loaded.
    bool Open(std::filesystem::path file);
    std::filesystem::path FilePath() const;

    // Number of keys (all types).
    std::size_t Count() const;

    // Test-only: reopens the shared store on Paths::PersistentDataPath() / FILE_NAME as it is now.
    static void ResetSharedForTests();

private:
    using Value = std::variant<int, float, std::string>;
    template <class T>
    void SetValue(std::string_view key, T value);
    // These report instead of logging, so that no log listener ever runs under the store's locks.
    bool LoadLocked(std::string& message);  // caller holds both locks
    bool WriteOut(std::string& error);      // takes the locks itself

    mutable std::mutex m_mutex;  // guards everything below except m_saveMutex
    std::mutex m_saveMutex;      // serialises file writes, taken before m_mutex
    std::filesystem::path m_file;
    std::map<std::string, Value, std::less<>> m_values;
    bool m_dirty = false;
};

}  // namespace engine
