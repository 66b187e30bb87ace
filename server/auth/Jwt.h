#pragma once
// Signed JSON Web Tokens as OpenID Connect providers issue them: RS256 (RSASSA-PKCS1-v1_5 with
// SHA-256) over OpenSSL's libcrypto, keys published as a JWK set. Google signs its ID tokens
// this way, and so does our development provider, so one verifier serves both.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::server::jwt {

using Json = nlohmann::json;

// An RSA key: a private one signs, a public one (from a JWK) verifies.
class RsaKey {
  public:
    ~RsaKey();
    RsaKey(RsaKey&&) noexcept;
    RsaKey& operator=(RsaKey&&) noexcept;
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    static RsaKey generate(int bits = 2048);
    // PEM (PKCS #8) of a private key; nullopt when it is not one.
    static std::optional<RsaKey> fromPrivatePem(const std::string& pem);
    // A public key from a JWK object {"kty":"RSA","n","e"}; nullopt when it is not one.
    static std::optional<RsaKey> fromJwk(const Json& jwk);
    // Reads the private key file, creating it (mode 0600) with a fresh key when missing.
    static RsaKey loadOrCreate(const std::string& path);

    std::string privatePem() const;
    // {"kty","kid","use","alg","n","e"}; kid is the key's RFC 7638 thumbprint.
    Json publicJwk() const;
    std::string keyId() const;
    bool isPrivate() const { return private_; }

    // The signature over `input`, or empty when this key cannot sign.
    std::string sign(std::string_view input) const;
    bool verify(std::string_view input, std::string_view signature) const;

  private:
    RsaKey(void* pkey, bool isPrivate) : pkey_(pkey), private_(isPrivate) {}
    void* pkey_ = nullptr;  // EVP_PKEY*, kept out of this header
    bool private_ = false;
};

// header.payload.signature, each base64url; the header names alg RS256 and the key's kid.
std::string signRs256(const RsaKey& key, const Json& payload);

struct Parsed {
    Json header, payload;
    std::string signingInput;  // the first two parts with their dot
    std::string signature;     // decoded
};
// Splits and decodes a compact token; nullopt when it is malformed.
std::optional<Parsed> parse(std::string_view token);

// The latest NumericDate a token may carry: the last second of the year 9999.
constexpr int64_t kMaxNumericDate = 253402300799;
// A NumericDate claim: whole seconds from 0 to kMaxNumericDate. nullopt when the claim is there
// but is anything else (a fraction, 1e300, a text); an empty optional inside when it is absent.
std::optional<std::optional<int64_t>> numericDate(const Json& payload, const char* name);

// A JWK set fetched from a provider and kept: refetched when it grows stale (max-age of the
// reply, else an hour) and when a token names a key it does not hold, at most once per
// `minRefreshSeconds` so tokens naming made-up keys cannot make us hammer the provider.
class JwksCache {
  public:
    // The set's JSON text, or nullopt when it could not be had. cacheSeconds may be set from the
    // reply's Cache-Control.
    using Fetch =
        std::function<std::optional<std::string>(const std::string& url, int64_t& cacheSeconds)>;
    JwksCache(Fetch fetch, std::function<int64_t()> clock, int64_t minRefreshSeconds = 60);

    // The public key of that id at that address; nullptr when there is none.
    std::shared_ptr<const RsaKey> key(const std::string& url, const std::string& kid);
    int fetches() const;

  private:
    struct Entry {
        std::map<std::string, std::shared_ptr<const RsaKey>> keys;
        int64_t fetchedAt = 0;
        int64_t staleAt = 0;
        bool tried = false;
    };
    void refresh(const std::string& url, Entry& e, int64_t now);

    Fetch fetch_;
    std::function<int64_t()> clock_;
    int64_t minRefresh_;
    mutable std::mutex m_;
    std::map<std::string, Entry> entries_;
    int fetches_ = 0;
};

// A libcurl GET for JwksCache and discovery documents (5 s, https or http, no redirects to
// other schemes). Reads max-age from Cache-Control.
std::optional<std::string> httpGet(const std::string& url, int64_t& cacheSeconds);

}  // namespace quillo::server::jwt
