#pragma once
// Signed, expiring ID tokens: base64url(payload) "." base64url(HMAC-SHA256). The payload names
// the user, the session (so signing out ends the token too) and when the password was last
// checked.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
    explicit TokenSigner(std::string key);
    std::string sign(const IdClaims& claims) const;
    // nullopt when malformed or the signature does not match; expiry is checked by the caller,
    // and so is the session (a token stays signed after a sign-out).
    std::optional<IdClaims> verify(std::string_view token) const;

  private:
    std::optional<IdClaims> check(std::string_view token) const;

    std::string key_;
    // Tokens whose signature checked, by a keyed hash of the token (the tokens themselves are
    // not kept): a player sends the same token for an hour, and its check and parse cost more
    // than the rest of a record read. What a token says never changes, so remembering it
    // changes no answer.
    using SeenId = std::array<unsigned char, 16>;
    struct SeenIdHash {
        size_t operator()(const SeenId& id) const;
    };
    struct Seen {
        std::mutex mu;
        std::unordered_map<SeenId, IdClaims, SeenIdHash> claims;
    };
    static constexpr size_t kSeenShards = 16;
    static constexpr size_t kSeenPerShard = 1024;
    std::array<unsigned char, 16> seenKey_;
    std::unique_ptr<std::array<Seen, kSeenShards>> seen_;
};

}  // namespace quillo::server
