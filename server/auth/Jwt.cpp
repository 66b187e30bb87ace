/*
 * Signs and checks RS256 tokens and obtains the public keys for checking them. RsaKey owns one
 * OpenSSL key, made from PEM, from a JWK or freshly generated. On the way in, parse() splits a
 * token without judging it, JwksCache::key() finds the public key for its kid, and
 * RsaKey::verify() runs over the signingInput that parse() kept. JwksCache shares its entries and
 * fetch count between threads under one mutex and calls the Fetch it was given, whose signature
 * httpGet() matches.
 */
#include "server/auth/Jwt.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "server/auth/Crypto.h"

namespace quillo::server::jwt {

namespace {
EVP_PKEY* pk(void* p) {
    return static_cast<EVP_PKEY*>(p);
}

std::string bnBytes(const BIGNUM* bn) {
    // BN_num_bytes leaves out leading zero bytes, the form a JWK wants for n and e: 65537 becomes
    // the three bytes 01 00 01.
    std::string out(size_t(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::string param(EVP_PKEY* key, const char* name) {
    // Starting from null makes OpenSSL allocate the number, so it is ours to free.
    BIGNUM* bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &bn)) return {};
    std::string out = bnBytes(bn);
    BN_free(bn);
    return out;
}

// Only JSON texts whose members have string values of base64url are accepted as key material.
std::optional<std::string> b64member(const Json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return crypto::fromBase64url(it->get<std::string>());
}
}  // namespace

RsaKey::~RsaKey() {
    EVP_PKEY_free(pk(pkey_));
}

RsaKey::RsaKey(RsaKey&& o) noexcept : pkey_(o.pkey_), private_(o.private_) {
    // Ownership moves with the pointer; otherwise both destructors would free the same key. The
    // source may then only be destroyed or assigned to.
    o.pkey_ = nullptr;
}

RsaKey& RsaKey::operator=(RsaKey&& o) noexcept {
    // Without this test a self-move would free the key it is about to keep.
    if (this != &o) {
        EVP_PKEY_free(pk(pkey_));
        pkey_ = o.pkey_;
        private_ = o.private_;
        o.pkey_ = nullptr;
    }
    return *this;
}

RsaKey RsaKey::generate(int bits) {
    EVP_PKEY* key = EVP_RSA_gen(unsigned(bits));
    if (!key) throw std::runtime_error("RSA key generation failed");
    return RsaKey(key, true);
}

std::optional<RsaKey> RsaKey::fromPrivatePem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return std::nullopt;
    // PEM can hold other kinds of private key, such as elliptic curve ones, and everything else
    // here assumes RSA.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return RsaKey(key, true);
}

std::optional<RsaKey> RsaKey::fromJwk(const Json& jwk) {
    if (!jwk.is_object() || jwk.value("kty", "") != "RSA") return std::nullopt;
    // The limits below count decoded bytes: an n of 256 bytes is 2048 bits and one of 1024 bytes
    // is 8192.
    auto n = b64member(jwk, "n"), e = b64member(jwk, "e");
    // Under 2048 bits is too weak to trust; over 8192 only costs us time.
    if (!n || !e || n->size() < 256 || n->size() > 1024 || e->empty() || e->size() > 8)
        return std::nullopt;
    BIGNUM* bn =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), int(n->size()), nullptr);
    BIGNUM* be =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), int(e->size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    // The chain stops at the first failure and leaves key null. The builder refers to bn and be
    // until OSSL_PARAM_BLD_to_param() has run, so they must not be freed earlier.
    if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) &&
        (params = OSSL_PARAM_BLD_to_param(bld))) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        if (ctx && EVP_PKEY_fromdata_init(ctx) > 0)
            EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
        EVP_PKEY_CTX_free(ctx);
    }
    // These calls accept null, so one cleanup path serves success and every failure above.
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    if (!key) return std::nullopt;
    return RsaKey(key, false);
}

RsaKey RsaKey::loadOrCreate(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string pem;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) pem.append(buf, size_t(n));
        ::close(fd);
        // A damaged file throws instead of being replaced: a new key would have another keyId()
        // and could not vouch for tokens signed with the old one.
        auto key = fromPrivatePem(pem);
        if (!key) throw std::runtime_error("signing key file is damaged: " + path);
        return std::move(*key);
    }
    RsaKey key = generate();
    std::string pem = key.privatePem();
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return loadOrCreate(path);  // another process was first
        throw std::runtime_error("cannot create signing key file " + path);
    }
    // A short write counts as a failure, and the caller gets the key only after fsync has
    // succeeded.
    bool ok = ::write(fd, pem.data(), pem.size()) == ssize_t(pem.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write signing key file " + path);
    return key;
}

std::string RsaKey::privatePem() const {
    if (!private_) return {};
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, pk(pkey_), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied before the BIO is freed.
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, size_t(len));
    BIO_free(bio);
    return out;
}

Json RsaKey::publicJwk() const {
    return {{"kty", "RSA"},
            {"use", "sig"},
            {"alg", "RS256"},
            {"kid", keyId()},
            {"n", crypto::base64url(param(pk(pkey_), OSSL_PKEY_PARAM_RSA_N))},
            {"e", crypto::base64url(param(pk(pkey_), OSSL_PKEY_PARAM_RSA_E))}};
}

// Derived from n and e alone, so a private key and its public JWK give the same id, and it
// survives a restart as long as the key file does.
std::string RsaKey::keyId() const {
    // RFC 7638: the members e, kty, n in that order, no blanks.
    std::string canonical = "{\"e\":\"" +
                            crypto::base64url(param(pk(pkey_), OSSL_PKEY_PARAM_RSA_E)) +
                            "\",\"kty\":\"RSA\",\"n\":\"" +
                            crypto::base64url(param(pk(pkey_), OSSL_PKEY_PARAM_RSA_N)) + "\"}";
    return crypto::base64url(crypto::sha256(canonical));
}

std::string RsaKey::sign(std::string_view input) const {
    if (!private_) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string sig;
    size_t len = 0;
    // The first EVP_DigestSign, given no buffer, only reports the size needed; the second signs
    // and sets the real length. A failure in either leaves sig empty.
    if (ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pk(pkey_)) > 0 &&
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size()) > 0) {
        sig.resize(len);
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size()) > 0)
            sig.resize(len);
        else
            sig.clear();
    }
    EVP_MD_CTX_free(ctx);
    return sig;
}

bool RsaKey::verify(std::string_view input, std::string_view signature) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // RSA keys default to PKCS #1 v1.5 padding here, which is what RS256 means. The result is
    // compared with 1 because a mismatch gives 0 and an error may give a negative number, which
    // would count as true.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pk(pkey_)) > 0 &&
              EVP_DigestVerify(
                  ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                  reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// The key must be private: with a public one sign() returns nothing and the token's third part is
// empty.
std::string signRs256(const RsaKey& key, const Json& payload) {
    Json header = {{"alg", "RS256"}, {"kid", key.keyId()}, {"typ", "JWT"}};
    std::string input = crypto::base64url(header.dump()) + "." + crypto::base64url(payload.dump());
    return input + "." + crypto::base64url(key.sign(input));
}

std::optional<std::optional<int64_t>> numericDate(const Json& payload, const char* name) {
    auto it = payload.find(name);
    if (it == payload.end()) return std::optional<int64_t>();
    // A JSON reader keeps 1e300 or 1.5 as a double: refused, never cast.
    if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(kMaxNumericDate))
        return std::optional<int64_t>(it->get<int64_t>());
    // is_number_integer() is true for unsigned values as well, so they are excluded here;
    // otherwise one above kMaxNumericDate, just refused, would pass. The parser stores -5 as
    // signed, and it fails the sign test.
    if (it->is_number_integer() && !it->is_number_unsigned() && it->get<int64_t>() >= 0)
        return std::optional<int64_t>(it->get<int64_t>());
    return std::nullopt;
}

std::optional<Parsed> parse(std::string_view token) {
    if (token.size() > 16384) return std::nullopt;
    size_t a = token.find('.');
    if (a == std::string_view::npos) return std::nullopt;
    // Exactly two dots are allowed. For "a.b.c" a is 1 and b is 3, so the payload is one character
    // from index 2 and signingInput is "a.b".
    size_t b = token.find('.', a + 1);
    if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos)
        return std::nullopt;
    auto header = crypto::fromBase64url(token.substr(0, a));
    auto payload = crypto::fromBase64url(token.substr(a + 1, b - a - 1));
    auto sig = crypto::fromBase64url(token.substr(b + 1));
    if (!header || !payload || !sig) return std::nullopt;
    Parsed p;
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
    // the test below.
    p.header = Json::parse(*header, nullptr, false);
    p.payload = Json::parse(*payload, nullptr, false);
    if (!p.header.is_object() || !p.payload.is_object()) return std::nullopt;
    // Kept exactly as received: dumping the JSON again could change its spacing or member order,
    // and the signature would no longer match.
    p.signingInput = std::string(token.substr(0, b));
    p.signature = std::move(*sig);
    return p;
}

JwksCache::JwksCache(Fetch fetch, std::function<int64_t()> clock, int64_t minRefreshSeconds)
    : fetch_(std::move(fetch)), clock_(std::move(clock)), minRefresh_(minRefreshSeconds) {}

void JwksCache::refresh(const std::string& url, Entry& e, int64_t now) {
    // Set before the fetch, so a failed attempt also counts towards the minRefresh_ interval. Runs
    // with m_ held by key().
    e.tried = true;
    e.fetchedAt = now;
    ++fetches_;
    int64_t cacheSeconds = 3600;
    auto text = fetch_(url, cacheSeconds);
    if (!text) return;  // keep the keys we had: the provider may only be unreachable
    Json set = Json::parse(*text, nullptr, false);
    if (!set.is_object() || !set.contains("keys") || !set["keys"].is_array()) return;
    // Collected apart and swapped in whole, so keys the provider has withdrawn disappear, while a
    // reply that is not a key set leaves the old ones in place.
    std::map<std::string, std::shared_ptr<const RsaKey>> keys;
    for (auto& k : set["keys"]) {
        if (!k.is_object() || !k.contains("kid") || !k["kid"].is_string()) continue;
        // Both "use" and "alg" are optional in a JWK: an absent one is accepted, a different one
        // skips just this entry.
        if (k.contains("use") && k["use"] != "sig") continue;
        if (k.contains("alg") && k["alg"] != "RS256") continue;
        if (auto key = RsaKey::fromJwk(k))
            keys[k["kid"].get<std::string>()] = std::make_shared<RsaKey>(std::move(*key));
    }
    e.keys = std::move(keys);
    // With minRefresh_ at 60, a max-age of 0 becomes 60 seconds and one of 604800 becomes a day.
    // std::clamp needs minRefresh_ to be no more than 86400.
    e.staleAt = now + std::clamp<int64_t>(cacheSeconds, minRefresh_, 86400);
}

std::shared_ptr<const RsaKey> JwksCache::key(const std::string& url, const std::string& kid) {
    // Held through the fetch as well, so threads needing the same key wait for one request instead
    // of each sending their own. The Fetch function must not call back into this cache.
    std::lock_guard lock(m_);
    int64_t now = clock_();
    Entry& e = entries_[url];
    // Say minRefresh_ is 60 and the last fetch was at 1000 with staleAt 4600. An unknown kid at
    // 1030 gets nullptr without a request, at 1060 it causes one; a known kid causes none before
    // 4600.
    bool mayFetch = !e.tried || now - e.fetchedAt >= minRefresh_;
    if (mayFetch && (!e.tried || now >= e.staleAt || !e.keys.count(kid))) refresh(url, e, now);
    auto it = e.keys.find(kid);
    // The shared pointer keeps the key alive for the caller even if a later refresh replaces the
    // map.
    return it == e.keys.end() ? nullptr : it->second;
}

int JwksCache::fetches() const {
    std::lock_guard lock(m_);
    return fetches_;
}

std::optional<std::string> httpGet(const std::string& url, int64_t& cacheSeconds) {
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    std::string body, cacheControl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Redirects are not followed, libcurl's default, so a 3xx reply ends as a status other than
    // 200 and gives nullopt.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // The plus turns the lambda into a plain function pointer, needed because curl_easy_setopt is
    // variadic. Returning 0 for a body beyond 1 MiB makes libcurl abort, and rc then reports the
    // error.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) -> size_t {
            auto* b = static_cast<std::string*>(out);
            if (b->size() + s * n > (1u << 20)) return 0;  // a key set is small
            b->append(p, s * n);
            return s * n;
        });
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &cacheControl);
    // libcurl passes one whole header line per call. The line is lowercased so that the name and
    // "max-age=" match in any case; if the header repeats, the last one counts.
    curl_easy_setopt(
        curl, CURLOPT_HEADERFUNCTION, +[](char* p, size_t s, size_t n, void* out) -> size_t {
            std::string line(p, s * n);
            std::string lower = line;
            for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (lower.rfind("cache-control:", 0) == 0) *static_cast<std::string*>(out) = lower;
            return s * n;
        });
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || status != 200) return std::nullopt;
    // From "max-age=3600, public" stoll reads 3600 and stops at the comma. Text without a number,
    // or one too large, throws and leaves cacheSeconds as the caller set it.
    size_t at = cacheControl.find("max-age=");
    if (at != std::string::npos) {
        try {
            cacheSeconds = std::stoll(cacheControl.substr(at + 8));
        } catch (const std::exception&) {
        }
    }
    return body;
}

}  // namespace quillo::server::jwt
