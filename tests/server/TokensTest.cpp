/*
 * Signs payloads by hand with the verifier's own key, so that a refusal comes from the claims and
 * not from the signature. A token made by TokenSigner and a handmade one with well-formed claims
 * must both pass, which shows that signedPayload builds the format verify() reads. Variants of
 * that handmade payload must then fail.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/Crypto.h"
#include "server/Tokens.h"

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

    // Each payload departs from the accepted one above in a single field, so its refusal can be
    // put down to that field.
    for (const char* payload : {
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":1700003600.5,"auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":1e300,"auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":"1700003600","auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1.5,"exp":1700003600,"auth":1700000000})",
             R"({"uid":"u","sid":"s","iat":1700000000,"exp":1700003600,"auth":true})",
             R"({"uid":7,"sid":"s","iat":1700000000,"exp":1700003600,"auth":1700000000})",
             R"({"uid":"u","iat":1700000000,"exp":1700003600,"auth":1700000000})",
         })
        EXPECT_FALSE(signer.verify(signedPayload(payload))) << payload;
}

}  // namespace
}  // namespace quillo::server::test
