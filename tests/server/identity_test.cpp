// Sign-in with other providers: ID tokens checked against an issuer's keys, the development
// identity provider's whole flow, phone codes, linking, and the pages mail links open.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "server/Admin.h"
#include "server/auth/Crypto.h"
#include "server/auth/Jwt.h"
#include "server/store/Open.h"
#include "tests/common/Eventually.h"
#include "tests/server/Fixture.h"
#include "tests/server/Issuer.h"

namespace quillo::server::test {
namespace {

using jwt::RsaKey;
// The starting value of the test clocks, in seconds. The fixtures begin here and tests step
// forward by adding seconds, so no expiry or ration check has to wait in real time.
constexpr int64_t kStart = 1'700'000'000;

// Adds two things to the issuer's configuration: client-z as a second accepted audience, which the
// audience list cases need, and trust in the forwarded address header. The clock is handed on as a
// pointer, so it must outlive the backend built from this.
ServerConfig forwardedConfig(std::atomic<int64_t>* clock, const Issuer& issuer) {
    ServerConfig c = issuerConfig(clock, issuer);
    c.googleTrustedAudiences = {"client-z"};
    c.trustForwardedFor = true;
    return c;
}

// A set of claims that passes as it stands, issued at now and good for an hour. Tests copy it and
// change what they are about, so a refusal can be put down to that change. The default subject
// stands for one and the same person across calls.
nlohmann::json claims(int64_t now, const std::string& sub = "sub-1") {
    return {{"iss", "https://issuer.example"},
            {"aud", "client-a"},
            {"sub", sub},
            {"iat", now},
            {"exp", now + 3600},
            {"email", "ayse@example.com"},
            {"email_verified", true},
            {"name", "Ayşe Yılmaz"},
            {"picture", "https://issuer.example/p.png"}};
}

class IdTokenTest : public ::testing::Test {
  protected:
    // Generated on first use and then shared by the tests of this process, since making an RSA key
    // is slow. Nothing may depend on a fresh key per test.
    static const RsaKey& keyA() {
        static RsaKey k = RsaKey::generate();
        return k;
    }
    // The second key. SetUp does not publish it, so to the backend it is unknown until a test
    // publishes it.
    static const RsaKey& keyB() {
        static RsaKey k = RsaKey::generate();
        return k;
    }
    // Declared before the backend on purpose: members are built in this order, and the backend's
    // configuration takes the clock's address and the issuer. Destruction runs the other way, so
    // the backend goes first.
    std::atomic<int64_t> now{kStart};
    Issuer issuer;
    Backend backend{forwardedConfig(&now, issuer)};
    void SetUp() override { issuer.publish({&keyA()}); }
    Reply google(const std::string& token) {
        return backend.post("/v1/auth/google", {{"idToken", token}});
    }
};

// One segment of a compact token: the JSON text in base64url. Tests use it to write headers by
// hand, with an algorithm or key id that the normal signing helper would not give them.
std::string part(const nlohmann::json& j) {
    return crypto::base64url(j.dump());
}

// Refusals come first and successes after, and the order matters: the first good token must still
// report a new user, which shows that none of the refused ones left an account behind for sub-1.
TEST_F(IdTokenTest, OnlyTokensOfTheIssuerForUsStillValidSignIn) {
    int64_t t = now;
    // Builds fresh claims for each call, applies the edit and signs the result properly with key
    // A. The signature is therefore right, and the edited claim is what the backend has to object
    // to.
    auto with = [&](auto edit) {
        auto c = claims(t);
        edit(c);
        return jwt::signRs256(keyA(), c);
    };
    // A token signed by another key under key A's id: a forgery.
    std::string goodInput =
        part({{"alg", "RS256"}, {"kid", keyA().keyId()}}) + "." + part(claims(t));
    // Header and payload are exactly what key A could have signed, and the key id names a
    // published key. Checking the signature against that key is what tells this token from a good
    // one.
    std::string forged = goodInput + "." + crypto::base64url(keyB().sign(goodInput));
    // The closing dot leaves an empty third segment, so the token still has three parts and its
    // shape alone does not give it away.
    std::string unsignedToken =
        part({{"alg", "none"}, {"kid", keyA().keyId()}}) + "." + part(claims(t)) + ".";
    // HS256 with the public key's bytes as the secret: the classic confusion.
    std::string hsInput = part({{"alg", "HS256"}, {"kid", keyA().keyId()}}) + "." + part(claims(t));
    // The MAC is computed over the same input with the published JWK's text as its key, something
    // anybody can do. It must fail because the algorithm named in the header may not choose how a
    // public key is used.
    std::string hs =
        hsInput + "." + crypto::base64url(crypto::hmacSha256(keyA().publicJwk().dump(), hsInput));
    // One refused token: what is printed when the expectation fails, code is the error expected
    // from the endpoint.
    struct Case {
        const char* what;
        std::string token;
        const char* code;
    } cases[] = {
        {"forged signature", forged, "INVALID_ID_TOKEN"},
        {"alg none", unsignedToken, "INVALID_ID_TOKEN"},
        {"HS256", hs, "INVALID_ID_TOKEN"},
        {"expired", with([&](auto& c) {
             // The issue time moves back as well, so that the token still ends after it began and
             // expiry is its one defect. With exp at t - 61 it is too old, while t - 30 further
             // down is accepted: the allowed clock difference lies between the two.
             c["iat"] = t - 7200;
             c["exp"] = t - 61;
         }),
         "ID_TOKEN_EXPIRED"},
        {"wrong audience", with([](auto& c) { c["aud"] = "client-b"; }), "INVALID_ID_TOKEN"},
        {"audience list without us", with([](auto& c) {
             // A braced list of two plain strings becomes a JSON array; nlohmann makes an object
             // only when the elements are themselves pairs starting with a string.
             c["aud"] = {"x", "y"};
         }),
         "INVALID_ID_TOKEN"},
        {"wrong issuer", with([](auto& c) { c["iss"] = "https://evil.example"; }),
         "INVALID_ID_TOKEN"},
        {"issued in the future", with([&](auto& c) { c["iat"] = t + 600; }), "INVALID_ID_TOKEN"},
        {"not valid before later", with([&](auto& c) { c["nbf"] = t + 600; }), "INVALID_ID_TOKEN"},
        // Times are whole seconds within range, never read as floating point or text.
        {"exp 1e300", with([](auto& c) { c["exp"] = 1e300; }), "INVALID_ID_TOKEN"},
        {"exp with a fraction", with([&](auto& c) { c["exp"] = double(t) + 3600.5; }),
         "INVALID_ID_TOKEN"},
        {"exp as text", with([&](auto& c) { c["exp"] = std::to_string(t + 3600); }),
         "INVALID_ID_TOKEN"},
        {"exp past year 9999", with([](auto& c) { c["exp"] = int64_t(1) << 62; }),
         "INVALID_ID_TOKEN"},
        {"iat negative", with([](auto& c) { c["iat"] = -1; }), "INVALID_ID_TOKEN"},
        {"iat as a float", with([&](auto& c) { c["iat"] = double(t); }), "INVALID_ID_TOKEN"},
        {"nbf as a float", with([&](auto& c) { c["nbf"] = double(t) - 0.5; }), "INVALID_ID_TOKEN"},
        // The audience names us; an authorized party, when named, is one of our clients.
        {"audience list naming only the party", with([](auto& c) {
             // The authorized party is us, yet the list does not contain us. A matching azp cannot
             // stand in for a missing audience.
             c["aud"] = {"x", "y"};
             c["azp"] = "client-a";
         }),
         "INVALID_ID_TOKEN"},
        {"audience list with an untrusted entry", with([](auto& c) {
             // We are in the list and the party is right, but y is neither our client nor a
             // trusted audience such as client-z. One stranger in the list is enough to refuse it.
             c["aud"] = {"client-a", "y"};
             c["azp"] = "client-a";
         }),
         "INVALID_ID_TOKEN"},
        {"audience list without a party", with([](auto& c) {
             // Both entries are acceptable here, so the missing azp is the reason: with several
             // audiences the token has to say which party it was issued to.
             c["aud"] = {"client-a", "client-z"};
         }),
         "INVALID_ID_TOKEN"},
        {"another party", with([](auto& c) { c["azp"] = "client-b"; }), "INVALID_ID_TOKEN"},
        {"audience not text", with([](auto& c) { c["aud"] = 7; }), "INVALID_ID_TOKEN"},
        {"no subject", with([](auto& c) { c.erase("sub"); }), "INVALID_ID_TOKEN"},
        {"unknown key", jwt::signRs256(keyB(), claims(t)), "INVALID_ID_TOKEN"},
        {"garbage", "a.b.c", "INVALID_ID_TOKEN"},
        {"empty", "", "MISSING_ID_TOKEN"},
    };
    // Comparing the error code, not just the status, keeps a case from passing for an unrelated
    // reason, such as the expired token being refused as malformed.
    for (auto& c : cases) EXPECT_EQ(google(c.token).code(), c.code) << c.what;
    EXPECT_EQ(backend.get("/v1/auth/me").status, 401);

    // Within the allowed clock difference an expiring token still passes.
    Reply ok = google(with([&](auto& c) { c["exp"] = t - 30; }));
    ASSERT_EQ(ok.status, 200) << ok.body;
    Json j = ok.json();
    EXPECT_EQ(j["email"], "ayse@example.com");
    EXPECT_EQ(j["displayName"], "Ayşe Yılmaz");
    EXPECT_EQ(j["photoUrl"], "https://issuer.example/p.png");
    EXPECT_EQ(j["providerId"], "google.com");
    // This is the first token accepted for sub-1, so the account must be created now.
    EXPECT_TRUE(j["isNewUser"].get<bool>());
    // An audience list naming us, with a trusted other, and the party we are.
    for (Json aud : {Json::array({"client-a"}), Json::array({"client-z", "client-a"})}) {
        // The accepted counterparts of the list cases above: a list of one, and a list whose other
        // entry is client-z from forwardedConfig. The subject is unchanged, so these sign in to
        // the account just made.
        Reply listed = google(with([&](auto& c) {
            c["aud"] = aud;
            c["azp"] = "client-a";
        }));
        EXPECT_EQ(listed.status, 200) << aud.dump() << " " << listed.body;
    }
    // The same subject signs in to the same account, whatever its e-mail says now.
    Reply again = google(with([](auto& c) { c["email"] = "other@example.com"; }));
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["uid"], j["uid"]);
    EXPECT_FALSE(again.json()["isNewUser"].get<bool>());
    // The idToken in the reply is the one the backend expects on later requests, so it must open
    // the account's own endpoint.
    EXPECT_EQ(backend.get("/v1/auth/me", again.json()["idToken"]).status, 200);
}

// Counts the requests that reach the issuer. A key id that is not in the cached set may cause a
// new fetch, but not for each such token, or made-up ids would turn every sign-in attempt into a
// request to the issuer.
TEST_F(IdTokenTest, KeySetIsFetchedAgainForAnUnknownKeyButNotForEveryOne) {
    ASSERT_EQ(google(jwt::signRs256(keyA(), claims(now))).status, 200);
    EXPECT_EQ(issuer.fetches(), 1);
    ASSERT_EQ(google(jwt::signRs256(keyA(), claims(now))).status, 200);
    EXPECT_EQ(issuer.fetches(), 1) << "a known key is taken from the cache";

    // The issuer rolls to key B: the first token naming it makes us fetch again.
    now += 61;
    // The clock has moved on 61 seconds before this, because an unknown key id arriving right
    // after a fetch does not trigger another one, as the loop below shows. Without the step the
    // new key would not be picked up.
    issuer.publish({&keyB()});
    ASSERT_EQ(google(jwt::signRs256(keyB(), claims(now))).status, 200);
    EXPECT_EQ(issuer.fetches(), 2);
    // Made-up key ids right after do not reach the issuer.
    for (int i = 0; i < 5; ++i) {
        // Claims and signature are good and made with the current key B; the key id alone is
        // wrong. A key is looked up by its id, not by trying the keys at hand.
        auto c = claims(now);
        std::string input =
            part({{"alg", "RS256"}, {"kid", "made-up-" + std::to_string(i)}}) + "." + part(c);
        EXPECT_EQ(google(input + "." + crypto::base64url(keyB().sign(input))).code(),
                  "INVALID_ID_TOKEN");
    }
    // Still the fetch for key B and the first one: the five unknown ids added none.
    EXPECT_EQ(issuer.fetches(), 2);
    // Key A was withdrawn with the new set.
    EXPECT_EQ(google(jwt::signRs256(keyA(), claims(now))).code(), "INVALID_ID_TOKEN");
}

// Goes through the three outcomes for an address that already has an account: refused while the
// account has not proved it, joined once it has, and kept apart when the token itself calls the
// address unverified.
TEST_F(IdTokenTest, VerifiedEmailJoinsOnlyAnAccountWhoseOwnerProvedIt) {
    Json mine = backend.signUp("ayse@example.com");
    // The address is unproven: whoever signed up with it may not be the Google account's owner.
    EXPECT_EQ(google(jwt::signRs256(keyA(), claims(now))).code(),
              "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL");
    // Opens the backend's store a second time and sets the flag directly, which spares this test
    // the mail and its link. The running backend must see the change at the next sign-in.
    auto store = openStore(storeUrl(backend.dir()));
    auto u = store->userById(mine["uid"].get<std::string>());
    ASSERT_TRUE(u);
    u->emailVerified = true;
    store->saveUser(*u);
    Reply r = google(jwt::signRs256(keyA(), claims(now)));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["uid"], mine["uid"]);
    EXPECT_EQ(r.json()["displayName"], "Ayşe Yılmaz") << "an empty name is filled in";

    // An unverified address is never taken over or given to the new account.
    auto c = claims(now, "sub-2");
    // The subject is sub-2 because sub-1 is joined to the first account by now and would be found
    // by subject, before the address came into question.
    c["email"] = "ayse@example.com";
    c["email_verified"] = false;
    Reply other = google(jwt::signRs256(keyA(), c));
    ASSERT_EQ(other.status, 200);
    EXPECT_NE(other.json()["uid"], mine["uid"]);
    EXPECT_EQ(other.json()["email"], "");
}

// ---- the development identity provider, driven as a browser would

struct Login {
    // Stays 0 when the page could not be loaded or the post got no answer, so that a failed
    // connection cannot look like an HTTP status.
    int status = 0;
    std::string location, body;
};

// Reads an input's value from a page by plain text search. It needs name directly followed by
// value, in double quotes, and returns the text still HTML-escaped. A field that is not there
// gives an empty string.
std::string field(const std::string& html, const std::string& name) {
    std::string tag = "name=\"" + name + "\" value=\"";
    size_t p = html.find(tag);
    if (p == std::string::npos) return {};
    p += tag.size();
    return html.substr(p, html.find('"', p) - p);
}

// Returns one decoded parameter, with a plus read as a space. From "?code=abc&state=s" the name
// code gives "abc"; for the last parameter no "&" is found and the rest of the string is taken.
// The first "name=" anywhere in the URL counts, and an absent one gives an empty string.
std::string queryParam(const std::string& url, const std::string& name) {
    size_t p = url.find(name + "=");
    if (p == std::string::npos) return {};
    p += name.size() + 1;
    return httplib::detail::decode_url(url.substr(p, url.find('&', p) - p), true);
}

class DevIdpTest : public ::testing::Test {
  protected:
    // The order of these members matters: the backend takes the clock's address, and the client
    // needs the port of a backend that is already running.
    std::atomic<int64_t> now{kStart};
    Backend backend{cheapConfig(&now)};
    httplib::Client http{"127.0.0.1", backend.port()};
    // The PKCE secret of this test. authorizeQuery sends only its SHA-256 as the challenge and
    // exchange later shows the verifier itself, so both must use the same value.
    std::string verifier = crypto::randomToken(48);
    // Nothing has to listen here. The client does not follow redirects by default, so the tests
    // read the code from the Location header.
    std::string redirect = "http://127.0.0.1:54321/callback";
    std::string scope = "openid email profile";

    // Adds the account through the admin command, on the same store the running backend uses. The
    // last two arguments together are the display name, which the ID token later carries as "Test
    // Player". The command's error output is shown if it fails.
    void SetUp() override {
        std::ostringstream o, e;
        ASSERT_EQ(runAdmin({"--store", storeUrl(backend.dir()), "devidp", "add",
                            "tester@example.com", "test-pass", "Test", "Player"},
                           o, e),
                  0)
            << e.str();
    }
    // An empty uri stands for the redirect member, which cannot itself be a default argument. The
    // state holds quotes, an angle bracket and an ampersand, so any page or redirect that fails to
    // escape it shows up in the tests.
    std::string authorizeQuery(const std::string& client = "quillomar-game",
                               const std::string& uri = {}) {
        httplib::Params p = {{"response_type", "code"},
                             {"client_id", client},
                             {"redirect_uri", uri.empty() ? redirect : uri},
                             {"scope", scope},
                             {"state", "st<\"&>1"},
                             {"nonce", "n-1"},
                             {"code_challenge", crypto::base64url(crypto::sha256(verifier))},
                             {"code_challenge_method", "S256"}};
        return "/v1/devidp/authorize?" + httplib::detail::params_to_query_str(p);
    }
    // Walks the form as a browser does: load the page, send its hidden fields back together with
    // the credentials, and return the answer without following it. As the fields come from the
    // page, a parameter the page drops is missing from the post too.
    Login login(const std::string& email, const std::string& password,
                const std::string& action = "login") {
        auto page = http.Get(authorizeQuery().c_str());
        EXPECT_TRUE(page && page->status == 200);
        if (!page) return {};
        httplib::Params form;
        // Percent sequences are decoded but a plus is left alone. HTML entities are not undone,
        // which is why the state needs separate treatment below.
        for (const char* f : {"client_id", "redirect_uri", "state", "nonce", "code_challenge",
                              "code_challenge_method", "response_type", "scope", "lang"})
            form.emplace(f, httplib::detail::decode_url(field(page->body, f), false));
        // The page escaped the state; a browser sends it back unescaped.
        form.erase("state");
        // Params is a multimap, so without the erase above this would send the state twice rather
        // than replace it.
        form.emplace("state", "st<\"&>1");
        form.emplace("email", email);
        form.emplace("password", password);
        form.emplace("action", action);
        auto r = http.Post("/v1/devidp/authorize", form);
        if (!r) return {};
        return {r->status, r->get_header_value("Location"), r->body};
    }
    // No answer gives status 0 and a null value; a body that is not JSON gives a discarded value
    // instead of an exception. The status pointer may be left out.
    Json token(const httplib::Params& p, int* status = nullptr) {
        auto r = http.Post("/v1/devidp/token", p);
        if (status) *status = r ? r->status : 0;
        return r ? Json::parse(r->body, nullptr, false) : Json();
    }
    // Trades a code for tokens. The redirect address, client and verifier have to match those of
    // the authorize request, so it works for codes obtained through login in the same test.
    Json exchange(const std::string& code, int* status = nullptr) {
        return token({{"grant_type", "authorization_code"},
                      {"code", code},
                      {"redirect_uri", redirect},
                      {"client_id", "quillomar-game"},
                      {"code_verifier", verifier}},
                     status);
    }
};

TEST_F(DevIdpTest, LoginFormCodeAndTokensSignThePlayerIn) {
    auto disco = backend.get("/v1/devidp/.well-known/openid-configuration").json();
    std::string issuer = "http://127.0.0.1:" + std::to_string(backend.port()) + "/v1/devidp";
    EXPECT_EQ(disco["issuer"], issuer);
    EXPECT_EQ(disco["authorization_endpoint"], issuer + "/authorize");
    EXPECT_EQ(disco["code_challenge_methods_supported"], Json::array({"S256"}));

    // The wrong password is answered in place with 401 instead of a redirect. The next login
    // writes the address in mixed case and must still find the account.
    EXPECT_EQ(login("tester@example.com", "wrong-pass").status, 401);
    Login l = login("Tester@Example.com", "test-pass");
    ASSERT_EQ(l.status, 302) << l.body;
    ASSERT_EQ(l.location.rfind(redirect + "?code=", 0), 0u) << l.location;
    // (httplib hands Location over percent-decoded.)
    EXPECT_EQ(l.location.substr(l.location.find("&state=")), "&state=st<\"&>1") << l.location;
    std::string code = queryParam(l.location, "code");

    // Another verifier, or the code a second time, gets nothing.
    int status = 0;
    // Everything but the verifier is right, so the refusal can only come from its hash not
    // matching the challenge.
    Json bad = token({{"grant_type", "authorization_code"},
                      {"code", code},
                      {"redirect_uri", redirect},
                      {"client_id", "quillomar-game"},
                      {"code_verifier", crypto::randomToken(48)}},
                     &status);
    EXPECT_EQ(bad["error"], "invalid_grant");
    // The wrong verifier used the code up: log in again for the real exchange.
    code = queryParam(login("tester@example.com", "test-pass").location, "code");
    Json t = exchange(code, &status);
    ASSERT_EQ(status, 200) << t.dump();
    auto idToken = jwt::parse(t["id_token"].get<std::string>());
    ASSERT_TRUE(idToken);
    EXPECT_EQ(idToken->payload["aud"], "quillomar-game");
    EXPECT_EQ(idToken->payload["nonce"], "n-1");
    EXPECT_EQ(idToken->payload["name"], "Test Player");
    std::string picture = idToken->payload["picture"];

    // The provider's token goes through the same endpoint as a token from an outside issuer, and
    // the account takes its address and picture from the claims.
    Reply signIn = backend.post("/v1/auth/google", {{"idToken", t["id_token"]}});
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    EXPECT_EQ(signIn.json()["email"], "tester@example.com");
    EXPECT_EQ(signIn.json()["photoUrl"], picture);
    // The avatar is a picture the backend serves.
    auto avatar = http.Get(picture.substr(picture.find("/v1/")).c_str());
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->status, 200);
    EXPECT_EQ(avatar->get_header_value("Content-Type"), "image/png");
    // The eight bytes every PNG file starts with. None of them is zero, so comparing with a C
    // string covers them all.
    EXPECT_EQ(avatar->body.substr(0, 8), "\x89PNG\r\n\x1a\n");

    // The refresh token gives new ID tokens until it is revoked.
    httplib::Params refresh = {{"grant_type", "refresh_token"},
                               {"refresh_token", t["refresh_token"]},
                               {"client_id", "quillomar-game"}};
    Json fresh = token(refresh, &status);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(fresh["id_token"].is_string());
    auto user = http.Get("/v1/devidp/userinfo",
                         {{"Authorization", "Bearer " + fresh["access_token"].get<std::string>()}});
    ASSERT_TRUE(user);
    EXPECT_EQ(Json::parse(user->body)["email"], "tester@example.com");
    ASSERT_EQ(
        http.Post("/v1/devidp/revoke", httplib::Params{{"token", fresh["refresh_token"]}})->status,
        200);
    refresh.erase("refresh_token");
    // The old token is erased first because emplace would add a second value. The token sent here
    // is the one just revoked.
    refresh.emplace("refresh_token", fresh["refresh_token"]);
    EXPECT_EQ(token(refresh)["error"], "invalid_grant");
    // Kept for the end because a replayed code also revokes the tokens it gave, as the next test
    // shows; earlier it would have spoiled the refresh steps.
    EXPECT_EQ(exchange(code)["error"], "invalid_grant") << "the code a second time";
}

// What a client of the provider can notice: the times and claims of its tokens, rotation and
// revocation, a replayed code, and two installs of the game signed in with one account.
TEST_F(DevIdpTest, TokensFollowTheGrantTheyCameFrom) {
    auto codeOf = [&] {
        return queryParam(login("tester@example.com", "test-pass").location, "code");
    };
    // A missing access token falls back to an empty string, so the request is refused with a
    // status the test can compare instead of throwing on the lookup.
    auto userInfo = [&](const Json& tokens) {
        return http.Get("/v1/devidp/userinfo",
                        {{"Authorization", "Bearer " + tokens.value("access_token", "")}});
    };
    auto refreshWith = [&](const Json& tokens, int* status = nullptr) {
        return token({{"grant_type", "refresh_token"},
                      {"refresh_token", tokens.value("refresh_token", "")},
                      {"client_id", "quillomar-game"}},
                     status);
    };
    auto claimsOf = [](const Json& tokens) {
        return jwt::parse(tokens["id_token"].get<std::string>())->payload;
    };

    // Two installs sign in with the same account: both codes and both grants hold.
    std::string firstCode = codeOf();
    // Puts time between the two logins. The first code is redeemed only after the second was
    // issued, so a newer login must not void an older code, unlike the phone codes further down.
    now += 100;
    std::string secondCode = codeOf();
    Json first = exchange(firstCode), second = exchange(secondCode);
    ASSERT_TRUE(first.contains("refresh_token")) << first.dump();
    ASSERT_TRUE(second.contains("refresh_token")) << second.dump();
    int64_t signedInAt = claimsOf(first)["auth_time"];

    // A refresh keeps the sign-in's time, and rotates: the old refresh token is spent.
    now += 600;
    int status = 0;
    // The clock now stands at kStart + 700. The new ID token must carry that as iat, while
    // auth_time keeps the value of the first exchange.
    Json rotated = refreshWith(first, &status);
    ASSERT_EQ(status, 200) << rotated.dump();
    EXPECT_EQ(claimsOf(rotated)["auth_time"], signedInAt);
    EXPECT_EQ(claimsOf(rotated)["iat"], now.load());
    ASSERT_TRUE(rotated.contains("refresh_token"));
    EXPECT_NE(rotated["refresh_token"], first["refresh_token"]);
    // A spent refresh token is just refused. The tokens that replaced it go on working, as the
    // userinfo request below still expects 200 for them.
    EXPECT_EQ(refreshWith(first)["error"], "invalid_grant");
    EXPECT_EQ(refreshWith(second, &status)["token_type"], "Bearer") << "the other install's";

    // Revoking the refresh token ends its access token too.
    ASSERT_EQ(userInfo(rotated)->status, 200);
    // Only the refresh token is named here, yet the access token issued with it must stop working:
    // both hang on the same grant.
    http.Post("/v1/devidp/revoke", httplib::Params{{"token", rotated["refresh_token"]}});
    EXPECT_EQ(userInfo(rotated)->status, 401);

    // A code used twice: what it gave the first time is revoked.
    std::string code = codeOf();
    Json once = exchange(code);
    ASSERT_EQ(userInfo(once)->status, 200);
    EXPECT_EQ(exchange(code)["error"], "invalid_grant");
    EXPECT_EQ(userInfo(once)->status, 401);
    EXPECT_EQ(refreshWith(once)["error"], "invalid_grant");

    // userinfo: the claims of the scope granted; GET or POST; a refusal says how to authenticate.
    scope = "openid email";
    // Works through the scope member changed above: authorizeQuery reads it at each call and login
    // carries it over from the page into the form.
    Json narrow = exchange(codeOf());
    auto info = userInfo(narrow);
    ASSERT_EQ(info->status, 200) << info->body;
    Json claims = Json::parse(info->body);
    EXPECT_EQ(claims["email"], "tester@example.com");
    EXPECT_FALSE(claims.contains("name"));
    EXPECT_FALSE(claims.contains("picture"));
    // POST with the token in the header and an empty body; the request after it sends the token as
    // a form field and no header. Both ways must be accepted.
    auto posted =
        http.Post("/v1/devidp/userinfo",
                  {{"Authorization", "Bearer " + narrow["access_token"].get<std::string>()}}, "",
                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    auto inBody =
        http.Post("/v1/devidp/userinfo", httplib::Params{{"access_token", narrow["access_token"]}});
    EXPECT_EQ(inBody->status, 200);
    // A token that was shown and rejected is named in the challenge as invalid_token. With no
    // token at all the challenge is the bare scheme, since there is nothing to call invalid.
    auto refused = http.Get("/v1/devidp/userinfo", {{"Authorization", "Bearer nothing"}});
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->get_header_value("WWW-Authenticate"), "Bearer error=\"invalid_token\"");
    auto bare = http.Get("/v1/devidp/userinfo");
    EXPECT_EQ(bare->status, 401);
    EXPECT_EQ(bare->get_header_value("WWW-Authenticate"), "Bearer");
}

TEST_F(DevIdpTest, BadRequestsAreNeverRedirectedAndCancelSaysSo) {
    // An unknown client, a foreign host, a host that merely begins with the loopback address, and
    // markup hidden after the port. The third would pass a plain prefix comparison. With the
    // client or address in doubt, the error must stay on the provider's own page.
    for (const std::string& q :
         {authorizeQuery("someone-else"),
          authorizeQuery("quillomar-game", "https://evil.example/cb"),
          authorizeQuery("quillomar-game", "http://127.0.0.1.evil.example/cb"),
          authorizeQuery("quillomar-game", "http://127.0.0.1:80\"><script>/")}) {
        auto r = http.Get(q.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << q;
        EXPECT_FALSE(r->has_header("Location"));
        EXPECT_EQ(r->body.find("<script>"), std::string::npos);
    }
    auto page = http.Get(authorizeQuery().c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("st<\"&>1"), std::string::npos) << "the state is escaped";
    EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
    auto tr = http.Get((authorizeQuery() + "&lang=tr").c_str());
    EXPECT_NE(tr->body.find("Giriş yap"), std::string::npos);

    // Cancelling needs no credentials. The request itself was valid, so the refusal does go back
    // to the client as a redirect, with an error and no code.
    Login c = login("", "", "cancel");
    ASSERT_EQ(c.status, 302);
    EXPECT_EQ(queryParam(c.location, "error"), "access_denied");
    EXPECT_EQ(queryParam(c.location, "code"), "");
}

// ---- phone numbers

class PhoneTest : public ::testing::Test {
  protected:
    std::atomic<int64_t> now{kStart};
    // A lambda called on the spot, because the configuration needs one more setting than
    // cheapConfig gives before the backend starts. It uses the clock's address, so the clock has
    // to be declared above.
    Backend backend{[this] {
        ServerConfig c = cheapConfig(&now);
        c.trustForwardedFor = true;
        return c;
    }()};
    // The sender's address is passed in the forwarded header, which this backend trusts. That lets
    // a test use up the ration of one address and go on from another.
    Reply send(const std::string& number, const std::string& from = "198.51.100.9") {
        return backend.send("POST", "/v1/auth/phone/send", Json{{"phoneNumber", number}}.dump(), {},
                            {{"X-Forwarded-For", from}});
    }
    // The code of the newest SMS to that number.
    std::string codeFor(const std::string& number) {
        // Reads the code from the backend's stored messages. Later matches overwrite earlier ones,
        // so the result is the last message listed for the number. The code is taken as the six
        // characters from the first digit on, so the text may hold no digit before it. No match
        // gives an empty string.
        auto store = openStore(storeUrl(backend.dir()));
        std::string code;
        for (auto& m : store->mails())
            if (m.kind == "sms" && m.recipient == number) {
                std::string text = revealedText(backend.dir(), m.id);
                // A text past its time is not kept.
                if (size_t at = text.find_first_of("0123456789"); at != std::string::npos)
                    code = text.substr(at, 6);
            }
        return code;
    }
    Json verify(const std::string& id, const std::string& code, int* status = nullptr) {
        Reply r = backend.post("/v1/auth/phone/verify", {{"verificationId", id}, {"code", code}});
        if (status) *status = r.status;
        return r.json();
    }
    // Changes the first digit so that the result has the same form but surely differs: 481234
    // becomes 581234, and 912345 becomes 012345. The code must not be empty, or substr throws.
    static std::string wrong(const std::string& code) {
        return std::string(1, code[0] == '9' ? '0' : char(code[0] + 1)) + code.substr(1);
    }
};

TEST_F(PhoneTest, CodeSignsInOnceAndTheSameNumberIsTheSameAccount) {
    // In order: no plus sign, a space, a leading zero, too few digits, sixteen digits where
    // fifteen is the most, and letters.
    for (const char* bad : {"905551234567", "+90 5551234567", "+0123456789", "+1234",
                            "+1234567890123456", "+90555abc4567"})
        EXPECT_EQ(send(bad).code(), "INVALID_PHONE_NUMBER") << bad;
    Reply sent = send("+905551234567");
    ASSERT_EQ(sent.status, 200) << sent.body;
    std::string id = sent.json()["verificationId"];
    std::string code = codeFor("+905551234567");
    ASSERT_EQ(code.size(), 6u);
    int status = 0;
    Json first = verify(id, code, &status);
    ASSERT_EQ(status, 200) << first.dump();
    EXPECT_EQ(first["phoneNumber"], "+905551234567");
    EXPECT_EQ(first["providerId"], "phone");
    EXPECT_TRUE(first["isNewUser"].get<bool>());
    EXPECT_EQ(verify(id, code)["error"]["code"], "SESSION_EXPIRED") << "single use";

    // A new verification for a number seen before: the id and code are new, the account is not.
    std::string id2 = send("+905551234567").json()["verificationId"];
    Json second = verify(id2, codeFor("+905551234567"));
    EXPECT_EQ(second["uid"], first["uid"]);
    EXPECT_FALSE(second["isNewUser"].get<bool>());
}

TEST_F(PhoneTest, CodesExpireTakeFewTriesAndAreRationed) {
    std::string id = send("+905550000001").json()["verificationId"];
    std::string code = codeFor("+905550000001");
    // Wrong tries count against the verification, not the account: after the third even the right
    // code is refused, with the same answer as an expired one.
    EXPECT_EQ(verify(id, wrong(code))["error"]["code"], "INVALID_VERIFICATION_CODE");
    EXPECT_EQ(verify(id, wrong(code))["error"]["code"], "INVALID_VERIFICATION_CODE");
    EXPECT_EQ(verify(id, wrong(code))["error"]["code"], "INVALID_VERIFICATION_CODE");
    EXPECT_EQ(verify(id, code)["error"]["code"], "SESSION_EXPIRED") << "three wrong tries end it";

    id = send("+905550000001").json()["verificationId"];
    code = codeFor("+905550000001");
    now += 301;
    EXPECT_EQ(verify(id, code)["error"]["code"], "SESSION_EXPIRED") << "five minutes";

    // A newer code voids the older one.
    std::string older = send("+905550000001").json()["verificationId"];
    // Has to be read before the next send, because codeFor returns the latest code for the number.
    std::string olderCode = codeFor("+905550000001");
    std::string newer = send("+905550000001").json()["verificationId"];
    EXPECT_EQ(verify(older, olderCode)["error"]["code"], "SESSION_EXPIRED");
    int status = 0;
    verify(newer, codeFor("+905550000001"), &status);
    EXPECT_EQ(status, 200);

    // Five codes an hour per number (four were sent above), twenty per address.
    EXPECT_EQ(send("+905550000001").status, 200);
    Reply refused = send("+905550000001");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.code(), "TOO_MANY_ATTEMPTS_TRY_LATER");
    // Twenty different numbers, +905551001000 to +905551001019, so that no number's own limit is
    // touched and only the address runs out. The refused number then succeeds from another
    // address, which shows that the address was the reason.
    for (int i = 0; i < 20; ++i) send("+90555100" + std::to_string(1000 + i), "203.0.113.5");
    EXPECT_EQ(send("+905552000000", "203.0.113.5").status, 429);
    EXPECT_EQ(send("+905552000000", "203.0.113.6").status, 200);
    now += 3600;
    EXPECT_EQ(send("+905550000001").status, 200);
}

TEST_F(PhoneTest, LinkingANumberTakenByAnotherAccountIsRefused) {
    Json a = backend.signUp("a@example.com");
    Json b = backend.signUp("b@example.com");
    // Requests a code for the number, reads it and links with it, or with a wrong one when right
    // is false. Each call uses one of the number's five codes an hour.
    auto link = [&](const Json& who, const std::string& number, bool right = true) {
        std::string id = send(number).json()["verificationId"];
        std::string code = codeFor(number);
        return backend.post("/v1/auth/link",
                            {{"verificationId", id}, {"code", right ? code : wrong(code)}},
                            who["idToken"]);
    };
    // A wrong code must leave the account as it was, so the profile is read back too.
    EXPECT_EQ(link(a, "+905553333333", false).code(), "INVALID_VERIFICATION_CODE");
    EXPECT_EQ(backend.get("/v1/auth/me", a["idToken"]).json()["phoneNumber"], "");
    Reply linked = link(a, "+905553333333");
    ASSERT_EQ(linked.status, 200) << linked.body;
    EXPECT_EQ(linked.json()["phoneNumber"], "+905553333333");
    EXPECT_EQ(link(a, "+905553333333").status, 200) << "again on the same account is fine";

    Reply taken = link(b, "+905553333333");
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.code(), "CREDENTIAL_ALREADY_IN_USE");
    EXPECT_EQ(backend.get("/v1/auth/me", b["idToken"]).json()["phoneNumber"], "");

    // A new number replaces the old one; the old one is then free for others.
    now += 3600;  // past the number's hourly ration of codes
    // Both accounts sign in again, since their ID tokens are an hour old after the jump. Four
    // codes went to +905553333333 before it, and the two more needed below would have gone over
    // the five allowed.
    for (Json* who : {&a, &b})
        *who =
            backend.post("/v1/auth/signIn", {{"email", (*who)["email"]}, {"password", "secret1"}})
                .json();
    ASSERT_EQ(link(a, "+905554444444").status, 200);
    // The same request that got 409 above. It works now because the account that held the number
    // has moved to another one.
    EXPECT_EQ(link(b, "+905553333333").status, 200);
    // Signing in with the number reaches the account that holds it.
    std::string id = send("+905553333333").json()["verificationId"];
    EXPECT_EQ(verify(id, codeFor("+905553333333"))["uid"], b["uid"]);
    EXPECT_EQ(backend.post("/v1/auth/link", {{"verificationId", "x"}, {"code", "123456"}}).status,
              401);
}

// An SMS gateway that records what it was given.
TEST(Sms, GoesToTheGatewayWithItsSecretAndNothingSecretIsLogged) {
    httplib::Server gateway;
    // Guards got and fail: the handler runs on the gateway's threads while the test reads and
    // changes both.
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> got;  // authorization, body
    bool fail = false;
    gateway.Post("/send", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        got.emplace_back(req.get_header_value("Authorization"), req.body);
        res.status = fail ? 500 : 200;
    });
    // Binding happens before the thread starts, so the port is known for the configuration and a
    // connection made early waits for the listener instead of being refused.
    int port = gateway.bind_to_any_port("127.0.0.1");
    std::thread t([&] { gateway.listen_after_bind(); });

    std::ostringstream captured;
    // Sends the process's error output to a string, keeping the old buffer so that it can be put
    // back before that string is destroyed.
    auto* old = std::cerr.rdbuf(captured.rdbuf());
    std::string code, id;
    {
        // The backend lives in this inner block so that it is gone before the error stream is
        // restored and the log is searched.
        ServerConfig c = cheapConfig(nullptr);
        c.smsGatewayUrl = "http://127.0.0.1:" + std::to_string(port) + "/send?to={to}";
        c.smsGatewaySecret = "gw-secret-42";
        Backend backend(c);
        Reply r = backend.send("POST", "/v1/auth/phone/send",
                               Json{{"phoneNumber", "+905551112233"}}.dump(), {},
                               {{"Accept-Language", "tr"}});
        ASSERT_EQ(r.status, 200);
        id = r.json()["verificationId"];
        quillo_test::eventually("the gateway's request", [&] {
            std::lock_guard lock(m);
            return !got.empty();
        });
        {
            // The lock ends with this block, before the next send. Held any longer it would block
            // the gateway's handler, and the second delivery could not be answered.
            std::lock_guard lock(m);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].first, "Bearer gw-secret-42");
            Json body = Json::parse(got[0].second);
            EXPECT_EQ(body["to"], "+905551112233");
            std::string text = body["text"];
            // A text past its time is not kept.
            if (size_t at = text.find_first_of("0123456789"); at != std::string::npos)
                code = text.substr(at, 6);
            EXPECT_NE(text.find("doğrulama"), std::string::npos) << "in the asked language";
            fail = true;
        }
        // A refused delivery is reported without the message's contents.
        backend.post("/v1/auth/phone/send", {{"phoneNumber", "+905551112244"}});
        quillo_test::eventually("the refused delivery in the log", [&] {
            return captured.str().find("not delivered") != std::string::npos;
        });
        // The first code still works although the gateway now fails, and using it here also proves
        // that the value searched for in the log is the real code.
        Reply v = backend.post("/v1/auth/phone/verify", {{"verificationId", id}, {"code", code}});
        EXPECT_EQ(v.status, 200);
    }
    std::cerr.rdbuf(old);
    // Stopping makes the listening call return; until then the join would wait forever.
    gateway.stop();
    t.join();
    std::string log = captured.str();
    EXPECT_NE(log.find("not delivered"), std::string::npos) << log;
    // An empty string is found in any text, so a code or id that was never filled in fails here
    // instead of passing unnoticed.
    for (const std::string& secret : {code, id, std::string("gw-secret-42")})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret: " << log;
}

// ---- pages of mail links

TEST(MailPages, ResetAndVerifyPagesSpeakTheMailsLanguageAndWorkOnce) {
    Backend backend;
    httplib::Client http("127.0.0.1", backend.port());
    Json user = backend.signUp("page@example.com", "old-pass");
    backend.send("POST", "/v1/auth/sendReset", Json{{"email", "page@example.com"}}.dump(), {},
                 {{"Accept-Language", "tr"}});
    backend.send("POST", "/v1/auth/sendVerification", "{}", user["idToken"],
                 {{"Accept-Language", "tr"}});
    auto store = openStore(storeUrl(backend.dir()));
    std::string resetLink, verifyLink;
    // Sorts the links by kind: whatever is not a reset mail counts as the verification mail, and a
    // later mail replaces an earlier one. A link runs to the next space or line end, and the host
    // is cut off because the client already has it.
    for (auto& m : store->mails()) {
        std::string text = revealedText(backend.dir(), m.id);
        size_t p = text.find("http://");
        std::string link = text.substr(p, text.find_first_of("\n ", p) - p);
        (m.kind == "resetPassword" ? resetLink : verifyLink) = link.substr(link.find("/v1/"));
    }
    ASSERT_NE(resetLink.find("lang=tr"), std::string::npos) << resetLink;

    // Opening the reset link only shows the form and leaves the code unused, whereas the
    // verification link does its work on this same kind of request.
    auto form = http.Get(resetLink.c_str());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("Yeni bir şifre"), std::string::npos);
    EXPECT_EQ(form->get_header_value("Referrer-Policy"), "no-referrer");
    std::string code = field(form->body, "oobCode");
    auto post = [&](const std::string& pw, const std::string& again) {
        return http.Post("/v1/auth/resetPassword", httplib::Params{{"oobCode", code},
                                                                   {"lang", "tr"},
                                                                   {"newPassword", pw},
                                                                   {"confirmPassword", again}});
    };
    // The mismatch must not use up the code, since the next post succeeds with the same one.
    auto mismatch = post("new-pass-1", "new-pass-2");
    EXPECT_EQ(mismatch->status, 400);
    EXPECT_NE(mismatch->body.find("aynı değil"), std::string::npos);
    auto done = post("new-pass-1", "new-pass-1");
    EXPECT_EQ(done->status, 200);
    EXPECT_NE(done->body.find("Şifre değiştirildi"), std::string::npos);
    EXPECT_EQ(post("new-pass-3", "new-pass-3")->status, 400) << "single use";
    EXPECT_EQ(http.Get(resetLink.c_str())->status, 400) << "the used link shows no form";
    EXPECT_EQ(
        backend.post("/v1/auth/signIn", {{"email", "page@example.com"}, {"password", "new-pass-1"}})
            .status,
        200);

    auto verified = http.Get(verifyLink.c_str());
    EXPECT_EQ(verified->status, 200);
    EXPECT_NE(verified->body.find("doğrulandı"), std::string::npos);
    EXPECT_EQ(http.Get(verifyLink.c_str())->status, 400);
    // The store was opened before the link was followed, so this also relies on it reading the
    // current data and not a copy from back then.
    EXPECT_TRUE(store->userByEmail("page@example.com")->emailVerified);
}

}  // namespace
}  // namespace quillo::server::test
