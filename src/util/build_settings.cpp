/*
 * Turns the macros of build_settings_values.h into functions. The constexpr predicates in the
 * anonymous namespace test the form of some macros, and a failed static_assert stops the build.
 * The accessors then return the constants as they are, with no run-time check and no state.
 * Returned pointers and views refer to static constants, so callers may keep them and must not
 * free them.
 */
#include "util/build_settings.h"

#include "build_settings_values.h"

namespace buildsettings {
namespace {

// The range test drops blanks, control characters and all non-ASCII bytes, whether char is signed
// or not. Quotes and backslashes are refused too, so a"b fails just as a b does.
constexpr bool Printable(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key)
        if (c <= ' ' || c > '~' || c == '"' || c == '\\') return false;
    return true;
}

// The four ranges are the ASCII gaps around the digits and letters: 15 + 7 + 6 + 4 = 32
// characters. An empty string passes, so the caller must check the length as well.
constexpr bool Punctuation(std::string_view s) {
    for (char c : s) {
        const bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
        if (!punct) return false;
    }
    return true;
}

// Accepts both letter cases. An empty string passes here too, which is why the assertion below
// also fixes the size.
constexpr bool Hex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The allowed set has 24 letters and 8 digits. With 32 characters and no repeats, each allowed
// symbol must appear exactly once, though in any order.
constexpr bool Base32Symbols(std::string_view a) {
    if (a.size() != 32) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i];
        const bool letter = c >= 'A' && c <= 'Z' && c != 'L' && c != 'O';
        const bool digit = c >= '2' && c <= '9';
        if (!letter && !digit) return false;
        // Comparing with all earlier characters is quadratic, but it runs only inside a
        // static_assert and costs nothing at run time.
        for (std::size_t j = 0; j < i; ++j)
            if (a[j] == c) return false;
    }
    return true;
}

// The configure step checks these too; a hand-edited build tree still fails here, at build time.
static_assert(Printable(HARBEL_FILE_KEY), "HARBEL_FILE_KEY must be non-empty printable ASCII without blanks");
static_assert(Printable(HARBEL_CURRENCY_KEY), "HARBEL_CURRENCY_KEY must be non-empty printable ASCII without blanks");
static_assert(std::string_view(HARBEL_DICT_FIXED_KEY).size() == 29 && Punctuation(HARBEL_DICT_FIXED_KEY),
              "HARBEL_DICT_FIXED_KEY must be 29 ASCII punctuation characters");
static_assert(std::string_view(HARBEL_DES_KEY).size() == 8, "HARBEL_DES_KEY must be 8 decimal digits");
static_assert(std::string_view(HARBEL_DES_SBOXES).size() == 512 && Hex(HARBEL_DES_SBOXES),
              "HARBEL_DES_SBOXES must be 512 hexadecimal digits");
static_assert(Base32Symbols(HARBEL_BASE32_ALPHABET), "HARBEL_BASE32_ALPHABET must hold the 32 symbols A-Z without L and O, and 2-9");

}  // namespace

// The switches are numeric macros: any value other than 0 turns them on.
bool IsTestMode() { return HARBEL_IS_TEST_MODE != 0; }
bool ForceTestServer() { return HARBEL_FORCE_TEST_SERVER != 0; }

const char* GameToken() { return HARBEL_GAME_TOKEN; }
const char* ClientInpackVersion() { return HARBEL_CLIENT_INPACK_VERSION; }
const char* BuildTime() { return HARBEL_BUILD_TIME; }
const char* BuildNumber() { return HARBEL_BUILD_NUMBER; }
const char* CommitSha() { return HARBEL_COMMIT_SHA; }
const char* ForceTestServerName() { return HARBEL_FORCE_TEST_SERVER_NAME; }
const char* ForceTestSchema() { return HARBEL_FORCE_TEST_SCHEMA; }

std::string_view DictFixedKey() { return HARBEL_DICT_FIXED_KEY; }

const char* UrlProdUdpHost() { return HARBEL_URL_PROD_UDP_HOST; }
// Matching is exact and case-sensitive, so "bl" finds nothing. Each macro expands to a
// comma-separated list inside the braces: more than three hosts do not compile, and fewer leave
// the remaining entries null.
HostList UrlProdHosts(std::string_view channel) {
    if (channel == "BL") return {HARBEL_URL_PROD_BL_HOSTS};
    if (channel == "S3") return {HARBEL_URL_PROD_S3_HOSTS};
    if (channel == "SO") return {HARBEL_URL_PROD_SO_HOSTS};
    if (channel == "DA") return {HARBEL_URL_PROD_DA_HOSTS};
    if (channel == "AC") return {HARBEL_URL_PROD_AC_HOSTS};
    if (channel == "OP") return {HARBEL_URL_PROD_OP_HOSTS};
    // An unknown channel is not reported as an error; callers must check for null before using a
    // host as a string.
    return {nullptr, nullptr, nullptr};
}
const char* UrlStagingUdpHost() { return HARBEL_URL_STAGING_UDP_HOST; }
const char* UrlTestDomainSuffix() { return HARBEL_URL_TEST_DOMAIN_SUFFIX; }
const char* UrlTestHotfixHost() { return HARBEL_URL_TEST_HOTFIX_HOST; }
const char* UrlTestSigninHost() { return HARBEL_URL_TEST_SIGNIN_HOST; }
const char* UrlTestDataHost() { return HARBEL_URL_TEST_DATA_HOST; }
const char* UrlTestControlHost() { return HARBEL_URL_TEST_CONTROL_HOST; }
const char* UrlProdLogUploadHost() { return HARBEL_URL_PROD_LOG_UPLOAD_HOST; }

// This key and the next cannot be empty, because the Printable assertions would have stopped the
// build.
std::string_view FileKey() { return HARBEL_FILE_KEY; }
std::string_view CurrencyKey() { return HARBEL_CURRENCY_KEY; }
const char* RemoteLoadPathPrefix() { return HARBEL_REMOTE_LOAD_PATH_PREFIX; }

std::string_view SignatureSecret() { return HARBEL_SIGNATURE_SECRET; }
std::string_view SignatureHttpLabel() { return HARBEL_SIGNATURE_HTTP_LABEL; }
std::string_view SignatureUdpLabel() { return HARBEL_SIGNATURE_UDP_LABEL; }
// The assertions above fix the lengths of this value and the next two, so callers can count on 8,
// 512 and 32 characters.
std::string_view DesKey() { return HARBEL_DES_KEY; }
std::string_view DesSBoxes() { return HARBEL_DES_SBOXES; }
std::string_view Base32Alphabet() { return HARBEL_BASE32_ALPHABET; }
std::string_view HmacSha1Key() { return HARBEL_HMAC_SHA1_KEY; }
const char* NetBiAliasUrl() { return HARBEL_NET_BI_ALIAS_URL; }
const char* NetPayAliasUrl() { return HARBEL_NET_PAY_ALIAS_URL; }

}  // namespace buildsettings
