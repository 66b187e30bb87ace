#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "server/auth/Crypto.h"
#include "server/auth/Tokens.h"

namespace quillo::server::test {
namespace {

const std::string kKey(32, 'k');

// A token signed with the key over any payload, as a holder of the key could make one.
std::string signedPayload(const std::string& payload) {
    std::string body = crypto::base64url(payload);
    return body + "." + crypto::base64url(crypto::hmacSha256(kKey, "quillomar-id-1." + body));
}

TEST(Tokens, ClaimsMustHaveTheirExactTypes) {
    TokenSigner signer(kKey);
    IdClaims c{"u1", "s1", 1'700'000'000, 1'700'003'600, 1'700'000'000};
    auto back = signer.verify(signer.sign(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->expiresAt, c.expiresAt);
    EXPECT_TRUE(signer.verify(signedPayload(
        R"({"uid":"u","sid":"s","iat":1700000000,"exp":1700003600,"auth":1700000000})")));

    for (const char* payload : {
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":1700003600.5,"auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":1e300,"auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":"1700003600","auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1.5,"exp":1700003600,"auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":9223372036854775807,"auth":1})",
             R"({"uid":"u","sid":"s","iat":-1,"exp":1700003600,"auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":1700003600,"auth":true})",
             R"({"uid":7,"sid":"s","iat":1700000000,"exp":1700003600,"auth":1700000000})",
             R"({"uid":"u","iat":1700000000,"exp":1700003600,"auth":1700000000})",
         })
        EXPECT_FALSE(signer.verify(signedPayload(payload))) << payload;
}

// prefix + std::to_string(n) without GCC 12's false -Wrestrict at -O3.
std::string named(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// The signer remembers tokens it has checked; a forgery that differs from one of them in a single
// byte, or a token of another key, must still fail, and so must everything after the memory is
// full and starts over.
TEST(Tokens, RememberedTokensLetNoForgeryThrough) {
    TokenSigner signer(kKey), other(std::string(32, 'o'));
    std::vector<std::string> tokens;
    for (int i = 0; i < 20'000; ++i)
        tokens.push_back(signer.sign(
            {named("u", i), named("s", i), 1'700'000'000, 1'700'003'600 + i, 1'700'000'000}));
    for (int pass = 0; pass < 2; ++pass)
        for (int i : {0, 1, 7, 19'999, 0}) {
            const std::string& t = tokens[size_t(i)];
            auto back = signer.verify(t);
            ASSERT_TRUE(back) << i;
            EXPECT_EQ(back->uid, named("u", i));
            EXPECT_EQ(back->expiresAt, 1'700'003'600 + i);
            std::string forged = t;
            char& c = forged[forged.size() - 10];  // inside the signature
            c = c == 'A' ? 'B' : 'A';
            EXPECT_FALSE(signer.verify(forged)) << i;
            EXPECT_FALSE(signer.verify(t.substr(0, t.size() - 1))) << i;
            EXPECT_FALSE(other.verify(t)) << i;
        }
    // Far more tokens than the signer keeps: each is checked again once forgotten.
    for (size_t i = 0; i < tokens.size(); i += 97) ASSERT_TRUE(signer.verify(tokens[i])) << i;
}

}  // namespace
}  // namespace quillo::server::test
