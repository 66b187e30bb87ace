#include "platform/web/Web.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/Eventually.h"
#include "common/ProcessFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "platform/backend/HttpClient.h"
#include "platform/web/Network.h"

extern char** environ;

using qe::Web;
using qe::WebResult;
using Kind = qe::WebResult::Kind;
using namespace std::chrono_literals;

namespace {

// A loopback socket bound to a free port. Listening, it accepts and then either answers every
// request with bytes that are not HTTP or keeps the connection open without a word; not
// listening, every connection to it is refused.
class RawServer {
  public:
    enum Mode { Garbage, Silent, Refuse };
    explicit RawServer(Mode mode) : mode_(mode) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (mode == Refuse) return;
        listen(fd_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : clients_) close(c);
        close(fd_);
    }
    int accepted() const { return accepted_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            if (mode_ == Garbage) {
                char buf[4096];
                pollfd pc{c, POLLIN, 0};
                if (poll(&pc, 1, 2000) > 0) (void)!read(c, buf, sizeof buf);
                const char junk[] = "\x01\x02 this is not a reply \xff\r\n\r\n";
                (void)!write(c, junk, sizeof junk - 1);
                close(c);
            } else {
                clients_.push_back(c);
            }
            ++accepted_;
        }
    }

    Mode mode_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

class WebTest : public quillo_test::ProcessFixture {
  protected:
    static void SetUpTestSuite() {
        server_ = new httplib::Server;
        auto& s = *server_;
        s.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-First", "1");
            res.set_header("X-Second", "two words");
            res.set_content("hello", "text/plain");
        });
        s.Get("/redirect",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
        s.Get("/loop",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        s.Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        s.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        s.Get("/image", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Accept-Seen", req.get_header_value("Accept"));
            res.set_content(std::string(kImage, sizeof kImage - 1), "image/png");
        });
        s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(formMutex_);
            formBody_ = req.body;
            formType_ = req.get_header_value("Content-Type");
            res.set_content("stored", "text/plain");
        });
        s.Post("/form-then-redirect",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
        port_ = s.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = new std::thread([] { server_->listen_after_bind(); });
    }
    static void TearDownTestSuite() {
        server_->stop();
        thread_->join();
        delete thread_;
        delete server_;
    }
    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Runs engine frames until the request completes; bounded, since the network is real.
    WebResult await(const qe::Async<WebResult>& a) {
        quillo_test::eventually(
            "the request to complete", [&] { return a.ready(); }, [&] { engine_.frame(); });
        return a.ready() ? a.get() : WebResult{};
    }

    static std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (auto& l : qe::Log::take())
            if (l.level == qe::LogLevel::Warning) out.push_back(l.text);
        return out;
    }

    static constexpr char kImage[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x00binary";
    static inline httplib::Server* server_ = nullptr;
    static inline std::thread* thread_ = nullptr;
    static inline int port_ = 0;
    static inline std::mutex formMutex_;
    static inline std::string formBody_, formType_;

    qe::Engine engine_;
};

TEST_F(WebTest, ResponsesMapToResultKinds) {
    struct Case {
        std::string path;
        Kind kind;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {"/ok", Kind::Success, 200, "hello"},       {"/redirect", Kind::Success, 200, "hello"},
        {"/missing", Kind::ProtocolError, 404, ""}, {"/fail", Kind::ProtocolError, 500, "boom"},
        {"/loop", Kind::ProtocolError, 302, ""},
    };
    for (const auto& c : cases) {
        WebResult r = await(Web::get(url(c.path)));
        EXPECT_EQ(r.kind, c.kind) << c.path << " " << r.error;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.ok(), r.error.empty()) << c.path;
    }
}

TEST_F(WebTest, HeadersAreThoseOfTheFinalResponseInOrder) {
    WebResult r = await(Web::get(url("/redirect")));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.header("location"), "");
    EXPECT_EQ(r.header("x-second"), "two words");
    EXPECT_EQ(r.contentType, "text/plain");
    std::vector<std::string> ours;
    for (auto& [k, v] : r.headers)
        if (k.rfind("X-", 0) == 0) ours.push_back(k);
    EXPECT_EQ(ours, (std::vector<std::string>{"X-First", "X-Second"}));
}

TEST_F(WebTest, FailuresWithoutAnHttpAnswer) {
    RawServer garbage(RawServer::Garbage), silent(RawServer::Silent), refused(RawServer::Refuse);
    qe::Settings::set("WebTimeoutSeconds", "0.3");
    struct Case {
        std::string url;
        Kind kind;
    };
    const Case cases[] = {
        {refused.url("/x"), Kind::ConnectionError},
        {silent.url("/x"), Kind::ConnectionError},  // times out
        {garbage.url("/x"), Kind::DataProcessingError},
        {"not a url", Kind::DataProcessingError},
        {"", Kind::DataProcessingError},
        {"file:///etc/hostname", Kind::DataProcessingError},
        {"ftp://127.0.0.1:1/x", Kind::DataProcessingError},
        {url("/tofile"), Kind::DataProcessingError},  // a redirect may not leave http
    };
    for (const auto& c : cases) {
        WebResult r = await(Web::get(c.url));
        EXPECT_EQ(r.kind, c.kind) << c.url << ": " << r.error;
        EXPECT_FALSE(r.error.empty()) << c.url;
        EXPECT_TRUE(r.body.empty()) << c.url;
    }
}

TEST_F(WebTest, FailedRequestsAreLoggedWithoutQueryOrUserInfo) {
    RawServer refused(RawServer::Refuse);
    await(Web::get(url("/ok?token=SECRET1")));
    EXPECT_TRUE(warnings().empty());  // success logs nothing

    await(Web::get(url("/missing?idToken=SECRET2&x=1#frag")));
    await(Web::get("http://player:SECRET3@127.0.0.1:" + refused.url("/gone?SECRET4").substr(17)));
    auto lines = warnings();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(url("/missing") + " failed: ProtocolError"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(refused.url("/gone") + " failed: ConnectionError"), std::string::npos)
        << lines[1];
    for (auto& l : lines) {
        EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
        EXPECT_EQ(l.find("player"), std::string::npos) << l;
    }
}

TEST_F(WebTest, FormBodyIsTheStandardEncodingInFieldOrder) {
    const Web::Fields fields = {
        {"name", "Ali Veli"}, {"q", "a&b=c"},          {"tr", "ığüşöç"},  {"empty", ""},
        {"sym", "*-._~+%"},   {"key with space", "1"}, {"a", "second a"}, {"a", "again"},
    };
    const std::string expected =
        "name=Ali+Veli&q=a%26b%3Dc&tr=%C4%B1%C4%9F%C3%BC%C5%9F%C3%B6%C3%A7&empty=&sym=*-._%7E%2B%25"
        "&key+with+space=1&a=second+a&a=again";
    EXPECT_EQ(Web::formEncode(fields), expected);

    WebResult r = await(Web::postForm(url("/form"), fields));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, "stored");
    std::lock_guard lock(formMutex_);
    EXPECT_EQ(formBody_, expected);
    EXPECT_EQ(formType_, "application/x-www-form-urlencoded");
}

TEST_F(WebTest, FormPostFollowsARedirect) {
    WebResult r = await(Web::postForm(url("/form-then-redirect"), {{"k", "v"}}));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, "hello");
}

TEST_F(WebTest, ImageDownloadGivesBytesAndContentType) {
    WebResult r = await(Web::downloadImage(url("/image")));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, std::string(kImage, sizeof kImage - 1));
    EXPECT_EQ(r.contentType, "image/png");
    EXPECT_NE(r.header("X-Accept-Seen").find("image/"), std::string::npos);
}

TEST_F(WebTest, CompletionRunsOnTheMainThreadDuringAFrame) {
    const auto mainThread = std::this_thread::get_id();
    auto a = Web::get(url("/ok"));
    bool ran = false;
    a.then([&](const WebResult& r) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        EXPECT_TRUE(r.ok());
        ran = true;
    });
    // Nothing completes outside a frame, however long the worker has been done.
    ASSERT_TRUE(qe::Network::settle());
    EXPECT_FALSE(ran);
    engine_.frame();
    EXPECT_TRUE(ran);
}

TEST_F(WebTest, ARequestWhoseOwnerIsGoneDeliversNothing) {
    auto alive = std::make_shared<int>(1);
    auto gone = std::make_shared<int>(2);
    bool aliveRan = false, goneRan = false;
    auto a = Web::get(url("/ok"), alive);
    auto b = Web::get(url("/ok"), gone);
    a.then([&](const WebResult&) { aliveRan = true; });
    b.then([&](const WebResult&) { goneRan = true; });
    gone.reset();
    ASSERT_TRUE(qe::Network::settle());
    ASSERT_EQ(qe::Network::inFlight(), 0u);
    engine_.frame();
    EXPECT_TRUE(aliveRan);
    EXPECT_FALSE(goneRan);
    EXPECT_FALSE(b.ready());
}

// The way game code uses a request: awaited in a routine of a component that owns it.
struct Fetcher : qe::ComponentT<Fetcher> {
    static constexpr const char* kTypeName = "Fetcher";
    static inline int delivered = 0;
    static inline std::string body;
    qe::Routine fetch(std::string url) {
        WebResult r = co_await Web::get(url, weak_from_this());
        ++delivered;
        body = r.body;
    }
};

TEST_F(WebTest, ARoutineAwaitsItsRequestAndStopsWithItsObject) {
    qe::SceneManager::registerScene("w", [](qe::Scene& s) {
        s.create("a").addComponent<Fetcher>();
        s.create("b").addComponent<Fetcher>();
    });
    qe::SceneManager::load("w");
    engine_.frame();
    Fetcher::delivered = 0;
    auto* a = qe::SceneManager::active().find("a")->getComponent<Fetcher>();
    auto* b = qe::SceneManager::active().find("b")->getComponent<Fetcher>();
    b->startRoutine(b->fetch(url("/fail")));
    qe::destroy(&b->object());
    engine_.frame();  // b is gone before its answer can arrive
    a->startRoutine(a->fetch(url("/ok")));
    quillo_test::eventually(
        "an answer", [] { return Fetcher::delivered > 0; }, [&] { engine_.frame(); });
    ASSERT_TRUE(qe::Network::settle());
    engine_.frame();
    EXPECT_EQ(Fetcher::delivered, 1);
    EXPECT_EQ(Fetcher::body, "hello");
}

// A process reset drops what is in flight: nothing asked before it lands after it, and the
// web requests and backend calls stop counting at once.
TEST_F(WebTest, AResetDropsRequestsInFlight) {
    RawServer silent(RawServer::Silent);
    bool webLanded = false, backendLanded = false;
    std::atomic<bool> laterCallCancelled{false};
    Web::get(silent.url("/hang")).then([&](const WebResult&) { webLanded = true; });
    auto& client = quillo::backend::HttpClient::shared();
    client.send({"GET", silent.url("/v1/ping")}, [&](quillo::backend::HttpResponse r) {
        if (!r.canceled) qe::MainThread::post([&] { backendLanded = true; });
    });
    // A chain of calls (refresh the token, then send) stops at the reset too.
    client.post([&]() -> quillo::backend::LaneTask<> {
        // Named requests: g++ 12 frees a braced temporary in co_await twice.
        quillo::backend::HttpRequest refresh{"GET", silent.url("/v1/auth/token")};
        quillo::backend::HttpRequest then{"GET", url("/ok")};
        co_await client.request(refresh);
        laterCallCancelled = (co_await client.request(then)).canceled;
    });
    quillo_test::eventually("three connections", [&] { return silent.accepted() >= 3; });
    ASSERT_EQ(silent.accepted(), 3) << "the requests reach the server";
    EXPECT_GT(qe::Network::inFlight(), 0u);

    quillo_test::resetProcess();
    EXPECT_EQ(qe::Network::inFlight(), 0u);
    EXPECT_TRUE(laterCallCancelled);
    for (int i = 0; i < 5; ++i) engine_.frame();
    EXPECT_FALSE(webLanded);
    EXPECT_FALSE(backendLanded);
}

// Run only as a child process by the test below: leaves one request hanging and exits.
using WebChild = quillo_test::ProcessFixture;

TEST_F(WebChild, DISABLED_ExitWithARequestInFlight) {
    const char* hang = std::getenv("QUILLO_WEB_HANG_URL");
    const char* refused = std::getenv("QUILLO_WEB_REFUSED_URL");
    ASSERT_TRUE(hang && refused);
    Web::get(hang);
    // Once a later request has completed, the worker has started the first one.
    auto probe = Web::get(refused);
    ASSERT_TRUE(quillo_test::eventually(
        "the later request", [&] { return probe.ready(); }, [] { qe::MainThread::drain(); }));
    ASSERT_EQ(qe::Network::inFlight(), 1u);
    std::exit(0);
}

TEST(WebShutdown, ProcessExitsPromptlyWithARequestInFlight) {
    RawServer silent(RawServer::Silent), refused(RawServer::Refuse);
    std::string hangEnv = "QUILLO_WEB_HANG_URL=" + silent.url("/hang");
    std::string refusedEnv = "QUILLO_WEB_REFUSED_URL=" + refused.url("/x");
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(hangEnv.data());
    envp.push_back(refusedEnv.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=WebChild.DISABLED_ExitWithARequestInFlight";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {const_cast<char*>("test_web"), filter.data(), alsoDisabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    pid_t done = 0;
    // 10 s at most: the request's own timeout is 15.
    if (!quillo_test::eventually("the child to exit",
                                 [&] { return (done = waitpid(pid, &status, WNOHANG)) != 0; },
                                 {.deadline = 10s, .poll = 10ms})) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return;
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    quillo_test::eventually("the connection", [&] { return silent.accepted() > 0; });
    EXPECT_EQ(silent.accepted(), 1);  // the request was really open when the child exited
}

}  // namespace
