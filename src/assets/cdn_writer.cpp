/*
 * Writes byte buffers to files on worker threads while the main thread keeps the order.
 * WriteFileBytesAsync queues a job under its normalised path, Start hands the front job to the
 * worker pool, and the worker posts Finish back to the main thread, which removes the job, starts
 * the next one and reports. Writes to one path thus run one after another in call order, while
 * different paths may overlap.
 */
#include "assets/cdn_writer.h"

#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/worker_pool.h"

namespace {

namespace fs = std::filesystem;

struct Job {
    std::string fullPath;  // as the caller gave it (for the log)
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    CDNWriter::Callback callback;
};

// Main thread only: the writes of each target, the one in flight first.
struct WriterState {
    std::map<std::string, std::deque<Job>> queues;  // by normalised target path
    // Counts waiting jobs and those in flight, over all targets.
    int pending = 0;
    std::uint64_t generation = 1;
};

WriterState& State() {
    static WriterState state;
    return state;
}

void CallBack(const CDNWriter::Callback& callback, bool ok) {
    if (!callback) return;
    try {
        callback(ok);
    } catch (...) {
        engine::Log::Exception(std::current_exception());
    }
}

void Start(const std::string& key);

void Finish(const std::string& key, std::uint64_t generation, bool ok, const std::string& error) {
    WriterState& state = State();
    // Without this test, a write begun before the reset could pop a newer job queued under the
    // same path.
    if (generation != state.generation) return;  // forgotten by a reset
    auto it = state.queues.find(key);
    if (it == state.queues.end() || it->second.empty()) return;
    Job job = std::move(it->second.front());
    it->second.pop_front();
    --state.pending;
    if (!ok) engine::Log::Error("[File][CDNWriter]write file " + job.fullPath + " exception: " + error);
    if (it->second.empty()) state.queues.erase(it);
    else Start(key);  // the next write of this target, before the callback can queue another
    CallBack(job.callback, ok);
}

void Start(const std::string& key) {
    WriterState& state = State();
    const Job& job = state.queues.at(key).front();
    const std::string temp = CDNWriter::TempPathFor(key);
    // The worker gets copies and a shared pointer to the bytes, so it never touches the main
    // thread's queues.
    engine::WorkerPool::Shared().Queue([key, temp, bytes = job.bytes, generation = state.generation] {
        std::string error;
        const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        const bool ok = engine::WriteFileAtomic(fs::path(key), data, &error, fs::path(temp));
        engine::MainThread::Post([key, generation, ok, error] { Finish(key, generation, ok, error); });
    });
}

}  // namespace

std::string CDNWriter::TempPathFor(const std::string& fullPath) {
    // For example, "cdn/a.png" gives "cdn/temp_a.png". One fixed name per target is enough,
    // because a target has one write in flight at a time.
    const fs::path target(fullPath);
    return (target.parent_path() / ("temp_" + target.filename().string())).string();
}

bool CDNWriter::CreateDirectoryIfNotExist(const std::string& fullPath) {
    if (fullPath.empty()) return true;
    const fs::path folder = fs::path(fullPath).parent_path();
    if (folder.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    // Another thread or process may have created the folder meanwhile, so an error counts only if
    // the folder is still absent.
    if (ec && !fs::is_directory(folder)) {
        engine::Log::Error("[File][CDNWriter]create directory " + folder.string() + " failed: " + ec.message());
        return false;
    }
    return true;
}

void CDNWriter::WriteFileBytesAsync(const std::string& fullPath, std::optional<std::vector<std::uint8_t>> bytes,
                                    Callback callback) {
    // Refused input calls back before this function returns; an accepted job reports later, from
    // Finish.
    if (fullPath.empty() || !bytes) {
        engine::Log::Error("[File][CDNWriter]write file error: content or path is null");
        CallBack(callback, false);
        return;
    }
    const fs::path target(fullPath);
    if (target.parent_path().empty() || !target.has_filename()) {
        engine::Log::Error("[File][CDNWriter]write file error: directory is null");
        CallBack(callback, false);
        return;
    }
    // One queue per target however the path was spelt ("a//b" and "a/./b" are the same file).
    const std::string key = target.lexically_normal().string();
    WriterState& state = State();
    auto& queue = state.queues[key];
    queue.push_back(Job{fullPath, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), std::move(callback)});
    ++state.pending;
    // A running job stays at the front until Finish pops it, so size 1 means the target was idle.
    // With 2 or more, Finish starts this job in its turn.
    if (queue.size() == 1) Start(key);
}

int CDNWriter::PendingCount() { return State().pending; }

void CDNWriter::ResetForTests() {
    WriterState& state = State();
    state.queues.clear();
    state.pending = 0;
    ++state.generation;
}
