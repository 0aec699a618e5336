// A loopback HTTP/1.1 server for the download tests: it gives scripted answers in turn, one request per
// connection, and records what each request asked.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orv::test {

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers = {};  // sent as given
    std::string body = {};
    bool contentLength = true;  // announces the whole body's length, also when the sending is cut short
    bool honourRange = false;   // answers "Range: bytes=N-" with a 206 and the body from byte N
    size_t cutAfter = std::string::npos;  // sends only this many bytes of the body, then...
    bool hang = false;                    // ...keeps the connection open without sending (else closes it)
};

struct HttpRequest {
    bool tls = false;  // the connection opened with a TLS handshake instead of a request
    std::string method, target;
    std::map<std::string, std::string> headers;  // names in lower case
    // The same request again just after an answer that the server ended by closing the connection:
    // the client library at times sends one again by itself then. It gets the same answer as before,
    // without moving on in the script.
    bool repeated = false;

    std::string Header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

class HttpTestServer {
public:
    // Listens on 127.0.0.1, on a port the system chooses. The answers are given in turn; the last one
    // answers every request after it.
    explicit HttpTestServer(std::vector<HttpAnswer> answers);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port><path>"
    std::string Url(const std::string& path) const;
    // Every request received, repeats included.
    std::vector<HttpRequest> Requests() const;
    // The requests less the repeats: those the client meant to send.
    std::vector<HttpRequest> Attempts() const;

private:
    void Serve();
    bool ReadRequest(int connection, HttpRequest& request);
    void Answer(int connection, const HttpRequest& request, const HttpAnswer& answer);
    bool WaitReadable(int fd, int timeoutMs = -1);  // false when the server is stopping, or on timeout

    std::vector<HttpAnswer> answers_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // written to when the server stops
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

}  // namespace orv::test
