/*
 * Checks an uploaded log's name, then its first bytes, then the storage headers where the route
 * demands them, and writes it only when all pass. Both routes share one check, which knows nothing
 * of HTTP types; the handler copies the request into a plain struct and maps the answer back.
 */
#include "log_upload.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <utility>

namespace devserver {

namespace {

// Only the digits' layout is checked, so month 99 would pass. A full match leaves no room for a
// path separator, which keeps the file directly in the uploads folder.
const std::regex& ObjectName() {
    static const std::regex name(R"(([0-9]+)_([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2})-([0-9]{2})-([0-9]{2})Z\.zip)");
    return name;
}

}  // namespace

LogUploadAnswer AcceptLogUpload(const std::filesystem::path& uploads, const LogUpload& upload) {
    std::smatch m;
    if (!std::regex_match(upload.name, m, ObjectName()))
        return {400, "bad object name " + upload.name + " (want <user>_<yyyy-MM-ddTHH-mm-ssZ>.zip)"};
    // 18 bytes is gzip's 10-byte header plus its 8-byte trailer; the content is not decompressed.
    if (upload.body.size() < 18 || static_cast<unsigned char>(upload.body[0]) != 0x1f ||
        static_cast<unsigned char>(upload.body[1]) != 0x8b)
        return {400, "body is not a gzip stream"};
    if (upload.bucketForm) {
        // A time of 02-03-04 in the name must appear as 02:03:04 in the header.
        const std::string date = m[2].str() + "T" + m[3].str() + ":" + m[4].str() + ":" + m[5].str() + "Z";
        if (upload.acl != "bucket-owner-full-control") return {403, "x-amz-acl must be bucket-owner-full-control"};
        if (upload.metaDate != date) return {403, "x-amz-meta-date must be " + date};
    }
    std::error_code ec;
    std::filesystem::create_directories(uploads, ec);
    const std::filesystem::path file = uploads / upload.name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // A folder that could not be created shows up here as a failed write; the flush brings out
    // errors still held in the buffer.
    if (!(out << upload.body) || !out.flush()) return {500, "cannot write " + file.string()};
    return {200, file.string()};
}

void AddLogUploadRoutes(httplib::Server& http, std::filesystem::path uploads, std::function<void()> counted) {
    auto handler = [uploads = std::move(uploads), counted = std::move(counted)](bool bucketForm) {
        return [uploads, counted, bucketForm](const httplib::Request& req, httplib::Response& res) {
            if (counted) counted();
            LogUpload upload;
            // The object name is the last capture: group 1 on the first route, group 2 after the
            // version on the other.
            upload.name = req.matches[req.matches.size() - 1].str();
            upload.body = req.body;
            upload.bucketForm = bucketForm;
            upload.acl = req.get_header_value("x-amz-acl");
            upload.metaDate = req.get_header_value("x-amz-meta-date");
            const LogUploadAnswer answer = AcceptLogUpload(uploads, upload);
            res.status = answer.status;
            if (answer.status == 200) {
                std::printf("stored log upload %s (%zu bytes)\n", answer.message.c_str(), upload.body.size());
                std::fflush(stdout);
                res.set_content("", "text/plain");
            } else {
                res.set_content(answer.message, "text/plain");
            }
        };
    };
    http.Put(R"(/tamo_hotfix/logs/([^/]+))", handler(false));
    http.Put(R"(/tamo_feedback/([0-9A-Za-z._-]+)/([^/]+))", handler(true));
}

}  // namespace devserver
