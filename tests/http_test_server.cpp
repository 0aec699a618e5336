#include "http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace orv::test {

namespace {

// How long the server waits for the client to close first, when it is the one to end an answer.
constexpr int kLingerMs = 200;

// Codes missing from this switch still get a reason phrase: the generic "Status".
const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Status";
    }
}

// Loops because send may take only part of the data. It gives up silently on an error or a zero
// return. MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
// process.
void SendAll(int fd, const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += size_t(n);
    }
}

// Strips spaces and tabs at both ends, so " a b\t" gives "a b". Text that is all blanks gives an
// empty string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The answer's end is the connection's: its length is not announced, or it is cut short.
bool EndsWithTheConnection(const HttpAnswer& answer) {
    // For example, contentLength false, or cutAfter 10 on a 20-byte body; with the default
    // cutAfter of npos, nothing is cut.
    return !answer.contentLength || answer.cutAfter < answer.body.size();
}

// The repeated flag is left out, and headers are compared in full, so a retry that differs in any
// header counts as a new attempt.
bool SameRequest(const HttpRequest& a, const HttpRequest& b) {
    return a.tls == b.tls && a.method == b.method && a.target == b.target && a.headers == b.headers;
}

}  // namespace

HttpTestServer::HttpTestServer(std::vector<HttpAnswer> answers) : answers_(std::move(answers)) {
    // Port 0 lets the system choose a free port, which getsockname then reads back into address.
    // Any failure aborts, because no test can run without the server.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0)
        std::abort();
    port_ = ntohs(address.sin_port);
    // Started last, once port_, listener_ and wake_ are set, since Serve reads them.
    thread_ = std::thread([this] { Serve(); });
}

// The byte is never read, so the pipe stays readable and every later WaitReadable also fails. The
// thread is joined before the descriptors are closed, so Serve never polls a closed descriptor.
HttpTestServer::~HttpTestServer() {
    (void)!write(wake_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<HttpRequest> HttpTestServer::Attempts() const {
    std::vector<HttpRequest> attempts = Requests();
    attempts.erase(std::remove_if(attempts.begin(), attempts.end(), [](const HttpRequest& r) { return r.repeated; }),
                   attempts.end());
    return attempts;
}

// Retries on EINTR. A readable wake pipe wins even when fd is also ready, and a timeout (poll
// returning 0) also gives false.
bool HttpTestServer::WaitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready;
    while ((ready = poll(fds, 2, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready > 0 && !(fds[1].revents & POLLIN);
}

void HttpTestServer::Serve() {
    size_t next = 0;
    const HttpAnswer* previous = nullptr;
    HttpRequest previousRequest;
    // Ends only when the wake pipe is written. A failed accept just waits for the next connection.
    while (WaitReadable(listener_)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        HttpRequest request;
        if (ReadRequest(connection, request)) {
            request.repeated = previous && EndsWithTheConnection(*previous) && SameRequest(request, previousRequest);
            // The index is clamped, so with 2 answers the third and later requests all get
            // answers_[1]. The pointer stays valid because answers_ never changes after
            // construction.
            if (!request.repeated) previous = &answers_[std::min(next++, answers_.size() - 1)];
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            // A TLS handshake is recorded and takes its answer from the script, but gets no reply:
            // the connection is just closed.
            if (!request.tls) Answer(connection, request, *previous);
            previousRequest = request;
        }
        close(connection);
    }
}

// The request's head; a TLS handshake (a record of type 22) is taken as such and left unanswered.
bool HttpTestServer::ReadRequest(int connection, HttpRequest& request) {
    std::string head;
    // Keeps reading until the blank line that ends the head. It fails on stop, end of stream or a
    // read error.
    while (head.find("\r\n\r\n") == std::string::npos) {
        char buffer[4096];
        if (!WaitReadable(connection)) return false;
        const ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) return false;
        head.append(buffer, size_t(n));
        // Checked on the first byte, right after the first read; a plain HTTP request never starts
        // with byte 0x16.
        if (head[0] == 0x16) {
            request.tls = true;
            return true;
        }
    }
    // Drops the blank line and anything after it, so any request body is ignored.
    head.resize(head.find("\r\n\r\n"));
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    request.method = line.substr(0, line.find(' '));
    // The target is what lies between the first and last spaces, so "GET /a HTTP/1.1" gives method
    // "GET" and target "/a".
    request.target = line.substr(request.method.size() + 1, line.rfind(' ') - request.method.size() - 1);
    // The last header line has no CRLF after it, so lineEnd becomes npos and the loop ends after
    // that line.
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string field =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        std::string name = field.substr(0, colon);
        // Names are lower-cased for Header(); a repeated field keeps its last value.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        request.headers[name] = Trimmed(field.substr(colon + 1));
    }
    return true;
}

void HttpTestServer::Answer(int connection, const HttpRequest& request, const HttpAnswer& answer) {
    int status = answer.status;
    std::string body = answer.body;
    std::string fields;
    const std::string range = request.Header("range");
    // Only the "bytes=N-" form is honoured. strtoull stops at the '-'.
    if (answer.honourRange && range.rfind("bytes=", 0) == 0) {
        const size_t from = std::strtoull(range.c_str() + 6, nullptr, 10);
        // For example, body "hello" with "Range: bytes=2-" gives a 206, "Content-Range: bytes
        // 2-4/5" and the body "llo". An N at or past the end leaves the status and the whole body
        // unchanged.
        if (from < body.size()) {
            status = 206;
            fields += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                      std::to_string(body.size()) + "\r\n";
            body.erase(0, from);
        }
    }
    for (const auto& [name, value] : answer.headers) fields += name + ": " + value + "\r\n";
    // This is the length of the whole body, or of the range, even when cutAfter sends fewer bytes.
    // A client therefore sees a short body.
    if (answer.contentLength) fields += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    SendAll(connection, "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + fields +
                            "Connection: close\r\n\r\n" + body.substr(0, answer.cutAfter));
    // The connection stays open until the client closes it (it has read the whole answer, or given up)
    // or the server stops; else it is closed after a moment, once the client has read what was sent.
    char buffer[256];
    // Any data the client sends is read and dropped. The loop ends when read returns 0 (the client
    // closed), on timeout, or on stop.
    while (WaitReadable(connection, answer.hang ? -1 : kLingerMs) && read(connection, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace orv::test
