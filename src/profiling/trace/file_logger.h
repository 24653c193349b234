// Rotating log files: "HH:mm:ss[I]message" lines appended to one current file, which is renamed to
// its base name + "yyMMddHHmmssffff" once it has reached the size limit; the newest `fileCountLimit`
// rotated files are kept.
//
// - The file is opened on the first entry, in append mode, and stays open. Entries are buffered and
//   handed to the system about every 8 KiB; Flush (called after about 64 K characters, on pause and
//   before the log is read) hands everything over and checks the size limit. The size is checked only
//   on a flush, so a file may grow past the limit by what was written since the last flush.
// - Rotated files are the files of the folder whose name is the base name followed by ASCII digits
//   (within signed 64 bits); anything else ("log.txt", "logbook") is never counted, deleted or read.
//   They are found at Init, so files rotated in an earlier run count from the start.
// - A rotated name is always newer than every existing one (also when the wall clock went back or two
//   rotations fall in the same tenth of a millisecond), so no rotation overwrites another.
// - No failure reaches the caller. The first write or flush failure is kept in error(): from then on
//   nothing more is written in this run. Permission failures are logged, other input/output failures
//   silently. What the logger logs about itself never comes back into its own file (a log listener
//   that forwards to it is ignored while the logger is at work).
//
// Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Harbel::Trace {

class FileLogger {
public:
    FileLogger();
    ~FileLogger();  // hands buffered text to the system and closes the file
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // Stores the settings, creates the folder when missing and finds the rotated files. False (logged)
    // when the folder cannot be created.
    bool Init(const std::string& filename, const std::string& location, int fileSize, int fileCount);

    void Log(std::string_view message) { Write("[I]", message); }
    void Warning(std::string_view message) { Write("[W]", message); }
    void Error(std::string_view message) { Write("[E]", message); }
    void Flush();

    // The rotated files, oldest first, each followed by a line feed, then the current file; none when
    // there is no log at all or a file could not be read (logged). The next entry reopens the file.
    std::optional<std::string> GetLog();

    const std::string& logFileName() const { return m_logFileName; }
    const std::string& logFileLocation() const { return m_logFileLocation; }
    int fileSizeLimit() const { return m_fileSizeLimit; }
    int fileCountLimit() const { return m_fileCountLimit; }
    const std::vector<std::string>& savedLogs() const { return m_savedLogs; }
    const std::string& currentLogFilePath() const { return m_currentLogFilePath; }
    const std::optional<std::string>& error() const { return m_error; }
    std::int64_t dataSinceLastFlush() const { return m_dataSinceLastFlush; }
    bool isOpen() const { return m_fd >= 0; }

    // The suffix value of a rotated log's file name, or none when `fileName` is not one.
    static std::optional<std::int64_t> RotatedSuffix(std::string_view fileName, std::string_view baseName);

private:
    class Busy;
    void Write(std::string_view tag, std::string_view message);
    void Append(std::string_view piece);
    bool Open();
    bool WriteOut();
    void CloseWriter();
    void CheckSize();
    void UpdateSavedLogs();
    void Fail(int error, std::string_view what);

    std::string m_logFileName;
    std::string m_logFileLocation;
    int m_fileSizeLimit = 0;
    int m_fileCountLimit = 0;
    std::vector<std::string> m_savedLogs;
    std::vector<std::int64_t> m_savedSuffixes;  // parallel to m_savedLogs
    std::string m_currentLogFilePath;
    std::optional<std::string> m_error;
    std::int64_t m_dataSinceLastFlush = 0;

    int m_fd = -1;
    std::string m_buffer;
    std::string m_sanitized;  // reused for messages that are no valid UTF-8
    bool m_busy = false;
    std::int64_t m_prefixSecond = -1;
    int m_hour = 0, m_minute = 0, m_second = 0;
};

}  // namespace Harbel::Trace
