/*
 * Drives the account endpoints over a backend whose clock the tests move by hand, so expiry and
 * waiting times are checked without sleeping. Most tests sign up a user, carry the returned tokens
 * into further requests, and compare status and error code, since clients tell refusals apart by
 * code. Database paths serve as probes of whether a token is accepted and for whom. Mailed codes
 * are read back from the store in the backend's directory and then spent through the endpoints.
 */
#include <gtest/gtest.h>

#include "server/store/Open.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// Each test gets a new fixture, so accounts, failed attempts and clock changes don't carry over
// from one test to another.
class AuthTest : public ::testing::Test {
  protected:
    // Counts seconds. It must stay declared before backend, which is given its address: members
    // are built in this order and destroyed in reverse, so the clock outlives its user. It is
    // atomic because the backend may read it from other threads while a test moves it.
    std::atomic<int64_t> now{1'700'000'000};
    Backend backend{cheapConfig(&now)};
};

TEST_F(AuthTest, SignUpGivesUserAndTokens) {
    Json u = backend.signUp("Ada@Example.com");
    // Addresses are kept in lower case, whatever case the user typed.
    EXPECT_EQ(u["email"], "ada@example.com");
    EXPECT_FALSE(u["uid"].get<std::string>().empty());
    EXPECT_FALSE(u["idToken"].get<std::string>().empty());
    EXPECT_FALSE(u["refreshToken"].get<std::string>().empty());
    // In seconds. IdTokensExpireAndRefresh moves the clock by this same amount.
    EXPECT_EQ(u["expiresIn"], 3600);

    Reply me = backend.get("/v1/auth/me", u["idToken"]);
    ASSERT_EQ(me.status, 200) << me.body;
    // The keys must be there even when the account has no value for them, as with the photo and
    // phone number here.
    for (const char* k : {"uid", "email", "displayName", "photoUrl", "phoneNumber", "providerId"})
        EXPECT_TRUE(me.json().contains(k)) << k;
    EXPECT_EQ(me.json()["uid"], u["uid"]);
    EXPECT_EQ(me.json()["providerId"], "password");
}

TEST_F(AuthTest, RefusedSignUpsHaveClearCodes) {
    backend.signUp("taken@example.com");
    // The second row differs from the taken address only in case and must still collide. Five
    // characters are too few for a password, and "a@b" fails for want of a dot in its domain.
    struct Case {
        const char* email;
        const char* password;
        int status;
        const char* code;
    } cases[] = {
        {"taken@example.com", "secret1", 409, "EMAIL_EXISTS"},
        {"TAKEN@example.com", "secret1", 409, "EMAIL_EXISTS"},
        {"new@example.com", "12345", 400, "WEAK_PASSWORD"},
        {"new@example.com", "", 400, "WEAK_PASSWORD"},
        {"not-an-email", "secret1", 400, "INVALID_EMAIL"},
        {"a@b", "secret1", 400, "INVALID_EMAIL"},
        {"a b@example.com", "secret1", 400, "INVALID_EMAIL"},
        {"", "secret1", 400, "INVALID_EMAIL"},
    };
    for (auto& c : cases) {
        Reply r = backend.post("/v1/auth/signUp", {{"email", c.email}, {"password", c.password}});
        EXPECT_EQ(r.status, c.status) << c.email << " " << r.body;
        EXPECT_EQ(r.code(), c.code) << c.email;
        EXPECT_FALSE(r.json()["error"]["message"].get<std::string>().empty());
    }
    // Six characters count, not bytes: "şifreş" is 6 characters.
    EXPECT_EQ(backend.post("/v1/auth/signUp", {{"email", "tr@example.com"}, {"password", "şifreş"}})
                  .status,
              200);
    // Sent as raw text, because post takes a Json value and couldn't carry a body that doesn't
    // parse.
    Reply bad = backend.send("POST", "/v1/auth/signUp", "{not json");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.code(), "INVALID_JSON");
}

TEST_F(AuthTest, SignInChecksThePassword) {
    Json u = backend.signUp("bob@example.com", "right-pass");
    Reply ok =
        backend.post("/v1/auth/signIn", {{"email", "BOB@example.com"}, {"password", "right-pass"}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.json()["uid"], u["uid"]);

    Reply wrong =
        backend.post("/v1/auth/signIn", {{"email", "bob@example.com"}, {"password", "wrong-pass"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.code(), "INVALID_PASSWORD");
    // The password "x" is shorter than sign-up allows, yet the answer is about the address:
    // sign-in doesn't apply the length rule.
    Reply unknown =
        backend.post("/v1/auth/signIn", {{"email", "nobody@example.com"}, {"password", "x"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.code(), "EMAIL_NOT_FOUND");
    // A malformed address is reported as such, not as an account that wasn't found.
    Reply malformed = backend.post("/v1/auth/signIn", {{"email", "bob"}, {"password", "x"}});
    EXPECT_EQ(malformed.code(), "INVALID_EMAIL");
}

TEST_F(AuthTest, RepeatedFailuresSlowGuessingDown) {
    backend.signUp("carol@example.com", "right-pass");
    auto signIn = [&](const char* pw) {
        return backend.post("/v1/auth/signIn", {{"email", "carol@example.com"}, {"password", pw}});
    };
    // The first three wrong passwords get the plain answer. The delay starts with the attempt
    // after them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(signIn("wrong").code(), "INVALID_PASSWORD");
    // Now each attempt waits, even with the right password, which is not checked then.
    Reply wait = signIn("right-pass");
    EXPECT_EQ(wait.status, 429);
    EXPECT_EQ(wait.code(), "TOO_MANY_ATTEMPTS_TRY_LATER");
    // Another account from the same address is not slowed by these.
    backend.signUp("dave@example.com", "right-pass");
    // The delay belongs to the account, so one player's failures don't lock out others who share a
    // network.
    EXPECT_EQ(
        backend.post("/v1/auth/signIn", {{"email", "dave@example.com"}, {"password", "right-pass"}})
            .status,
        200);
    // Two seconds are enough for the wait after three failures to pass, and the right password
    // then works.
    now += 2;
    EXPECT_EQ(signIn("right-pass").status, 200);
}

TEST_F(AuthTest, IdTokensExpireAndRefresh) {
    Json u = backend.signUp("erin@example.com");
    // A user's own document, which a valid token may read, so a refusal below can only be about
    // the token.
    std::string path = "/v1/db/OyunVerileri/" + u["uid"].get<std::string>();
    EXPECT_EQ(backend.get(path, u["idToken"]).status, 200);
    // Exactly the lifetime: a token is already expired in the second its 3600 run out, not one
    // later.
    now += 3600;
    Reply expired = backend.get(path, u["idToken"]);
    EXPECT_EQ(expired.status, 401);
    // This code differs from INVALID_ID_TOKEN, so a client can tell that a refresh will help.
    EXPECT_EQ(expired.code(), "TOKEN_EXPIRED");
    // The refresh token outlives the ID token and needs no ID token beside it.
    Reply fresh = backend.post("/v1/auth/token", {{"refreshToken", u["refreshToken"]}});
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    EXPECT_EQ(backend.get(path, fresh.json()["idToken"]).status, 200);
}

TEST_F(AuthTest, TamperedTokensAreRefused) {
    Json a = backend.signUp("frank@example.com");
    Json b = backend.signUp("grace@example.com");
    std::string token = a["idToken"];
    // B's document, because the swapped token claims to be B: were its MAC not checked, this read
    // would succeed.
    std::string path = "/v1/db/OyunVerileri/" + b["uid"].get<std::string>();
    // A token is its payload, a dot and the MAC. Everything below cuts at this dot.
    size_t dot = token.find('.');
    // B's claims under A's signature: the payload of one, the MAC of the other.
    std::string bToken = b["idToken"];
    // substr(dot) keeps the dot, so the result has the usual shape and only the MAC doesn't fit.
    std::string swapped = bToken.substr(0, bToken.find('.')) + token.substr(dot);
    std::string flipped = token;
    // Choosing B when the character is already A, and A otherwise, makes sure the token really
    // changes. Half of dot lies inside the payload.
    flipped[dot / 2] = flipped[dot / 2] == 'A' ? 'B' : 'A';
    std::string badMac = token;
    badMac.back() = badMac.back() == 'A' ? 'B' : 'A';
    // The last one is a payload with no dot or MAC. All five must get 401, not the 403 of a valid
    // token that asks for another's document.
    for (const std::string& t :
         {swapped, flipped, badMac, std::string("garbage"), token.substr(0, dot)}) {
        Reply r = backend.get(path, t);
        EXPECT_EQ(r.status, 401) << t;
        EXPECT_EQ(r.code(), "INVALID_ID_TOKEN");
    }
}

TEST_F(AuthTest, SignOutEndsBothTokens) {
    Json u = backend.signUp("heidi@example.com");
    Json other =
        backend.post("/v1/auth/signIn", {{"email", "heidi@example.com"}, {"password", "secret1"}})
            .json();  // a second device
    // Both sign-ins are of one account, so they share a uid. Adding "x" to it gives a path that
    // isn't the user's own.
    std::string own = "/v1/db/OyunVerileri/" + u["uid"].get<std::string>();
    std::string others = "/v1/db/OyunVerileri/" + other["uid"].get<std::string>() + "x";
    ASSERT_EQ(backend.get(own, u["idToken"]).status, 200);  // the token has been seen
    // While the session lives, a foreign path is a matter of permission: 403. After sign-out the
    // same request must give 401, which shows that the session is checked before ownership.
    EXPECT_EQ(backend.get(others, u["idToken"]).status, 403);
    ASSERT_EQ(backend.post("/v1/auth/signOut", {{"refreshToken", u["refreshToken"]}}, u["idToken"])
                  .status,
              200);
    // The same token, at once: its session has ended, whatever it asks for.
    for (const std::string& path : {own, others}) {
        Reply r = backend.get(path, u["idToken"]);
        EXPECT_EQ(r.status, 401) << path;
        EXPECT_EQ(r.code(), "INVALID_ID_TOKEN") << path;
    }
    // The refresh token has to end as well, or the signed-out device could fetch itself a new ID
    // token.
    Reply refresh = backend.post("/v1/auth/token", {{"refreshToken", u["refreshToken"]}});
    EXPECT_EQ(refresh.status, 401);
    EXPECT_EQ(refresh.code(), "INVALID_REFRESH_TOKEN");
    EXPECT_EQ(backend.get("/v1/auth/me", u["idToken"]).status, 401);
    // The other device stays signed in.
    EXPECT_EQ(backend.get("/v1/auth/me", other["idToken"]).status, 200);
}

TEST_F(AuthTest, ProfileUpdate) {
    Json u = backend.signUp("ivan@example.com");
    std::string token = u["idToken"];
    Reply p =
        backend.post("/v1/auth/update",
                     {{"displayName", "Ivan"}, {"photoUrl", "http://127.0.0.1/a.png"}}, token);
    ASSERT_EQ(p.status, 200) << p.body;
    Json me = backend.get("/v1/auth/me", token).json();
    EXPECT_EQ(me["displayName"], "Ivan");
    EXPECT_EQ(me["photoUrl"], "http://127.0.0.1/a.png");
    // A value of the wrong type is refused, not turned into text.
    EXPECT_EQ(backend.post("/v1/auth/update", {{"displayName", 5}}, token).status, 400);
    EXPECT_EQ(backend.post("/v1/auth/update", {{"displayName", "x"}}).code(), "MISSING_TOKEN");
}

TEST_F(AuthTest, APhotoIsAWebAddressOrNothing) {
    std::string token = backend.signUp("pia@example.com")["idToken"];
    // The scheme is compared without regard to case, both for http and for the ones refused. An
    // address also needs a scheme and a host, and may hold no space or line end.
    struct Case {
        const char* url;
        bool kept;
    } cases[] = {
        {"https://cdn.example/p.png", true},
        {"HTTP://127.0.0.1/a.png", true},
        {"", true},  // no photo
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"data:image/png;base64,AAAA", false},
        {"file:///etc/passwd", false},
        {"//cdn.example/p.png", false},
        {"https://", false},
        {"https://cdn.example/a b.png", false},
        {"https://cdn.example/\n.png", false},
    };
    for (auto& c : cases) {
        // Puts a known photo in place before each case, so that a refused one can be seen to leave
        // it untouched and no case depends on the one before.
        backend.post("/v1/auth/update", {{"photoUrl", "https://before.example/p.png"}}, token);
        Reply r = backend.post("/v1/auth/update", {{"photoUrl", c.url}}, token);
        EXPECT_EQ(r.status, c.kept ? 200 : 400) << c.url << " " << r.body;
        if (!c.kept) {
            EXPECT_EQ(r.code(), "INVALID_PHOTO_URL") << c.url;
        }
        // An accepted address comes back exactly as sent, upper-case scheme included. The empty
        // one clears the photo.
        EXPECT_EQ(backend.get("/v1/auth/me", token).json()["photoUrl"],
                  c.kept ? c.url : "https://before.example/p.png")
            << c.url;
    }
}

TEST_F(AuthTest, PasswordChangeNeedsARecentSignIn) {
    Json u = backend.signUp("judy@example.com", "old-pass");
    // One second past five minutes, which is too old for a password change although the ID token
    // itself is still valid.
    now += 301;
    // A refresh gives a new token but doesn't count as a sign-in. Otherwise anyone holding a
    // refresh token could change the password without knowing the old one.
    std::string token =
        backend.post("/v1/auth/token", {{"refreshToken", u["refreshToken"]}}).json()["idToken"];
    // Sends a harmless change along with the refused one, to show that an update applies as a
    // whole or not at all.
    Reply old =
        backend.post("/v1/auth/update", {{"password", "new-pass"}, {"displayName", "X"}}, token);
    EXPECT_EQ(old.status, 403);
    EXPECT_EQ(old.code(), "CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
    EXPECT_EQ(backend.get("/v1/auth/me", token).json()["displayName"], "");  // nothing applied

    // Giving the password again returns a token with a fresh sign-in time, and that token is the
    // one to use from here on.
    Reply re = backend.post("/v1/auth/reauthenticate", {{"password", "old-pass"}}, token);
    ASSERT_EQ(re.status, 200) << re.body;
    std::string recent = re.json()["idToken"];
    // The length rule of sign-up holds here too, and the refusal doesn't use up the recent token,
    // which makes the real change next.
    EXPECT_EQ(backend.post("/v1/auth/update", {{"password", "short"}}, recent).code(),
              "WEAK_PASSWORD");
    Reply changed = backend.post("/v1/auth/update", {{"password", "new-pass"}}, recent);
    ASSERT_EQ(changed.status, 200) << changed.body;

    // Every earlier session ended; the reply carries this device's new one.
    EXPECT_EQ(backend.post("/v1/auth/token", {{"refreshToken", u["refreshToken"]}}).status, 401);
    EXPECT_EQ(backend.get("/v1/auth/me", changed.json()["idToken"]).status, 200);
    auto signIn = [&](const char* pw) {
        return backend.post("/v1/auth/signIn", {{"email", "judy@example.com"}, {"password", pw}});
    };
    // A single failure stays below the three that start a delay, so the sign-in after it is
    // answered at once.
    EXPECT_EQ(signIn("old-pass").code(), "INVALID_PASSWORD");
    EXPECT_EQ(signIn("new-pass").status, 200);
}

// The code a mail carries, from its link.
std::string codeIn(const std::string& body) {
    // The 8 used below is the length of "oobCode=". In "?oobCode=abc" followed by a line end, p is
    // 1 and e is 12, so the code starts at 9 and has 12 - 1 - 8 = 3 characters.
    size_t p = body.find("oobCode=");
    if (p == std::string::npos) return {};
    // If nothing follows the code, e is npos. The length is then far too large, and substr cuts it
    // at the end of the text.
    size_t e = body.find_first_of("\r\n ", p);
    return body.substr(p + 8, e - p - 8);
}

TEST_F(AuthTest, ResetMailGoesToTheOutboxInTheAskedLanguage) {
    backend.signUp("kim@example.com", "old-pass");
    EXPECT_EQ(backend.post("/v1/auth/sendReset", {{"email", "nobody@example.com"}}).code(),
              "EMAIL_NOT_FOUND");
    // Uses send because it takes headers: the language comes from Accept-Language, where "tr-TR"
    // selects "tr". The request after it has no such header and gets English.
    ASSERT_EQ(backend
                  .send("POST", "/v1/auth/sendReset", Json{{"email", "kim@example.com"}}.dump(), {},
                        {{"Accept-Language", "tr-TR"}})
                  .status,
              200);
    ASSERT_EQ(backend.post("/v1/auth/sendReset", {{"email", "kim@example.com"}}).status, 200);
    auto store = openStore(storeUrl(backend.dir()));
    auto mails = store->mails();
    // The mails are listed in the order they were sent, so index 0 is the Turkish one. The refused
    // request for an unknown address left none.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].language, "tr");
    EXPECT_NE(mails[0].subject.find("şifre"), std::string::npos) << mails[0].subject;
    EXPECT_EQ(mails[1].language, "en");
    EXPECT_EQ(mails[1].recipient, "kim@example.com");

    std::string code = codeIn(revealedText(backend.dir(), mails[1].id));
    ASSERT_FALSE(code.empty());
    Reply reset =
        backend.post("/v1/auth/resetPassword", {{"oobCode", code}, {"newPassword", "new-pass"}});
    ASSERT_EQ(reset.status, 200) << reset.body;
    // A code works once. This second try must also leave the password alone, which the sign-in
    // with new-pass confirms.
    EXPECT_EQ(
        backend.post("/v1/auth/resetPassword", {{"oobCode", code}, {"newPassword", "other-pass"}})
            .code(),
        "INVALID_OOB_CODE");
    EXPECT_EQ(
        backend.post("/v1/auth/signIn", {{"email", "kim@example.com"}, {"password", "new-pass"}})
            .status,
        200);
    // The other code expires.
    now += 3601;
    EXPECT_EQ(backend
                  .post("/v1/auth/resetPassword",
                        {{"oobCode", codeIn(revealedText(backend.dir(), mails[0].id))},
                         {"newPassword", "third-pass"}})
                  .code(),
              "INVALID_OOB_CODE");
}

TEST_F(AuthTest, VerificationMailConfirmsTheAddress) {
    Json u = backend.signUp("lee@example.com");
    ASSERT_EQ(backend.post("/v1/auth/sendVerification", Json::object(), u["idToken"]).status, 200);
    auto store = openStore(storeUrl(backend.dir()));
    std::string code = codeIn(revealedText(backend.dir(), store->mails().at(0).id));
    // The link is opened from a mail program, where no token is at hand, so the code alone must
    // identify the account.
    Reply link = backend.get("/v1/auth/action?mode=verifyEmail&oobCode=" + code);
    EXPECT_EQ(link.status, 200);
    // The ID token was issued before the address was confirmed, yet it shows the new state without
    // a refresh.
    EXPECT_EQ(backend.get("/v1/auth/me", u["idToken"]).json()["emailVerified"], true);
}

}  // namespace
}  // namespace quillo::server::test
