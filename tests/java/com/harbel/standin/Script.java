package com.harbel.standin;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * What the stand-ins answer, chosen by the test: an answer per method name, or an exception the
 * method throws. Every call is recorded as "name(arg, ...)".
 */
public final class Script {
    private static final Map<String, Object> ANSWERS = new ConcurrentHashMap<>();
    private static final Map<String, String> THROWS = new ConcurrentHashMap<>();
    private static final List<String> CALLS = new ArrayList<>();

    private Script() {}

    public static void answer(String method, String value) { put(method, value); }
    public static void answerBoolean(String method, boolean value) { put(method, value); }
    public static void answerInt(String method, int value) { put(method, value); }
    public static void answerLong(String method, long value) { put(method, value); }

    /** The method throws IllegalStateException(message) until reset. */
    public static void throwOn(String method, String message) { THROWS.put(method, message); }

    public static void reset() {
        ANSWERS.clear();
        THROWS.clear();
        synchronized (CALLS) {
            CALLS.clear();
        }
    }

    /** The recorded calls, one a line. */
    public static String calls() {
        synchronized (CALLS) {
            return String.join("\n", CALLS);
        }
    }

    public static void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) line.append(", ");
            line.append(args[i]);
        }
        line.append(')');
        synchronized (CALLS) {
            CALLS.add(line.toString());
        }
        String message = THROWS.get(method);
        if (message != null) throw new IllegalStateException(message);
    }

    public static String string(String method, String fallback) {
        Object v = ANSWERS.get(method);
        if (v == NULL) return null;
        return v instanceof String ? (String) v : fallback;
    }

    public static boolean bool(String method, boolean fallback) {
        Object v = ANSWERS.get(method);
        return v instanceof Boolean ? (Boolean) v : fallback;
    }

    public static int integer(String method, int fallback) {
        Object v = ANSWERS.get(method);
        return v instanceof Integer ? (Integer) v : fallback;
    }

    public static long number(String method, long fallback) {
        Object v = ANSWERS.get(method);
        return v instanceof Long ? (Long) v : fallback;
    }

    private static final Object NULL = new Object();

    private static void put(String method, Object value) {
        ANSWERS.put(method, value == null ? NULL : value);
    }
}
