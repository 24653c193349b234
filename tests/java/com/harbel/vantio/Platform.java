package com.harbel.vantio;

import android.app.Activity;
import com.harbel.standin.Script;

/** Stand-in of the device-facts class: every answer can be scripted, every call is recorded. */
public final class Platform {
    private Platform() {}

    public static String getOSVersion() { return str("getOSVersion", "Android 13"); }
    public static String getMA() { return str("getMA", "02:00:00:00:00:00"); }
    public static String getLocale() { return str("getLocale", "en_US"); }
    public static String getCountry() { return str("getCountry", "US"); }
    public static String getMCC() { return str("getMCC", "310"); }
    public static String getMNC() { return str("getMNC", "260"); }
    public static String getGoogleAdid() { return str("getGoogleAdid", "38400000-8cf0-11bd-b23e-10b96e40000d"); }
    public static String getLanguage() { return str("getLanguage", "en_US"); }
    public static String getFcmToken() { return str("getFcmToken", "fcm-token-1"); }

    public static boolean hasNotch() { return bool("hasNotch", true); }
    public static boolean isNotificationsEnabled() { return bool("isNotificationsEnabled", true); }
    public static boolean canVibrate() { return bool("canVibrate", true); }

    public static boolean isAppInstalled(String target) {
        Script.record("isAppInstalled", target);
        return Script.bool("isAppInstalled", false);
    }

    public static long getMemoryUsed() { return num("getMemoryUsed", 512L << 20); }
    public static long getRemainingDiskSpaceInBytes() { return num("getRemainingDiskSpaceInBytes", 8L << 30); }
    public static long getTotalDiskSpaceInBytes() { return num("getTotalDiskSpaceInBytes", 64L << 30); }
    public static long getAppDataSize() { return num("getAppDataSize", 300L << 20); }
    public static long getCpuTime() { return num("getCpuTime", 123456789L); }

    public static void openAppSettings() { Script.record("openAppSettings"); }
    public static void launchReviewFLow() { Script.record("launchReviewFLow"); }
    public static void vibrate(int length) { Script.record("vibrate", length); }

    public static String getMetaValue(Activity activity, String key) {
        Script.record("getMetaValue", key);
        return activity.getMetaData(key);
    }

    private static String str(String method, String fallback) {
        Script.record(method);
        return Script.string(method, fallback);
    }

    private static boolean bool(String method, boolean fallback) {
        Script.record(method);
        return Script.bool(method, fallback);
    }

    private static long num(String method, long fallback) {
        Script.record(method);
        return Script.number(method, fallback);
    }
}
