#include "lua/developer_code_folder.h"

#include <zip.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "assets/zip_helper.h"

namespace fs = std::filesystem;

namespace {

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string OpenError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string message = zip_error_strerror(&e);
    zip_error_fini(&e);
    return message;
}

}  // namespace

bool CheckCodeArchive(const std::string& zipPath, const CodeArchiveLimits& limits, std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(zipPath, ec);
    if (ec) {
        error = "cannot read " + zipPath + ": " + ec.message();
        return false;
    }
    if (size > limits.maxArchiveBytes) {
        error = "the archive has " + std::to_string(size) + " bytes, more than " + std::to_string(limits.maxArchiveBytes);
        return false;
    }
    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        error = "not a zip archive: " + OpenError(code);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > limits.maxEntries) {
        error = "the archive has " + std::to_string(count) + " entries, more than " + std::to_string(limits.maxEntries);
        return false;
    }
    std::uint64_t total = 0;
    char buffer[16384];
    for (zip_int64_t i = 0; i < count; ++i) {
        std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
        if (!file) {
            error = std::string("cannot open an entry: ") + zip_strerror(archive.get());
            return false;
        }
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0) {
                error = std::string("a damaged entry: ") + zip_file_strerror(file.get());
                return false;
            }
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            if (total > limits.maxUnpackedBytes) {
                error = "the archive inflates past " + std::to_string(limits.maxUnpackedBytes) + " bytes";
                return false;
            }
        }
    }
    return true;
}

bool ReplaceFolderFromArchive(const std::string& zipPath, const std::string& folder, std::string& error) {
    fs::path target(folder);
    if (!target.has_filename()) target = target.parent_path();  // "…/Lua/" names the folder "…/Lua"
    fs::path incoming = target;
    incoming += ".incoming";
    fs::path previous = target;
    previous += ".previous";
    std::error_code ec;
    fs::remove_all(incoming, ec);  // a leftover of an interrupted run
    if (!ZipHelper::UnZip(zipPath, incoming.string())) {
        fs::remove_all(incoming, ec);
        error = "ZipHelper UnZip failed for " + zipPath;
        return false;
    }
    fs::remove_all(previous, ec);
    const bool hadFolder = fs::exists(target, ec);
    if (hadFolder) {
        fs::rename(target, previous, ec);
        if (ec) {
            error = "cannot move " + target.string() + " aside: " + ec.message();
            fs::remove_all(incoming, ec);
            return false;
        }
    }
    fs::rename(incoming, target, ec);
    if (ec) {
        error = "cannot move the new code into " + target.string() + ": " + ec.message();
        std::error_code back;
        if (hadFolder) fs::rename(previous, target, back);
        fs::remove_all(incoming, back);
        return false;
    }
    fs::remove_all(previous, ec);
    return true;
}
