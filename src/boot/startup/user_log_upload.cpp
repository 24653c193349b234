/*
 * Compresses the trace log and uploads it with one PUT request, at most one at a time and not
 * again within a quiet period after a success. Upload checks and reads the log on the calling
 * thread, a worker compresses it, and the main thread sends it and handles the answer. The
 * uploading flag and the held callback span these stages, and Finish is the single place that
 * clears both. A shared life marker tells late callbacks whether the uploader still exists.
 */
#include "boot/startup/user_log_upload.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

#include "boot/project_config.h"
#include "boot/startup/install_identity.h"
#include "boot/startup/install_time.h"
#include "boot/url_config_initializer.h"
#include "localization/game_text_model.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/web_request.h"
#include "platform/engine/worker_pool.h"
#include "profiling/trace/harbel_logger.h"
#include "util/build_settings.h"

namespace startup {

namespace {

constexpr std::size_t kInitialGzipCapacity = 1048576;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Rounds down for negative years too, which keeps the year of the era in 0..399. Years are
    // counted from March, so that the leap day falls at the end.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, so the era is 4, the year of the era 369, the day of
    // the year 306 and the day of the era 135080. Then 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Counts a clock reading as if it were UTC, without any zone. The result is meant for differences
// between two readings of the same kind, not as a Unix time.
std::int64_t CalendarSeconds(int year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

bool ParseField(std::string_view text, std::size_t at, std::size_t width, int& out) {
    if (at + width > text.size()) return false;
    // Digits are checked first because from_chars would accept a leading minus and stop quietly at
    // the first other character.
    for (std::size_t i = at; i < at + width; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    std::from_chars(text.data() + at, text.data() + at + width, out);
    return true;
}

std::string LocalText(std::int64_t unixSeconds) {
    return LocalCalendarTime(unixSeconds).ToString();
}

// Without a text model the key itself is returned, so the caller still gets a message.
std::string RefusedText() {
    const GameTextModel* texts = GameTextModel::Instance();
    return texts ? texts->GetText(UserLogUpload::REFUSED_TEXT_KEY) : std::string(UserLogUpload::REFUSED_TEXT_KEY);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::string> GzipBytes(std::string_view data) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out;
    out.reserve(kInitialGzipCapacity);
    // deflateBound gives the worst-case size for this stream, so the single Z_FINISH call below
    // has room for the whole output and needs no loop.
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

std::string UserLogUpload::DefaultBaseUrl() {
    if (ProjectConfig::IS_TEST_MODE) {
        const UrlConfigContent table = UrlConfigInitializer::InitTestOffline();
        const std::vector<std::string>& hotfix = table["S3"];
        return (hotfix.empty() ? std::string() : hotfix.front()) + "/tamo_hotfix/logs";
    }
    return DefaultProductionEndpoint() + "/tamo_feedback/" + ProjectConfig::CLIENT_INPACK_VERSION;
}

// Takes the first "S3" entry of the online table when an override is active, otherwise the host
// from the build settings. Send uses the same value to recognise uploads that go to the bucket.
std::string UserLogUpload::DefaultProductionEndpoint() {
    if (UrlConfigInitializer::HasOverride()) {
        const std::vector<std::string>& hotfix = UrlConfigInitializer::UrlConfigOnline()["S3"];
        if (!hotfix.empty()) return hotfix.front();
    }
    return std::string("https://") + buildsettings::UrlProdLogUploadHost();
}

UserLogUpload::UserLogUpload() : m_life(std::make_shared<Life>()) {}

UserLogUpload::~UserLogUpload() {
    // Jobs already queued hold their own share of the marker, so they can still read it after this
    // object is gone. They use the uploader on the main thread only, hence it must be destroyed
    // there too.
    m_life->alive = false;
    if (m_request) m_request->SetCompletion(nullptr);
}

std::optional<std::int64_t> UserLogUpload::ParseLocalTime(std::string_view text) {
    // Length and separators are checked first, which makes the fixed offsets below valid. The
    // accepted form is the one LocalText writes after a successful upload.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!ParseField(text, 0, 4, y) || !ParseField(text, 5, 2, mo) || !ParseField(text, 8, 2, d) ||
        !ParseField(text, 11, 2, h) || !ParseField(text, 14, 2, mi) || !ParseField(text, 17, 2, s))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return CalendarSeconds(y, mo, d, h, mi, s);
}

std::string UserLogUpload::UtcText(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::int64_t UserLogUpload::NowSeconds() const {
    const std::int64_t ticks = now ? now() : NowUnixTicks();
    return ticks / kTicksPerSecond;
}

bool UserLogUpload::InQuietPeriod() const {
    // Missing or unparsable text is the earliest time; a time after now (the clock was set back)
    // is not a recent upload either, or the player could not upload until the clock caught up.
    const std::optional<std::int64_t> last =
        ParseLocalTime(engine::PreferenceStore::Shared().GetString(LAST_UPLOAD_KEY));
    if (!last) return false;
    const CalendarTime local = LocalCalendarTime(NowSeconds());
    // The stored time is local, so now is turned into a local reading as well before the two are
    // subtracted.
    const std::int64_t nowLocal = CalendarSeconds(local.year, local.month, local.day, local.hour, local.minute, local.second);
    const std::int64_t elapsed = nowLocal - *last;
    // The division keeps fractions: 90 seconds count as 1.5 minutes.
    return elapsed >= 0 && static_cast<double>(elapsed) / 60.0 < QUIET_MINUTES;
}

void UserLogUpload::Upload(std::int32_t userId, Callback callback) {
    // Testing the flag before anything is stored protects the callback of the running upload. A
    // refusal calls the new callback before Upload returns.
    if (m_uploadingLog || InQuietPeriod()) {
        if (callback) callback(false, RefusedText());
        return;
    }
    const std::string base = baseUrl ? *baseUrl : DefaultBaseUrl();
    if (base.empty()) {
        engine::Log::Error("log upload url not configured");
        if (callback) callback(false, "upload url not configured");
        return;
    }
    // The callback is held from here on, so every later failure reaches it exactly once.
    m_uploadingLog = true;
    m_uploadLogCallback = std::move(callback);
    try {
        Harbel::Trace::HarbelLogger* logger = Harbel::Trace::HarbelLogger::Instance();
        std::optional<std::string> log;
        if (logger) {
            logger->Flush();
            log = logger->GetLog();
        }
        if (!log || log->empty()) {
            Finish(false, "can not find log files");
            return;
        }
        // The worker handles only its own copies of the data; the uploader's pointer is just
        // passed along until the posted step has checked the marker.
        engine::WorkerPool::Shared().Queue([life = m_life, self = this, userId, base, log = std::move(*log)] {
            std::optional<std::string> gz = GzipBytes(log);
            engine::MainThread::Post([life, self, userId, base, gz = std::move(gz)]() mutable {
                if (!life->alive) return;
                if (!gz) {
                    engine::Log::Error("upload log: gzip failed");
                    self->Finish(false, "compress log failed");
                    return;
                }
                self->Send(std::move(*gz), base, userId);
            });
        });
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("upload log: ") + e.what());
        Finish(false, e.what());
    }
}

void UserLogUpload::Send(std::string data, const std::string& base, std::int32_t userId) {
    try {
        const std::string utc = UtcText(NowSeconds());
        std::string name = utc;
        // "2024-01-01T12:30:05Z" becomes "2024-01-01T12-30-05Z" in the file name, while the date
        // header below keeps the colons.
        for (char& c : name)
            if (c == ':') c = '-';
        const std::string url = base + "/" + std::to_string(userId) + "_" + name + ".zip";
        engine::WebRequestOptions options = engine::WebRequestOptions::Put(url, std::move(data));
        options.certificate.caFile = caFile;
        const std::string bucket = productionEndpoint ? *productionEndpoint : DefaultProductionEndpoint();
        // The slash added to the prefix prevents a match with a longer host name that merely
        // begins the same way.
        if (StartsWith(url, bucket + "/")) {
            options.headers.emplace_back("x-amz-acl", "bucket-owner-full-control");
            options.headers.emplace_back("x-amz-meta-date", utc);
        }
        // The request is kept so that the destructor can detach its completion.
        m_request = engine::WebRequests::Send(std::move(options), [life = m_life, this, userId](const engine::WebRequest& r) {
            if (life->alive) OnCompleted(r, userId);
        });
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("upload log: ") + e.what());
        Finish(false, e.what());
    }
}

void UserLogUpload::OnCompleted(const engine::WebRequest& request, std::int32_t userId) {
    m_request.reset();
    const std::string& url = request.Url();
    if (request.Result() == engine::WebRequestResult::Success) {
        engine::Log::Info("upload " + url + " success");
        // Written on success only, so a failed upload starts no quiet period and can be tried
        // again at once.
        engine::PreferenceStore::Shared().SetString(LAST_UPLOAD_KEY, LocalText(NowSeconds()));
        std::string reference = url.substr(url.rfind('/') + 1);
        if (reference.size() >= 4 && reference.compare(reference.size() - 4, 4, ".zip") == 0)
            reference.resize(reference.size() - 4);
        const std::string prefix = std::to_string(userId) + "_";
        // For user 42, "42_2024-01-01T12-30-05Z" is reduced to "2024-01-01T12-30-05Z", the
        // reference passed to the callback.
        for (std::size_t at; (at = reference.find(prefix)) != std::string::npos;) reference.erase(at, prefix.size());
        Finish(true, reference);
        return;
    }
    const char* kind = engine::ToString(request.Result());
    const std::string code = std::to_string(request.ResponseCode());
    engine::Log::Error("upload " + url + " failed " + kind + " " + request.Error() + " " + code);
    Finish(false, std::string(kind) + "(" + code + ") " + request.Error());
}

void UserLogUpload::Finish(bool ok, const std::string& text) {
    // The callback is moved out and the flag cleared before the call, so the callback finds the
    // uploader idle and may call Upload itself. An exception from it is logged here and does not
    // reach the request or main-thread code that led to this call.
    Callback callback = std::move(m_uploadLogCallback);
    m_uploadLogCallback = nullptr;
    m_uploadingLog = false;
    if (!callback) return;
    try {
        callback(ok, text);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("upload log: callback failed: ") + e.what());
    }
}

}  // namespace startup
