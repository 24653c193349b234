package com.harbel.bridge;

import java.io.PrintWriter;
import java.io.StringWriter;
import java.lang.ref.Cleaner;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;

/**
 * The Java side of the native bridge's callback objects: a proxy implementing the requested
 * interfaces whose calls go to a native handler. The native handler stays alive while the proxy
 * is reachable; once the proxy is collected the cleaner gives the native side's reference back.
 */
public final class NativeCallback implements InvocationHandler {
    private static final Cleaner CLEANER = Cleaner.create();

    private final long handle;

    private NativeCallback(long handle) {
        this.handle = handle;
    }

    /** A proxy for the named interfaces (binary names with dots) calling the native handler. */
    public static Object create(long handle, String[] interfaceNames) throws ClassNotFoundException {
        ClassLoader loader = NativeCallback.class.getClassLoader();
        Class<?>[] types = new Class<?>[interfaceNames.length];
        for (int i = 0; i < interfaceNames.length; i++) {
            types[i] = Class.forName(interfaceNames[i], false, loader);
        }
        Object proxy = Proxy.newProxyInstance(loader, types, new NativeCallback(handle));
        CLEANER.register(proxy, new Release(handle));
        return proxy;
    }

    /** Class name, message and printed stack trace of a throwable, for the native side's log. */
    public static String[] describe(Throwable t) {
        StringWriter trace = new StringWriter();
        t.printStackTrace(new PrintWriter(trace));
        String message = t.getMessage();
        return new String[] {t.getClass().getName(), message == null ? "" : message, trace.toString()};
    }

    @Override
    public Object invoke(Object proxy, Method method, Object[] args) {
        if (method.getDeclaringClass() == Object.class) {
            switch (method.getName()) {
                case "equals": return proxy == args[0];
                case "hashCode": return System.identityHashCode(proxy);
                default: return "NativeCallback@" + Long.toHexString(handle);
            }
        }
        Object result = invokeNative(handle, method.getName(), args == null ? new Object[0] : args);
        return fit(result, method.getReturnType());
    }

    // The native handler answers with the closest boxed type; a primitive result never gets null.
    private static Object fit(Object result, Class<?> type) {
        if (type == void.class) return null;
        if (result instanceof Number) {
            Number n = (Number) result;
            if (type == int.class || type == Integer.class) return n.intValue();
            if (type == long.class || type == Long.class) return n.longValue();
            if (type == double.class || type == Double.class) return n.doubleValue();
        }
        if (result == null && type.isPrimitive()) {
            if (type == boolean.class) return false;
            if (type == int.class) return 0;
            if (type == long.class) return 0L;
            if (type == double.class) return 0.0;
        }
        return result;
    }

    private static final class Release implements Runnable {
        private final long handle;

        Release(long handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            releaseNative(handle);
        }
    }

    private static native Object invokeNative(long handle, String method, Object[] args);

    private static native void releaseNative(long handle);
}
