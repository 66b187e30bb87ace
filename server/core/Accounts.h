#pragma once
// The rules of player accounts: what an e-mail address, a password and a profile may be, the
// limits on guessing and on mails, and the sessions a sign-in opens (the ID token names the
// session, so signing out ends the token too).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/auth/Tokens.h"
#include "server/core/Config.h"
#include "server/store/Store.h"

namespace quillo::server::accounts {

constexpr size_t kMinPassword = 6;  // characters
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxDisplayNameChars = 256;
constexpr size_t kMaxPhotoUrl = 2048;

bool validEmail(const std::string& email);
// Empty when the password is acceptable, else why not (too weak, or absurdly long).
std::string passwordProblem(const std::string& password);
// A name over the limit is refused, never cut (which could split a character). Empty when fine.
std::string displayNameProblem(const std::string& name);
// A mail link's code: URL-safe characters only, so it may stand in a page as it is.
bool validCode(const std::string& code);
std::string hashPassword(const ServerConfig& config, const std::string& password);

// Sign-in attempts are counted before the password is checked, so parallel guesses see each
// other: per account and address (a few free, then each waits longer), per account and per
// address. `scope` keeps the counters of other sign-ins (the development provider's) apart.
struct SignInAttempt {
    Admission admission;
    std::vector<std::string> keys;  // what it was counted under, for settleSignIn
};
SignInAttempt admitSignIn(LimitStore& store, const ServerConfig& config, const std::string& email,
                          const std::string& address, const std::string& scope = "signin");
// The password was right: the attempt is not counted as a guess.
void settleSignIn(LimitStore& store, const SignInAttempt& attempt);
// Whoever holds the mailbox owns the account: after a reset its sign-in counters start again.
void forgetSignIns(LimitStore& store, const std::string& email, const std::string& address);
// Reset and verification mails per account and address.
Admission admitMail(LimitStore& store, const ServerConfig& config, const std::string& email,
                    const std::string& address);

// Sessions and the tokens that stand for them.
class Sessions {
  public:
    Sessions(const ServerConfig& config, AccountStore& store, const TokenSigner& signer)
        : config_(config), store_(store), signer_(signer) {}

    struct Tokens {
        std::string idToken;
        std::string refreshToken;  // empty when the caller keeps the one it has
        int64_t expiresIn = 0;
    };
    // A new session for the user, with its first refresh token.
    Tokens open(const UserRecord& user);
    // A fresh ID token for a live session.
    Tokens idToken(const SessionRecord& session, const UserRecord& user) const;

    // The claims of a presented ID token, or the code and message of why not. The session is
    // checked separately (live()), so a read can take it with the node in one go.
    struct Check {
        std::optional<IdClaims> claims;
        const char* code = "";
        const char* message = "";
    };
    Check check(std::string_view idToken) const;
    static bool live(const std::optional<SessionRecord>& session, const IdClaims& claims) {
        return Store::live(session, claims.uid);
    }

    // What presenting a refresh token did: the session afterwards and the new token when it
    // rotated.
    struct Refresh {
        RefreshUse use = RefreshUse::invalid;
        std::optional<SessionRecord> session;
        std::string fresh;
    };
    Refresh refresh(const std::string& refreshToken);
    // The session a refresh token belongs to, when the token is its current or previous one.
    std::optional<SessionRecord> ownerOf(const std::string& refreshToken);
    // The session an ID token names, even an expired one (signing out with it still works).
    std::optional<std::string> sessionOf(std::string_view idToken) const;

  private:
    std::string sessionIdOf(const std::string& refreshToken, const std::string& hash);

    const ServerConfig& config_;
    AccountStore& store_;
    const TokenSigner& signer_;
};

}  // namespace quillo::server::accounts
