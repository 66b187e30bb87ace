#include "server/auth/Tokens.h"

#include <sodium.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "server/auth/Crypto.h"
#include "server/auth/Jwt.h"

namespace quillo::server {

namespace {
constexpr std::string_view kContext = "quillomar-id-1.";
}

TokenSigner::TokenSigner(std::string key)
    : key_(std::move(key)), seen_(std::make_unique<std::array<Seen, kSeenShards>>()) {
    randombytes_buf(seenKey_.data(), seenKey_.size());
}

std::string TokenSigner::sign(const IdClaims& c) const {
    nlohmann::json p = {{"uid", c.uid},
                        {"sid", c.sid},
                        {"iat", c.issuedAt},
                        {"exp", c.expiresAt},
                        {"auth", c.authTime}};
    std::string body = crypto::base64url(p.dump());
    std::string mac = crypto::hmacSha256(key_, std::string(kContext) + body);
    return body + "." + crypto::base64url(mac);
}

size_t TokenSigner::SeenIdHash::operator()(const SeenId& id) const {
    size_t h;
    std::memcpy(&h, id.data(), sizeof h);
    return h;
}

std::optional<IdClaims> TokenSigner::verify(std::string_view token) const {
    if (token.size() > 4096) return std::nullopt;
    // Keyed, 128 bits long: nobody without the key can make a token that hashes like a
    // remembered one. SipHash, as it is several times quicker than BLAKE2b on a token's length.
    SeenId id;
    static_assert(sizeof id == crypto_shorthash_siphashx24_BYTES &&
                  sizeof seenKey_ == crypto_shorthash_siphashx24_KEYBYTES);
    crypto_shorthash_siphashx24(id.data(), reinterpret_cast<const unsigned char*>(token.data()),
                                token.size(), seenKey_.data());
    Seen& shard = (*seen_)[id[15] % kSeenShards];
    {
        std::lock_guard lock(shard.mu);
        auto it = shard.claims.find(id);
        if (it != shard.claims.end()) return it->second;
    }
    auto claims = check(token);
    if (!claims) return std::nullopt;
    std::lock_guard lock(shard.mu);
    // Full: start over rather than track ages; the players still active come back at once.
    if (shard.claims.size() >= kSeenPerShard) shard.claims.clear();
    shard.claims.emplace(std::move(id), *claims);
    return claims;
}

std::optional<IdClaims> TokenSigner::check(std::string_view token) const {
    auto dot = token.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view body = token.substr(0, dot);
    auto mac = crypto::fromBase64url(token.substr(dot + 1));
    if (!mac) return std::nullopt;
    std::string expected = crypto::hmacSha256(key_, std::string(kContext) + std::string(body));
    if (!crypto::equalConstantTime(*mac, expected)) return std::nullopt;
    auto payload = crypto::fromBase64url(body);
    if (!payload) return std::nullopt;
    auto p = nlohmann::json::parse(*payload, nullptr, false);
    if (!p.is_object()) return std::nullopt;
    // Times are whole seconds in range: a float or a string is refused, never cast.
    auto text = [&](const char* k) { return p.contains(k) && p[k].is_string(); };
    auto iat = jwt::numericDate(p, "iat"), exp = jwt::numericDate(p, "exp");
    auto auth = jwt::numericDate(p, "auth");
    if (!text("uid") || !text("sid") || !iat || !*iat || !exp || !*exp || !auth || !*auth)
        return std::nullopt;
    IdClaims c;
    c.uid = p["uid"].get<std::string>();
    c.sid = p["sid"].get<std::string>();
    c.issuedAt = **iat;
    c.expiresAt = **exp;
    c.authTime = **auth;
    return c;
}

}  // namespace quillo::server
