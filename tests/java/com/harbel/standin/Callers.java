package com.harbel.standin;

import com.harbel.vantio.IOrvoInstallReferrer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;

/** Drives callback objects the way the services do: from many threads, and after collections. */
public final class Callers {
    private static Object kept;

    private Callers() {}

    /**
     * Calls listener.onReceive(thread * each + k, "t<thread>-<k>") from `threads` threads at once,
     * `each` times each, and returns when all are done.
     */
    public static void fromThreads(IOrvoInstallReferrer listener, int threads, int each) throws InterruptedException {
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> all = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int thread = t;
            Thread th = new Thread(() -> {
                try {
                    start.await();
                } catch (InterruptedException e) {
                    return;
                }
                for (int k = 0; k < each; k++) listener.onReceive(thread * each + k, "t" + thread + "-" + k);
            }, "caller-" + t);
            th.start();
            all.add(th);
        }
        start.countDown();
        for (Thread th : all) th.join();
    }

    /** How many live threads the JVM knows by this name. */
    public static int threadsNamed(String name) {
        int n = 0;
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(name)) n++;
        }
        return n;
    }

    /** Keeps `o` as the only Java reference to it (null lets it go). */
    public static void keep(Object o) { kept = o; }

    /** Calls the kept listener. */
    public static void callKept(int code, String data) { ((IOrvoInstallReferrer) kept).onReceive(code, data); }

    /** Runs the collector a few times and gives the cleaner thread time to run. */
    public static void collect() throws InterruptedException {
        for (int i = 0; i < 3; i++) {
            System.gc();
            Thread.sleep(20);
        }
    }
}
