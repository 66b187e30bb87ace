#pragma once
// The development identity provider: an OpenID Connect provider for local test accounts, so
// Google sign-in works end to end without Google. Its signing key and its accounts' rules.
#include <memory>
#include <mutex>
#include <string>

#include "server/auth/Crypto.h"
#include "server/auth/Jwt.h"
#include "server/core/Config.h"
#include "server/store/Store.h"

namespace quillo::server::idp {

// Adds a test account. Empty when added, else why not; `taken` when the e-mail has one.
struct Added {
    std::string why;
    bool taken = false;
    IdpAccount account;
};
Added addTestAccount(IdpStore& store, const std::string& email, const std::string& password,
                     const std::string& name, crypto::PasswordCost cost, int64_t now);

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

}  // namespace quillo::server::idp
