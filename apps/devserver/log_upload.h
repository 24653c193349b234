// The log upload endpoint of harbel-devserver: players' trace logs as the client sends them.
//
//   PUT /tamo_hotfix/logs/<user>_<yyyy-MM-ddTHH-mm-ssZ>.zip             the test host's form
//   PUT /tamo_feedback/<version>/<user>_<yyyy-MM-ddTHH-mm-ssZ>.zip      the storage bucket's form: must
//       carry "x-amz-acl: bucket-owner-full-control" and "x-amz-meta-date" = the name's time with colons
//
// The body must be a gzip stream (despite the name). A stored upload lands in the uploads folder
// under its object name and is printed on stdout ("stored log upload <file> (<n> bytes)").
// Answers: 200 stored, 400 a bad name or body, 403 missing or wrong storage headers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace devserver {

struct LogUpload {
    std::string name;      // the object name (last path segment)
    std::string body;
    bool bucketForm = false;  // the /tamo_feedback/ form
    std::string acl;       // "x-amz-acl"
    std::string metaDate;  // "x-amz-meta-date"
};

struct LogUploadAnswer {
    int status = 200;
    std::string message;  // the reason of a refusal; the stored file's path otherwise
};

// Checks one upload and stores it below `uploads` when it passes.
LogUploadAnswer AcceptLogUpload(const std::filesystem::path& uploads, const LogUpload& upload);

// Adds both routes; `counted` runs once per upload request.
void AddLogUploadRoutes(httplib::Server& http, std::filesystem::path uploads, std::function<void()> counted);

}  // namespace devserver
