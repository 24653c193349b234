// The build's constants: switches, project constants, server hosts, keys and secrets. The values
// are compiled into one source (build_settings.cpp, from the generated private header); this
// header carries none, so an install tree or a consumer's objects never hold them. Nothing read
// here may be logged. Plain constants: any thread.
#pragma once

#include <array>
#include <string_view>

namespace buildsettings {

using HostList = std::array<const char*, 3>;  // three hosts in failover order

// Switches.
bool IsTestMode();
bool ForceTestServer();

// Project constants.
const char* GameToken();
const char* ClientInpackVersion();
const char* BuildTime();
const char* BuildNumber();
const char* CommitSha();
const char* ForceTestServerName();
const char* ForceTestSchema();

// Key of the enciphered persistent dictionaries (29 ASCII punctuation characters).
std::string_view DictFixedKey();

// Server hosts (bare host names; the code adds schemes and paths).
const char* UrlProdUdpHost();
// The production hosts of a channel: "BL", "S3", "SO", "DA", "AC" or "OP" (others: all null).
HostList UrlProdHosts(std::string_view channel);
const char* UrlStagingUdpHost();
const char* UrlTestDomainSuffix();
const char* UrlTestHotfixHost();
const char* UrlTestSigninHost();
const char* UrlTestDataHost();
const char* UrlTestControlHost();
// Host of the players' log uploads (an object-storage bucket).
const char* UrlProdLogUploadHost();

// File cipher and content delivery.
std::string_view FileKey();
std::string_view CurrencyKey();
const char* RemoteLoadPathPrefix();

// Message signing, text cipher, short codes, alias channels.
std::string_view SignatureSecret();
std::string_view SignatureHttpLabel();
std::string_view SignatureUdpLabel();
std::string_view DesKey();
std::string_view DesSBoxes();       // 512 hexadecimal digits
std::string_view Base32Alphabet();  // 32 symbols
std::string_view HmacSha1Key();
const char* NetBiAliasUrl();
const char* NetPayAliasUrl();

}  // namespace buildsettings
