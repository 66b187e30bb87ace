#pragma once
// Another client of the game's backend, as a second device or a tool would be: signs players up
// and in, and reads and writes their nodes over plain HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace quillo_test {

class Service {
  public:
    using Json = nlohmann::ordered_json;

    explicit Service(const std::string& url) {
        auto colon = url.rfind(':');
        client_ = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(url.substr(colon + 1)));
    }
    struct Account {
        std::string email, uid, token;
    };
    // Every account has this password.
    static constexpr const char* kPassword = "secret12";

    Account signUp(const std::string& email) { return account("/v1/auth/signUp", email); }
    Account signIn(const std::string& email) { return account("/v1/auth/signIn", email); }
    void put(const std::string& path, const Json& value, const std::string& token) {
        auto r =
            client_->Put(("/v1/db/" + path).c_str(), auth(token), value.dump(), "application/json");
        EXPECT_TRUE(r && r->status / 100 == 2) << (r ? r->body : "no answer");
    }
    // The node's JSON text as stored.
    std::string get(const std::string& path, const std::string& token) {
        auto r = client_->Get(("/v1/db/" + path).c_str(), auth(token));
        EXPECT_TRUE(r && r->status == 200);
        return r ? r->body : "";
    }

  private:
    Account account(const char* route, const std::string& email) {
        auto r = client_->Post(route, Json{{"email", email}, {"password", kPassword}}.dump(),
                               "application/json");
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        Json j = Json::parse(r ? r->body : "{}");
        return {email, j.value("uid", ""), j.value("idToken", "")};
    }
    static httplib::Headers auth(const std::string& token) {
        return {{"Authorization", "Bearer " + token}};
    }
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace quillo_test
