/*
 * Applies the account rules between a caller and the store: it checks input, counts attempts,
 * verifies or hashes passwords, and opens, refreshes and ends sessions. Most methods run from the
 * cheapest check to the costliest and write last, returning a refusal at the first step that
 * fails. Passwords, refresh tokens and codes reach the store only as hashes. Attempts are counted
 * under text keys before the work they limit and taken back or cleared afterwards, so the methods
 * that build or reuse those keys have to agree on their form.
 */
#include "server/core/Accounts.h"

#include <algorithm>
#include <cctype>

#include "server/auth/Crypto.h"
#include "server/core/AccountData.h"
#include "server/util/Text.h"
#include "server/util/Url.h"

namespace quillo::server::accounts {

bool validEmail(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    std::string domain = email.substr(at + 1);
    size_t dot = domain.rfind('.');
    if (domain.empty() || dot == std::string::npos || dot == 0 || dot + 1 == domain.size() ||
        domain.find("..") != std::string::npos)
        return false;
    // Read as unsigned char, bytes from 0x80 up pass; as a signed char they would be negative and
    // fall under the test for control characters. The ban on blanks is also what keeps the sign-in
    // keys below unambiguous.
    for (unsigned char c : email)
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
            c == '\\' || c == '(' || c == ')' || c == '[' || c == ']')
            return false;
    return true;
}

// The minimum counts characters and the maximum bytes: six two-byte letters are 12 bytes and pass.
// Both numbers are written out in the texts, so a changed constant needs a changed text.
std::string passwordProblem(const std::string& password) {
    if (codePoints(password) < kMinPassword)
        return "the password must be 6 characters long or more";
    if (password.size() > kMaxPasswordBytes) return "the password is longer than 1024 bytes";
    return {};
}

std::string displayNameProblem(const std::string& name) {
    if (codePoints(name) <= kMaxDisplayNameChars) return {};
    return "the display name is longer than " + std::to_string(kMaxDisplayNameChars) +
           " characters";
}

bool validPhotoUrl(const std::string& url) {
    return webAddress(url, kMaxPhotoUrl);
}

bool validCode(const std::string& code) {
    if (code.empty() || code.size() > 128) return false;
    // isalnum is undefined for negative values other than EOF, hence the cast. The codes made by
    // randomToken in this file have to pass this test, or their links would be refused.
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

std::string hashPassword(const ServerConfig& config, const std::string& password) {
    return crypto::hashPassword(password, {config.passwordOpsLimit, config.passwordMemLimit});
}

// Counts one attempt under three keys in a single store call. The pair of e-mail and address
// passes 0 where the others pass their maximum, and slows down by growing delays instead. The
// order of `limits` becomes the order of `keys`, which settleSignIn relies on: 0 is the pair, 1
// the account, 2 the address.
SignInAttempt admitSignIn(LimitStore& store, const ServerConfig& config, const std::string& email,
                          const std::string& address, const std::string& scope) {
    int64_t window = config.signInFailureWindowSeconds;
    // An e-mail address holds no blank, so the pair's key is unambiguous.
    std::vector<AttemptLimit> limits = {
        {scope + ":" + email + " " + address, window, 0, config.signInFreeFailures,
         config.signInFirstDelaySeconds, config.signInMaxDelaySeconds},
        {scope + "-account:" + email, window, config.signInMaxFailuresPerAccount},
        {scope + "-address:" + address, window, config.signInMaxFailuresPerAddress},
    };
    SignInAttempt a;
    a.admission = store.admitAttempt(limits, config.now());
    for (auto& l : limits) a.keys.push_back(l.key);
    return a;
}

// Takes this one attempt back from the account and the address, but starts the pair again.
// Clearing the address as well would let one good sign-in wipe out the failures counted there
// against other accounts. `a` must come from admitSignIn, which fills the three keys.
void settleSignIn(LimitStore& store, const SignInAttempt& a) {
    store.settleAttempt({a.keys[1], a.keys[2]}, {a.keys[0]});
}

// Builds the keys by hand in the form admitSignIn gives them under its default scope, so the two
// change together. The count of the address as a whole stays.
void forgetSignIns(LimitStore& store, const std::string& email, const std::string& address) {
    store.settleAttempt({}, {"signin-account:" + email, "signin:" + email + " " + address});
}

// Resets and verifications share these counters, each over an hour (3600 seconds). The e-mail must
// already be in lower case, or its spellings would be counted apart.
Admission admitMail(LimitStore& store, const ServerConfig& config, const std::string& email,
                    const std::string& address) {
    return store.admitAttempt({{"mail-account:" + email, 3600, config.mailsPerAccountPerHour},
                               {"mail-address:" + address, 3600, config.mailsPerAddressPerHour}},
                              config.now());
}

namespace {
// Tokens carry their session id before the dot.
std::string newRefreshToken(const std::string& sid) {
    return sid + "." + crypto::randomToken(32);
}
}  // namespace

// The plain refresh token exists only in the returned value, since the store gets its hash.
// idToken leaves that member empty, so it is filled in afterwards.
Sessions::Tokens Sessions::open(const UserRecord& user) {
    int64_t now = config_.now();
    SessionRecord s;
    s.sid = crypto::randomToken(16);
    std::string refreshToken = newRefreshToken(s.sid);
    s.uid = user.uid;
    s.refreshHash = crypto::sha256Hex(refreshToken);
    s.createdAt = now;
    s.authTime = now;
    s.expiresAt = now + config_.refreshTokenSeconds;
    store_.createSession(s);
    Tokens t = idToken(s, user);
    t.refreshToken = refreshToken;
    return t;
}

Sessions::Tokens Sessions::idToken(const SessionRecord& s, const UserRecord& user) const {
    int64_t now = config_.now();
    // authTime comes from the session, not from the clock, so refreshing never makes a sign-in
    // look recent: a session signed in at 1000 and refreshed at 5000 gives a token issued at 5000
    // with authTime 1000.
    IdClaims c{user.uid, s.sid, now, now + config_.idTokenSeconds, s.authTime};
    return {signer_.sign(c), {}, config_.idTokenSeconds};
}

Sessions::Check Sessions::check(std::string_view token) const {
    if (token.empty())
        return {std::nullopt, "MISSING_TOKEN", "sign in first: the request carries no ID token"};
    auto claims = signer_.verify(token);
    if (!claims) return {std::nullopt, "INVALID_ID_TOKEN", "the ID token is not valid"};
    // A token is refused from its expiry second on: one that expires at 100 fails at 100. The
    // signature is tested before, so the expiry read here can be relied on.
    if (claims->expiresAt <= config_.now())
        return {std::nullopt, "TOKEN_EXPIRED", "the ID token has expired; refresh it"};
    return {std::move(claims)};
}

// With a dot, the id is just what the token says and proves nothing; callers must still compare
// the hash. Empty when a token without a dot matches no session.
std::string Sessions::sessionIdOf(const std::string& token, const std::string& hash) {
    size_t dot = token.find('.');
    if (dot != std::string::npos) return token.substr(0, dot);
    // Tokens issued before they rotated are found by their hash.
    auto s = store_.sessionByRefreshHash(hash);
    return s ? s->sid : std::string();
}

// The replacement is made before the outcome is known, because the store swaps the hashes in the
// same call that judges the old one. `fresh` therefore counts only when `use` is rotated.
Sessions::Refresh Sessions::refresh(const std::string& token) {
    std::string hash = crypto::sha256Hex(token);
    std::string sid = sessionIdOf(token, hash);
    Refresh r;
    if (sid.empty()) return r;
    r.fresh = newRefreshToken(sid);
    r.use = store_.rotateRefreshToken(sid, hash, crypto::sha256Hex(r.fresh), config_.now(),
                                      config_.refreshGraceSeconds, &r.session);
    return r;
}

std::optional<SessionRecord> Sessions::ownerOf(const std::string& token) {
    std::string hash = crypto::sha256Hex(token);
    auto s = store_.sessionById(sessionIdOf(token, hash));
    // The id alone would accept any text after the dot, so the hash decides. The previous hash
    // counts too, so a client that missed the last rotation can still sign out.
    if (s && (s->refreshHash == hash || s->previousHash == hash)) return s;
    return std::nullopt;
}

std::optional<std::string> Sessions::sessionOf(std::string_view idToken) const {
    auto claims = signer_.verify(idToken);
    if (!claims) return std::nullopt;
    return claims->sid;
}

namespace {
using Kind = Refusal::Kind;

Refusal userGone() {
    return refuse(Kind::notFound, "USER_NOT_FOUND", "the user no longer exists");
}

std::optional<Refusal> passwordRefused(const std::string& password) {
    std::string why = passwordProblem(password);
    if (why.empty()) return std::nullopt;
    return refuse(Kind::invalid, "WEAK_PASSWORD", why);
}

std::optional<Refusal> displayNameRefused(const std::string& name) {
    std::string why = displayNameProblem(name);
    if (why.empty()) return std::nullopt;
    return refuse(Kind::invalid, "INVALID_ARGUMENT", why);
}

Refusal limited(const Admission& a, const char* what) {
    Refusal r = refuse(Kind::tooMany, "TOO_MANY_ATTEMPTS_TRY_LATER", what);
    r.retryAt = a.retryAt;
    return r;
}
}  // namespace

Result<std::string> Accounts::checkedEmail(const std::string& email) const {
    if (!validEmail(email))
        return refuse(Kind::invalid, "INVALID_EMAIL", "the e-mail address is badly formatted");
    return lower(email);
}

// Calls the free function by its qualified name, as this member hides it. The default scope is
// kept, which forgetSignIns depends on.
Result<SignInAttempt> Accounts::admitSignIn(const std::string& email, const std::string& address) {
    // Counted before the password is checked, so parallel guesses see each other.
    auto a = accounts::admitSignIn(store_, config_, email, address);
    if (!a.admission.admitted) return limited(a.admission, "too many failed sign-ins");
    return a;
}

// The address is counted only after the input, the queue and the e-mail have passed, so a typo or
// a taken e-mail costs nothing of the hourly allowance.
Result<SignedIn> Accounts::signUp(const NewAccount& account, const std::string& address) {
    auto email = checkedEmail(account.email);
    if (!email) return email.refusal();
    if (auto r = passwordRefused(account.password)) return *r;
    if (auto r = displayNameRefused(account.displayName)) return *r;
    Refusal taken = refuse(Kind::conflict, "EMAIL_EXISTS", "the e-mail address is already in use");
    // Each sign-up waiting for the hash holds a worker thread: a flood of them may hold at most
    // half, and the other half stays for sign-ins and everything else. A full queue refuses
    // before the store is asked anything.
    const int maxWaiting = std::max(1, config_.workerThreads() / 2);
    Refusal busy = refuse(Kind::unavailable, "TOO_MANY_SIGN_UPS_AT_ONCE",
                          "too many accounts are being made at once; try again in a moment");
    // With 8 worker threads the fifth sign-up is refused while four wait; with one thread the half
    // rounds to 0 and is raised to 1, so sign-ups stay possible.
    if (crypto::passwordGate().waiting(crypto::FairGate::Lane::create) >= maxWaiting) return busy;
    if (store_.userByEmail(*email)) return taken;
    const std::string limitKey = "signup-address:" + address;
    // Zero or less turns the limit off.
    if (config_.signUpsPerAddressPerHour > 0) {
        Admission a = store_.admitAttempt({{limitKey, 3600, config_.signUpsPerAddressPerHour}},
                                          config_.now());
        if (!a.admitted) return limited(a, "too many accounts made from this address");
    }
    // The bound is passed again because others may have joined the queue since the look above. An
    // empty result means there was no place, so the attempt counted for this address is taken
    // back.
    auto hash = crypto::hashPasswordWithin(
        account.password, {config_.passwordOpsLimit, config_.passwordMemLimit}, maxWaiting);
    if (!hash) {
        if (config_.signUpsPerAddressPerHour > 0) store_.settleAttempt({limitKey}, {});
        return busy;
    }
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.email = *email;
    u.passwordHash = std::move(*hash);
    u.displayName = account.displayName;
    u.createdAt = config_.now();
    // The earlier look at the e-mail only saves a hash. Two sign-ups for one address can both pass
    // it while they wait, and this call decides which of them gets the account.
    if (!store_.createUser(u)) {
        // Taken meanwhile: no account was made from the address.
        store_.settleAttempt({limitKey}, {});
        return taken;
    }
    return SignedIn{u, sessions_.open(u), true};
}

// The attempt is counted before the user is looked up, so guesses at unknown addresses use up the
// limits as well. Only a right password reaches settleSignIn; after the other outcomes the attempt
// stays counted.
Result<UserRecord> Accounts::checkPassword(const std::string& emailText,
                                           const std::string& password,
                                           const std::string& address) {
    auto email = checkedEmail(emailText);
    if (!email) return email.refusal();
    auto attempt = admitSignIn(*email, address);
    if (!attempt) return attempt.refusal();
    auto user = store_.userByEmail(*email);
    if (!user)
        return refuse(Kind::notFound, "EMAIL_NOT_FOUND",
                      "there is no user with this e-mail address");
    if (!crypto::verifyPassword(user->passwordHash, password))
        return refuse(Kind::unauthorized, "INVALID_PASSWORD", "the password is wrong");
    settleSignIn(store_, *attempt);
    return *user;
}

Result<SignedIn> Accounts::signIn(const std::string& email, const std::string& password,
                                  const std::string& address) {
    auto user = checkPassword(email, password, address);
    if (!user) return user.refusal();
    return SignedIn{*user, sessions_.open(*user)};
}

Result<SignedIn> Accounts::refresh(const std::string& token) {
    auto r = sessions_.refresh(token);
    if (r.use == RefreshUse::reused)
        return refuse(Kind::unauthorized, "INVALID_REFRESH_TOKEN",
                      "the refresh token was used before; its session has ended");
    // The test for a session guards the dereference below, whatever `use` says.
    if (r.use == RefreshUse::invalid || !r.session)
        return refuse(Kind::unauthorized, "INVALID_REFRESH_TOKEN",
                      "the refresh token is not valid");
    auto user = store_.userById(r.session->uid);
    if (!user)
        return refuse(Kind::unauthorized, "USER_NOT_FOUND",
                      "the user of this token no longer exists");
    auto tokens = sessions_.idToken(*r.session, *user);
    // Within the grace time the token the caller holds stays the current one elsewhere.
    if (r.use == RefreshUse::rotated) tokens.refreshToken = r.fresh;
    return SignedIn{*user, tokens};
}

Result<UserRecord> Accounts::user(const Caller& caller) {
    auto user = store_.userById(caller.uid);
    if (!user) return userGone();
    return *user;
}

Result<ProfileChanged> Accounts::update(const Caller& caller, const ProfileChange& change) {
    auto user = store_.userById(caller.uid);
    if (!user) return userGone();
    if (change.displayName)
        if (auto r = displayNameRefused(*change.displayName)) return *r;
    // An empty URL passes, as it removes the photo.
    if (change.photoUrl && !change.photoUrl->empty() && !validPhotoUrl(*change.photoUrl))
        return refuse(Kind::invalid, "INVALID_PHOTO_URL",
                      "the photo URL must be an http or https address of at most " +
                          std::to_string(kMaxPhotoUrl) + " bytes");
    if (change.language && *change.language != "en" && *change.language != "tr")
        return refuse(Kind::invalid, "INVALID_ARGUMENT", "the language must be en or tr");
    if (change.password) {
        if (auto r = passwordRefused(*change.password)) return *r;
        // Measured from the caller's token: with a limit of 300 and a sign-in at 1000, a change at
        // 1300 passes and one at 1301 doesn't.
        if (config_.now() - caller.authTime > config_.recentSignInSeconds)
            return refuse(Kind::forbidden, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN",
                          "changing the password needs a recent sign-in");
    }
    if (change.displayName) user->displayName = *change.displayName;
    if (change.photoUrl) user->photoUrl = *change.photoUrl;
    if (change.language) user->language = *change.language;
    if (change.password) user->passwordHash = hashPassword(config_, *change.password);
    // Saved before the sessions are revoked; the other way round, the old password could still
    // open a session in between that would outlive the change.
    store_.saveUser(*user);
    if (!change.password) return ProfileChanged{*user, std::nullopt};
    // A new password ends every session; this device goes on with a fresh one.
    store_.revokeUserSessions(user->uid);
    // Opened after the revocation, which would otherwise end this session too.
    return ProfileChanged{*user, sessions_.open(*user)};
}

Result<SignedIn> Accounts::reauthenticate(const Caller& caller,
                                          const std::optional<std::string>& emailText,
                                          const std::string& password, const std::string& address) {
    auto user = store_.userById(caller.uid);
    if (!user) return userGone();
    if (emailText) {
        auto email = checkedEmail(*emailText);
        if (!email) return email.refusal();
        if (*email != user->email)
            return refuse(Kind::invalid, "USER_MISMATCH", "the e-mail is not the signed-in user's");
    }
    // Counted under the same keys as a normal sign-in, so this is no second way to guess a
    // password.
    auto attempt = admitSignIn(user->email, address);
    if (!attempt) return attempt.refusal();
    if (!crypto::verifyPassword(user->passwordHash, password))
        return refuse(Kind::unauthorized, "INVALID_PASSWORD", "the password is wrong");
    settleSignIn(store_, *attempt);
    // Written first and then read back, so that the new ID token carries the new sign-in time. The
    // result has no refresh token: the caller keeps its own.
    store_.setSessionAuthTime(caller.sid, config_.now());
    auto session = store_.sessionById(caller.sid);
    if (!session) return refuse(Kind::unauthorized, "INVALID_ID_TOKEN", "the session has ended");
    return SignedIn{*user, sessions_.idToken(*session, *user)};
}

namespace {
// One constant for storing, peeking and taking, since a code is looked up under the kind it was
// stored with.
constexpr const char* kDeletionKind = "deleteAccount";
}

Result<DeletedAccount> Accounts::deleteAccount(const Caller& caller) {
    if (config_.now() - caller.authTime > config_.recentSignInSeconds)
        return refuse(Kind::forbidden, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN",
                      "deleting the account needs a recent sign-in");
    auto gone = store_.deleteUser(caller.uid, config_.now());
    if (!gone) return userGone();
    return *gone;
}

Result<Json> Accounts::exportData(const Caller& caller) {
    auto user = store_.userById(caller.uid);
    if (!user) return userGone();
    return exportOf(store_, *user, config_.now());
}

// Checks nothing about the user: the caller must have established who it is. The lifetime equals
// the window deleteAccount allows after a sign-in, so the web page gets no more time than a client
// does.
std::string Accounts::deletionCode(const UserRecord& user) {
    std::string code = crypto::randomToken(24);
    store_.putCode(crypto::sha256Hex(code), {user.uid, kDeletionKind, "", "", 0,
                                             config_.now() + config_.recentSignInSeconds});
    return code;
}

// Peeks, so the confirmation page can be shown and reloaded without using the code up. Empty also
// when the user has been deleted meanwhile.
std::optional<UserRecord> Accounts::deletionCodeOwner(const std::string& code) {
    if (!validCode(code)) return std::nullopt;
    auto live = store_.peekCode(crypto::sha256Hex(code), kDeletionKind, config_.now());
    if (!live) return std::nullopt;
    return store_.userById(live->owner);
}

// Taking the code comes before the deletion, so a second submission of the same page finds no code
// and is refused.
Result<DeletedAccount> Accounts::deleteWithCode(const std::string& code) {
    auto taken = validCode(code)
                     ? store_.takeCode(crypto::sha256Hex(code), kDeletionKind, config_.now())
                     : std::nullopt;
    if (!taken)
        return refuse(Kind::forbidden, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN",
                      "the sign-in has expired; sign in again");
    auto gone = store_.deleteUser(taken->owner, config_.now());
    if (!gone) return userGone();
    return *gone;
}

void Accounts::dropDeletionCode(const std::string& code) {
    if (validCode(code)) store_.takeCode(crypto::sha256Hex(code), kDeletionKind, config_.now());
}

// The two tokens are tried independently and may name different sessions, or the same one. An
// unusable ID token doesn't stop the refresh token from ending its session.
bool Accounts::signOut(std::string_view idToken, const std::string& refreshToken) {
    bool done = false;
    if (auto sid = sessions_.sessionOf(idToken)) {
        store_.revokeSession(*sid);
        done = true;
    }
    if (!refreshToken.empty())
        if (auto s = sessions_.ownerOf(refreshToken)) {
            store_.revokeSession(s->sid);
            done = true;
        }
    return done;
}

// The code is stored before the mail leaves, so the link works however soon it is opened. `kind`
// names both the mail and the code, and must be the text the redeeming method asks for.
void Accounts::mail(const char* kind, const UserRecord& user, const MailContext& m) {
    std::string code = crypto::randomToken(24);
    store_.putCode(crypto::sha256Hex(code),
                   {user.uid, kind, "", "", 0, config_.now() + config_.actionCodeSeconds});
    mailer_.send(kind, Mailer::languageFor(m.acceptLanguage, user.language), user.email, code,
                 m.baseUrl);
}

Result<std::string> Accounts::sendReset(const std::string& emailText, const std::string& address,
                                        const MailContext& m) {
    auto email = checkedEmail(emailText);
    if (!email) return email.refusal();
    // Comes before the lookup, so asking about unknown addresses is limited too.
    Admission a = admitMail(store_, config_, *email, address);
    if (!a.admitted) return limited(a, "too many mails asked for");
    auto user = store_.userByEmail(*email);
    if (!user)
        return refuse(Kind::notFound, "EMAIL_NOT_FOUND",
                      "there is no user with this e-mail address");
    mail("resetPassword", *user, m);
    return user->email;
}

Result<std::string> Accounts::sendVerification(const Caller& caller, const std::string& address,
                                               const MailContext& m) {
    auto user = store_.userById(caller.uid);
    if (!user) return userGone();
    if (user->email.empty())
        return refuse(Kind::invalid, "MISSING_EMAIL", "the account has no e-mail address");
    Admission a = admitMail(store_, config_, user->email, address);
    if (!a.admitted) return limited(a, "too many mails asked for");
    mail("verifyEmail", *user, m);
    return user->email;
}

// The password is judged first, so a weak one doesn't use up the link and the user can try again.
// No session is opened here: after the reset the user signs in with the new password.
Result<UserRecord> Accounts::resetPassword(const std::string& code, const std::string& password,
                                           const std::string& address) {
    if (auto r = passwordRefused(password)) return *r;
    auto user = takeMailCode(code, "resetPassword");
    if (!user) return user;
    user->passwordHash = hashPassword(config_, password);
    store_.saveUser(*user);
    store_.revokeUserSessions(user->uid);
    // Whoever holds the mailbox owns the account: its sign-in counters start again.
    forgetSignIns(store_, user->email, address);
    return *user;
}

// A malformed code is turned away without asking the store. The code is used up even when its
// owner no longer exists.
Result<UserRecord> Accounts::takeMailCode(const std::string& code, const char* kind) {
    auto taken = validCode(code) ? store_.takeCode(crypto::sha256Hex(code), kind, config_.now())
                                 : std::nullopt;
    if (!taken) return refuse(Kind::invalid, "INVALID_OOB_CODE", "the code is invalid or expired");
    auto user = store_.userById(taken->owner);
    if (!user) return userGone();
    return *user;
}

Result<UserRecord> Accounts::verifyEmail(const std::string& code) {
    auto user = takeMailCode(code, "verifyEmail");
    if (!user) return user;
    user->emailVerified = true;
    store_.saveUser(*user);
    return *user;
}

// Only peeks. The code can still expire or be used before the form is sent, so resetPassword takes
// it anew.
bool Accounts::resetCodeLive(const std::string& code) {
    return validCode(code) &&
           store_.peekCode(crypto::sha256Hex(code), "resetPassword", config_.now());
}

}  // namespace quillo::server::accounts
