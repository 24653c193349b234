// File packs: the flat container of named byte blobs in which the Lua code reaches the client
// (byte format in platform/content/pack_format.h).
//
//   FilePack pack;                         // building (the content build, tests)
//   pack.Pack("build/Main.lua", "Main");
//   pack.Save("out/Lua.bytes");
//
//   FilePack::FileMap code;                // reading (the Lua code loader)
//   if (!FilePack::Unpack(bytes, code)) ... // damaged: error logged, `code` unchanged
//
// Unpack keeps no state, so it may run on any thread; a FilePack being built belongs to one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class FilePack {
public:
    using Bytes = std::vector<std::uint8_t>;
    using FileMap = std::unordered_map<std::string, Bytes>;

    // Reads every entry of `packFile` into `result`, replacing entries of the same name already
    // there (so a pack unpacked later overrides earlier names; within one pack the last entry of a
    // name wins). Names are decoded as UTF-8. A damaged pack (a length running past its end, a
    // negative length, trailing bytes) logs "[File]FilePack unpack failed: ..." and returns false
    // with `result` unchanged; `error` receives the reason when given.
    static bool Unpack(std::span<const std::uint8_t> packFile, FileMap& result, std::string* error = nullptr);

    // Appends the whole file as a block named `alias` (or `filename` when `alias` is empty).
    // False with the error logged when the file cannot be read or the block cannot be written
    // in the format (a name over 32767 UTF-8 bytes, data over 2^31-1 bytes).
    bool Pack(const std::filesystem::path& filename, const std::string& alias = "");
    // Appends a block from memory; false (logged, nothing appended) when it cannot be written.
    bool Add(std::string name, Bytes data);

    // The pack's bytes: empty with no blocks, otherwise count and entries.
    Bytes ToBytes() const;
    // Writes ToBytes() crash-safely (temp file, fsync, rename); false with the error logged.
    bool Save(const std::filesystem::path& destFilePath) const;

    const std::vector<std::pair<std::string, Bytes>>& files() const { return m_files; }
    void Clear() { m_files.clear(); }

private:
    std::vector<std::pair<std::string, Bytes>> m_files;
};
