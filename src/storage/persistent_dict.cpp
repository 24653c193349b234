/*
 * Keeps string maps in memory and moves them to and from files as a whole. Creation runs Init,
 * which chooses the storage, then sets the format version, then loads, because loading reads
 * through that storage. Saving encodes the entire map into one byte array and hands it to the
 * storage in a single write; loading checks the head before it parses. Set and FromJson change
 * memory only, while Remove and Clear also save. Exceptions raised while encoding or parsing are
 * caught in Serialize and Deserialize, logged, and turned into a false result.
 */
#include "storage/persistent_dict.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <utility>

#include "platform/engine/log.h"
#include "storage/path_helper.h"
#include "storage/player_prefs.h"
#include "platform/engine/json_parse.h"

namespace {

using engine::Log;

// Bytes taken by the version number in both file heads.
constexpr std::size_t VERSION_SIZE = 4;

// Never returns null. A refused name gets a storage with an empty path, whose operations all fail,
// so callers can use the storage without checking it.
std::unique_ptr<IDictFileStorage> StorageFor(const std::string& fileName) {
    if (!DictFileStorage::IsSafeFileName(fileName)) {
        Log::Error("[File]invalid dictionary file name \"" + fileName +
                   "\": it must stay inside the writable folder (no absolute path, no '.' or '..')");
        return std::make_unique<DictFileStorage>(std::string());
    }
    return std::make_unique<DictFileStorage>(PathHelper::GetWritablePath() + fileName);
}

}  // namespace

// --- BasePersistentDict ------------------------------------------------------------------------

BasePersistentDict::BasePersistentDict() : _dictFileStorage(std::make_unique<DictFileStorage>(std::string())) {}

BasePersistentDict::~BasePersistentDict() = default;

// The storage is built from the member because the parameter has already been moved from.
void BasePersistentDict::Init(std::string fileName) {
    _fileName = std::move(fileName);
    _dictFileStorage = StorageFor(_fileName);
}

// Removing an absent key costs no file write. The result of the save is not passed on; a caller
// that needs it must call Serialize() itself.
void BasePersistentDict::Remove(std::string_view key) {
    if (_stringDict.Remove(key)) Serialize();
}

void BasePersistentDict::Clear() {
    _stringDict.Clear();
    Serialize();
}

std::string BasePersistentDict::ToJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : _stringDict.Map()) {
        // Lengths are passed explicitly, so a key or value containing a NUL character is written
        // whole instead of being cut there.
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool BasePersistentDict::FromJson(std::string_view strJson) {
    // The empty string is not valid JSON, so it is handled before the parser and counts as a
    // successful replacement.
    if (strJson.empty()) {
        _stringDict.Clear();
        return true;
    }
    auto reject = [&](const std::string& why) {
        Log::Error("[File]FromJson " + _fileName + " rejected (" + why + "); the dictionary is unchanged");
        return false;
    };
    rapidjson::Document doc;
    std::string parseError;
    if (!engine::ParseJson(doc, strJson, &parseError)) return reject(parseError);
    if (!doc.IsObject()) return reject("not a JSON object");
    // Members are collected in a separate map that replaces the live one only after every member
    // has passed. With {"a":"1","b":2} the second member is rejected and "a" never reaches the
    // dictionary.
    OrderedStringMap parsed;
    for (const auto& member : doc.GetObject()) {
        if (!member.value.IsString()) {
            return reject("member \"" + std::string(member.name.GetString(), member.name.GetStringLength()) +
                          "\" is not a string");
        }
        // Should a name occur twice, the last value wins but the first position stays: a=1, b=2,
        // a=3 ends as a=3, b=2.
        parsed.Set(std::string_view(member.name.GetString(), member.name.GetStringLength()),
                   std::string_view(member.value.GetString(), member.value.GetStringLength()));
    }
    _stringDict.Map() = std::move(parsed);
    return true;
}

int BasePersistentDict::GetFileSize() { return _dictFileStorage->GetFileSize(); }

void BasePersistentDict::ResetFile() { _dictFileStorage->ResetFile(); }

// Reached from both Deserialize methods when something throws during a load. With the file gone,
// the next load finds nothing to parse; pairs set before the fault remain in memory, and a later
// Serialize() writes them to a new file.
void BasePersistentDict::ReportLoadFault(const std::exception& e) {
    _dictFileStorage->DeleteFile();
    Log::Error("[File]Deserialize file " + _fileName + " exception: " + dict_format::DescribeFault(e));
}

void BasePersistentDict::ReportSaveFault(const std::exception& e) {
    Log::Error("[File]Serialize file " + _fileName + " exception: " + dict_format::DescribeFault(e));
}

// --- UnencryptedPersistentDict -----------------------------------------------------------------

std::unique_ptr<UnencryptedPersistentDict> UnencryptedPersistentDict::Create(std::string fileName) {
    std::unique_ptr<UnencryptedPersistentDict> dict(new UnencryptedPersistentDict());
    dict->Init(std::move(fileName));
    return dict;
}

// Deserialize comes last since it needs the storage made by the base Init. A false result is
// normal here: a dictionary without a file simply starts empty.
void UnencryptedPersistentDict::Init(std::string fileName) {
    BasePersistentDict::Init(std::move(fileName));
    SetFormatVersion(DATA_FORMAT_VERSION);
    Deserialize();
}

// A map holding only "a" = "bc" gives 15 bytes: 4 for the version, 4 + 1 for the key record and 4
// + 2 for the value record. An empty map still gives 4 bytes, which matters because the storage
// refuses to write an empty array.
Bytes UnencryptedPersistentDict::Encode(const OrderedStringMap& map) {
    const std::size_t size = dict_format::EntryListSize(map);
    Bytes out(VERSION_SIZE + size);
    dict_format::WriteInt32LE(out.data(), DATA_FORMAT_VERSION);
    dict_format::WriteEntryList(map, out.data() + VERSION_SIZE);
    return out;
}

bool UnencryptedPersistentDict::Serialize() {
    try {
        return _dictFileStorage->WriteAllBytes(Encode(_stringDict.Map()));
    } catch (const std::exception& e) {
        ReportSaveFault(e);
        return false;
    }
}

bool UnencryptedPersistentDict::Deserialize() {
    try {
        const Bytes bytes = _dictFileStorage->ReadAllBytes();
        // The size test must come first, as reading the version takes four bytes. Returning here
        // leaves the map as it was, since only ParseEntryList empties it.
        if (bytes.size() < VERSION_SIZE || dict_format::ReadInt32LE(bytes.data()) != DATA_FORMAT_VERSION) {
            // No bytes means a missing, reset or unreadable file, so no warning is added here.
            if (!bytes.empty()) {
                // Not ours to read (a damaged head or a newer format): left as it is.
                Log::Warning("[File]Deserialize file " + _fileName + " skipped: not a version " +
                             std::to_string(DATA_FORMAT_VERSION) + " file (" + std::to_string(bytes.size()) +
                             " bytes), the file is left as it is");
            }
            return false;
        }
        // A file of exactly 4 bytes passes a size of 0, which yields an empty map and still counts
        // as loaded.
        dict_format::ParseEntryList(bytes.data() + VERSION_SIZE, bytes.size() - VERSION_SIZE, _stringDict.Map());
        return true;
    } catch (const std::exception& e) {
        ReportLoadFault(e);
        return false;
    }
}

// --- EncryptedPersistentDict -------------------------------------------------------------------

EncryptedPersistentDict::EncryptedPersistentDict()
    : _hashProvider(std::make_unique<MD5HashProvider>()),
      _encryptionProvider(std::make_unique<XOREncryptionProvider>()) {}

std::unique_ptr<EncryptedPersistentDict> EncryptedPersistentDict::Create(std::string fileName) {
    std::unique_ptr<EncryptedPersistentDict> dict(new EncryptedPersistentDict());
    dict->Init(std::move(fileName));
    return dict;
}

void EncryptedPersistentDict::Init(std::string fileName) {
    BasePersistentDict::Init(std::move(fileName));
    // This is the class's own constant, 2, which hides the base's 1; Serialize writes it into the
    // head.
    SetFormatVersion(DATA_FORMAT_VERSION);
    // Must be set before Deserialize, which uses it to find where the digest ends and the version
    // begins.
    m_hashLength = _hashProvider->GetHashLength();
    Deserialize();
}

// Called back through IDataDeserializer with bytes that must already be deciphered; the map is
// emptied before it is filled.
void EncryptedPersistentDict::DeserializeBytesToMap(const Bytes& dataBytes) {
    dict_format::ParseEntryList(dataBytes.data(), dataBytes.size(), _stringDict.Map());
}

namespace {

// Lays out digest, version and body. With a 16-byte digest the version sits at offset 16 and the
// body at 20, so "a" = "bc" takes 20 + 11 = 31 bytes. The digest does not cover the version.
Bytes EncodeEnciphered(const OrderedStringMap& map, std::int32_t version, IHashProvider& hash,
                       IEncryptionProvider& cipher) {
    Bytes body = dict_format::BuildEntryList(map);
    // Enciphering precedes hashing so that the digest describes the stored bytes and a load can
    // check them before deciphering.
    cipher.Encrypt(body);
    const Bytes digest = hash.ComputeHash(body);
    Bytes out(digest.size() + VERSION_SIZE + body.size());
    std::copy(digest.begin(), digest.end(), out.begin());
    dict_format::WriteInt32LE(out.data() + digest.size(), version);
    std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(digest.size() + VERSION_SIZE));
    return out;
}

}  // namespace

Bytes EncryptedPersistentDict::Encode(const OrderedStringMap& map) {
    MD5HashProvider hash;
    XOREncryptionProvider cipher;
    return EncodeEnciphered(map, DATA_FORMAT_VERSION, hash, cipher);
}

bool EncryptedPersistentDict::Serialize() {
    try {
        const Bytes out = EncodeEnciphered(_stringDict.Map(), formatVersion(), *_hashProvider, *_encryptionProvider);
        if (!_dictFileStorage->WriteAllBytes(out)) return false;
        // Recorded only after the file was replaced, so a failed write leaves the earlier length
        // beside the earlier file. The key is the bare file name, which shares the preference
        // store with other keys.
        Vantio::PlayerPrefsT::SetInt(_fileName, static_cast<int>(out.size()));
        Vantio::PlayerPrefsT::Save();
        return true;
    } catch (const std::exception& e) {
        ReportSaveFault(e);
        return false;
    }
}

bool EncryptedPersistentDict::Deserialize() {
    try {
        // 0 stands for no recorded length and turns off the comparison at the end.
        const int recordedLength = Vantio::PlayerPrefsT::GetInt(_fileName, 0);
        const Bytes bytes = _dictFileStorage->ReadAllBytes();
        const std::size_t headSize = static_cast<std::size_t>(m_hashLength) + VERSION_SIZE;
        // Guards the slicing below: with a 16-byte digest, anything under 20 bytes has no complete
        // head.
        if (bytes.size() < headSize) {
            if (!bytes.empty()) {
                Log::Warning("[File]Deserialize file " + _fileName + " skipped: " + std::to_string(bytes.size()) +
                             " bytes are shorter than the head, the file is left as it is");
            }
            return false;
        }
        const Bytes storedHash(bytes.begin(), bytes.begin() + m_hashLength);
        const std::int32_t storeVersion = dict_format::ReadInt32LE(bytes.data() + m_hashLength);
        Bytes body(bytes.begin() + static_cast<std::ptrdiff_t>(headSize), bytes.end());

        VersionMigrator migrator(DATA_FORMAT_VERSION, storeVersion, _stringDict, *_hashProvider,
                                 *_encryptionProvider, *this);
        // The migrator computes the digest because its coverage depends on the stored version: in
        // older files it spans the record bytes without their counts.
        const Bytes computedHash = migrator.GetComputedHash(body);
        // Checked before anything is deciphered or parsed, so a mismatch leaves the map in memory
        // unchanged while the file is deleted.
        if (!_hashProvider->VerifyHash(storedHash, computedHash)) {
            isHashMismatch = true;
            _dictFileStorage->DeleteFile();
            Log::Error("[File]parse file " + _fileName + " hash mismatch, curVersion:" +
                       std::to_string(DATA_FORMAT_VERSION) + " storeVersion:" + std::to_string(storeVersion));
            return false;
        }
        migrator.DecryptDataAndDeserialize(body);
        // A differing length is only logged, as the digest has already matched. It can arise when
        // a save stops after replacing the file but before the preferences are flushed.
        if (recordedLength > 0 && static_cast<std::size_t>(recordedLength) != bytes.size()) {
            Log::Error("[File]file " + _fileName + " lengthErr,serializeLength: " + std::to_string(recordedLength) +
                       " Deserialize:" + std::to_string(bytes.size()) + " ");
        }
        return true;
    } catch (const std::exception& e) {
        ReportLoadFault(e);
        return false;
    }
}
