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
#include "server/core/Mailer.h"
#include "server/core/Result.h"
#include "server/store/Store.h"
#include "server/util/Json.h"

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
// A photo is a web address (or none, empty): a client shows it as a picture and never runs it.
bool validPhotoUrl(const std::string& url);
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

// Who calls with a live session.
struct Caller {
    std::string uid;
    std::string sid;
    int64_t authTime = 0;
};

// A user signed in, with the session's tokens.
struct SignedIn {
    UserRecord user;
    Sessions::Tokens tokens;
    bool isNew = false;
};

struct NewAccount {
    std::string email, password, displayName;
};

// The members a profile update names; the others stay.
struct ProfileChange {
    std::optional<std::string> displayName, photoUrl, language, password;
};
// The user afterwards; a new password ends every session, and the caller goes on with `tokens`.
struct ProfileChanged {
    UserRecord user;
    std::optional<Sessions::Tokens> tokens;
};

// Where a mail is for: the language the request asks for, the service's address for its link.
struct MailContext {
    std::string acceptLanguage;
    std::string baseUrl;
};

// The e-mail accounts' rules: sign-up, sign-in, tokens, the profile, the password and the mails
// that prove a mailbox. `address` is the caller's, for the limits.
class Accounts {
  public:
    Accounts(const ServerConfig& config, Store& store, Sessions& sessions, Mailer& mailer)
        : config_(config), store_(store), sessions_(sessions), mailer_(mailer) {}

    // At most signUpsPerAddressPerHour accounts per address, counted before the password is
    // hashed, so a flood from one address costs at most that many hashes an hour.
    Result<SignedIn> signUp(const NewAccount& account, const std::string& address);
    Result<SignedIn> signIn(const std::string& email, const std::string& password,
                            const std::string& address);
    // A fresh ID token for a refresh token, with the token that replaces it when it rotated.
    Result<SignedIn> refresh(const std::string& refreshToken);
    Result<UserRecord> user(const Caller& caller);
    // Everything is checked before anything changes.
    Result<ProfileChanged> update(const Caller& caller, const ProfileChange& change);
    // The password again (and the e-mail, when given, must be the caller's): the session counts
    // as freshly signed in.
    Result<SignedIn> reauthenticate(const Caller& caller, const std::optional<std::string>& email,
                                    const std::string& password, const std::string& address);
    // Ends the session the ID token names and the one the refresh token belongs to (either may
    // be empty); false when neither named one.
    bool signOut(std::string_view idToken, const std::string& refreshToken);

    // The account and everything kept about it, for a caller who signed in within
    // recentSignInSeconds (a password, Google or a phone code again).
    Result<DeletedAccount> deleteAccount(const Caller& caller);
    // Everything kept about the caller's account (AccountData.h).
    Result<Json> exportData(const Caller& caller);
    // The user of the e-mail address when the password is right, counted against the limits as
    // a sign-in; no session is opened.
    Result<UserRecord> checkPassword(const std::string& email, const std::string& password,
                                     const std::string& address);
    // A code that deletes the user once, within recentSignInSeconds: the web page's ticket
    // from its sign-in to its confirmation.
    std::string deletionCode(const UserRecord& user);
    std::optional<UserRecord> deletionCodeOwner(const std::string& code);
    Result<DeletedAccount> deleteWithCode(const std::string& code);
    // The code used up, as the page's cancel does.
    void dropDeletionCode(const std::string& code);

    // The mails; each answers the address it went to.
    Result<std::string> sendReset(const std::string& email, const std::string& address,
                                  const MailContext& mail);
    Result<std::string> sendVerification(const Caller& caller, const std::string& address,
                                         const MailContext& mail);
    // A mail's code used up: the new password set (every session ends), or the e-mail verified.
    Result<UserRecord> resetPassword(const std::string& code, const std::string& password,
                                     const std::string& address);
    Result<UserRecord> verifyEmail(const std::string& code);
    // Whether a reset code would still work (showing its form uses nothing up).
    bool resetCodeLive(const std::string& code);

  private:
    Result<std::string> checkedEmail(const std::string& email) const;
    Result<SignInAttempt> admitSignIn(const std::string& email, const std::string& address);
    void mail(const char* kind, const UserRecord& user, const MailContext& mail);
    // The owner of a mail's code of this kind, using the code up.
    Result<UserRecord> takeMailCode(const std::string& code, const char* kind);

    const ServerConfig& config_;
    Store& store_;
    Sessions& sessions_;
    Mailer& mailer_;
};

}  // namespace quillo::server::accounts
