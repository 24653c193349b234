// Where the benchmark's threads run. Left to the scheduler, the threads of a pair land on CPUs
// that share more or less cache with each other, and that changes from batch to batch: the
// figures then say more about placement than about the code. Pinned, both sides of a pair do
// their socket work on the same CPU against a server on the same other CPU:
//   caller - the thread that calls netlib (it pumps or waits for responses);
//   worker - the thread that talks to the sockets: the plain loop, or netlib's I/O thread;
//   server - the loopback servers.
// HARBEL_BENCH_CPUS="caller,worker,server" picks the CPUs, "none" leaves placement to the
// scheduler; by default the first three CPUs the process may use, and no pinning with fewer.
#pragma once

#include <cstdint>
#include <string>

namespace netlibbench {

struct Placement {
    int caller = -1;
    int worker = -1;
    int server = -1;
    bool Active() const { return caller >= 0; }
    std::string Describe() const;
};

// Chosen once, on first use.
const Placement& BenchPlacement();

// Both return false when not pinned (inactive placement, unknown thread, refused by the system).
bool PinThisThread(int cpu);
// Pins the process's threads with this name (the 15-character name the thread gave itself).
bool PinThreadsNamed(const std::string& name, int cpu);

// CPU time the process's threads with this name have run so far, in nanoseconds (Linux schedstat);
// 0 when unknown.
std::uint64_t CpuNanosOfThreadsNamed(const std::string& name);

}  // namespace netlibbench
