#include "telemetry/bi_cache.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "telemetry/bi_record.h"
#include "platform/engine/json_parse.h"

std::size_t BICache::EntryBytes(const ReqData& entry) {
    std::size_t n = 0;
    for (const std::string& r : entry.messageList) n += r.size();
    return n;
}

void BICache::Recount() {
    m_records = 0;
    m_bytes = 0;
    for (const ReqData& e : m_entries) {
        m_records += e.messageList.size();
        m_bytes += EntryBytes(e);
    }
}

void BICache::Clear() {
    m_entries.clear();
    m_records = 0;
    m_bytes = 0;
    biMsgId = 0;
    droppedPending = 0;
    droppedTotal = 0;
}

std::size_t BICache::Add(std::string record, const BusyPredicate& busy) {
    ReqData entry;
    m_bytes += record.size();
    m_records += 1;
    entry.messageList.push_back(std::move(record));
    m_entries.push_back(std::move(entry));
    return EnforceLimits(busy);
}

std::size_t BICache::PushFront(ReqData entry, const BusyPredicate& busy) {
    m_records += entry.messageList.size();
    m_bytes += EntryBytes(entry);
    m_entries.push_front(std::move(entry));
    return EnforceLimits(busy);
}

std::size_t BICache::EnforceLimits(const BusyPredicate& busy) {
    std::size_t dropped = 0;
    // Oldest first; the newest entry is kept even when it alone is over the limits (the caller
    // bounds single records), so adding can never drop the record being added.
    for (std::size_t i = 0; i + 1 < m_entries.size() && (m_records > m_limits.maxRecords || m_bytes > m_limits.maxBytes);) {
        const ReqData& e = m_entries[i];
        if (busy && busy(e)) {
            ++i;
            continue;
        }
        dropped += e.messageList.size();
        m_records -= e.messageList.size();
        m_bytes -= EntryBytes(e);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    droppedPending += dropped;
    droppedTotal += dropped;
    return dropped;
}

ReqData* BICache::Find(std::uint64_t messageId) {
    if (messageId == 0) return nullptr;
    for (ReqData& e : m_entries)
        if (e.messageId == messageId) return &e;
    return nullptr;
}

bool BICache::Remove(std::uint64_t messageId) {
    if (messageId == 0) return false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->messageId != messageId) continue;
        m_records -= it->messageList.size();
        m_bytes -= EntryBytes(*it);
        m_entries.erase(it);
        return true;
    }
    return false;
}

ReqData* BICache::First(const BusyPredicate& skip) {
    for (ReqData& e : m_entries)
        if (!skip || !skip(e)) return &e;
    return nullptr;
}

std::vector<ReqData*> BICache::CombineNeverPosted(const ChunkLimits& limits) {
    std::deque<ReqData> out;
    std::vector<std::size_t> chunkAt;  // positions in `out` of the combined entries
    std::size_t openBytes = 0;
    bool open = false;
    for (ReqData& e : m_entries) {
        if (e.messageId != 0) {
            out.push_back(std::move(e));
            continue;
        }
        for (std::string& record : e.messageList) {
            ReqData* chunk = open ? &out[chunkAt.back()] : nullptr;
            const bool fits = chunk && chunk->messageList.size() < limits.maxRecords &&
                              openBytes + record.size() <= limits.maxBytes;
            if (!fits) {
                out.emplace_back();
                chunkAt.push_back(out.size() - 1);
                chunk = &out.back();
                openBytes = 0;
                open = true;
            }
            openBytes += record.size();
            chunk->messageList.push_back(std::move(record));
        }
    }
    m_entries = std::move(out);
    std::vector<ReqData*> combined;
    combined.reserve(chunkAt.size());
    for (std::size_t at : chunkAt) combined.push_back(&m_entries[at]);
    return combined;
}

void BICache::MarkAllRecovered() {
    for (ReqData& e : m_entries)
        for (std::string& r : e.messageList) r = MarkBIRecordRecovered(r);
    Recount();
}

std::string BICache::ToText() const {
    std::string out;
    AppendText(out);
    return out;
}

void BICache::AppendText(std::string& out) const {
    out.reserve(out.size() + m_bytes + m_bytes / 8 + 64 * m_entries.size() + 128);
    out.append("{\"format\":").append(std::to_string(FORMAT));
    out.append(",\"biMsgId\":").append(std::to_string(biMsgId));
    out.append(",\"droppedPending\":").append(std::to_string(droppedPending));
    out.append(",\"droppedTotal\":").append(std::to_string(droppedTotal));
    out.append(",\"entries\":[");
    bool first = true;
    for (const ReqData& e : m_entries) {
        if (!first) out.push_back(',');
        first = false;
        e.AppendText(out);
    }
    out.append("]}");
}

namespace {

std::uint64_t CounterMember(const rapidjson::Value& doc, const char* name, std::vector<std::string>& problems) {
    const auto it = doc.FindMember(name);
    if (it == doc.MemberEnd()) return 0;
    if (!it->value.IsUint64()) {
        problems.push_back(std::string(name) + " is not an unsigned integer");
        return 0;
    }
    return it->value.GetUint64();
}

}  // namespace

bool BICache::FromText(std::string_view text, std::vector<std::string>& problems) {
    Clear();
    rapidjson::Document doc;
    std::string parseError;
    if (!engine::ParseJson(doc, text, &parseError, {.validateUtf8 = true})) {
        problems.push_back("not JSON: " + parseError);
        return false;
    }
    if (!doc.IsObject()) {
        problems.push_back("not an object");
        return false;
    }
    const auto format = doc.FindMember("format");
    if (format == doc.MemberEnd() || !format->value.IsInt() || format->value.GetInt() != FORMAT) {
        problems.push_back("unknown format");
        return false;
    }
    const auto entries = doc.FindMember("entries");
    if (entries == doc.MemberEnd() || !entries->value.IsArray()) {
        problems.push_back("entries is missing or not an array");
        return false;
    }
    const std::size_t before = problems.size();
    biMsgId = CounterMember(doc, "biMsgId", problems);
    droppedPending = CounterMember(doc, "droppedPending", problems);
    droppedTotal = CounterMember(doc, "droppedTotal", problems);
    std::size_t index = 0;
    for (const rapidjson::Value& value : entries->value.GetArray()) {
        std::string error;
        std::optional<ReqData> entry = ReqData::FromJson(value, &error);
        if (!entry) {
            problems.push_back("entry " + std::to_string(index) + ": " + error);
            ++index;
            continue;
        }
        std::vector<std::string> sound;
        sound.reserve(entry->messageList.size());
        for (std::string& record : entry->messageList) {
            if (IsBIRecordText(record)) {
                sound.push_back(std::move(record));
            } else {
                problems.push_back("entry " + std::to_string(index) + ": a record is not a JSON object");
            }
        }
        entry->messageList = std::move(sound);
        if (entry->messageList.empty()) {
            problems.push_back("entry " + std::to_string(index) + " holds no record");
        } else if (entry->messageId != 0 && Find(entry->messageId)) {
            problems.push_back("entry " + std::to_string(index) + " repeats message id " + std::to_string(entry->messageId));
        } else {
            m_entries.push_back(std::move(*entry));
        }
        ++index;
    }
    Recount();
    return problems.size() == before;
}

engine::ReadFileResult BICache::Load(const std::filesystem::path& path, std::vector<std::string>& problems) {
    std::string text, error;
    const engine::ReadFileResult result = engine::ReadWholeFile(path, text, &error);
    if (result == engine::ReadFileResult::Missing) {
        Clear();
        return result;
    }
    if (result == engine::ReadFileResult::Failed) {
        Clear();
        problems.push_back("unreadable: " + error);
        return result;
    }
    FromText(text, problems);
    return result;
}

bool BICache::Save(const std::filesystem::path& path, std::string* error) const {
    m_text.clear();
    AppendText(m_text);
    return engine::WriteFileAtomic(path, m_text, error);
}
