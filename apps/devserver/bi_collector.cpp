/*
 * Checks a posted JSON body, filters out message ids seen before and appends the records to a
 * file. The seen ids live in memory, so a new collector starts with none, while the file keeps
 * growing across runs. One mutex covers the ids, the counters and the writing.
 */
#include "bi_collector.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>

namespace devserver {

BiCollector::BiCollector(std::filesystem::path output) : m_output(std::move(output)) {}

BiCollector::Answer BiCollector::Accept(const std::string& messageId, const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("data") || !doc["data"].IsArray() ||
        !doc.HasMember("token") || !doc["token"].IsString()) {
        return {400, "{\"error\":\"expected {\\\"data\\\":[...],\\\"c_time\\\":n,\\\"token\\\":t}\"}"};
    }
    // Parsing needs no lock as it uses only local data. From here the lock is held to the end, so
    // the lines of two posts can't mix.
    std::lock_guard lock(m_mutex);
    // Counts well-formed posts, duplicates included; a body answered with 400 isn't counted.
    ++m_posts;
    // Lookup and insertion are one step: second is false if the id was already in the set.
    if (!messageId.empty() && !m_seen.insert(messageId).second) {
        ++m_duplicates;
        return {200, "{\"code\":0,\"duplicate\":true}"};
    }
    std::ofstream out(m_output, std::ios::app | std::ios::binary);
    for (const auto& record : doc["data"].GetArray()) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // The writer puts no line breaks between tokens and escapes those inside strings, so a
        // record stays on one line.
        record.Accept(writer);
        out << "{\"messageId\":\"" << messageId << "\",\"record\":" << buffer.GetString() << "}\n";
        ++m_records;
    }
    out.flush();
    return {200, "{\"code\":0}"};
}

std::int64_t BiCollector::posts() const { std::lock_guard lock(m_mutex); return m_posts; }
std::int64_t BiCollector::duplicatePosts() const { std::lock_guard lock(m_mutex); return m_duplicates; }
std::int64_t BiCollector::records() const { std::lock_guard lock(m_mutex); return m_records; }

}  // namespace devserver
