/*
 * Chooses three CPUs for the benchmark's threads, pins threads and reads their CPU time through
 * Linux scheduling calls and /proc. BenchPlacement caches one choice, but the pin functions take
 * their CPU from the caller and refuse the -1 of an inactive placement. Pinning and timing by name
 * both go through ForThreadsNamed, so they reach only threads that exist and already carry the
 * name at that moment.
 */
#include "cpu_placement.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace netlibbench {

namespace {

std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    // On failure the list stays empty, which Choose turns into no pinning.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

Placement Choose() {
    Placement p;
    const char* env = std::getenv("HARBEL_BENCH_CPUS");
    if (env && std::string(env) == "none") return p;
    std::vector<int> cpus;
    // A variable that is set but empty counts as unset.
    if (env && *env) {
        std::stringstream list(env);
        std::string item;
        while (std::getline(list, item, ',')) {
            const int cpu = std::atoi(item.c_str());
            if (cpu >= 0 && cpu < CPU_SETSIZE) cpus.push_back(cpu);  // others are not CPUs: ignored
        }
    } else {
        cpus = AllowedCpus();
    }
    // All or nothing: "4,5" leaves all three at -1, while "4,5,6,7" gives caller 4, worker 5,
    // server 6 and ignores the 7.
    if (cpus.size() < 3) return p;
    p.caller = cpus[0];
    p.worker = cpus[1];
    p.server = cpus[2];
    return p;
}

void SetCpu(cpu_set_t& set, int cpu) {
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
}

}  // namespace

std::string Placement::Describe() const {
    if (!Active()) return "threads not pinned";
    return "threads pinned: caller CPU " + std::to_string(caller) + ", socket loop CPU " + std::to_string(worker) +
           " (plain loop / netlib I/O thread), servers CPU " + std::to_string(server);
}

const Placement& BenchPlacement() {
    static const Placement placement = Choose();
    return placement;
}

bool PinThisThread(int cpu) {
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    cpu_set_t set;
    SetCpu(set, cpu);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// Calls `each` with the id of every thread of the process that has this name.
template <typename Each>
void ForThreadsNamed(const std::string& name, Each each) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        // Skips "." and "..", which atoi turns into 0.
        if (tid <= 0) continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string threadName;
        if (std::getline(comm, threadName) && threadName == name) each(tid);
    }
    closedir(dir);
}

bool PinThreadsNamed(const std::string& name, int cpu) {
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    bool pinned = false;
    ForThreadsNamed(name, [&](int tid) {
        cpu_set_t set;
        SetCpu(set, cpu);
        // The call stands before the ||, so later threads are still pinned after one has
        // succeeded.
        pinned = sched_setaffinity(tid, sizeof set, &set) == 0 || pinned;
    });
    return pinned;
}

std::uint64_t CpuNanosOfThreadsNamed(const std::string& name) {
    std::uint64_t total = 0;
    ForThreadsNamed(name, [&](int tid) {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
        std::uint64_t ranNanos = 0;
        // A thread that ended since the directory was read has no file left and adds nothing.
        if (stat >> ranNanos) total += ranNanos;
    });
    return total;
}

}  // namespace netlibbench
