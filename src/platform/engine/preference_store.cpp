/*
 * Keeps typed key-value preferences in memory and stores them as one JSON file. Setters mark the
 * store dirty only on a real change, and a save writes nothing while it is clean. m_mutex guards
 * the values, the path and the dirty flag, while m_saveMutex keeps saves and reloads from
 * overlapping; where both are needed, m_saveMutex is taken first. A load replaces everything in
 * memory, and a file that fails any check leaves the store empty. Errors are collected under the
 * locks and logged after m_mutex is released.
 */
#include "platform/engine/preference_store.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/engine/atomic_file.h"
#include "platform/engine/json_parse.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"

namespace engine {
namespace {

// Written to each file and compared for equality on load, so raising it makes existing files count
// as damaged unless the loader learns to read them.
constexpr int FORMAT_VERSION = 1;

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Uses the stored length, so text containing a zero character is not cut short. The view points
// into the JSON value and must not outlive its document.
std::string_view View(const rapidjson::Value& v) { return {v.GetString(), v.GetStringLength()}; }

}  // namespace

namespace {
std::atomic<bool> g_sharedOpened{false};
}  // namespace

// The path is fixed on the first call, so the folders have to be configured before then; later
// changes take effect only through ResetSharedForTests.
PreferenceStore& PreferenceStore::Shared() {
    g_sharedOpened.store(true);
    // Never destroyed: the engine saves it while shutting down, after other statics may be gone.
    static PreferenceStore* store = new PreferenceStore(Paths::PersistentDataPath() / FILE_NAME);
    return *store;
}

bool PreferenceStore::SaveSharedIfOpened() {
    // Without this check, a shutdown save in a run that never used preferences would create the
    // store and read its file for nothing.
    if (!g_sharedOpened.load()) return true;
    return Shared().Save();
}

// Open reads the file again even if Shared() has just created the store, and drops changes not yet
// saved.
void PreferenceStore::ResetSharedForTests() { Shared().Open(Paths::PersistentDataPath() / FILE_NAME); }

PreferenceStore::PreferenceStore(std::filesystem::path file) : m_file(std::move(file)) {
    std::string error;
    {
        std::lock_guard lock(m_mutex);
        if (LoadLocked(error)) return;
    }
    Log::Error(error);
}

PreferenceStore::~PreferenceStore() = default;

template <class T>
void PreferenceStore::SetValue(std::string_view key, T value) {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), Value(std::move(value)));
        m_dirty = true;
        return;
    }
    // Compare bit patterns for floats so that NaN and -0.0 still count as a change when they are one.
    bool same = false;
    // A key holds one value of one type. If the stored type differs, get_if gives null and the
    // value is replaced, so setting float 1 over int 1 counts as a change.
    if (const T* current = std::get_if<T>(&it->second)) {
        if constexpr (std::is_same_v<T, float>) {
            // With ==, replacing 0.0 by -0.0 would be missed, and storing the same NaN twice would
            // look like a change each time.
            same = std::memcmp(current, &value, sizeof(float)) == 0;
        } else {
            same = *current == value;
        }
    }
    if (!same) {
        it->second = Value(std::move(value));
        m_dirty = true;
    }
}

void PreferenceStore::SetInt(std::string_view key, int value) { SetValue(key, value); }
void PreferenceStore::SetFloat(std::string_view key, float value) { SetValue(key, value); }
void PreferenceStore::SetString(std::string_view key, std::string_view value) { SetValue(key, std::string(value)); }

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    // There is no conversion between types: a key last set as a float reads as the default here,
    // just as a missing key does.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

// Returns a copy, since a reference into the map could be changed by another thread once the lock
// is released.
std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

// True whatever the type of the value, so a key can exist while a getter of another type still
// returns its default.
bool PreferenceStore::HasKey(std::string_view key) const {
    std::lock_guard lock(m_mutex);
    return m_values.find(key) != m_values.end();
}

void PreferenceStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    // Removing an absent key leaves the store clean and causes no write.
    if (it == m_values.end()) return;
    m_values.erase(it);
    m_dirty = true;
}

void PreferenceStore::DeleteAll() {
    std::lock_guard lock(m_mutex);
    // Even an empty store marks itself dirty: the file may hold keys a damaged load could not read.
    m_values.clear();
    m_dirty = true;
}

std::size_t PreferenceStore::Count() const {
    std::lock_guard lock(m_mutex);
    return m_values.size();
}

std::filesystem::path PreferenceStore::FilePath() const {
    std::lock_guard lock(m_mutex);
    return m_file;
}

bool PreferenceStore::Save() {
    std::string error;
    if (WriteOut(error)) return true;
    // Logged with no lock held: a log listener may well read the store.
    Log::Error("[PreferenceStore] save failed: " + error);
    return false;
}

bool PreferenceStore::WriteOut(std::string& error) {
    // Held until the file is written, so that two saves cannot finish in the wrong order and leave
    // the older snapshot on disk.
    std::lock_guard saveLock(m_saveMutex);
    std::filesystem::path file;
    rapidjson::StringBuffer buffer;
    {
        // Held only while the values are turned into text; readers and setters do not wait for the
        // disk.
        std::lock_guard lock(m_mutex);
        if (!m_dirty) return true;
        Writer writer(buffer);
        writer.StartObject();
        writer.Key("format");
        writer.Int(FORMAT_VERSION);
        // Each section walks the whole map and its visitor picks out one type. A store holding
        // only int a = 3 gives {"format":1,"ints":{"a":3},"floats":{},"strings":{}}.
        auto section = [&](const char* name, auto visit) {
            writer.Key(name);
            writer.StartObject();
            for (const auto& [key, value] : m_values) visit(key, value);
            writer.EndObject();
        };
        section("ints", [&](const std::string& key, const Value& value) {
            if (const int* v = std::get_if<int>(&value)) {
                writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
                writer.Int(*v);
            }
        });
        section("floats", [&](const std::string& key, const Value& value) {
            if (const float* v = std::get_if<float>(&value)) {
                writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
                // A float widened to double is exact, and the shortest text of that double reads
                // back to the same double, hence to the same float.
                writer.Double(static_cast<double>(*v));
            }
        });
        section("strings", [&](const std::string& key, const Value& value) {
            if (const std::string* v = std::get_if<std::string>(&value)) {
                writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
                writer.String(v->data(), static_cast<rapidjson::SizeType>(v->size()));
            }
        });
        writer.EndObject();
        file = m_file;
        // Cleared together with the snapshot, not after the write: a setter running during the
        // write marks the store dirty again, and clearing the flag later would lose that change.
        m_dirty = false;
    }
    if (!WriteFileAtomic(file, std::string_view(buffer.GetString(), buffer.GetSize()), &error)) {
        std::lock_guard lock(m_mutex);
        // The snapshot never reached the file, so the next Save has to try again even if no value
        // changes in between.
        m_dirty = true;
        return false;
    }
    return true;
}

// Discards unsaved changes, even when reading fails. Taking m_saveMutex makes it wait for a
// running save, so it reads that save's result.
bool PreferenceStore::Load() {
    std::string error;
    {
        std::lock_guard saveLock(m_saveMutex);
        std::lock_guard lock(m_mutex);
        if (LoadLocked(error)) return true;
    }
    Log::Error(error);
    return false;
}

bool PreferenceStore::Open(std::filesystem::path file) {
    std::string error;
    {
        std::lock_guard saveLock(m_saveMutex);
        std::lock_guard lock(m_mutex);
        // The new path stays in place even if loading fails, so later saves go there. Unsaved
        // values meant for the old file are dropped.
        m_file = std::move(file);
        if (LoadLocked(error)) return true;
    }
    Log::Error(error);
    return false;
}

// The caller must hold m_mutex. Fills message only when it returns false.
bool PreferenceStore::LoadLocked(std::string& message) {
    m_values.clear();
    m_dirty = false;
    std::string bytes;
    std::string error;
    switch (ReadWholeFile(m_file, bytes, &error)) {
        case ReadFileResult::Missing:
            // No file is the normal state of a first run, so the store starts empty without an
            // error.
            return true;
        case ReadFileResult::Failed:
            message = "[PreferenceStore] cannot read " + m_file.string() + ": " + error +
                      "; starting empty, the file is kept until the next save";
            return false;
        case ReadFileResult::Ok:
            break;
    }
    // A damaged file is moved aside before anything could save over it, so what it held can still
    // be recovered by hand.
    auto damaged = [&](const std::string& why) {
        std::string moveError;
        const auto aside = KeepFileAside(m_file, &moveError);
        message = "[PreferenceStore] damaged file " + m_file.string() + " (" + why + "), starting empty; " +
                  (aside.empty() ? "it could not be kept aside (" + moveError + "), it is kept until the next save"
                                 : "kept aside as " + aside.filename().string());
        // Drops entries already taken from earlier sections, so a load is all or nothing. The
        // store also stays clean, and a Save right afterwards does not write an empty file.
        m_values.clear();
        return false;
    };
    // A save always writes at least the format and the section names, so a file of zero bytes
    // cannot be a complete save.
    if (bytes.empty()) return damaged("empty file");

    rapidjson::Document doc;
    std::string parseError;
    // NaN and infinity are not standard JSON; the option matches the writer's flag, so such floats
    // can be read back.
    if (!ParseJson(doc, bytes, &parseError, {.nanAndInfinity = true})) return damaged(parseError);
    if (!doc.IsObject()) return damaged("not an object");
    auto format = doc.FindMember("format");
    if (format == doc.MemberEnd() || !format->value.IsInt()) return damaged("no format");
    if (format->value.GetInt() != FORMAT_VERSION) {
        return damaged("unknown format " + std::to_string(format->value.GetInt()));
    }

    auto section = [&](const char* name) -> const rapidjson::Value* {
        auto it = doc.FindMember(name);
        // An absent section counts as having no entries, not as damage.
        if (it == doc.MemberEnd()) return nullptr;
        return &it->value;
    };
    const rapidjson::Value* ints = section("ints");
    const rapidjson::Value* floats = section("floats");
    const rapidjson::Value* strings = section("strings");
    // Checked for all three before any is read, because GetObject requires an object.
    for (const rapidjson::Value* s : {ints, floats, strings}) {
        if (s && !s->IsObject()) return damaged("section is not an object");
    }
    if (ints) {
        for (const auto& m : ints->GetObject()) {
            // IsInt also rejects whole numbers beyond 32 bits, such as 3000000000, and numbers
            // written with a fraction, such as 1.0.
            if (!m.value.IsInt()) return damaged("int value of " + std::string(View(m.name)) + " is not an int");
            // For a repeated key the last one read wins, and since ints, floats and strings are
            // read in that order, a string replaces an int of the same name.
            m_values.insert_or_assign(std::string(View(m.name)), Value(m.value.GetInt()));
        }
    }
    if (floats) {
        for (const auto& m : floats->GetObject()) {
            if (!m.value.IsNumber()) return damaged("float value of " + std::string(View(m.name)) + " is not a number");
            const double d = m.value.GetDouble();
            // Infinity and NaN pass, since a save can write them. A finite number such as 1e39 has
            // no float counterpart, and casting it would be undefined behaviour.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
                return damaged("float value of " + std::string(View(m.name)) + " is out of range");
            }
            m_values.insert_or_assign(std::string(View(m.name)), Value(static_cast<float>(d)));
        }
    }
    if (strings) {
        for (const auto& m : strings->GetObject()) {
            if (!m.value.IsString()) return damaged("string value of " + std::string(View(m.name)) + " is not a string");
            m_values.insert_or_assign(std::string(View(m.name)), Value(std::string(View(m.value))));
        }
    }
    return true;
}

}  // namespace engine
