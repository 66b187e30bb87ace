// Mail delivery to a real SMTP server: what it receives, retries with growing waits, TLS before
// any password, one delivery per mail across instances, and the outbox afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "server/core/Mailer.h"
#include "server/store/Open.h"
#include "tests/server/Fixture.h"
#include "tests/server/SelfSigned.h"
#include "tests/server/SmtpSink.h"

namespace quillo::server::test {
namespace {

// The mailer of one instance, delivering only when told, on the store of `backend`.
struct Instance {
    Instance(const Backend& backend, ServerConfig c)
        : config(std::move(c)),
          store(openStore(backend.storeUrl(), false, 2)),
          mailer(config, *store, false) {}
    ServerConfig config;
    std::unique_ptr<Store> store;
    Mailer mailer;
};

ServerConfig mailConfig(std::atomic<int64_t>* clock, const std::string& url) {
    ServerConfig c = cheapConfig(clock);
    c.smtpUrl = url;
    c.smtpFrom = "game@quillomar.test";
    return c;
}

TEST(Smtp, AccountMailsReachTheServerAndTheirBodiesLeaveTheOutbox) {
    std::string dir = tempDir("smtp");
    SmtpSink sink(dir, {});
    ServerConfig c = mailConfig(nullptr, sink.url());
    c.publicUrl = "https://play.example.org";
    Backend backend(c);
    backend.signUp("ada@example.com");
    ASSERT_EQ(backend
                  .send("POST", "/v1/auth/sendReset", R"({"email":"ada@example.com"})", {},
                        {{"Accept-Language", "tr-TR"}})
                  .status,
              200);
    quillo_test::eventually("the mail at the server", [&] { return sink.messages().size() == 1; });
    auto m = sink.messages().at(0);
    EXPECT_EQ(m["from"], "game@quillomar.test");
    EXPECT_EQ(m["to"], Json::array({"ada@example.com"}));
    EXPECT_EQ(m["header_to"], "ada@example.com");
    EXPECT_EQ(m["subject"], "Quillomar şifrenizi sıfırlayın");
    std::string body = m["body"];
    std::smatch link;
    ASSERT_TRUE(std::regex_search(
        body, link,
        std::regex(
            R"(https://play\.example\.org/v1/auth/action\?mode=resetPassword&lang=tr&oobCode=([A-Za-z0-9_-]+))")))
        << body;
    // The code as delivered works.
    Reply reset = backend.post("/v1/auth/resetPassword",
                               {{"oobCode", link[1].str()}, {"newPassword", "another1"}});
    EXPECT_EQ(reset.status, 200) << reset.body;

    auto store = openStore(backend.storeUrl(), false, 1);
    quillo_test::eventually("the mail marked sent",
                            [&] { return store->mails().at(0).sentAt > 0; });
    Mail kept = store->mails().at(0);
    EXPECT_EQ(kept.body, "") << "a delivered mail keeps no code";
    EXPECT_EQ(kept.recipient, "ada@example.com");
    std::string list;
    ASSERT_EQ(runAdminOn(backend.dir(), {"outbox", "list"}, &list), 0);
    EXPECT_NE(list.find("\tsent\t"), std::string::npos) << list;
    std::filesystem::remove_all(dir);
}

TEST(Smtp, AFailedDeliveryIsTriedAgainWithGrowingWaitsUntilGivenUp) {
    std::string dir = tempDir("smtp-retry");
    Backend backend;
    std::atomic<int64_t> now{1000000};
    int port = unusedPort();
    Instance one(backend, mailConfig(&now, "smtp://127.0.0.1:" + std::to_string(port)));
    one.mailer.send("verifyEmail", "en", "bo@example.com", "code1", "http://x");
    auto mail = [&] { return one.store->mails().at(0); };

    EXPECT_EQ(one.mailer.deliverDue(), 1);  // nobody listens
    EXPECT_EQ(mail().attempts, 1);
    EXPECT_EQ(mail().nextAttemptAt, now + 30);
    EXPECT_NE(mail().body, "") << "kept for the next attempt";
    EXPECT_EQ(mail().body.find("code1"), std::string::npos) << "its code only sealed";
    now += 29;
    EXPECT_EQ(one.mailer.deliverDue(), 0) << "not due yet";
    SmtpSink sink(dir, {port});
    now += 1;
    EXPECT_EQ(one.mailer.deliverDue(), 1);
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(mail().sentAt, now);
    EXPECT_EQ(mail().body, "");
    sink.stop();

    // Down for good: each wait doubles from 30 s up to 900 s, and a mail an hour old (its link
    // has expired) is given up without its body.
    int64_t created = now;
    one.mailer.send("resetPassword", "en", "bo@example.com", "code2", "http://x");
    int64_t id = one.store->mails().at(1).id;
    for (int64_t at : {0, 30, 90, 210, 450, 930, 1830, 2730}) {
        now = created + at - 1;
        if (at > 0) {
            EXPECT_EQ(one.mailer.deliverDue(), 0) << "at " << at - 1;
        }
        now = created + at;
        EXPECT_EQ(one.mailer.deliverDue(), 1) << "at " << at;
    }
    Mail given = one.store->mails().at(1);
    EXPECT_EQ(given.id, id);
    EXPECT_EQ(given.attempts, 8);
    EXPECT_EQ(given.failedAt, now);
    EXPECT_EQ(given.body, "");
    now += 3600;
    EXPECT_EQ(one.mailer.deliverDue(), 0);
    // Housekeeping removes delivered and given-up mails alike once they are old enough.
    EXPECT_EQ(one.store->purgeOutbox(now - 1, now, 100), 2);
    EXPECT_TRUE(one.store->mails().empty());
    std::filesystem::remove_all(dir);
}

TEST(Smtp, APasswordGoesOnlyOverTls) {
    std::string dir = tempDir("smtp-tls");
    makeSelfSigned(dir);
    Backend backend;
    ServerConfig c = mailConfig(nullptr, "");
    c.smtpUser = "mailer";
    c.smtpPassword = "smtp-pass-never-shown";
    c.smtpCaFile = dir + "/cert.pem";
    std::ostringstream log;
    auto* old = std::cerr.rdbuf(log.rdbuf());
    {
        SmtpSink tls(dir, {0, dir + "/cert.pem", dir + "/key.pem", "mailer", c.smtpPassword});
        c.smtpUrl = tls.url();
        Instance one(backend, c);
        one.mailer.send("verifyEmail", "en", "cy@example.com", "code", "http://x");
        EXPECT_EQ(one.mailer.deliverDue(), 1);
        auto got = tls.received();
        ASSERT_EQ(got.size(), 2u) << log.str();
        EXPECT_TRUE(got[0]["auth"] == "PLAIN" || got[0]["auth"] == "LOGIN") << got[0].dump();
        EXPECT_EQ(got[0]["tls"], true);
        EXPECT_EQ(got[0]["ok"], true);
        EXPECT_EQ(got[1]["user"], "mailer");
        EXPECT_EQ(got[1]["tls"], true);
        EXPECT_GT(one.store->mails().at(0).sentAt, 0);
    }
    {
        // A server that offers no STARTTLS never sees the password.
        std::filesystem::create_directories(dir + "/plain");
        SmtpSink plain(dir + "/plain", {0, "", "", "mailer", c.smtpPassword});
        c.smtpUrl = plain.url();
        Instance two(backend, c);
        two.mailer.send("verifyEmail", "en", "cy@example.com", "code", "http://x");
        ASSERT_EQ(two.mailer.deliverDue(), 1) << "only the new mail is due";
        EXPECT_TRUE(plain.received().empty()) << plain.received().at(0).dump();
        EXPECT_EQ(two.store->mails().back().sentAt, 0);
    }
    std::cerr.rdbuf(old);
    EXPECT_NE(log.str().find("not delivered"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find(c.smtpPassword), std::string::npos) << log.str();
    std::filesystem::remove_all(dir);
}

TEST(Smtp, TwoInstancesOnOneStoreDeliverEachMailOnce) {
    std::string dir = tempDir("smtp-two");
    SmtpSink sink(dir, {});
    Backend backend;
    ServerConfig c = mailConfig(nullptr, sink.url());
    Instance one(backend, c), two(backend, c);
    constexpr int kMails = 12;
    for (int i = 0; i < kMails; ++i)
        (i % 2 ? one : two)
            .mailer.send("verifyEmail", "en",
                         std::string("m").append(std::to_string(i)).append("@example.com"), "code",
                         "http://x");
    std::thread a([&] { one.mailer.deliverDue(); });
    std::thread b([&] { two.mailer.deliverDue(); });
    a.join();
    b.join();
    auto got = sink.messages();
    std::set<std::string> to;
    for (auto& m : got) to.insert(m["to"][0]);
    EXPECT_EQ(got.size(), size_t(kMails));
    EXPECT_EQ(to.size(), size_t(kMails));
    for (auto& m : one.store->mails()) EXPECT_EQ(m.attempts, 1) << m.recipient;
    std::filesystem::remove_all(dir);
}

TEST(Smtp, SettingsKeepTheAccountOutOfTheUrlAndThePasswordFilePrivate) {
    std::string dir = tempDir("smtp-settings");
    std::string file = dir + "/smtp-password";
    std::ofstream(file) << "from-a-file\n";
    chmod(file.c_str(), 0644);
    struct Case {
        std::map<std::string, std::string> settings;
        const char* refusal;  // empty: accepted
    } cases[] = {
        {{{"Backend.SmtpUrl", "smtps://mail.example.org:465"}}, ""},
        {{{"Backend.SmtpUrl", "smtp://u:secret@mail.example.org"}}, "not in the URL"},
        {{{"Backend.SmtpUrl", "http://mail.example.org"}}, "smtp://HOST:PORT"},
        {{{"Backend.SmtpUrl", "smtp://:25"}}, "no host"},
        {{{"Backend.SmtpFrom", "a@b.c\r\nBcc: x@y.z"}}, "one line"},
        {{{"Backend.SmtpPasswordFile", file}}, "chmod 600"},
        {{{"Backend.SmtpPasswordFile", dir + "/none"}}, "cannot read"},
    };
    for (auto& k : cases) {
        ServerConfig c;
        std::string why = c.apply(k.settings);
        if (*k.refusal == 0)
            EXPECT_EQ(why, "") << k.settings.begin()->second;
        else
            EXPECT_NE(why.find(k.refusal), std::string::npos) << why;
        EXPECT_EQ(why.find("secret"), std::string::npos) << why;
    }
    chmod(file.c_str(), 0600);
    ServerConfig c;
    EXPECT_EQ(c.apply({{"Backend.SmtpPasswordFile", file}}), "");
    EXPECT_EQ(c.smtpPassword, "from-a-file");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
