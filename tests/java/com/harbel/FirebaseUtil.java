package com.harbel;

import com.harbel.standin.Script;

/** Stand-in of the analytics and crash-report entry point: records what it is given. */
public final class FirebaseUtil {
    private FirebaseUtil() {}

    public static void setUserId(String uid) { Script.record("setUserId", uid); }
    public static void setUserProperty(String key, String value) { Script.record("setUserProperty", key, value); }
    public static void logLevelUpEvent(long level) { Script.record("logLevelUpEvent", level); }
    public static void logAdEarnedEvent(double revenue, String adNetwork, double adLTV) {
        Script.record("logAdEarnedEvent", revenue, adNetwork, adLTV);
    }
    public static void logEvent(String evt, String jsonData) { Script.record("logEvent", evt, jsonData); }
    public static void crashlyticsLog(String message) { Script.record("crashlyticsLog", message); }
    public static void crashlyticsSetKeyValue(String key, String value) {
        Script.record("crashlyticsSetKeyValue", key, value);
    }
    public static void recordException(String message) { Script.record("recordException", message); }
}
