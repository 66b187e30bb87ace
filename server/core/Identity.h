#pragma once
// Other ways to prove who a player is: an OpenID Connect ID token (Google's, or the development
// provider's) and a phone number proven by an SMS code.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/auth/IdTokens.h"
#include "server/auth/Jwt.h"
#include "server/core/Accounts.h"
#include "server/core/Config.h"
#include "server/core/IdentityProvider.h"
#include "server/core/Mailer.h"
#include "server/core/Result.h"
#include "server/store/Store.h"

namespace quillo::server::identity {

constexpr const char* kPhone = "phone";

// E.164: a plus, then up to 15 digits, the first not 0.
bool validE164(const std::string& number);
// What the provider says about the person fills what the account does not have yet.
void takeProfile(UserRecord& user, const IdentityClaims& claims);

// Checks ID tokens against the issuer the service trusts.
class IdTokens {
  public:
    // `devKey` is the development provider's, `devIssuer` its address once known.
    IdTokens(const ServerConfig& config, idp::SigningKey& devKey, const std::string& publicBase);
    // The claims, or why not: invalid for a request that cannot be checked here, unavailable
    // when the issuer's keys cannot be found, else unauthorized.
    Result<IdentityClaims> check(const std::string& idToken);
    bool devIdp() const { return config_.devIdentityProvider.value_or(false); }
    std::string devIssuer() const { return publicBase_ + "/v1/devidp"; }

  private:
    // The issuer whose ID tokens sign players in; nullopt when there is none.
    std::optional<TokenIssuer> issuer();
    std::string discoveredJwks(const std::string& issuer);

    const ServerConfig& config_;
    idp::SigningKey& devKey_;
    const std::string& publicBase_;
    jwt::JwksCache jwks_;
    IdTokenVerifier verifier_;
    std::mutex discoveryMutex_;
    std::map<std::string, std::pair<int64_t, std::string>> discovered_;  // issuer -> when, jwks
};

// Six-digit codes sent by SMS, stored under the hash of their verification id with a keyed hash
// of the code, so a stolen table cannot be searched through the million codes.
class PhoneCodes {
  public:
    PhoneCodes(const ServerConfig& config, Store& store, Mailer& mailer, std::string codeKey)
        : config_(config), store_(store), mailer_(mailer), codeKey_(std::move(codeKey)) {}
    // Sends a code; the verification id, or nullopt when the number or the address has asked
    // for too many (retryAt set then).
    std::optional<std::string> send(const std::string& number, const std::string& address,
                                    const std::string& language, int64_t& retryAt);
    // The number a code proves.
    Result<std::string> check(const std::string& verificationId, const std::string& code);

  private:
    std::string secret(const std::string& verificationId, const std::string& code) const;

    const ServerConfig& config_;
    Store& store_;
    Mailer& mailer_;
    std::string codeKey_;
};

struct PhoneCodeSent {
    std::string verificationId;
    int64_t expiresIn = 0;
};

// Sign-in with the other providers, and linking them to a signed-in account. An account is found
// by the provider's subject; a Google account joins an e-mail account only when both have proven
// the mailbox.
class Providers {
  public:
    Providers(const ServerConfig& config, Store& store, accounts::Sessions& sessions,
              IdTokens& idTokens, PhoneCodes& phone)
        : config_(config), store_(store), sessions_(sessions), idTokens_(idTokens), phone_(phone) {}

    Result<accounts::SignedIn> googleSignIn(const std::string& idToken);
    Result<PhoneCodeSent> sendPhoneCode(const std::string& number, const std::string& address,
                                        const std::string& acceptLanguage);
    Result<accounts::SignedIn> phoneSignIn(const std::string& verificationId,
                                           const std::string& code);
    // The caller's account with the identity added.
    Result<UserRecord> linkGoogle(const accounts::Caller& caller, const std::string& idToken);
    Result<UserRecord> linkPhone(const accounts::Caller& caller, const std::string& verificationId,
                                 const std::string& code);

  private:
    // The claims of an ID token that no deleted account stands behind.
    Result<IdentityClaims> checkedClaims(const std::string& idToken);
    Result<accounts::SignedIn> open(const std::string& uid, bool isNew);
    Result<UserRecord> linked(LinkResult result, const UserRecord& user, const char* what);

    const ServerConfig& config_;
    Store& store_;
    accounts::Sessions& sessions_;
    IdTokens& idTokens_;
    PhoneCodes& phone_;
};

}  // namespace quillo::server::identity
