package com.harbel.standin;

import java.util.Arrays;

/** Echoes for round trips through the bridge, and a method that throws. */
public final class Types {
    public static final String GREETING = "h\u00e9llo \u4e16\u754c \ud83d\ude00";
    public static int counter = 41;

    private Types() {}

    public static int echoInt(int v) { return v; }
    public static long echoLong(long v) { return v; }
    public static double echoDouble(double v) { return v; }
    public static boolean echoBoolean(boolean v) { return v; }
    public static String echoString(String v) { return v; }
    public static boolean isNull(String v) { return v == null; }
    public static int[] echoInts(int[] v) { return v; }
    public static long[] echoLongs(long[] v) { return v; }
    public static double[] echoDoubles(double[] v) { return v; }
    public static boolean[] echoBooleans(boolean[] v) { return v; }
    public static byte[] echoBytes(byte[] v) { return v; }
    public static String[] echoStrings(String[] v) { return v; }
    public static Object echoObject(Object v) { return v; }
    public static boolean same(Object a, Object b) { return a == b; }

    /** The UTF-16 units of `s` in hex, space separated: how the text arrived. */
    public static String units(String s) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            if (i > 0) out.append(' ');
            out.append(String.format("%04x", (int) s.charAt(i)));
        }
        return out.toString();
    }

    /** A string of the given UTF-16 units (lone surrogates allowed). */
    public static String fromUnits(int[] units) {
        char[] chars = new char[units.length];
        for (int i = 0; i < units.length; i++) chars[i] = (char) units[i];
        return new String(chars);
    }

    public static String mix(boolean z, int i, long j, double d, String s) {
        return z + " " + i + " " + j + " " + d + " " + s;
    }

    public static int sumInts(int[] v) { return Arrays.stream(v).sum(); }

    public static String fail(String message) {
        throw new IllegalStateException(message);
    }
}
