// Reading the enciphered dictionary formats: the current one (version 2) and the older one (below
// 2). A migrator lives for one load and refers to, but does not own, the dictionary's parts.
#pragma once

#include <cstdint>

#include "storage/dict_format.h"
#include "storage/encryption_provider.h"
#include "storage/hash_provider.h"
#include "storage/string_dict_repository.h"

class IDataDeserializer {
public:
    virtual ~IDataDeserializer() = default;
    // Empties the map and fills it from a plain entry list; throws DictFormatError on a fault.
    virtual void DeserializeBytesToMap(const Bytes& dataBytes) = 0;
};

class VersionMigrator {
public:
    VersionMigrator(std::int32_t curVersion, std::int32_t storeVersion, StringDictRepository& stringDict,
                    IHashProvider& hashProvider, IEncryptionProvider& encryptionProvider,
                    IDataDeserializer& dataDeserializer);

    // The digest the stored head must match: MD5 of the body (stored version 2 or more), or of the
    // body's record bytes without their counts (older versions). Throws DictFormatError when an
    // older body's records are damaged.
    Bytes GetComputedHash(const Bytes& dataBytes);

    // Deciphers the body in place and fills the map. Throws DictFormatError on a fault.
    void DecryptDataAndDeserialize(Bytes& dataBytes);

    std::int32_t curVersion() const { return _curVersion; }
    std::int32_t storeVersion() const { return _storeVersion; }

private:
    IDataDeserializer& _dataDeserializer;
    StringDictRepository& _stringDict;
    IHashProvider& _hashProvider;
    IEncryptionProvider& _encryptionProvider;
    const std::int32_t _curVersion;
    const std::int32_t _storeVersion;
};
