// HTTPS with a certificate and key given as settings: a self-signed pair made here.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/server/Fixture.h"
#include "tests/server/RawClient.h"
#include "tests/server/SelfSigned.h"

namespace quillo::server::test {
namespace {

// libcurl may hand over the body in several pieces, so each one is appended. The return value must
// equal the bytes offered, since any other count makes libcurl abort the transfer with a write
// error.
size_t collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// One request over HTTPS that trusts only the given certificate.
long httpsGet(const std::string& url, const std::string& caFile, std::string& body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The self-signed certificate acts as its own authority here, so peer verification stays on
    // and the handshake succeeds only against the matching key.
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // Stays 0 when the transfer fails, for example on a refused handshake or a timeout, so the
    // caller's comparison with 204 or 404 fails plainly.
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

TEST(Tls, ServesHttpsWithTheConfiguredPair) {
    std::string keys = tempDir("tls");
    makeSelfSigned(keys);
    ServerConfig config = cheapConfig(nullptr);
    config.tlsCertificate = keys + "/cert.pem";
    config.tlsKey = keys + "/key.pem";
    std::string data = tempDir("tls-backend");
    EmbeddedServer server(data, config);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the port open.
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u) << server.baseUrl();
    std::string body;
    EXPECT_EQ(httpsGet(server.baseUrl() + "/v1/ping", config.tlsCertificate, body), 204);
    // collect appends, so the first reply must be cleared before the next one is examined.
    body.clear();
    EXPECT_EQ(httpsGet(server.baseUrl() + "/v1/nowhere", config.tlsCertificate, body), 404);
    EXPECT_NE(body.find("NOT_FOUND"), std::string::npos) << body;
    // Plain HTTP on the TLS port gets no HTTP reply.
    RawClient plain(server.port());
    plain.send("GET /v1/ping HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(plain.read(5000).status, 0);
    std::filesystem::remove_all(keys);
    std::filesystem::remove_all(data);
}

TEST(Tls, UnreadableFilesAreNamed) {
    std::string dir = tempDir("tls-missing");
    ServerConfig config = cheapConfig(nullptr);
    config.tlsCertificate = dir + "/none.pem";
    config.tlsKey = dir + "/none-key.pem";
    // The constructor itself has to throw. ADD_FAILURE marks the test as failed without throwing,
    // so it covers a server that starts anyway.
    try {
        EmbeddedServer server(dir, config);
        ADD_FAILURE() << "started without a certificate";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("none.pem"), std::string::npos) << e.what();
    }
    // A certificate without its key is a setting error: apply reports it as a non-empty text.
    std::map<std::string, std::string> half = {{"Backend.TlsCertificate", "c.pem"}};
    EXPECT_NE(ServerConfig().apply(half), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
