#include "platform/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/web_address.h"

namespace orv {

namespace {

constexpr int kAttempts = 4;
constexpr int kMaxRedirects = 10;
constexpr int kBlockSize = 64 * 1024;
constexpr int kStopPollMs = 100;        // how often a stop is looked for while no data comes
constexpr int kStallTimeoutMs = 60000;  // an attempt that receives nothing for this long is given up
constexpr const char* kUserAgent = "Mozilla/4.6 [ja] (WinNT; I)";

// The transfer's own partial file: created by it, removed with it unless renamed to the final name.
struct PartialFile {
    std::string path;
    int fd = -1;
    int64_t size = 0;

    ~PartialFile() {
        if (fd >= 0) close(fd);
        if (!path.empty()) unlink(path.c_str());
    }
    bool Append(const char* data, int64_t n) {
        while (n > 0) {
            const ssize_t written = write(fd, data, size_t(n));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            n -= written;
            size += written;
        }
        return true;
    }
    bool Restart() {
        size = 0;
        return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    }
};

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The n-th choice of a file name: "name.ext", "name (2).ext", "name (3).ext"...
std::string Numbered(const std::string& name, int n) {
    if (n == 1) return name;
    const size_t dot = name.rfind('.');
    const size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + " (" + std::to_string(n) + ")" + name.substr(cut);
}

// `name` in `folder`, when joined it still lies directly inside the folder.
std::optional<std::string> InsideFolder(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path path = (fs::path(folder) / name).lexically_normal();
    if ((path.parent_path() / "").lexically_normal() != (fs::path(folder) / "").lexically_normal()) return std::nullopt;
    return path.string();
}

// Takes the first numbered name of which neither the file nor its ".part" exists; the ".part" is created
// exclusively, so nothing that was there before is ever written into. The final path, or nothing.
std::optional<std::string> ClaimName(const std::string& folder, const std::string& name, PartialFile& partial) {
    for (int n = 1; n < 10000; ++n) {
        const auto path = InsideFolder(folder, Numbered(name, n));
        if (!path) return std::nullopt;
        if (Exists(*path)) continue;
        const std::string partialPath = *path + ".part";
        partial.fd = open(partialPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (partial.fd >= 0) {
            partial.path = partialPath;
            return path;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Renames without replacing: false with errno EEXIST when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without that rename: looked at just before.
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Gives the complete partial file its name, or the next free numbered one when a file took that name
// meanwhile. The path it got, or nothing.
std::optional<std::string> Publish(PartialFile& partial, const std::string& path, const std::string& folder,
                                   const std::string& name) {
    close(partial.fd);
    partial.fd = -1;
    std::optional<std::string> target = path;
    for (int n = 2; target; ++n) {
        if (RenameNoReplace(partial.path, *target)) {
            partial.path.clear();
            return target;
        }
        if (errno != EEXIST || n >= 10000) return std::nullopt;
        target = InsideFolder(folder, Numbered(name, n));
    }
    return std::nullopt;
}

// "scheme://host:port", the port filled in from the scheme; empty for an address without a host.
std::string Origin(const QUrl& url) {
    if (url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + "://" + url.host().toLower() + ":" + QString::number(port)).toStdString();
}

bool IsWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The first byte and the complete length (-1 for "*") of "bytes FIRST-LAST/LENGTH".
bool ParseContentRange(const QByteArray& header, int64_t& first, int64_t& length) {
    const QByteArray value = header.trimmed();
    const qsizetype dash = value.indexOf('-'), slash = value.indexOf('/');
    if (!value.toLower().startsWith("bytes ") || dash < 0 || slash < dash) return false;
    bool ok = false;
    first = value.mid(6, dash - 6).trimmed().toLongLong(&ok);
    if (!ok) return false;
    const QByteArray complete = value.mid(slash + 1).trimmed();
    length = complete == "*" ? -1 : complete.toLongLong(&ok);
    return ok;
}

// The realm of the Basic challenge in a WWW-Authenticate header; false when no challenge is Basic.
bool BasicRealm(const QByteArray& header, std::string& realm) {
    const QByteArray lower = header.toLower();
    const auto boundary = [&](qsizetype i) { return i < 0 || i >= lower.size() || !std::isalnum(uchar(lower[i])); };
    qsizetype at = lower.indexOf("basic");
    while (at >= 0 && !(boundary(at - 1) && boundary(at + 5))) at = lower.indexOf("basic", at + 1);
    if (at < 0) return false;
    realm.clear();
    const qsizetype key = lower.indexOf("realm=", at);
    if (key < 0) return true;
    qsizetype i = key + 6;
    if (i < header.size() && header[i] == '"') {
        for (++i; i < header.size() && header[i] != '"'; ++i) {
            if (header[i] == '\\' && i + 1 < header.size()) ++i;
            realm += header[i];
        }
    } else {
        for (; i < header.size() && header[i] != ',' && !std::isspace(uchar(header[i])); ++i) realm += header[i];
    }
    return true;
}

QNetworkRequest MakeRequest(const QUrl& url, const std::string& referrer, int64_t from,
                            const Credentials* credentials) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kStallTimeoutMs);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setRawHeader("Accept", "*/*");
    // The bytes as stored: a compressed answer would match neither its announced length nor a range.
    request.setRawHeader("Accept-Encoding", "identity");
    const bool plainReferrer =
        std::none_of(referrer.begin(), referrer.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7F; });
    if (!referrer.empty() && plainReferrer) request.setRawHeader("Referer", QByteArray::fromStdString(referrer));
    if (from > 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(qint64(from)) + "-");
    if (credentials) {
        const QByteArray pair = QByteArray::fromStdString(credentials->user + ":" + credentials->password);
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    return request;
}

// What one request brought.
struct Answer {
    int status = 0;            // HTTP status, 0 when none came
    int64_t total = -1;        // the complete length announced, -1 when unknown
    bool stopped = false;
    bool writeFailed = false;
    bool rangeMismatch = false;  // a 206 that does not continue the partial file
    bool networkError = false;
    std::string errorText;
    QByteArray location, challenge;
};

// Sends one request and writes a 200 or 206 answer's body into the partial file (a 200 from the start,
// a 206 after what it holds), in an event loop of the calling thread.
Answer Fetch(QNetworkAccessManager& manager, const QNetworkRequest& request, PartialFile& partial,
             const DownloadHooks& hooks) {
    Answer answer;
    QEventLoop loop;
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    const auto stopNow = [&] { return hooks.stopRequested && hooks.stopRequested(); };
    bool begun = false, writing = false;
    // The head, looked at once before the first bytes: whether they go into the file, and where.
    const auto begin = [&] {
        if (begun) return;
        begun = true;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (answer.status == 200) {
            // A whole body, also when a range was asked for and ignored.
            if (partial.size > 0 && !partial.Restart()) answer.writeFailed = true;
            answer.total = length.isValid() ? length.toLongLong() : -1;
            writing = !answer.writeFailed;
        } else if (answer.status == 206) {
            int64_t first = 0;
            if (!ParseContentRange(reply->rawHeader("Content-Range"), first, answer.total) || first != partial.size) {
                answer.rangeMismatch = true;
            } else {
                if (answer.total < 0 && length.isValid()) answer.total = first + length.toLongLong();
                writing = true;
            }
        }
        if (answer.writeFailed || answer.rangeMismatch) reply->abort();
    };
    std::vector<char> block(kBlockSize);
    const auto take = [&] {
        begin();
        if (!reply->isOpen()) return;  // aborted
        if (!writing) {
            reply->readAll();
            return;
        }
        while (writing) {
            const qint64 n = reply->read(block.data(), qint64(block.size()));
            if (n <= 0) break;
            if (!partial.Append(block.data(), n)) {
                answer.writeFailed = true;
                writing = false;
                reply->abort();
                return;
            }
            if (hooks.progress) hooks.progress(partial.size, answer.total);
            if (stopNow()) {
                answer.stopped = true;
                writing = false;
                reply->abort();
            }
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        take();
        loop.quit();
    });
    // A stalled server sends no blocks: the stop is also looked for on a timer.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!stopNow()) return;
        answer.stopped = true;
        writing = false;
        reply->abort();
    });
    if (hooks.stopRequested) poll.start(kStopPollMs);
    if (!reply->isFinished()) loop.exec();
    poll.stop();
    take();

    if (answer.stopped || answer.writeFailed || answer.rangeMismatch) return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        answer.networkError = true;
        answer.errorText = reply->errorString().toStdString();
    }
    answer.location = reply->rawHeader("Location");
    answer.challenge = reply->rawHeader("WWW-Authenticate");
    return answer;
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DownloadResult Download(const DownloadRequest& request, const DownloadHooks& hooks) {
    DownloadResult result;
    result.credentialsHost = request.credentialsHost;
    result.credentials = request.credentials;
    const auto finish = [&](DownloadStatus status, const std::string& error) {
        result.status = status;
        result.error = error;
        return result;
    };
    if (!IsWebAddress(request.url)) return finish(DownloadStatus::Failed, "not an http or https address");
    QUrl url(QString::fromStdString(request.url));
    if (!url.isValid() || !IsWebScheme(url)) return finish(DownloadStatus::Failed, "not a valid web address");
    // A name and password written in the address are never sent: credentials go in a header, to their
    // host only.
    url.setUserInfo(QString());

    const std::string name = SafeDownloadName(request.url);
    PartialFile partial;
    const auto path = ClaimName(request.folder, name, partial);
    if (!path) return finish(DownloadStatus::Failed, "cannot create a file in the destination folder");

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager manager;
    // Where the credentials held were entered; they go to no other scheme, host or port.
    std::string heldOrigin = Origin(QUrl(QString::fromStdString(request.credentialsHost)));
    std::string error = "no answer";
    for (int attempt = 0, redirects = 0; attempt < kAttempts; ++attempt) {
        if (hooks.stopRequested && hooks.stopRequested()) return finish(DownloadStatus::Stopped, "stopped");
        const Credentials* sent = !heldOrigin.empty() && heldOrigin == Origin(url) ? &result.credentials : nullptr;
        const Answer answer = Fetch(manager, MakeRequest(url, request.referrer, partial.size, sent), partial, hooks);
        result.httpStatus = answer.status;
        if (answer.stopped) return finish(DownloadStatus::Stopped, "stopped");
        if (answer.writeFailed) return finish(DownloadStatus::Failed, "cannot write the file");
        if (answer.rangeMismatch) {
            // The server resumed elsewhere: the next attempt starts the file over.
            error = "the server resumed at another offset";
            if (!partial.Restart()) return finish(DownloadStatus::Failed, "cannot write the file");
            continue;
        }
        if (answer.status == 200 || answer.status == 206) {
            if (!answer.networkError && (answer.total < 0 || partial.size == answer.total)) {
                const auto done = Publish(partial, *path, request.folder, name);
                if (!done) return finish(DownloadStatus::Failed, "cannot rename the downloaded file");
                result.path = *done;
                return finish(DownloadStatus::Done, "");
            }
            error = answer.networkError ? answer.errorText : "transfer incomplete";
            if (answer.total >= 0 && partial.size > answer.total && !partial.Restart())
                return finish(DownloadStatus::Failed, "cannot write the file");
            continue;
        }
        if (IsRedirect(answer.status) && !answer.location.isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(answer.location));
            if (!next.isValid() || !IsWebScheme(next))
                return finish(DownloadStatus::Failed, "redirect to a non-web address");
            if (url.scheme().toLower() == QLatin1String("https") && next.scheme().toLower() == QLatin1String("http"))
                return finish(DownloadStatus::Failed, "redirect from https to http refused");
            if (++redirects > kMaxRedirects) return finish(DownloadStatus::Failed, "too many redirects");
            url = next;
            url.setUserInfo(QString());
            --attempt;  // a redirect is no failed attempt
            continue;
        }
        if (answer.status == 401) {
            std::string realm;
            if (!BasicRealm(answer.challenge, realm))
                return finish(DownloadStatus::Failed, "authentication other than Basic asked");
            const auto given =
                hooks.askCredentials ? hooks.askCredentials(url.host().toStdString(), realm) : std::nullopt;
            if (!given) return finish(DownloadStatus::Failed, "authentication required");
            result.credentials = *given;
            result.credentialsHost = heldOrigin = Origin(url);
            error = "authentication refused";
            continue;
        }
        if (answer.status == 416) {
            // The partial file no longer fits what the server has: start over.
            error = "range not satisfiable";
            if (!partial.Restart()) return finish(DownloadStatus::Failed, "cannot write the file");
            continue;
        }
        if (answer.status >= 400 && answer.status < 500)
            return finish(DownloadStatus::Failed, "server answered " + std::to_string(answer.status));
        // Server errors and broken connections are tried again.
        error = answer.status ? "server answered " + std::to_string(answer.status) : answer.errorText;
    }
    return finish(DownloadStatus::Failed, error);
}

}  // namespace

}  // namespace orv

extern "C" __attribute__((visibility("default"))) void OrvelleDownloadFile(const orv::DownloadRequest* request,
                                                                           const orv::DownloadHooks* hooks,
                                                                           orv::DownloadResult* result) {
    *result = orv::Download(*request, *hooks);
}
