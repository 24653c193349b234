// What one call through the Java bridge costs on the JDK: a static int call, text both ways
// (ASCII and CJK + emoji, as UTF-16), an instance call, and a callback round trip (C++ -> Java
// proxy -> C++ handler). Only JDK classes and the bridge's own jar are used.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/java/jni/jni_bridge.h"

namespace {

java::Bridge& SharedBridge() {
    static std::shared_ptr<java::JniBridge> bridge = [] {
        auto vm = java::StartEmbeddedJvm({{HARBEL_JAVA_BRIDGE_JAR}, {}});
        if (!vm) {
            std::fprintf(stderr, "the JVM did not start\n");
            std::abort();
        }
        return java::JniBridge::Attach(vm.value()).value();
    }();
    return *bridge;
}

java::Class Find(const char* name) { return SharedBridge().FindClass(name).value(); }

void BM_StaticIntCall(benchmark::State& state) {
    auto& bridge = SharedBridge();
    const java::Class math = Find("java/lang/Math");
    std::int32_t v = -5;
    for (auto _ : state) benchmark::DoNotOptimize(java::CallStatic<std::int32_t>(bridge, math, "abs", "(I)I", v));
}
BENCHMARK(BM_StaticIntCall);

void StringRoundTrip(benchmark::State& state, const std::string& text) {
    auto& bridge = SharedBridge();
    const java::Class string = Find("java/lang/String");
    for (auto _ : state)
        benchmark::DoNotOptimize(java::CallStatic<std::string>(bridge, string, "valueOf",
                                                               "(Ljava/lang/Object;)Ljava/lang/String;", text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
void BM_StringRoundTripAscii(benchmark::State& state) { StringRoundTrip(state, std::string(64, 'a')); }
void BM_StringRoundTripCjkEmoji(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "\xE4\xB8\x96\xE7\x95\x8C\xF0\x9F\x98\x80";  // 24 UTF-16 units
    StringRoundTrip(state, text);
}
BENCHMARK(BM_StringRoundTripAscii);
BENCHMARK(BM_StringRoundTripCjkEmoji);

void BM_InstanceCall(benchmark::State& state) {
    auto& bridge = SharedBridge();
    const java::Class list = Find("java/util/ArrayList");
    const java::Object object = java::New(bridge, list, "()V").value();
    for (auto _ : state) benchmark::DoNotOptimize(java::Call<std::int32_t>(bridge, object, "size", "()I"));
}
BENCHMARK(BM_InstanceCall);

void BM_CallbackRoundTrip(benchmark::State& state) {
    auto& bridge = SharedBridge();
    const std::string iface = "java/util/Comparator";
    std::int64_t calls = 0;
    const java::Object comparator =
        bridge.NewCallback(std::span(&iface, 1), [&](std::string_view, std::span<const java::Value> args) {
            ++calls;
            return java::Value(args[0].Get<std::int32_t>() - args[1].Get<std::int32_t>());
        }).value();
    // The Comparator's compare takes Objects: the ints arrive boxed and the answer goes back boxed.
    const java::Class boxes = Find("java/lang/Integer");
    const java::Object a = java::CallStatic<java::Object>(bridge, boxes, "valueOf", "(I)Ljava/lang/Integer;", 7).value();
    const java::Object b = java::CallStatic<java::Object>(bridge, boxes, "valueOf", "(I)Ljava/lang/Integer;", 3).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(java::Call<std::int32_t>(bridge, comparator, "compare",
                                                          "(Ljava/lang/Object;Ljava/lang/Object;)I", a, b));
    state.counters["handler_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_CallbackRoundTrip);

}  // namespace

BENCHMARK_MAIN();
