// Facts about the device and the running application, as the engine reports them.
//
// On this desktop build the facts come from the machine at first use (operating system, model,
// system language from the locale environment, a device identifier derived from the machine id);
// every fact can be set, so tests and the client's command line decide what the framework sees.
// Text facts taken from the machine carry no control characters and none of the client-header
// separators '#', '(' and ')'.
//
// Clipboard, vibration and URL opening are routed to replaceable handlers. The default URL handler
// only logs and records the URL: a headless client never hands outside text to a shell.
//
// Thread-safe (one lock); the framework reads these on the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

// Values are the decimal digits the framework reports ("net" + reachability).
enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

enum class SystemLanguage {
    Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch,
    English, Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic,
    Indonesian, Italian, Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese,
    Romanian, Russian, SerboCroatian, Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian,
    Vietnamese, ChineseSimplified, ChineseTraditional, Hindi, Unknown,
};
// The engine's name of the language ("ChineseSimplified", "English", ...).
const char* ToString(SystemLanguage language);
// From a POSIX locale name such as "zh_CN.UTF-8", "zh_TW", "pt_BR", "fr": Unknown when unrecognised;
// "C" and "POSIX" are English.
SystemLanguage SystemLanguageFromLocale(std::string_view locale);

class Device {
public:
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    // Screen in pixels. Until a safe area is set it is the whole screen.
    static int screenWidth();
    static int screenHeight();
    static void SetScreenSize(int width, int height);
    static Rect safeArea();
    static void SetSafeArea(Rect area);
    static void ClearSafeArea();  // back to the whole screen
    static std::vector<Rect> cutouts();
    static void SetCutouts(std::vector<Rect> cutouts);
    static float dpi();
    static void SetDpi(float dpi);

    static SystemLanguage systemLanguage();
    static void SetSystemLanguage(SystemLanguage language);

    static std::string deviceModel();
    static void SetDeviceModel(std::string model);
    // The user-visible name of the device (here the machine's host name).
    static std::string deviceName();
    static void SetDeviceName(std::string name);
    static std::string operatingSystem();
    static void SetOperatingSystem(std::string description);
    // Stable per machine and application: a digest of the machine id and the application identifier
    // (40 lower-case hex digits); random for the process when the machine has no id.
    static std::string deviceUniqueIdentifier();
    static void SetDeviceUniqueIdentifier(std::string id);

    // The application's version text ("1.45.1") and identifier (package name, "com.harbel.client").
    static std::string applicationVersion();
    static void SetApplicationVersion(std::string version);
    static std::string applicationIdentifier();
    static void SetApplicationIdentifier(std::string identifier);

    // The system clipboard. The desktop build keeps it in the process.
    static std::string clipboardText();
    static void SetClipboardText(std::string text);

    // The default vibration (counted, so tests can see it).
    static void Vibrate();
    static int vibrationCount();

    // Opens a URL with the system's handler. The default handler logs and records it.
    using UrlHandler = std::function<void(const std::string& url)>;
    static void OpenURL(const std::string& url);
    static void SetUrlHandler(UrlHandler handler);  // null restores the default
    static std::vector<std::string> openedUrls();  // as recorded by the default handler

    // Test-only: forgets every setting and recording; machine facts are probed again on next use.
    static void ResetForTests();
};

// Replaces control characters and the header separators '#', '(' and ')' by spaces, collapses runs
// of spaces and trims. Used for every text the machine supplies.
std::string CleanDeviceText(std::string_view text);

}  // namespace engine
