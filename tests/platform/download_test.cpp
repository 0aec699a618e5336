#include "platform/download.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSslSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "http_test_server.h"
#include "test_images.h"

namespace orv {
namespace {

using test::HttpAnswer;
using test::HttpTestServer;

// Qt's networking needs an application object; the tests reach their loopback server without a proxy.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[10] = "net_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
[[maybe_unused]] const auto* const qtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

constexpr int64_t kSize = 200000;
constexpr size_t kHalf = 100000;

// A body whose bytes tell their position, so that shifted or doubled bytes show.
std::string Body() {
    std::string body(kSize, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char((i * 7 + i / 251) & 0xFF);
    return body;
}

std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

DownloadRequest Request(const std::string& url, const std::string& folder) {
    DownloadRequest request;
    request.url = url;
    request.folder = folder;
    return request;
}

using Progress = std::vector<std::pair<int64_t, int64_t>>;

DownloadHooks Recording(Progress& progress) {
    DownloadHooks hooks;
    hooks.progress = [&progress](int64_t received, int64_t total) { progress.emplace_back(received, total); };
    return hooks;
}

TEST(DownloadFile, AnswersAndAttempts) {
    const std::string body = Body();
    const HttpAnswer whole{.body = body};
    const HttpAnswer broken{.body = body, .cutAfter = kHalf};
    const HttpAnswer resumedElsewhere{.status = 206,
                                      .headers = {{"Content-Range", "bytes 99990-199999/200000"}},
                                      .body = body.substr(99990)};
    const std::string resume = "bytes=" + std::to_string(kHalf) + "-";
    const struct {
        const char* name;
        std::vector<HttpAnswer> answers;
        DownloadStatus status;
        int httpStatus;
        std::vector<std::string> ranges;  // the Range asked by each request in turn ("" for none)
        int64_t lastTotal;                // the total last reported when done
    } cases[] = {
        {"whole file", {whole}, DownloadStatus::Done, 200, {""}, kSize},
        {"no length announced", {{.body = body, .contentLength = false}}, DownloadStatus::Done, 200, {""}, -1},
        {"resumed after a break", {broken, {.body = body, .honourRange = true}}, DownloadStatus::Done, 206,
         {"", resume}, kSize},
        {"range ignored: rewritten", {broken, whole}, DownloadStatus::Done, 200, {"", resume}, kSize},
        {"resumed elsewhere: started over", {broken, resumedElsewhere, whole}, DownloadStatus::Done, 200,
         {"", resume, ""}, kSize},
        {"always resumed elsewhere", {broken, resumedElsewhere}, DownloadStatus::Failed, 206, {"", resume, "", ""}, 0},
        // (a request repeated after the same broken answer counts once: see HttpRequest::repeated)
        {"broken every time", {broken}, DownloadStatus::Failed, 200, {"", resume}, 0},
        {"redirect followed", {{.status = 302, .headers = {{"Location", "/elsewhere/other.jpg"}}}, whole},
         DownloadStatus::Done, 200, {"", ""}, kSize},
        {"redirect to another scheme refused", {{.status = 302, .headers = {{"Location", "ftp://127.0.0.1/pic.jpg"}}}},
         DownloadStatus::Failed, 302, {""}, 0},
        {"missing", {{.status = 404, .body = "not here"}}, DownloadStatus::Failed, 404, {""}, 0},
        {"server error every time", {{.status = 500, .body = "oops"}}, DownloadStatus::Failed, 500,
         {"", "", "", ""}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server(c.answers);
        const std::string folder = test::TempDir();
        Progress progress;
        const DownloadResult result = DownloadFile(Request(server.Url("/pic.jpg"), folder), Recording(progress));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.httpStatus, c.httpStatus);
        const auto requests = server.Attempts();
        ASSERT_EQ(requests.size(), c.ranges.size());
        for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].Header("range"), c.ranges[i]) << i;
        if (c.status == DownloadStatus::Done) {
            EXPECT_EQ(result.path, folder + "/pic.jpg");
            EXPECT_TRUE(FileText(result.path) == body);
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"pic.jpg"});
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), std::make_pair(kSize, c.lastTotal));
        } else {
            EXPECT_EQ(result.path, "");
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
        }
    }
}

TEST(DownloadFile, SendsItsUserAgentAcceptAndReferrer) {
    HttpTestServer server({{.body = "x"}});
    const std::string folder = test::TempDir();
    DownloadRequest referred = Request(server.Url("/a.jpg"), folder);
    referred.referrer = "http://example.org/page.html";
    DownloadFile(referred, {});
    DownloadFile(Request(server.Url("/b.jpg"), folder), {});
    const auto requests = server.Attempts();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("user-agent"), "Mozilla/4.6 [ja] (WinNT; I)");
    EXPECT_EQ(requests[0].Header("accept"), "*/*");
    EXPECT_EQ(requests[0].Header("referer"), "http://example.org/page.html");
    EXPECT_EQ(requests[1].Header("referer"), "");
}

TEST(DownloadFile, AsksForBasicCredentialsForTheHostAndSendsThemAsAHeader) {
    HttpTestServer server(
        {{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=\"Stereo photos\""}}, .body = "no"},
         {.body = "image"}});
    const std::string folder = test::TempDir();
    std::vector<std::pair<std::string, std::string>> asked;
    DownloadHooks hooks;
    hooks.askCredentials = [&](const std::string& host, const std::string& realm) {
        asked.emplace_back(host, realm);
        return std::optional<Credentials>(Credentials{"alice", "s3cr:et"});
    };
    // A name and password written in the address are not sent, in the address or otherwise.
    const std::string url = "http://mallory:secret@127.0.0.1:" + std::to_string(server.Port()) + "/pic.jpg";
    const DownloadResult result = DownloadFile(Request(url, folder), hooks);

    EXPECT_EQ(result.status, DownloadStatus::Done);
    EXPECT_EQ(FileText(folder + "/pic.jpg"), "image");
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"127.0.0.1", "Stereo photos"}}));
    const auto requests = server.Attempts();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("authorization"), "");
    EXPECT_EQ(requests[1].Header("authorization"), "Basic YWxpY2U6czNjcjpldA==");  // alice:s3cr:et
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, "/pic.jpg");
        EXPECT_EQ(request.Header("host").find('@'), std::string::npos);
    }
    EXPECT_EQ(result.credentialsHost, "http://127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(result.credentials.user, "alice");
    EXPECT_EQ(result.credentials.password, "s3cr:et");
}

TEST(DownloadFile, FailsOnAnUnansweredChallenge) {
    const struct {
        const char* challenge;
        bool hook;
        int asked;
    } cases[] = {
        {"Basic realm=photos", true, 1},                    // the user gives up
        {"Basic realm=photos", false, 0},                   // nobody to ask
        {"Digest realm=\"photos\", nonce=\"1\"", true, 0},  // not a challenge this program answers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.challenge);
        HttpTestServer server({{.status = 401, .headers = {{"WWW-Authenticate", c.challenge}}, .body = "no"}});
        const std::string folder = test::TempDir();
        int asked = 0;
        DownloadHooks hooks;
        if (c.hook)
            hooks.askCredentials = [&](const std::string&, const std::string&) {
                ++asked;
                return std::optional<Credentials>();
            };
        const DownloadResult result = DownloadFile(Request(server.Url("/pic.jpg"), folder), hooks);
        EXPECT_EQ(result.status, DownloadStatus::Failed);
        EXPECT_EQ(result.httpStatus, 401);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(server.Attempts().size(), 1u);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
    }
}

TEST(DownloadFile, SendsHeldCredentialsOnlyWhereTheyWereEntered) {
    HttpTestServer server({{.body = "image"}});
    const std::string port = std::to_string(server.Port());
    const std::string otherPort = std::to_string(server.Port() == 65535 ? 1 : server.Port() + 1);
    const std::pair<std::string, bool> cases[] = {
        {"http://127.0.0.1:" + port, true},       {"HTTP://127.0.0.1:" + port + "/", true},
        {"https://127.0.0.1:" + port, false},     {"http://127.0.0.1:" + otherPort, false},
        {"http://localhost:" + port, false},      {"127.0.0.1", false},
        {"", false},
    };
    for (const auto& [held, sent] : cases) {
        SCOPED_TRACE(held);
        const size_t before = server.Attempts().size();
        DownloadRequest request = Request(server.Url("/pic.jpg"), test::TempDir());
        request.credentialsHost = held;
        request.credentials = {"bob", "pw"};
        const DownloadResult result = DownloadFile(request, {});
        EXPECT_EQ(result.status, DownloadStatus::Done);
        const auto requests = server.Attempts();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().Header("authorization"), sent ? "Basic Ym9iOnB3" : "");  // bob:pw
    }
}

// The server sends a little of a large file, then nothing more.
HttpAnswer Stalling() { return {.body = Body(), .cutAfter = 1000, .hang = true}; }

TEST(DownloadFile, StopAfterABlockRemovesThePartialFile) {
    HttpTestServer server({Stalling()});
    const std::string folder = test::TempDir();
    bool stop = false;
    DownloadHooks hooks;
    hooks.progress = [&](int64_t, int64_t) { stop = true; };
    hooks.stopRequested = [&] { return stop; };
    const DownloadResult result = DownloadFile(Request(server.Url("/pic.jpg"), folder), hooks);
    EXPECT_EQ(result.status, DownloadStatus::Stopped);
    EXPECT_EQ(server.Attempts().size(), 1u);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
}

TEST(DownloadFile, StopsAStalledTransferRunOnAnotherThread) {
    HttpTestServer server({Stalling()});
    const std::string folder = test::TempDir();
    std::atomic<bool> received{false}, returned{false}, stop{false};
    DownloadHooks hooks;
    hooks.progress = [&](int64_t, int64_t) { received = true; };
    hooks.stopRequested = [&] { return stop.load(); };
    DownloadResult result;
    std::thread worker([&] {
        result = DownloadFile(Request(server.Url("/pic.jpg"), folder), hooks);
        returned = true;
    });
    while (!received && !returned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    worker.join();
    EXPECT_EQ(result.status, DownloadStatus::Stopped);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
}

TEST(DownloadFile, NeverWritesIntoAFileThatWasThere) {
    const std::string body = Body();
    HttpTestServer server({{.body = body, .cutAfter = kHalf}, {.body = body, .honourRange = true}});
    const std::string folder = test::TempDir();
    test::WriteBytes(folder + "/pic.jpg", {'o', 'l', 'd'});
    test::WriteBytes(folder + "/pic (2).jpg.part", {'s', 't', 'a', 'l', 'e'});
    const DownloadResult result = DownloadFile(Request(server.Url("/pic.jpg"), folder), {});
    EXPECT_EQ(result.status, DownloadStatus::Done);
    EXPECT_EQ(result.path, folder + "/pic (3).jpg");
    EXPECT_EQ(server.Attempts().back().Header("range"), "bytes=" + std::to_string(kHalf) + "-");
    EXPECT_TRUE(FileText(result.path) == body);
    EXPECT_EQ(FileText(folder + "/pic.jpg"), "old");
    EXPECT_EQ(FileText(folder + "/pic (2).jpg.part"), "stale");
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"pic (2).jpg.part", "pic (3).jpg", "pic.jpg"}));
}

TEST(DownloadFile, RefusesAddressesOtherThanHttpAndHttps) {
    HttpTestServer server({{.body = "image"}});
    const std::string port = std::to_string(server.Port());
    const std::string urls[] = {"ftp://127.0.0.1:" + port + "/pic.jpg", "file:///etc/hostname",
                                "127.0.0.1:" + port + "/pic.jpg", "http:///pic.jpg"};
    for (const std::string& url : urls) {
        const std::string folder = test::TempDir();
        EXPECT_EQ(DownloadFile(Request(url, folder), {}).status, DownloadStatus::Failed) << url;
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{}) << url;
    }
    EXPECT_EQ(server.Attempts().size(), 0u);
}

TEST(DownloadFile, HttpsIsRequestedOverTls) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS back end here";
    HttpTestServer server({{.body = "image"}});
    const std::string folder = test::TempDir();
    const DownloadResult result =
        DownloadFile(Request("https://127.0.0.1:" + std::to_string(server.Port()) + "/pic.jpg", folder), {});
    EXPECT_EQ(result.status, DownloadStatus::Failed);
    const auto requests = server.Attempts();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) EXPECT_TRUE(request.tls) << request.method << " " << request.target;
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace orv
