// UserLogUpload: sends the client's trace log to the log upload endpoint when a player asks
// support for help (ApplicationManager.UploadUserLog).
//
// The log is flushed, gzipped on a worker thread and PUT as "<base>/<user id>_<UTC time>.zip"
// (the body is gzip despite the name). One upload at a time, and at most one per 10 minutes after
// a success; every call gets exactly one callback on the main thread: (true, the upload reference
// the player can quote) or (false, a reason). A last-upload time that lies in the future (the
// device clock was set back) does not hold uploads back. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class WebRequest;
}

namespace startup {

class UserLogUpload {
public:
    using Callback = std::function<void(bool ok, const std::string& text)>;

    static constexpr const char* LAST_UPLOAD_KEY = "LastUploadLogTime";
    static constexpr double QUIET_MINUTES = 10.0;
    static constexpr const char* REFUSED_TEXT_KEY = "upload_log_failed_desc";

    // The endpoint of this build: the test hot-update host + "/tamo_hotfix/logs" in test mode,
    // otherwise the production endpoint + "/tamo_feedback/" + the packaged version. While the
    // server table is overridden (loopback servers), the table's hot-update host stands in for both.
    static std::string DefaultBaseUrl();
    // "https://" + the production log-upload host: objects below it get the storage headers.
    static std::string DefaultProductionEndpoint();

    UserLogUpload();
    ~UserLogUpload();
    UserLogUpload(const UserLogUpload&) = delete;
    UserLogUpload& operator=(const UserLogUpload&) = delete;

    // Settings (tests point them at a loopback server); unset: the defaults, taken at each upload
    // (the server table may change after start-up). An empty base URL is "not configured".
    std::optional<std::string> baseUrl;
    std::optional<std::string> productionEndpoint;
    // Trusted roots of the endpoint's https certificate ("" the system's store).
    std::string caFile;
    // UTC ticks (100 ns) since 1970; the system clock when empty.
    std::function<std::int64_t()> now;

    void Upload(std::int32_t userId, Callback callback);
    bool uploading() const { return m_uploadingLog; }

    // "yyyy-MM-dd HH:mm:ss" as seconds on the same calendar (no zone); none when it does not parse.
    static std::optional<std::int64_t> ParseLocalTime(std::string_view text);
    // The object name's time: UTC "yyyy-MM-ddTHH:mm:ssZ".
    static std::string UtcText(std::int64_t unixSeconds);

private:
    struct Life {
        bool alive = true;
    };
    std::int64_t NowSeconds() const;
    bool InQuietPeriod() const;
    void Send(std::string data, const std::string& base, std::int32_t userId);
    void OnCompleted(const engine::WebRequest& request, std::int32_t userId);
    void Finish(bool ok, const std::string& text);

    bool m_uploadingLog = false;
    Callback m_uploadLogCallback;
    std::shared_ptr<Life> m_life;
    std::shared_ptr<engine::WebRequest> m_request;
};

// The gzip stream (RFC 1952) of `data`; none when compression fails.
std::optional<std::string> GzipBytes(std::string_view data);

}  // namespace startup
