// The BI collector: accepts {"data":[records],"c_time":n,"token":t} posts, drops repeated posts by
// their "Message-Id" header (a client re-posting an entry it could not confirm), and appends each
// new record as one JSON line {"messageId":id,"record":{...}} to its output file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace devserver {

class BiCollector {
public:
    explicit BiCollector(std::filesystem::path output);

    struct Answer {
        int status;
        std::string body;
    };
    // Thread-safe. messageId is the header's value ("" when absent: the post is not de-duplicated).
    Answer Accept(const std::string& messageId, const std::string& body);

    std::int64_t posts() const;
    std::int64_t duplicatePosts() const;
    std::int64_t records() const;

private:
    mutable std::mutex m_mutex;
    std::filesystem::path m_output;
    std::set<std::string> m_seen;
    std::int64_t m_posts = 0, m_duplicates = 0, m_records = 0;
};

}  // namespace devserver
