#pragma once
// Signed, expiring ID tokens: base64url(payload) "." base64url(HMAC-SHA256). The payload names
// the user, the session (so signing out ends the token too) and when the password was last
// checked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::server {

struct IdClaims {
    std::string uid;
    std::string sid;
    int64_t issuedAt = 0;
    int64_t expiresAt = 0;
    int64_t authTime = 0;
};

class TokenSigner {
  public:
    explicit TokenSigner(std::string key) : key_(std::move(key)) {}
    std::string sign(const IdClaims& claims) const;
    // nullopt when malformed or the signature does not match; expiry is checked by the caller.
    std::optional<IdClaims> verify(std::string_view token) const;

  private:
    std::string key_;
};

}  // namespace quillo::server
