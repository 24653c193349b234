// Sanitizer settings for a process that runs a JVM, built into each such test binary so that
// they hold however the binary is started.
//
// - The JVM handles SIGSEGV itself (null checks and safepoint polls in compiled code): the
//   sanitizers leave that signal to it.
// - LeakSanitizer: the JVM's own allocations are not leaks of ours: what it allocates through its
//   allocator os::malloc and keeps until the process ends, and the zlib state of the JDK's jar
//   readers (java.util.zip.Inflater, given back by a Java cleaner that need not run before exit).
//   Only stacks through those two are suppressed, so a leak in our code, even one called from a
//   Java thread, is still reported.
// - ThreadSanitizer: the JVM is not instrumented, so the memory it synchronizes with its own
//   atomics looks racy to the interceptors it calls; reports from calls made inside libjvm are
//   suppressed. Our code stays fully checked.
extern "C" {
const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1"; }
const char* __lsan_default_suppressions() { return "leak:os::malloc\nleak:Java_java_util_zip_Inflater_init\n"; }
const char* __tsan_default_options() { return "handle_segv=0"; }
const char* __tsan_default_suppressions() { return "called_from_lib:libjvm.so\n"; }
}
