// The file behind one persistent dictionary.
//
// Every write is atomic: the bytes go to "<file>.tmp" in the same folder, are fsynced, and the
// temporary file is renamed over the file (never deleting it first), so a crash at any moment
// leaves the old or the new content. A file that cannot be read is reported and left alone.
// Main thread.
#pragma once

#include <string>
#include <string_view>

#include "storage/dict_format.h"

class IDictFileStorage {
public:
    virtual ~IDictFileStorage() = default;
    virtual void DeleteFile() = 0;
    virtual int GetFileSize() = 0;
    virtual bool WriteAllBytes(const Bytes& data) = 0;
    virtual Bytes ReadAllBytes() = 0;
    virtual void ResetFile() = 0;
};

class DictFileStorage final : public IDictFileStorage {
public:
    // `filePath` is the full path; an empty path makes a storage on which every operation fails.
    explicit DictFileStorage(std::string filePath);

    // A dictionary name is a path relative to the writable folder: not empty, not absolute, no "."
    // or ".." segment, no trailing '/' and no NUL character, so that names chosen by scripts stay
    // inside that folder.
    static bool IsSafeFileName(std::string_view fileName);

    // Deletes the file (FileHelper::RemoveFile, with its log lines).
    void DeleteFile() override;
    // The file's length in bytes, or -1 when it does not exist.
    int GetFileSize() override;
    // An empty array writes nothing and returns false. Otherwise an atomic write; false (logged)
    // when it failed, the previous file then untouched.
    bool WriteAllBytes(const Bytes& data) override;
    // The whole file, or the empty array when it does not exist or cannot be read (logged).
    Bytes ReadAllBytes() override;
    // Atomically replaces the file by a zero-length file.
    void ResetFile() override;

    const std::string& FilePath() const { return m_filePath; }
    const std::string& TempFilePath() const { return m_tempFilePath; }

    static const Bytes& EmptyByteArray();

private:
    std::string m_filePath;
    std::string m_tempFilePath;
};
