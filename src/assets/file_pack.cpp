/*
 * Converts between named byte blocks and the bytes of a pack, leaving the format itself to
 * content::ParsePack and content::WritePack. When building, Pack reads a file and hands it to Add,
 * which checks the limits and appends to m_files; Save serialises that list through ToBytes and
 * writes it atomically. Unpack goes the other way and touches no member.
 */
#include "assets/file_pack.h"

#include "platform/content/pack_format.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"

bool FilePack::Unpack(std::span<const std::uint8_t> packFile, FileMap& result, std::string* error) {
    std::vector<content::PackEntryView> entries;
    std::string why;
    if (!content::ParsePack(packFile, entries, &why)) {
        engine::Log::Error("[File]FilePack unpack failed: " + why);
        if (error) *error = why;
        return false;
    }
    // Runs only after the whole pack has parsed, so a damaged one leaves result as it was. The
    // data is copied, so result does not depend on packFile staying alive.
    for (const auto& e : entries) result.insert_or_assign(content::DecodeUtf8Lossy(e.name), Bytes(e.data.begin(), e.data.end()));
    return true;
}

bool FilePack::Add(std::string name, Bytes data) {
    if (!content::PackNameFits(name.size())) {
        engine::Log::Error("[File]FilePack name too long for a pack (" + std::to_string(name.size()) + " bytes, at most 32767)");
        return false;
    }
    if (!content::PackDataFits(data.size())) {
        engine::Log::Error("[File]FilePack data of " + name + " too large for a pack (" + std::to_string(data.size()) + " bytes)");
        return false;
    }
    // Names are not checked for duplicates: both blocks are kept in order, and Unpack lets the
    // later one win.
    m_files.emplace_back(std::move(name), std::move(data));
    return true;
}

bool FilePack::Pack(const std::filesystem::path& filename, const std::string& alias) {
    std::string bytes, error;
    if (engine::ReadWholeFile(filename, bytes, &error) != engine::ReadFileResult::Ok) {
        engine::Log::Error("[File]FilePack cannot read " + filename.string() + (error.empty() ? "" : ": " + error));
        return false;
    }
    // Without an alias the entry is named by the path exactly as passed in, folders included.
    return Add(alias.empty() ? filename.string() : alias, Bytes(bytes.begin(), bytes.end()));
}

FilePack::Bytes FilePack::ToBytes() const {
    std::vector<content::PackEntryInput> inputs;
    inputs.reserve(m_files.size());
    for (const auto& [name, data] : m_files) inputs.push_back({name, data});
    Bytes out;
    std::string error;
    if (!content::WritePack(inputs, out, &error)) engine::Log::Error("[File]FilePack " + error);  // Add refuses such blocks
    return out;
}

bool FilePack::Save(const std::filesystem::path& destFilePath) const {
    const Bytes bytes = ToBytes();
    std::string error;
    // The view points into the local bytes, which live until the write has returned.
    if (!engine::WriteFileAtomic(destFilePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) {
        engine::Log::Error("[File]FilePack cannot save " + destFilePath.string() + ": " + error);
        return false;
    }
    return true;
}
