/*
 * Checks and reads an enciphered body by its stored version. From 2 on, the whole body is hashed,
 * then deciphered in place and given to the dictionary's own parser; below 2, only the record
 * bytes are hashed and the older parser fills the map itself.
 */
#include "storage/version_migrator.h"

namespace {
constexpr std::int32_t FIRST_WHOLE_BODY_VERSION = 2;
}

VersionMigrator::VersionMigrator(std::int32_t curVersion, std::int32_t storeVersion, StringDictRepository& stringDict,
                                 IHashProvider& hashProvider, IEncryptionProvider& encryptionProvider,
                                 IDataDeserializer& dataDeserializer)
    : _dataDeserializer(dataDeserializer),
      _stringDict(stringDict),
      _hashProvider(hashProvider),
      _encryptionProvider(encryptionProvider),
      _curVersion(curVersion),
      _storeVersion(storeVersion) {}

// Call before DecryptDataAndDeserialize: the digest covers the stored bytes, which decryption
// overwrites.
Bytes VersionMigrator::GetComputedHash(const Bytes& dataBytes) {
    if (_storeVersion >= FIRST_WHOLE_BODY_VERSION) return _hashProvider.ComputeHash(dataBytes);
    return _hashProvider.ComputeHash(dict_format::ConcatenatedRecordBytes(dataBytes.data(), dataBytes.size()));
}

void VersionMigrator::DecryptDataAndDeserialize(Bytes& dataBytes) {
    if (_storeVersion >= FIRST_WHOLE_BODY_VERSION) {
        _encryptionProvider.Decrypt(dataBytes);
        _dataDeserializer.DeserializeBytesToMap(dataBytes);
        return;
    }
    // Nothing has been deciphered at this point, so the parser is handed the key along with the
    // body.
    dict_format::ParseOlderEntryList(dataBytes.data(), dataBytes.size(), _encryptionProvider.GetKeyBytes(),
                                     _stringDict.Map());
}
