#include "platform/engine/device.h"

#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "platform/engine/log.h"

namespace engine {
namespace {

constexpr int DEFAULT_SCREEN_WIDTH = 1920;
constexpr int DEFAULT_SCREEN_HEIGHT = 1080;
constexpr float DEFAULT_DPI = 96.0f;
constexpr const char* DEFAULT_APP_VERSION = "1.0.0";
constexpr const char* DEFAULT_APP_IDENTIFIER = "com.harbel.client";

// Pairs each enumerator with its text. A new SystemLanguage value needs a row here, otherwise
// ToString reports it as "Unknown".
struct LanguageName {
    SystemLanguage language;
    const char* name;
};

constexpr LanguageName LANGUAGE_NAMES[] = {
    {SystemLanguage::Afrikaans, "Afrikaans"},     {SystemLanguage::Arabic, "Arabic"},
    {SystemLanguage::Basque, "Basque"},           {SystemLanguage::Belarusian, "Belarusian"},
    {SystemLanguage::Bulgarian, "Bulgarian"},     {SystemLanguage::Catalan, "Catalan"},
    {SystemLanguage::Chinese, "Chinese"},         {SystemLanguage::Czech, "Czech"},
    {SystemLanguage::Danish, "Danish"},           {SystemLanguage::Dutch, "Dutch"},
    {SystemLanguage::English, "English"},         {SystemLanguage::Estonian, "Estonian"},
    {SystemLanguage::Faroese, "Faroese"},         {SystemLanguage::Finnish, "Finnish"},
    {SystemLanguage::French, "French"},           {SystemLanguage::German, "German"},
    {SystemLanguage::Greek, "Greek"},             {SystemLanguage::Hebrew, "Hebrew"},
    {SystemLanguage::Hungarian, "Hungarian"},     {SystemLanguage::Icelandic, "Icelandic"},
    {SystemLanguage::Indonesian, "Indonesian"},   {SystemLanguage::Italian, "Italian"},
    {SystemLanguage::Japanese, "Japanese"},       {SystemLanguage::Korean, "Korean"},
    {SystemLanguage::Latvian, "Latvian"},         {SystemLanguage::Lithuanian, "Lithuanian"},
    {SystemLanguage::Norwegian, "Norwegian"},     {SystemLanguage::Polish, "Polish"},
    {SystemLanguage::Portuguese, "Portuguese"},   {SystemLanguage::Romanian, "Romanian"},
    {SystemLanguage::Russian, "Russian"},         {SystemLanguage::SerboCroatian, "SerboCroatian"},
    {SystemLanguage::Slovak, "Slovak"},           {SystemLanguage::Slovenian, "Slovenian"},
    {SystemLanguage::Spanish, "Spanish"},         {SystemLanguage::Swedish, "Swedish"},
    {SystemLanguage::Thai, "Thai"},               {SystemLanguage::Turkish, "Turkish"},
    {SystemLanguage::Ukrainian, "Ukrainian"},     {SystemLanguage::Vietnamese, "Vietnamese"},
    {SystemLanguage::ChineseSimplified, "ChineseSimplified"},
    {SystemLanguage::ChineseTraditional, "ChineseTraditional"},
    {SystemLanguage::Hindi, "Hindi"},             {SystemLanguage::Unknown, "Unknown"},
};

// ISO 639 codes (with the old aliases some systems still use) of the non-Chinese languages.
struct LanguageCode {
    // Must be lower case, since SystemLanguageFromLocale lowers the locale before comparing.
    // Several codes may lead to one language, as "no", "nb" and "nn" do for Norwegian.
    const char* code;
    SystemLanguage language;
};
constexpr LanguageCode LANGUAGE_CODES[] = {
    {"af", SystemLanguage::Afrikaans},  {"ar", SystemLanguage::Arabic},     {"eu", SystemLanguage::Basque},
    {"be", SystemLanguage::Belarusian}, {"bg", SystemLanguage::Bulgarian},  {"ca", SystemLanguage::Catalan},
    {"cs", SystemLanguage::Czech},      {"da", SystemLanguage::Danish},     {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},    {"et", SystemLanguage::Estonian},   {"fo", SystemLanguage::Faroese},
    {"fi", SystemLanguage::Finnish},    {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},      {"he", SystemLanguage::Hebrew},     {"iw", SystemLanguage::Hebrew},
    {"hu", SystemLanguage::Hungarian},  {"is", SystemLanguage::Icelandic},  {"id", SystemLanguage::Indonesian},
    {"in", SystemLanguage::Indonesian}, {"it", SystemLanguage::Italian},    {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},     {"lv", SystemLanguage::Latvian},    {"lt", SystemLanguage::Lithuanian},
    {"no", SystemLanguage::Norwegian},  {"nb", SystemLanguage::Norwegian},  {"nn", SystemLanguage::Norwegian},
    {"pl", SystemLanguage::Polish},     {"pt", SystemLanguage::Portuguese}, {"ro", SystemLanguage::Romanian},
    {"ru", SystemLanguage::Russian},    {"sh", SystemLanguage::SerboCroatian}, {"sr", SystemLanguage::SerboCroatian},
    {"hr", SystemLanguage::SerboCroatian}, {"bs", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
    {"sl", SystemLanguage::Slovenian},  {"es", SystemLanguage::Spanish},    {"sv", SystemLanguage::Swedish},
    {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},    {"uk", SystemLanguage::Ukrainian},
    {"vi", SystemLanguage::Vietnamese}, {"hi", SystemLanguage::Hindi},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, which bytes above 0x7f become where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A file that is absent or unreadable gives an empty string, the same as an empty first line; the
// probes treat both as "no value" and move on to their next source.
std::string ReadFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// The value of KEY in /etc/os-release, quotes removed.
std::string OsReleaseValue(const std::string& key) {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        // The match is anchored at position 0 and includes the '=', so the key NAME matches
        // neither PRETTY_NAME=... nor a longer key that starts with NAME.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        // Strips one pair of matching quotes: "Some OS 1" in double quotes becomes Some OS 1. The
        // size test keeps a lone quote character as it is and stops size() - 2 from wrapping
        // around.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

std::string ProbeOperatingSystem() {
    struct utsname u {};
    std::string kernel = "Linux";
    if (::uname(&u) == 0) kernel = std::string(u.sysname) + " " + u.release;
    std::string distro = OsReleaseValue("PRETTY_NAME");
    return CleanDeviceText(distro.empty() ? kernel : kernel + " " + distro);
}

// Needs a product name to use the firmware's data; a vendor alone is ignored. The fallback is
// built from the machine architecture, for example "x86_64 PC", and finally just "PC". Both parts
// are cleaned before the emptiness tests, so a line of blanks counts as missing.
std::string ProbeDeviceModel() {
    const std::string vendor = CleanDeviceText(ReadFirstLine("/sys/devices/virtual/dmi/id/sys_vendor"));
    const std::string product = CleanDeviceText(ReadFirstLine("/sys/devices/virtual/dmi/id/product_name"));
    if (!product.empty()) return vendor.empty() ? product : vendor + " " + product;
    struct utsname u {};
    if (::uname(&u) == 0) return CleanDeviceText(std::string(u.machine) + " PC");
    return "PC";
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High four bits first, then the low four: byte 0x3f becomes "3f". The output is thus
        // always twice as long as the input.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Takes the first file that yields text after cleaning; an empty result tells
// deviceUniqueIdentifier to fall back to a random value.
std::string ProbeMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = CleanDeviceText(ReadFirstLine(path));
        if (!id.empty()) return id;
    }
    return {};
}

std::string LocaleFromEnvironment() {
    // The order is the POSIX precedence for messages: LC_ALL overrides LC_MESSAGES, which
    // overrides LANG. A variable set to an empty string counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

void DefaultUrlHandler(const std::string& url);

struct DeviceState {
    std::mutex mutex;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    int screenWidth = DEFAULT_SCREEN_WIDTH;
    int screenHeight = DEFAULT_SCREEN_HEIGHT;
    std::optional<Rect> safeArea;
    std::vector<Rect> cutouts;
    float dpi = DEFAULT_DPI;
    std::optional<SystemLanguage> language;
    std::optional<std::string> model;
    std::optional<std::string> name;
    std::optional<std::string> os;
    // Filled only by SetDeviceUniqueIdentifier; the computed identifier is not stored here.
    std::optional<std::string> uniqueId;
    // Engaged but empty once the probe has run and found no id, so the files are not read again on
    // each call.
    std::optional<std::string> machineId;
    // Empty until an identifier is needed on a machine without an id, then kept so that repeated
    // calls agree.
    std::string processRandomId;
    std::string appVersion = DEFAULT_APP_VERSION;
    std::string appIdentifier = DEFAULT_APP_IDENTIFIER;
    std::string clipboard;
    int vibrations = 0;
    Device::UrlHandler urlHandler;
    std::vector<std::string> openedUrls;
};

// The function-local static makes creation thread-safe and puts it at first use, so static
// initialisers elsewhere may call Device too.
DeviceState& State() {
    static DeviceState* state = new DeviceState();  // never destroyed: read by code running at exit
    return *state;
}

// Takes the lock itself, so it must be called without it. The URL is recorded exactly as passed
// in, while the log line gets the cleaned form with control characters removed.
void DefaultUrlHandler(const std::string& url) {
    {
        DeviceState& s = State();
        std::lock_guard lock(s.mutex);
        s.openedUrls.push_back(url);
    }
    Log::Info("[Device] open URL " + CleanDeviceText(url));
}

}  // namespace

const char* ToString(SystemLanguage language) {
    for (const auto& entry : LANGUAGE_NAMES) {
        if (entry.language == language) return entry.name;
    }
    return "Unknown";
}

SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]; BCP 47 forms ("zh-Hant-TW") are accepted too.
    const std::size_t cut = locale.find_first_of(".@");
    // Drops codeset and modifier, so "zh_CN.UTF-8" becomes "zh_cn". With neither present cut is
    // npos and the whole text is kept.
    const std::string base = Lower(locale.substr(0, cut));
    if (base.empty()) return SystemLanguage::Unknown;
    if (base == "c" || base == "posix") return SystemLanguage::English;
    const std::size_t sep = base.find_first_of("_-");
    const std::string lang = base.substr(0, sep);
    // Everything after the first separator: "zh-Hant-TW" gives lang "zh" and rest "hant-tw".
    const std::string rest = sep == std::string::npos ? std::string() : base.substr(sep + 1);
    if (lang == "zh") {
        if (rest.empty()) return SystemLanguage::Chinese;
        // The script is searched for anywhere in rest, because a territory may follow it, while a
        // territory on its own must match exactly. So "zh_TW" and "zh-Hant-TW" are both
        // Traditional, "zh_CN" is Simplified, and a bare "zh" has already returned the neutral
        // Chinese.
        if (rest.find("hant") != std::string::npos || rest == "tw" || rest == "hk" || rest == "mo") {
            return SystemLanguage::ChineseTraditional;
        }
        return SystemLanguage::ChineseSimplified;
    }
    for (const auto& entry : LANGUAGE_CODES) {
        if (lang == entry.code) return entry.language;
    }
    return SystemLanguage::Unknown;
}

// Works in one pass by remembering a blank instead of writing it. The space is written only when a
// further visible character follows, which collapses runs and drops trailing blanks: "A (B)#C "
// becomes "A B C". Bytes from 0x80 up are copied unchanged, so UTF-8 text survives.
std::string CleanDeviceText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool blank = c < 0x20 || c == 0x7f || c == ' ' || c == '#' || c == '(' || c == ')';
        if (blank) {
            // Stays false while nothing has been written, which removes leading blanks.
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += ch;
    }
    return out;
}

NetworkReachability Device::internetReachability() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.reachability;
}

void Device::SetInternetReachability(NetworkReachability reachability) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.reachability = reachability;
}

int Device::screenWidth() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.screenWidth;
}

int Device::screenHeight() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.screenHeight;
}

void Device::SetScreenSize(int width, int height) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    // Negative sizes are stored as 0, so readers can rely on a size of at least 0.
    s.screenWidth = std::max(0, width);
    s.screenHeight = std::max(0, height);
}

Rect Device::safeArea() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    // Without an explicit area the result is computed on each call and follows later SetScreenSize
    // calls: 1920 by 1080 gives Rect{0, 0, 1920, 1080}. An area that was set stays as it is when
    // the screen size changes.
    if (s.safeArea) return *s.safeArea;
    return Rect{0, 0, static_cast<float>(s.screenWidth), static_cast<float>(s.screenHeight)};
}

void Device::SetSafeArea(Rect area) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.safeArea = area;
}

void Device::ClearSafeArea() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.safeArea.reset();
}

// Returns a copy, so the caller can go through it without the lock while another thread replaces
// the list.
std::vector<Rect> Device::cutouts() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.cutouts;
}

void Device::SetCutouts(std::vector<Rect> cutouts) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.cutouts = std::move(cutouts);
}

float Device::dpi() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.dpi;
}

void Device::SetDpi(float dpi) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.dpi = dpi;
}

SystemLanguage Device::systemLanguage() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.language) {
        const std::string locale = LocaleFromEnvironment();
        // No locale at all means English, whereas a locale that is present but not recognised
        // gives Unknown. Either answer is cached, so later changes to the environment are not seen
        // until ResetForTests.
        s.language = locale.empty() ? SystemLanguage::English : SystemLanguageFromLocale(locale);
    }
    return *s.language;
}

void Device::SetSystemLanguage(SystemLanguage language) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.language = language;
}

std::string Device::deviceModel() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    // The probe runs with the lock held, so two threads cannot both do it; the file reads happen
    // once and other Device calls wait for them.
    if (!s.model) s.model = ProbeDeviceModel();
    return *s.model;
}

// Stored as given: only probed text goes through CleanDeviceText.
void Device::SetDeviceModel(std::string model) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.model = std::move(model);
}

std::string Device::deviceName() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.name) {
        char host[256] = {};
        s.name = CleanDeviceText(::gethostname(host, sizeof host - 1) == 0 ? host : "");
    }
    return *s.name;
}

void Device::SetDeviceName(std::string name) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.name = std::move(name);
}

std::string Device::operatingSystem() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.os) s.os = ProbeOperatingSystem();
    return *s.os;
}

void Device::SetOperatingSystem(std::string description) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.os = std::move(description);
}

// Tries three sources in order: a value that was set, a digest of the machine id, then a random
// value kept for the process. All three are chosen under the lock; only the warning is left until
// afterwards.
std::string Device::deviceUniqueIdentifier() {
    DeviceState& s = State();
    bool noMachineId = false;
    std::string result;
    {
        std::lock_guard lock(s.mutex);
        // A set value wins even if it is an empty string, since the test is whether the optional
        // is engaged.
        if (s.uniqueId) return *s.uniqueId;
        if (!s.machineId) s.machineId = ProbeMachineId();
        if (!s.machineId->empty()) {
            // The raw machine id is never handed out: the digest is specific to this application.
            const std::string material = *s.machineId + "/" + s.appIdentifier;
            unsigned char digest[SHA256_DIGEST_LENGTH];
            SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
            // Keeps the first 20 of the digest's 32 bytes, which gives 40 hex digits. It is
            // recomputed on each call, so a later SetApplicationIdentifier changes the result; set
            // the identifier before anything reads or stores this value.
            return Hex(digest, 20);
        }
        if (s.processRandomId.empty()) {
            unsigned char random[20];
            // RAND_bytes returns 1 on success. Otherwise the buffer is filled from
            // std::random_device, taking the low 8 bits of each draw, so an identifier of the same
            // length still results.
            if (RAND_bytes(random, sizeof random) != 1) {
                std::random_device rd;
                for (unsigned char& b : random) b = static_cast<unsigned char>(rd());
            }
            s.processRandomId = Hex(random, sizeof random);
            // Set only by the call that creates the random value, so the warning appears once and
            // not at every read.
            noMachineId = true;
        }
        result = s.processRandomId;
    }
    if (noMachineId) Log::Warning("[Device] no machine id; the device identifier is random for this process");
    return result;
}

void Device::SetDeviceUniqueIdentifier(std::string id) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.uniqueId = std::move(id);
}

std::string Device::applicationVersion() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.appVersion;
}

void Device::SetApplicationVersion(std::string version) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.appVersion = std::move(version);
}

std::string Device::applicationIdentifier() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.appIdentifier;
}

// Also feeds the digest in deviceUniqueIdentifier.
void Device::SetApplicationIdentifier(std::string identifier) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.appIdentifier = std::move(identifier);
}

std::string Device::clipboardText() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.clipboard;
}

void Device::SetClipboardText(std::string text) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.clipboard = std::move(text);
}

void Device::Vibrate() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    ++s.vibrations;
}

int Device::vibrationCount() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.vibrations;
}

void Device::OpenURL(const std::string& url) {
    UrlHandler handler;
    {
        DeviceState& s = State();
        std::lock_guard lock(s.mutex);
        // Copied under the lock, so a concurrent SetUrlHandler, or one made by the handler itself,
        // cannot destroy the function while it runs.
        handler = s.urlHandler;
    }
    // Called without the lock: a handler may read device facts.
    if (handler) {
        handler(url);
    } else {
        DefaultUrlHandler(url);
    }
}

void Device::SetUrlHandler(UrlHandler handler) {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.urlHandler = std::move(handler);
}

// Oldest first, and only URLs that went through the default handler; a custom handler leaves no
// record here.
std::vector<std::string> Device::openedUrls() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.openedUrls;
}

void Device::ResetForTests() {
    DeviceState& s = State();
    std::lock_guard lock(s.mutex);
    s.reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    s.screenWidth = DEFAULT_SCREEN_WIDTH;
    s.screenHeight = DEFAULT_SCREEN_HEIGHT;
    s.safeArea.reset();
    s.cutouts.clear();
    s.dpi = DEFAULT_DPI;
    s.language.reset();
    s.model.reset();
    s.name.reset();
    s.os.reset();
    s.uniqueId.reset();
    s.machineId.reset();
    s.processRandomId.clear();
    s.appVersion = DEFAULT_APP_VERSION;
    s.appIdentifier = DEFAULT_APP_IDENTIFIER;
    s.clipboard.clear();
    s.vibrations = 0;
    s.urlHandler = nullptr;
    s.openedUrls.clear();
}

}  // namespace engine
