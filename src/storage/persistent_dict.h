// Persistent string-to-string dictionaries kept in files under the writable folder.
//
// A dictionary is created by file name, loads its file at once and keeps the whole map in memory;
// Serialize() rewrites the whole file atomically (temporary file, fsync, rename over the file), so
// a crash never leaves a file that is neither the old nor the new content. Two kinds:
//
// - UnencryptedPersistentDict, file format version 1:
//     int32 LE version (1) | entry list
// - EncryptedPersistentDict, file format version 2:
//     MD5 of the stored body (16 bytes) | int32 LE version (2) | body = entry list XOR key
//   It also reads the older enciphered format (stored version below 2) and writes version 2 at the
//   next save. The length of the last file it saved is kept in the engine's preference store under
//   the file name and checked (logged only) at load.
//
// The entry list is described in storage/dict_format.h. Names are relative to the writable folder;
// a name that would leave it (absolute, "." or ".." segments) is refused: the dictionary starts
// empty and every save fails (logged).
//
// Clearing the map or removing its last key saves the empty form (the version head alone for the
// plain kind, digest and version of an empty body for the enciphered kind), so removed entries do
// not come back at the next start.
//
// No operation throws: faults are logged through the engine's log ("[File]..." lines) and end in a
// false result or an empty dictionary. Main thread only; two objects on the same file do not see
// each other's changes (the last save wins).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/dict_file_storage.h"
#include "storage/encryption_provider.h"
#include "storage/hash_provider.h"
#include "storage/string_dict_repository.h"
#include "storage/version_migrator.h"

class BasePersistentDict {
public:
    static constexpr std::int32_t DATA_FORMAT_VERSION = 1;

    virtual ~BasePersistentDict();
    BasePersistentDict(const BasePersistentDict&) = delete;
    BasePersistentDict& operator=(const BasePersistentDict&) = delete;

    // Stores the name, sets the format version, creates the file storage and loads the file.
    virtual void Init(std::string fileName);
    // Reloads the map from the file. False when nothing was loaded (no file, damaged file).
    virtual bool Deserialize() = 0;
    // Saves the whole map. False when nothing was written.
    virtual bool Serialize() = 0;

    std::int32_t formatVersion() const { return m_formatVersion; }
    const std::string& fileName() const { return _fileName; }

    bool HasKey(std::string_view key) const { return _stringDict.HasKey(key); }
    // The value; the empty string when the key is absent.
    std::string Get(std::string_view key) const { return _stringDict.Get(key); }
    // In memory only; saved by the next Serialize().
    void Set(std::string_view key, std::string_view value) { _stringDict.Set(key, value); }
    // Removes the key; saves only if a key was removed.
    void Remove(std::string_view key);
    // Empties the map and saves the empty form.
    void Clear();
    bool IsEmpty() const { return _stringDict.IsEmpty(); }
    // The live map; changes made through it are saved by the next Serialize().
    OrderedStringMap& GetDataDict() { return _stringDict.Map(); }

    // The map as one JSON object of string members, in the map's order.
    std::string ToJson() const;
    // Replaces the map by the members of a JSON object of strings; the empty string empties it.
    // Does not save. Text that is not such an object is logged and leaves the map as it was;
    // returns whether the map was replaced.
    bool FromJson(std::string_view strJson);

    // The file's length in bytes, or -1 when it does not exist.
    int GetFileSize();
    // Replaces the file by a zero-length file (atomically); the map in memory is not touched.
    void ResetFile();

protected:
    BasePersistentDict();
    void SetFormatVersion(std::int32_t version) { m_formatVersion = version; }
    // Deletes the file and logs the load fault.
    void ReportLoadFault(const std::exception& e);
    void ReportSaveFault(const std::exception& e);

    StringDictRepository _stringDict;
    std::unique_ptr<IDictFileStorage> _dictFileStorage;
    std::string _fileName;

private:
    std::int32_t m_formatVersion = 0;
};

class UnencryptedPersistentDict final : public BasePersistentDict {
public:
    static constexpr std::int32_t DATA_FORMAT_VERSION = 1;

    // Never null; the load's outcome is in the log.
    static std::unique_ptr<UnencryptedPersistentDict> Create(std::string fileName);

    void Init(std::string fileName) override;
    bool Deserialize() override;
    bool Serialize() override;

    // The file's bytes for a map (exposed for format tests and tools).
    static Bytes Encode(const OrderedStringMap& map);

private:
    UnencryptedPersistentDict() = default;
};

class EncryptedPersistentDict final : public BasePersistentDict, public IDataDeserializer {
public:
    static constexpr std::int32_t DATA_FORMAT_VERSION = 2;

    // Never null; the load's outcome is in the log.
    static std::unique_ptr<EncryptedPersistentDict> Create(std::string fileName);

    void Init(std::string fileName) override;
    bool Deserialize() override;
    bool Serialize() override;
    void DeserializeBytesToMap(const Bytes& dataBytes) override;

    // True once a load of this object found a digest mismatch; never returns to false.
    bool IsCracked() const { return isHashMismatch; }
    int hashLength() const { return m_hashLength; }

    // The file's bytes for a map (exposed for format tests and tools).
    static Bytes Encode(const OrderedStringMap& map);

private:
    EncryptedPersistentDict();

    std::unique_ptr<IHashProvider> _hashProvider;
    std::unique_ptr<IEncryptionProvider> _encryptionProvider;
    bool isHashMismatch = false;
    int m_hashLength = 16;
};
