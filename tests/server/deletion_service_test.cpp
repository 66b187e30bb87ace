// Deleting an account and exporting its data through the service, seen from outside: two
// instances on one store, every kind of token the account had, the web page and the operator.
#include <gtest/gtest.h>

#include <map>

#include "server/auth/Jwt.h"
#include "server/store/Open.h"
#include "tests/server/Fixture.h"
#include "tests/server/Issuer.h"

namespace quillo::server::test {
namespace {

// The tests' clock starts here and moves when a test adds to it, so ages such as 301 seconds are
// exact and need no waiting.
constexpr int64_t kStart = 1'700'000'000;
const char* kPhone = "+905551112233";

// Generated once per process and then shared: SetUp publishes this key and googleToken signs with
// it, so both must get the same one.
const jwt::RsaKey& issuerKey() {
    static jwt::RsaKey k = jwt::RsaKey::generate();
    return k;
}

ServerConfig serviceConfig(std::atomic<int64_t>* clock, const Issuer& issuer,
                           const std::string& storeUrl = {}) {
    ServerConfig c = issuerConfig(clock, issuer);
    c.storeUrl = storeUrl;
    // The trailing slash is deliberate input: a browser's Origin header has none, and the cancel
    // test expects the two to match.
    c.publicUrl = "https://play.example.org/";  // as behind a proxy that rewrites Host
    return c;
}

// Everything one player leaves in the service, made through its routes.
struct Player {
    Json account;  // the sign-up's reply: uid, idToken, refreshToken
    std::string uid, idToken, refreshToken, googleToken, gamesToken, deviceToken;
    // Sent but not yet used, so that a test can try the code after the account is gone.
    std::string pendingPhoneId, pendingPhoneCode;
};

// Two service instances on one store. The order of the members matters: the clock and the issuer
// must exist before the backends that are configured with them, and b asks a for its store's
// address.
class DeletionService : public ::testing::Test {
  protected:
    std::atomic<int64_t> now{kStart};
    Issuer issuer;
    Backend a{serviceConfig(&now, issuer)};
    Backend b{serviceConfig(&now, issuer, a.storeUrl())};

    void SetUp() override { issuer.publish({&issuerKey()}); }

    // A Google-style identity token for the given subject. It is issued at the current test time
    // and valid for an hour, so moving the clock decides whether a token is older than a deletion.
    std::string googleToken(const std::string& subject) {
        return jwt::signRs256(issuerKey(), {{"iss", "https://issuer.example"},
                                            {"aud", "client-a"},
                                            {"sub", subject},
                                            {"iat", now.load()},
                                            {"exp", now.load() + 3600},
                                            {"email", "ada.google@example.com"},
                                            {"email_verified", true},
                                            {"name", "Ada L"}});
    }
    // The code of the newest SMS to that number (sent by instance a, sealed with its key).
    std::string codeFor(const std::string& number) {
        // Each matching SMS overwrites the one before, so the last in the list wins; this relies
        // on mails() listing older messages first. The result stays empty when there is none.
        std::string code;
        for (auto& m : openStore(a.storeUrl())->mails())
            if (m.kind == "sms" && m.recipient == number) {
                std::string text = revealedText(a.dir(), m.id);
                // The code is taken as the six characters from the first digit on, so the text
                // must hold no other digit before it.
                if (size_t at = text.find_first_of("0123456789"); at != std::string::npos)
                    code = text.substr(at, 6);
            }
        return code;
    }
    // Takes the body as raw JSON text, for routes called with an empty object or a literal.
    Reply post(Backend& to, const std::string& path, const std::string& body,
               const std::string& token) {
        return to.send("POST", path, body, token);
    }

    // Ada signs up on one instance and plays: a record, the record holder's entry, a games
    // player with a score and an achievement, a push device on a topic, a Google account and a
    // phone number linked, a code still pending, a mail queued and a round report.
    Player makeAda() {
        // The steps use EXPECT because ASSERT works only in functions that return void; a failed
        // step is reported and the rest still runs.
        Player p;
        p.account = a.signUp("ada@example.com");
        p.uid = p.account["uid"];
        p.idToken = p.account["idToken"];
        p.refreshToken = p.account["refreshToken"];
        EXPECT_EQ(a.put("/v1/db/OyunVerileri/" + p.uid, R"({"ticket":"7","Name":"Ada"})", p.idToken)
                      .status,
                  204);
        EXPECT_EQ(
            a.put("/v1/db/CurrentSuppley/Record",
                  R"({"Name":"Ada","Surname":"L","Country":"TR","City":"Izmir","Record":"57"})",
                  p.idToken)
                .status,
            204);

        // Games and messaging go through instance b, while the account and the record were made on
        // a. What a later deletes therefore includes data that the other instance wrote.
        Json games = b.post("/v1/games/players", {{"displayName", "Ada's phone"}}).json();
        p.gamesToken = games["idToken"];
        EXPECT_EQ(post(b, "/v1/games/leaderboards/leaderboard_champions_league/scores",
                       R"({"score":57})", p.gamesToken)
                      .status,
                  200);
        // The first achievement on offer will do; its id is read from the service so that the test
        // doesn't depend on a fixed one.
        std::string achievement =
            b.get("/v1/games/achievements", p.gamesToken).json()["achievements"][0]["id"];
        EXPECT_EQ(post(b, "/v1/games/achievements/" + achievement + "/progress",
                       R"({"progress":1})", p.gamesToken)
                      .status,
                  200);
        // The games player was created without the account. This call, made with the account's
        // token, ties the two together, and deletion later counts it as one of the account's games
        // players.
        EXPECT_EQ(b.post("/v1/games/owner", {{"gamesToken", p.gamesToken}}, p.idToken).status, 200);

        p.deviceToken = post(b, "/v1/messaging/register", "{}", {}).json()["token"];
        EXPECT_EQ(post(b, "/v1/messaging/topics/GENERAL", "{}", p.deviceToken).status, 200);
        // The same tie for the push device, which was registered without an account.
        EXPECT_EQ(b.post("/v1/messaging/owner", {{"token", p.deviceToken}}, p.idToken).status, 200);

        // Kept for later: linked now, the same token must be refused after the deletion because it
        // was issued before it.
        p.googleToken = googleToken("sub-ada");
        EXPECT_EQ(a.post("/v1/auth/link", {{"idToken", p.googleToken}}, p.idToken).status, 200);
        std::string id =
            a.post("/v1/auth/phone/send", {{"phoneNumber", kPhone}}).json()["verificationId"];
        // The code is read after the send has been answered, so it is the one that belongs to this
        // verification id.
        Reply linked =
            a.post("/v1/auth/link", {{"verificationId", id}, {"code", codeFor(kPhone)}}, p.idToken);
        EXPECT_EQ(linked.status, 200) << linked.body;
        // A second code for the same number is left unused, as a pending one that deletion has to
        // take along.
        p.pendingPhoneId =
            a.post("/v1/auth/phone/send", {{"phoneNumber", kPhone}}).json()["verificationId"];
        p.pendingPhoneCode = codeFor(kPhone);
        EXPECT_EQ(post(a, "/v1/auth/sendVerification", "{}", p.idToken).status, 200);
        // The uid travels as a form field, in a post that carries no token; the row must still be
        // found when the account is deleted or exported.
        EXPECT_EQ(a.send("POST", "/v1/forms/ticket", "entry.917741617=" + p.uid + "&tickets=5", {},
                         {}, "application/x-www-form-urlencoded")
                      .status,
                  200);
        return p;
    }
};

TEST_F(DeletionService, AfterDeletionEveryTokenOfTheAccountIsRefusedOnEveryInstance) {
    Player ada = makeAda();
    // A bystander on the other instance, whose token later reads what is left of the shared data.
    Json bo = b.signUp("bo@example.com");

    // A sign-in older than five minutes is not enough.
    now += 301;
    Reply stale = post(a, "/v1/auth/delete", "{}", ada.idToken);
    EXPECT_EQ(stale.status, 403);
    EXPECT_EQ(stale.code(), "CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
    EXPECT_EQ(a.get("/v1/auth/me", ada.idToken).status, 200) << "nothing was deleted";
    // Proving the password again gives a new token with a fresh sign-in time; the old one stays
    // valid for reading but not for deleting.
    Json fresh = a.post("/v1/auth/reauthenticate", {{"password", "secret1"}}, ada.idToken).json();
    Reply deleted = post(a, "/v1/auth/delete", "{}", fresh["idToken"]);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.json()["gamesPlayers"], 1);
    EXPECT_EQ(deleted.json()["devices"], 1);

    for (Backend* instance : {&a, &b}) {
        SCOPED_TRACE(instance == &a ? "the instance that deleted" : "another instance");
        // Both the token from the sign-up and the one that ordered the deletion must be refused,
        // on the deleting instance and on the other one.
        for (const std::string& token : {ada.idToken, fresh["idToken"].get<std::string>()}) {
            EXPECT_EQ(instance->get("/v1/auth/me", token).status, 401);
            EXPECT_EQ(instance->get("/v1/db/OyunVerileri/" + ada.uid, token).status, 401);
            EXPECT_EQ(instance->put("/v1/db/OyunVerileri/" + ada.uid, "1", token).status, 401);
        }
        EXPECT_EQ(instance->post("/v1/auth/token", {{"refreshToken", ada.refreshToken}}).status,
                  401);
        EXPECT_EQ(instance->get("/v1/games/players/me", ada.gamesToken).status, 401);
        EXPECT_EQ(instance->get("/v1/messaging/device", ada.deviceToken).status, 401);
        // The token was issued at kStart and runs for 3600 seconds, while only 301 have passed. It
        // hasn't expired, so the refusal must come from the deletion.
        Reply google = instance->post("/v1/auth/google", {{"idToken", ada.googleToken}});
        EXPECT_EQ(google.status, 401) << "a token issued before the deletion: " << google.body;
        Reply phone = instance->post(
            "/v1/auth/phone/verify",
            {{"verificationId", ada.pendingPhoneId}, {"code", ada.pendingPhoneCode}});
        EXPECT_NE(phone.status, 200) << "the pending code went with the account";
    }

    // The record holder's entry keeps the score without the name; Bo's games are Bo's only.
    Json entry = b.get("/v1/db/CurrentSuppley/Record", bo["idToken"]).json();
    EXPECT_EQ(
        entry,
        (Json{{"Name", ""}, {"Surname", ""}, {"Country", ""}, {"City", ""}, {"Record", "57"}}));
    std::string boGames = b.post("/v1/games/players", {{"displayName", "Bo"}}).json()["idToken"];
    Json top = b.get("/v1/games/leaderboards/leaderboard_champions_league/scores", boGames).json();
    // Ada's 57 was the only score sent, so a total of 0 means that it left the board with her.
    EXPECT_EQ(top["total"], 0) << top.dump();
    auto store = openStore(a.storeUrl());
    for (auto& m : store->mails()) {
        EXPECT_NE(m.recipient, "ada@example.com");
        EXPECT_NE(m.recipient, kPhone);
    }
    EXPECT_TRUE(store->formRows("ticket").empty());

    // The address signs up again as a new, empty account; a new Google sign-in makes one too.
    Json again = b.signUp("ada@example.com");
    EXPECT_NE(again["uid"], ada.uid);
    EXPECT_EQ(
        b.get("/v1/db/OyunVerileri/" + again["uid"].get<std::string>(), again["idToken"]).body,
        "null");
    // The deletion happened at kStart + 301. One second later, a new token carries a later issue
    // time and is accepted again.
    now += 1;
    Reply google = a.post("/v1/auth/google", {{"idToken", googleToken("sub-ada")}});
    ASSERT_EQ(google.status, 200) << google.body;
    // The link to sub-ada went with the old account, so the same Google subject has to come out as
    // a new user.
    EXPECT_TRUE(google.json()["isNewUser"].get<bool>());
}

TEST_F(DeletionService, TheOperatorDeletesByAddressOrUid) {
    Player ada = makeAda();
    std::string out;
    EXPECT_EQ(runAdminOn(a.dir(), {"users", "delete", "nobody@example.com"}, &out), 1);
    EXPECT_EQ(out, "no such user\n");
    // The address was signed up in lower case, so the lookup must ignore case.
    ASSERT_EQ(runAdminOn(a.dir(), {"users", "delete", "ADA@example.com"}, &out), 0) << out;
    EXPECT_NE(out.find("deleted " + ada.uid), std::string::npos) << out;
    // The summary has to name each kind of data that makeAda left behind, with its count.
    EXPECT_NE(out.find("1 games players, 1 devices, 1 form rows, the record, the name in the "
                       "record holder's entry"),
              std::string::npos)
        << out;
    // The command ran against the store of a, but the token is tried on b, which must notice
    // without being told.
    EXPECT_EQ(b.get("/v1/auth/me", ada.idToken).status, 401);
    EXPECT_EQ(b.post("/v1/auth/token", {{"refreshToken", ada.refreshToken}}).status, 401);
    EXPECT_EQ(runAdminOn(a.dir(), {"users", "delete", ada.uid}, &out), 1) << "gone already";
}

// A browser on the deletion page: keeps the cookies the page sets and posts its forms.
class Browser {
  public:
    explicit Browser(Backend& backend) : http_("127.0.0.1", backend.port()) {}
    // Loads the page in the given language, keeps its cookies and takes over the form token.
    // Without a reply, the earlier token stays.
    httplib::Result open(const std::string& lang) {
        auto r = http_.Get(("/v1/account/delete?lang=" + lang).c_str(), headers());
        keep(r);
        if (r) csrf = valueOf(r->body, "csrf");
        return r;
    }
    // Posts a form with the stored form token and cookies, plus headers such as Origin that a test
    // adds. The form token isn't read again from the reply, so the one from open() serves all
    // later steps.
    httplib::Result post(httplib::Params form, httplib::Headers extra = {}) {
        form.emplace("csrf", csrf);
        for (auto& h : headers()) extra.insert(h);
        auto r = http_.Post("/v1/account/delete", extra, form);
        keep(r);
        return r;
    }
    // Public on purpose: tests change the cookies and the form token to play another site or to
    // bring back an old ticket.
    std::map<std::string, std::string> cookies;
    std::string csrf;

  private:
    static std::string valueOf(const std::string& html, const std::string& name) {
        // Matches the attributes in exactly this order and spacing: name="csrf" value="abc" gives
        // abc. If the page writes them differently, the result is empty.
        std::string tag = "name=\"" + name + "\" value=\"";
        size_t p = html.find(tag);
        if (p == std::string::npos) return {};
        p += tag.size();
        return html.substr(p, html.find('"', p) - p);
    }
    httplib::Headers headers() const {
        std::string jar;
        // Joins the pairs as a browser does, for example a=1; b=2. A cookie that the service has
        // emptied is left out, as if it were deleted.
        for (auto& [k, v] : cookies)
            if (!v.empty()) jar += (jar.empty() ? "" : "; ") + k + "=" + v;
        if (jar.empty()) return {};
        return {{"Cookie", jar}};
    }
    void keep(const httplib::Result& r) {
        if (!r) return;
        for (size_t i = 0; i < r->get_header_value_count("Set-Cookie"); ++i) {
            std::string line = r->get_header_value("Set-Cookie", i);
            // Checked for each cookie of each reply, so every test that uses the browser also
            // proves these two attributes.
            EXPECT_NE(line.find("HttpOnly"), std::string::npos) << line;
            EXPECT_NE(line.find("SameSite=Strict"), std::string::npos) << line;
            size_t eq = line.find('=');
            // From "quillo_delete=abc; Path=/" the equals sign is at 13 and the semicolon at 17,
            // so the value has 17 - 13 - 1 = 3 characters. A cookie set again replaces the earlier
            // value.
            cookies[line.substr(0, eq)] = line.substr(eq + 1, line.find(';') - eq - 1);
        }
    }
    httplib::Client http_;
};

// Adds nothing to the fixture; it gives the page's tests a suite name of their own.
class DeletionPage : public DeletionService {};

TEST_F(DeletionPage, SignInConfirmDoneInEitherLanguageWithoutTheGame) {
    struct Case {
        const char* lang;
        const char* intro;
        const char* wrong;
        const char* confirm;
        const char* done;
    } cases[] = {
        {"en", "Delete your Quillomar account", "or the password is wrong", "Delete this account?",
         "Account deleted"},
        {"tr", "Quillomar hesabını sil", "ya da şifre yanlış", "Bu hesap silinsin mi?",
         "Hesap silindi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // Each language gets its own account, because every pass through the loop deletes one.
        std::string email = std::string("page-") + c.lang + "@example.com";
        Json user = a.signUp(email);
        std::string privacy = a.get(std::string("/v1/privacy?lang=") + c.lang).body;
        EXPECT_NE(privacy.find(std::string("href=\"/v1/account/delete?lang=") + c.lang + "\""),
                  std::string::npos)
            << "the privacy page links the deletion page";

        Browser browser(a);
        auto page = browser.open(c.lang);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find(c.intro), std::string::npos);
        EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
        // The posts below would be refused without a form token, so there is no point in going on
        // if the page has none.
        ASSERT_FALSE(browser.csrf.empty());

        auto wrong = browser.post(
            {{"step", "signin"}, {"lang", c.lang}, {"email", email}, {"password", "not-it"}});
        EXPECT_EQ(wrong->status, 401);
        EXPECT_NE(wrong->body.find(c.wrong), std::string::npos);
        EXPECT_EQ(wrong->body.find("not-it"), std::string::npos) << "no password in the page";

        auto confirm = browser.post(
            {{"step", "signin"}, {"lang", c.lang}, {"email", email}, {"password", "secret1"}});
        EXPECT_EQ(confirm->status, 200);
        EXPECT_NE(confirm->body.find(c.confirm), std::string::npos);
        EXPECT_NE(confirm->body.find(email), std::string::npos);
        // Reading a cookie that was not set yields an empty string, which the next line catches.
        // It also keeps the search further down from matching on nothing.
        std::string code = browser.cookies["quillo_delete"];
        ASSERT_FALSE(code.empty());
        EXPECT_EQ(confirm->body.find(code), std::string::npos) << "the ticket stays in its cookie";
        EXPECT_EQ(a.get("/v1/auth/me", user["idToken"]).status, 200) << "nothing deleted yet";

        auto done = browser.post({{"step", "confirm"}, {"lang", c.lang}});
        EXPECT_EQ(done->status, 200);
        EXPECT_NE(done->body.find(c.done), std::string::npos);
        // Asked of the other instance, so the deletion must have reached the shared store.
        EXPECT_EQ(b.get("/v1/auth/me", user["idToken"]).status, 401);
        EXPECT_EQ(b.post("/v1/auth/token", {{"refreshToken", user["refreshToken"]}}).status, 401);
        // The same browser confirms a second time with the same form token; a ticket works for one
        // deletion.
        EXPECT_EQ(browser.post({{"step", "confirm"}, {"lang", c.lang}})->status, 401)
            << "the ticket is used up";
        a.signUp(email);
    }
}

// Goes through the ways in which a confirmation must fail, reading the account in between to prove
// that it is still there. The refused posts must not use up the browser's sign-in, as the stale
// check afterwards depends on it.
TEST_F(DeletionPage, DeletesNothingForAnotherSiteAStaleSignInOrACancel) {
    Json user = a.signUp("kept@example.com");
    const httplib::Params signIn = {
        {"step", "signin"}, {"lang", "en"}, {"email", "kept@example.com"}, {"password", "secret1"}};
    Browser browser(a);
    browser.open("en");
    ASSERT_EQ(browser.post(signIn)->status, 200);

    // A form posted from elsewhere: no cookie of ours, a token that is not the cookie's, or
    // another site's origin.
    Browser stranger(a);
    // The stranger knows the right form token but has no cookies, so the token alone must not be
    // enough.
    stranger.csrf = browser.csrf;
    EXPECT_EQ(stranger.post({{"step", "confirm"}, {"lang", "en"}})->status, 403);
    std::string token = browser.csrf;
    // Drops the first character and appends another: the length stays the same while the value no
    // longer matches the cookie.
    browser.csrf = token.substr(1) + "x";
    EXPECT_EQ(browser.post({{"step", "confirm"}, {"lang", "en"}})->status, 403);
    browser.csrf = token;
    // Cookie and form token are both right here, so the foreign Origin alone must cause the
    // refusal.
    EXPECT_EQ(
        browser
            .post({{"step", "confirm"}, {"lang", "en"}}, {{"Origin", "https://elsewhere.example"}})
            ->status,
        403);
    EXPECT_EQ(a.get("/v1/auth/me", user["idToken"]).status, 200);

    // The sign-in counts for five minutes only.
    now += 301;
    auto stale = browser.post({{"step", "confirm"}, {"lang", "en"}});
    EXPECT_EQ(stale->status, 401);
    EXPECT_NE(stale->body.find("sign in again"), std::string::npos);
    EXPECT_EQ(a.get("/v1/auth/me", user["idToken"]).status, 200) << "nothing was deleted";

    // Cancel ends the ticket: a confirmation after it deletes nothing.
    ASSERT_EQ(browser.post(signIn)->status, 200);
    // Saved before the cancel, whose reply may clear the cookie.
    std::string code = browser.cookies["quillo_delete"];
    auto kept = browser.post({{"step", "cancel"}, {"lang", "en"}},
                             {{"Origin", "https://play.example.org"}});
    EXPECT_EQ(kept->status, 200) << "the public address is the page's own origin";
    EXPECT_NE(kept->body.find("Nothing was deleted"), std::string::npos);
    // Put back by hand, so that the refusal shows the ticket ended on the server and wasn't merely
    // missing from the browser.
    browser.cookies["quillo_delete"] = code;
    EXPECT_EQ(browser.post({{"step", "confirm"}, {"lang", "en"}})->status, 401);
    EXPECT_TRUE(openStore(a.storeUrl())->userByEmail("kept@example.com"));
}

class Export : public DeletionService {};

// Builds the full player on both instances and reads the export from b, so it must gather what a
// stored as well.
TEST_F(Export, HoldsEverythingKeptAboutThePlayerAndNoSecret) {
    Player ada = makeAda();
    Reply r = b.get("/v1/auth/export", ada.idToken);
    ASSERT_EQ(r.status, 200) << r.body;
    Json j = r.json();
    EXPECT_EQ(j["account"]["email"], "ada@example.com");
    EXPECT_EQ(j["account"]["phoneNumber"], kPhone);
    EXPECT_EQ(j["account"]["identities"].size(), 2u);
    EXPECT_EQ(j["sessions"].size(), 1u);
    EXPECT_EQ(j["record"]["ticket"], "7");
    EXPECT_EQ(j["recordHolder"]["Name"], "Ada");
    ASSERT_EQ(j["gamesPlayers"].size(), 1u);
    EXPECT_EQ(j["gamesPlayers"][0]["scores"][0]["score"], 57);
    EXPECT_EQ(j["gamesPlayers"][0]["achievements"].size(), 1u);
    ASSERT_EQ(j["devices"].size(), 1u);
    EXPECT_EQ(j["devices"][0]["topics"], Json::array({"GENERAL"}));
    EXPECT_EQ(j["settings"]["messageTopics"], Json::array({"GENERAL"}));
    EXPECT_EQ(j["formRows"].size(), 1u);
    EXPECT_GE(j["mails"].size(), 2u) << "the SMS and the verification mail, without their texts";
    // A mail's text can hold a code, so the entries must come without their bodies.
    for (auto& m : j["mails"]) EXPECT_FALSE(m.contains("body"));
    // No credential of any kind, nor what stands for one.
    auto store = openStore(a.storeUrl());
    auto user = store->userById(ada.uid);
    // Searched for in the raw reply, not in chosen members, so a secret would be found wherever it
    // turned up. The stored hashes of the password and the refresh token count as secrets too.
    for (const std::string& secret :
         {ada.idToken, ada.refreshToken, ada.gamesToken, ada.deviceToken, ada.pendingPhoneCode,
          user->passwordHash, store->sessionsOf(ada.uid)[0].refreshHash})
        EXPECT_EQ(r.body.find(secret), std::string::npos);
    EXPECT_EQ(r.body.find("passwordHash"), std::string::npos);

    // The operator's copy is the same document; another player's holds none of Ada's.
    std::string out;
    ASSERT_EQ(runAdminOn(a.dir(), {"users", "export", ada.uid}, &out), 0);
    Json admin = Json::parse(out);
    // The time of export is taken out of both documents, as the two were made by separate calls;
    // everything else must be equal.
    admin.erase("exportedAt");
    j.erase("exportedAt");
    EXPECT_EQ(admin, j);
    Json bo = a.signUp("bo@example.com");
    Json theirs = a.get("/v1/auth/export", bo["idToken"]).json();
    // Bo has the same routes but none of the data: a missing entry in the record holder is null,
    // while the lists are there and empty.
    EXPECT_TRUE(theirs["recordHolder"].is_null());
    EXPECT_TRUE(theirs["gamesPlayers"].empty());
    EXPECT_TRUE(theirs["formRows"].empty());
    EXPECT_EQ(a.get("/v1/auth/export").status, 401);
}

}  // namespace
}  // namespace quillo::server::test
