#pragma once
// The development identity provider: an OpenID Connect provider for local test accounts, so
// Google sign-in works end to end without Google. Its signing key and its accounts' rules.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/auth/Crypto.h"
#include "server/auth/Jwt.h"
#include "server/core/Config.h"
#include "server/core/Result.h"
#include "server/store/Store.h"
#include "server/util/Json.h"

namespace quillo::server::idp {

// Adds a test account. Empty when added, else why not; `taken` when the e-mail has one.
struct Added {
    std::string why;
    bool taken = false;
    IdpAccount account;
};
Added addTestAccount(IdpStore& store, const std::string& email, const std::string& password,
                     const std::string& name, crypto::PasswordCost cost, int64_t now);

// A client's sign-in request, as its authorization address or the login form carries it.
struct AuthRequest {
    std::string clientId, redirectUri, state, nonce, challenge, scope, lang;
};
// RFC 8252: a native app's redirect is http to the loopback address on any port.
bool loopbackRedirect(const std::string& uri);
// Empty when the provider serves the request, else why not. A bad request is never redirected:
// the redirect address itself may be what is wrong.
std::string requestProblem(const AuthRequest& request, const std::vector<std::string>& clients,
                           const std::string& responseType, const std::string& method);

// The token endpoint's fields.
struct TokenRequest {
    std::string grantType, clientId, code, redirectUri, verifier, refreshToken;
};

// The provider's signing key, made or read on first use: instances on a shared store sign with
// one key, whichever of them the provider's pages were served by; a single host keeps it in the
// data folder.
class SigningKey {
  public:
    SigningKey(KeyStore& store, std::string dataDir)
        : store_(store), dataDir_(std::move(dataDir)) {}
    const jwt::RsaKey& get();

  private:
    KeyStore& store_;
    std::string dataDir_;
    std::once_flag once_;
    std::unique_ptr<jwt::RsaKey> key_;
};

// The provider's rules. Each sign-in is a grant of its own, so two installs of the game signed in
// with one account each keep theirs: the grant's code, then its refresh token (a new one at each
// use, the old one spent), and its access token (the latest one). Revoking the refresh token,
// or using the code a second time, ends the grant. Refusals carry OAuth's error names.
class Provider {
  public:
    Provider(const ServerConfig& config, Store& store, SigningKey& key,
             const std::string& publicBase)
        : config_(config), store_(store), key_(key), publicBase_(publicBase) {}
    std::string issuer() const { return publicBase_ + "/v1/devidp"; }
    SigningKey& key() const { return key_; }

    // The login form: the code the browser is sent back with. Refusals: invalid (MISSING), too
    // many attempts, unauthorized (WRONG).
    Result<std::string> signIn(const AuthRequest& request, const std::string& email,
                               const std::string& password, const std::string& address);
    // The token endpoint's reply.
    Result<Json> token(const TokenRequest& request);
    // Ends the grant of a refresh token, or an access token (RFC 7009: unknown ones too).
    void revoke(const std::string& token);
    // The claims of the scope granted to the access token.
    Result<Json> userInfo(const std::string& accessToken);

  private:
    Json tokens(const std::string& grant, const Json& granted, const std::string& nonce);
    // email and email_verified, name and picture, as the scope grants them.
    void addScopeClaims(Json& claims, const IdpAccount& account, const std::string& scope) const;
    void endGrant(const std::string& grant);

    const ServerConfig& config_;
    Store& store_;
    SigningKey& key_;
    const std::string& publicBase_;
};

}  // namespace quillo::server::idp
