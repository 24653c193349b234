#include "storage/dict_file_storage.h"

#include <sys/stat.h>

#include <climits>
#include <filesystem>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "storage/path_helper.h"

// m_tempFilePath is built from m_filePath, not from the moved-out parameter, so m_filePath must
// stay declared first in the class.
DictFileStorage::DictFileStorage(std::string filePath)
    : m_filePath(std::move(filePath)), m_tempFilePath(m_filePath.empty() ? std::string() : m_filePath + ".tmp") {}

bool DictFileStorage::IsSafeFileName(std::string_view fileName) {
    if (fileName.empty() || fileName.front() == '/') return false;
    if (fileName.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The bound includes size() so the last segment is tested too; start then becomes size() + 1
    // and ends the loop. "a/../b" is refused at its second segment, while "a..b" is a single
    // segment and passes.
    while (start <= fileName.size()) {
        std::size_t end = fileName.find('/', start);
        if (end == std::string_view::npos) end = fileName.size();
        const std::string_view segment = fileName.substr(start, end - start);
        if (segment == ".." || segment == ".") return false;
        start = end + 1;
    }
    return fileName.back() != '/';
}

const Bytes& DictFileStorage::EmptyByteArray() {
    static const Bytes empty;
    return empty;
}

void DictFileStorage::DeleteFile() {
    if (m_filePath.empty()) return;
    FileHelper::RemoveFile(m_filePath);
}

int DictFileStorage::GetFileSize() {
    if (m_filePath.empty()) return -1;
    struct stat st {};
    if (::stat(m_filePath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    // Clamped because a plain cast of a larger length could turn negative and look like the -1 of
    // a missing file.
    return st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
}

bool DictFileStorage::WriteAllBytes(const Bytes& data) {
    if (data.empty()) return false;
    // This text is logged only for an empty path, where the && below skips the write and nothing
    // else fills in the error.
    std::string error = "invalid dictionary file name";
    if (!m_filePath.empty() &&
        engine::WriteFileAtomic(m_filePath, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                &error, m_tempFilePath)) {
        return true;
    }
    engine::Log::Error("[File]Write file " + m_filePath + " exception: " + error);
    return false;
}

Bytes DictFileStorage::ReadAllBytes() {
    if (m_filePath.empty()) return EmptyByteArray();
    std::string bytes;
    std::string error;
    switch (engine::ReadWholeFile(m_filePath, bytes, &error)) {
        case engine::ReadFileResult::Ok:
            return Bytes(bytes.begin(), bytes.end());
        case engine::ReadFileResult::Missing:
            return EmptyByteArray();
        case engine::ReadFileResult::Failed:
            break;
    }
    // The next save would replace what could not be read (for "simplePrefs" a new install
    // identity over the old one): the file is moved aside first, so it can still be recovered.
    std::string asideError;
    const std::filesystem::path aside = engine::KeepFileAside(m_filePath, &asideError);
    engine::Log::Error("[File]Read file " + m_filePath + " exception: " + error +
                       (aside.empty() ? ", it could not be kept aside: " + asideError : ", kept aside as " + aside.string()));
    return EmptyByteArray();
}

void DictFileStorage::ResetFile() {
    std::string error = "invalid dictionary file name";
    // Calls the atomic write directly because WriteAllBytes refuses empty data.
    if (!m_filePath.empty() && engine::WriteFileAtomic(m_filePath, std::string_view(), &error, m_tempFilePath)) return;
    engine::Log::Error("[File]Reset file " + m_filePath + " exception: " + error);
}
