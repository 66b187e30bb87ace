#pragma once
// An OpenID issuer for tests: serves a key set on a loopback port that the test changes, and
// counts its fetches.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/Jwt.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {

// A stand-in issuer: serves a key set that the test changes, and counts its fetches.
class Issuer {
  public:
    Issuer() {
        server_.Get("/jwks", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m_);
            ++fetches_;
            res.set_content(jwks_, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Issuer() {
        server_.stop();
        thread_.join();
    }
    void publish(const std::vector<const jwt::RsaKey*>& keys) {
        nlohmann::json set = {{"keys", nlohmann::json::array()}};
        for (auto* k : keys) set["keys"].push_back(k->publicJwk());
        std::lock_guard lock(m_);
        jwks_ = set.dump();
    }
    int fetches() {
        std::lock_guard lock(m_);
        return fetches_;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex m_;
    std::string jwks_ = R"({"keys":[]})";
    int fetches_ = 0;
};

// A backend that takes ID tokens of this issuer for the client "client-a".
inline ServerConfig issuerConfig(std::atomic<int64_t>* clock, const Issuer& issuer) {
    ServerConfig c = cheapConfig(clock);
    c.googleIssuer = "https://issuer.example";
    c.googleJwksUrl = issuer.url() + "/jwks";
    c.googleClientIds = {"client-a"};
    return c;
}

}  // namespace quillo::server::test
