#pragma once
// A backend on a loopback port with a cheap password cost and a clock the test moves.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "server/Admin.h"
#include "server/EmbeddedServer.h"
#include "server/store/JsonTree.h"
#include "tests/server/PgSchema.h"

namespace quillo::server::test {

inline std::string tempDir(const std::string& name) {
    // The random suffix keeps test processes that run side by side out of each other's folders.
    auto dir = std::filesystem::temp_directory_path() /
               ("quillo-" + name + "-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The clock pointer is kept and read at each call, so the atomic must outlive the server. Null
// leaves the configuration's default clock in place.
inline ServerConfig cheapConfig(std::atomic<int64_t>* clock) {
    ServerConfig c;
    c.passwordOpsLimit = 1;
    c.passwordMemLimit = 8192;
    c.threads = 8;
    c.fullSync = false;
    if (clock) c.clock = [clock] { return clock->load(); };
    return c;
}

// The store of the backend whose folder this is: SQLite in the folder, or with
// QUILLO_TEST_STORE set, a PostgreSQL schema of its own (named in the folder's store-url).
inline std::string storeUrl(const std::string& dir) {
    // A missing file or an empty first line falls through to SQLite.
    std::ifstream in(dir + "/store-url");
    std::string url;
    if (in && std::getline(in, url) && !url.empty()) return url;
    return "sqlite:" + dir + "/backend.sqlite";
}

// The admin command on the store of the backend whose folder this is; what it printed, output
// and errors together, in `out`.
inline int runAdminOn(const std::string& dir, std::vector<std::string> args,
                      std::string* out = nullptr) {
    std::ostringstream o, e;
    args.insert(args.begin(), {"--store", storeUrl(dir)});
    int rc = runAdmin(args, o, e);
    if (out) *out = o.str() + e.str();
    return rc;
}

// The text of an outbox message as it went out, its code shown: the store holds the code sealed,
// and only the admin option that reveals codes (with the data folder's key) opens it.
inline std::string revealedText(const std::string& dir, int64_t id) {
    std::ostringstream o, e;
    runAdmin({"--store", storeUrl(dir), "--data-dir", dir, "outbox", "show", std::to_string(id),
              "--reveal-codes"},
             o, e);
    std::string shown = o.str();
    size_t blank = shown.find("\n\n");
    return blank == std::string::npos ? std::string() : shown.substr(blank + 2);
}

inline ServerConfig withTestStore(ServerConfig config, const std::string& dir) {
    std::string cluster = testCluster();
    // A store URL set by the test itself wins over the test cluster.
    if (cluster.empty() || !config.storeUrl.empty()) return config;
    std::filesystem::create_directories(dir);
    std::string url = storeUrl(dir);
    // The sqlite: prefix means that no schema is recorded for this folder yet. A folder that has
    // one keeps it, so a server opened on it later finds the earlier data.
    if (url.rfind("sqlite:", 0) == 0) {
        url = freshSchema(cluster);
        std::ofstream(dir + "/store-url") << url << "\n";
    }
    config.storeUrl = url;
    return config;
}

// A status of 0 means that no HTTP reply came back.
struct Reply {
    int status = 0;
    std::string body;
    // Parsing without exceptions gives a discarded value for a body that is not JSON, which code()
    // then reports as an empty string.
    Json json() const { return Json::parse(body, nullptr, false); }
    std::string code() const {
        Json j = json();
        return j.is_object() && j.contains("error") ? j["error"].value("code", "") : "";
    }
};

class Backend {
  public:
    // The order matters: the server needs the folder, and the client needs the port the server was
    // given.
    explicit Backend(ServerConfig config = cheapConfig(nullptr), std::string dir = {})
        : dir_(dir.empty() ? tempDir("backend") : dir),
          server_(std::make_unique<EmbeddedServer>(dir_, withTestStore(std::move(config), dir_))),
          client_(std::make_unique<httplib::Client>("127.0.0.1", server_->port())) {}
    ~Backend() {
        // The client goes first so that its kept-alive connection is closed before the server
        // stops; the folder goes last, once the server no longer uses it.
        client_.reset();
        server_.reset();
        std::filesystem::remove_all(dir_);
    }
    const std::string& dir() const { return dir_; }
    std::string storeUrl() const { return test::storeUrl(dir_); }
    int port() const { return server_->port(); }
    EmbeddedServer& server() { return *server_; }

    Reply send(const std::string& method, const std::string& path, const std::string& body = {},
               const std::string& token = {}, httplib::Headers headers = {},
               const std::string& type = "application/json") {
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        // Any method other than GET and PUT is sent as a POST.
        httplib::Result r = method == "GET" ? client_->Get(path.c_str(), headers)
                            : method == "PUT"
                                ? client_->Put(path.c_str(), headers, body, type.c_str())
                                : client_->Post(path.c_str(), headers, body, type.c_str());
        if (!r) return {};
        return {r->status, r->body};
    }
    Reply get(const std::string& path, const std::string& token = {}) {
        return send("GET", path, {}, token);
    }
    Reply put(const std::string& path, const std::string& body, const std::string& token) {
        return send("PUT", path, body, token);
    }
    Reply post(const std::string& path, const Json& body, const std::string& token = {}) {
        return send("POST", path, body.dump(), token);
    }
    // A signed-up user's reply (uid, idToken, refreshToken…).
    Json signUp(const std::string& email, const std::string& password = "secret1") {
        Reply r = post("/v1/auth/signUp", {{"email", email}, {"password", password}});
        // EXPECT is used because ASSERT cannot return from a function with a result; after a
        // failure the caller gets the error body.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json();
    }

  private:
    std::string dir_;
    std::unique_ptr<EmbeddedServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace quillo::server::test
