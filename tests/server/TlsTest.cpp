// HTTPS with a certificate and key given as settings: a self-signed pair made here.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "tests/server/Fixture.h"
#include "tests/server/RawClient.h"

namespace quillo::server::test {
namespace {

// Writes cert.pem and key.pem for 127.0.0.1 into dir.
void makeSelfSigned(const std::string& dir) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 means version 3, the one that may carry extensions
    // such as the alternative name below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now, so the certificate is already in force when
    // the handshake checks it, even if a clock reads slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name and the key signs its own certificate, so the client
    // can use this one file as its whole trust store.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The client connects by address, so the alternative name is an IP entry rather than a DNS
    // one; it is matched against the host in the URL.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    // Adding the extension stored a copy in the certificate, so this one still has to be freed
    // here.
    X509_EXTENSION_free(san);
    // Signing comes after every field and extension is set, because the signature covers them all.
    // The call returns the signature's length, or 0 on failure.
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    FILE* c = std::fopen((dir + "/cert.pem").c_str(), "w");
    FILE* k = std::fopen((dir + "/key.pem").c_str(), "w");
    PEM_write_X509(c, cert);
    // No cipher and no passphrase: the key is written unencrypted, so it can be loaded without a
    // prompt.
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(c);
    std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
}

size_t collect(char* p, size_t size, size_t n, void* out) {
    // libcurl may deliver a body in several pieces, none of them null-terminated, so each is
    // appended by length. Returning any count but the one given would make libcurl abort the
    // transfer.
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

// One request over HTTPS that trusts only the given certificate.
long httpsGet(const std::string& url, const std::string& caFile, std::string& body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // Stays 0 when the transfer fails, for example in the handshake or by timeout. An HTTP error
    // such as 404 still counts as a completed transfer and comes back as its own status.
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
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u) << server.baseUrl();
    std::string body;
    EXPECT_EQ(httpsGet(server.baseUrl() + "/v1/ping", config.tlsCertificate, body), 204);
    // collect appends, so text from the first reply would otherwise stay in front of the second.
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
    try {
        EmbeddedServer server(dir, config);
        // Reached only if the constructor returns. It records a failure without throwing, so the
        // handler below does not run for it.
        ADD_FAILURE() << "started without a certificate";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("none.pem"), std::string::npos) << e.what();
    }
    // A certificate without its key is refused: apply reports the problem as a non-empty string.
    std::map<std::string, std::string> half = {{"Backend.TlsCertificate", "c.pem"}};
    EXPECT_NE(ServerConfig().apply(half), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo::server::test
