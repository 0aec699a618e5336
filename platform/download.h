// Downloading a file given by an http or https address into a folder, over QtNetwork: resumed after a
// broken transfer, stoppable, asking for a name and password when the server wants them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orv {

struct Credentials {
    std::string user, password;
};

struct DownloadRequest {
    std::string url;              // http or https
    std::string folder;           // destination folder, existing
    std::string referrer;         // optional
    std::string credentialsHost;  // where `credentials` were entered, as "scheme://host:port" ("" = none)
    Credentials credentials;
};

struct DownloadHooks {
    std::function<void(int64_t received, int64_t total)> progress;  // total -1 when unknown
    std::function<bool()> stopRequested;                              // looked at after every block
    // A 401 from `host`: the user's name and password for it, or nothing to give up. Called on the
    // downloading thread: a GUI caller marshals it to its own thread.
    std::function<std::optional<Credentials>(const std::string& host, const std::string& realm)> askCredentials;
};

enum class DownloadStatus { Done, Failed, Stopped };

struct DownloadResult {
    DownloadStatus status = DownloadStatus::Failed;
    std::string path;     // Done: the file written
    int httpStatus = 0;   // the last answer's status (404 for a missing file)
    std::string error;    // a short English reason for logs (never holding a password)
    std::string credentialsHost;  // the credentials held at the end, with where they were entered, for
    Credentials credentials;      // the caller to keep for the run
};

// Downloads `request.url` into a new file of `request.folder` named by SafeDownloadName ("name (2).ext",
// "name (3).ext"... when taken; an existing file is never written). Blocks the calling thread, which runs
// its own event loop meanwhile: any thread will do, but the process must have a QCoreApplication.
// Hooks are called on the calling thread. Up to four attempts, each resuming the transfer's own
// "<name>.part" file, which is renamed to the name when complete and removed on failure or stop.
// Credentials are sent only to the scheme, host and port they were entered for, as an Authorization
// header; a redirect from https to http is refused.
// A failure without a transfer when the network module (liborvelle_net.so, QtNetwork's user) cannot be
// loaded.
DownloadResult DownloadFile(const DownloadRequest& request, const DownloadHooks& hooks);

}  // namespace orv

// The network module's entry point, which DownloadFile looks up by name.
extern "C" void OrvelleDownloadFile(const orv::DownloadRequest* request, const orv::DownloadHooks* hooks,
                                   orv::DownloadResult* result);
