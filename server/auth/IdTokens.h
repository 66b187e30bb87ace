#pragma once
// Verifies OpenID Connect ID tokens (Google's, or any issuer's that signs with RS256): the
// signature against the issuer's published keys, the issuer, the audience and the times.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/auth/Jwt.h"

namespace quillo::server {

struct IdentityClaims {
    std::string issuer;
    std::string subject;
    std::string email;
    bool emailVerified = false;
    std::string name;
    std::string picture;
    int64_t issuedAt = 0;
};

struct TokenIssuer {
    std::string issuer;                     // what `iss` must say
    std::vector<std::string> alsoAccepted;  // other spellings of it (Google's without https://)
    std::string jwksUrl;
    std::vector<std::string> audiences;  // the client ids the token may be for
    // Others its audience may also name; any further one refuses the token.
    std::vector<std::string> trustedAudiences;
};

struct IdTokenCheck {
    std::optional<IdentityClaims> claims;
    std::string code;  // why not, for the reply: INVALID_ID_TOKEN, ID_TOKEN_EXPIRED, …
    std::string message;
};

class IdTokenVerifier {
  public:
    // Clocks of the issuer and ours may differ by `skewSeconds`.
    IdTokenVerifier(jwt::JwksCache& keys, std::function<int64_t()> clock, int64_t skewSeconds = 60)
        : keys_(keys), clock_(std::move(clock)), skew_(skewSeconds) {}
    IdTokenCheck verify(const std::string& token, const TokenIssuer& issuer) const;

  private:
    jwt::JwksCache& keys_;
    std::function<int64_t()> clock_;
    int64_t skew_;
};

}  // namespace quillo::server
