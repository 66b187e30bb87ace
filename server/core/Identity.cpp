/*
 * Signs players in by Google ID token or SMS code, and links either to an existing account.
 * IdTokens decides which issuer counts and checks tokens against its keys; PhoneCodes issues and
 * checks codes; Providers turns the proven identity into an account and a session. Sign-in looks
 * for the identity's owner first and creates an account only when none is found. Other requests
 * may change the store between these steps, so the results of linking and creating are looked at
 * again before a session is opened.
 */
#include "server/core/Identity.h"

#include "server/auth/Crypto.h"
#include "server/core/Accounts.h"
#include "server/util/Json.h"
#include "server/util/Text.h"

namespace quillo::server::identity {

namespace {
// Codes are stored and checked under this same kind, for sign-in and for linking alike.
constexpr const char* kPhoneCodeKind = "phoneSignIn";
using Kind = Refusal::Kind;
}  // namespace

bool validE164(const std::string& n) {
    // The length includes the plus, so 7 to 15 digits pass. It is tested first, which makes
    // reading n[0] and n[1] valid.
    if (n.size() < 8 || n.size() > 16 || n[0] != '+' || n[1] < '1' || n[1] > '9') return false;
    for (size_t i = 2; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9') return false;
    return true;
}

// Changes only the record in memory; the caller has to hand it to the store. A name that is too
// long is left out, not shortened.
void takeProfile(UserRecord& u, const IdentityClaims& c) {
    if (u.displayName.empty() && codePoints(c.name) <= accounts::kMaxDisplayNameChars)
        u.displayName = c.name;
    if (u.photoUrl.empty() && accounts::validPhotoUrl(c.picture)) u.photoUrl = c.picture;
}

// The config, key and public base are held by reference and must outlive this object. The
// callbacks capture this and read those members at each call, so a later change of the public base
// is seen. The verifier takes the key cache by reference, which is why jwks_ must be declared
// before it.
IdTokens::IdTokens(const ServerConfig& config, idp::SigningKey& devKey,
                   const std::string& publicBase)
    : config_(config),
      devKey_(devKey),
      publicBase_(publicBase),
      jwks_(
          [this](const std::string& url, int64_t& cacheSeconds) -> std::optional<std::string> {
              // Our own provider's keys are at hand; asking ourselves over HTTP could wait on a
              // worker that is busy asking.
              if (devIdp() && url == devIssuer() + "/jwks")
                  return Json{{"keys", Json::array({devKey_.get().publicJwk()})}}.dump();
              return jwt::httpGet(url, cacheSeconds);
          },
          [this] { return config_.now(); }, config_.jwksMinRefreshSeconds),
      verifier_(jwks_, [this] { return config_.now(); }) {}

// Finds the issuer's key address through its OpenID discovery document and remembers it for an
// hour: an entry fetched at 1000 serves until 4599 and is fetched anew at 4600. An empty result
// means it could not be found; that is not cached, so the next call tries again.
std::string IdTokens::discoveredJwks(const std::string& issuer) {
    int64_t now = config_.now();
    {
        std::lock_guard lock(discoveryMutex_);
        auto it = discovered_.find(issuer);
        if (it != discovered_.end() && now - it->second.first < 3600) return it->second.second;
    }
    int64_t ignored = 0;
    // Fetched without holding the mutex, so a slow issuer does not block callers that have a
    // cached entry. Two threads may fetch at the same time; the later one overwrites the entry.
    auto doc = jwt::httpGet(issuer + "/.well-known/openid-configuration", ignored);
    Json j = doc ? Json::parse(*doc, nullptr, false) : Json();
    std::string url = j.is_object() ? j.value("jwks_uri", "") : "";
    if (url.empty()) return {};
    std::lock_guard lock(discoveryMutex_);
    discovered_[issuer] = {now, url};
    return url;
}

// Worked out anew for each check. A configured Google issuer wins over the development provider.
// The key address may come back empty when discovery fails, which check() reports as unavailable.
std::optional<TokenIssuer> IdTokens::issuer() {
    TokenIssuer t;
    if (!config_.googleIssuer.empty()) {
        t.issuer = config_.googleIssuer;
        // Google writes its issuer both ways.
        if (t.issuer == "https://accounts.google.com") t.alsoAccepted = {"accounts.google.com"};
        t.audiences = config_.googleClientIds;
        t.trustedAudiences = config_.googleTrustedAudiences;
        t.jwksUrl =
            config_.googleJwksUrl.empty() ? discoveredJwks(t.issuer) : config_.googleJwksUrl;
    } else if (devIdp()) {
        t.issuer = devIssuer();
        t.jwksUrl = devIssuer() + "/jwks";
        // Configured Google client ids take precedence here too; the development clients serve
        // only when there are none.
        t.audiences =
            config_.googleClientIds.empty() ? config_.devIdpClients : config_.googleClientIds;
    } else {
        return std::nullopt;
    }
    return t;
}

Result<IdentityClaims> IdTokens::check(const std::string& token) {
    auto iss = issuer();
    if (!iss)
        return refuse(Kind::invalid, "OPERATION_NOT_ALLOWED", "Google sign-in is not set up here");
    if (iss->jwksUrl.empty())
        return refuse(Kind::unavailable, "ISSUER_UNREACHABLE",
                      "the issuer's keys could not be found");
    IdTokenCheck check = verifier_.verify(token, *iss);
    // A missing token is a faulty request, while one that fails verification is unauthorized; the
    // verifier's own code and message are passed on.
    if (!check.claims)
        return refuse(check.code == "MISSING_ID_TOKEN" ? Kind::invalid : Kind::unauthorized,
                      check.code, check.message);
    return std::move(*check.claims);
}

// The verification id goes into the keyed hash with the code, so the same six digits give
// different values for different ids. A change of codeKey_ makes codes already sent stop matching.
std::string PhoneCodes::secret(const std::string& verificationId, const std::string& code) const {
    std::string mac = crypto::hmacSha256(codeKey_, verificationId + ":" + code);
    return crypto::sha256Hex(mac);
}

std::optional<std::string> PhoneCodes::send(const std::string& number, const std::string& address,
                                            const std::string& language, int64_t& retryAt) {
    int64_t now = config_.now();
    // Both hourly limits, by number and by address, are put to the store in one call, before any
    // code is made or sent.
    Admission a =
        store_.admitAttempt({{"sms-number:" + number, 3600, config_.smsPerNumberPerHour},
                             {"sms-address:" + address, 3600, config_.smsPerAddressPerHour}},
                            now);
    if (!a.admitted) {
        retryAt = a.retryAt;
        return std::nullopt;
    }
    // The caller gets the id itself and the store only its hash, so check() must hash the id in
    // the same way to find the row.
    std::string verificationId = crypto::randomToken(24);
    std::string code = crypto::randomDigits(6);
    // A new code voids the number's earlier one.
    store_.putCode(crypto::sha256Hex(verificationId),
                   {number, kPhoneCodeKind, "", secret(verificationId, code),
                    config_.phoneCodeTries, now + config_.phoneCodeSeconds});
    // Sent after the code is stored, so a player who answers at once finds it there.
    mailer_.sendSms(language, number, code);
    return verificationId;
}

// Malformed input is refused before the store is asked: "12a456" never reaches checkCode. On a
// match the owner stored with the code is returned, which is the phone number given to send().
Result<std::string> PhoneCodes::check(const std::string& id, const std::string& code) {
    if (id.empty() || id.size() > 128)
        return refuse(Kind::invalid, "INVALID_VERIFICATION_ID", "the verification id is not valid");
    bool sixDigits = code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
    if (!sixDigits)
        return refuse(Kind::invalid, "INVALID_VERIFICATION_CODE", "the code has 6 digits");
    OneTimeCode c;
    switch (store_.checkCode(crypto::sha256Hex(id), kPhoneCodeKind, secret(id, code), config_.now(),
                             &c)) {
        case CodeCheck::matched:
            return c.owner;
        case CodeCheck::wrong:
            return refuse(Kind::invalid, "INVALID_VERIFICATION_CODE", "the code is wrong");
        case CodeCheck::spent:
            break;
    }
    return refuse(Kind::invalid, "SESSION_EXPIRED",
                  "the code has expired or was used up; ask for a new one");
}

// Reads the account afresh by uid, as it may have been deleted since the identity was looked up;
// no session is opened then.
Result<accounts::SignedIn> Providers::open(const std::string& uid, bool isNew) {
    auto user = store_.userById(uid);
    if (!user) return refuse(Kind::notFound, "USER_NOT_FOUND", "the user no longer exists");
    return accounts::SignedIn{*user, sessions_.open(*user), isNew};
}

// Tries three ways in order: the account that owns this identity, an account with the same proven
// e-mail address, then a new account.
Result<accounts::SignedIn> Providers::googleSignIn(const std::string& idToken) {
    auto claims = checkedClaims(idToken);
    if (!claims) return claims.refusal();
    int64_t now = config_.now();
    if (auto owner = store_.identityOwner(claims->issuer, claims->subject))
        return open(*owner, false);
    // An address the provider has not verified is dropped here, so it neither joins an account nor
    // is stored in a new one.
    std::string email = claims->emailVerified ? lower(claims->email) : "";
    if (!email.empty()) {
        if (auto existing = store_.userByEmail(email)) {
            // Only an account whose owner proved the mailbox is joined: a stranger may have
            // signed up with this address first, and must not get the Google account with it.
            if (!existing->emailVerified)
                return refuse(Kind::conflict, "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL",
                              "an account with this e-mail address exists; sign in with its "
                              "password and link Google from there");
            // Must come before linkIdentity, which receives the filled record.
            takeProfile(*existing, *claims);
            LinkResult r =
                store_.linkIdentity(claims->issuer, claims->subject, *existing, false, now);
            // The identity had no owner a moment ago, so another request has linked it since. The
            // player is signed in to that owner's account, not to the one found by e-mail.
            if (r == LinkResult::takenByOther) {
                auto owner = store_.identityOwner(claims->issuer, claims->subject);
                if (!owner)
                    return refuse(Kind::notFound, "USER_NOT_FOUND", "the user no longer exists");
                return open(*owner, false);
            }
            return accounts::SignedIn{*existing, sessions_.open(*existing), false};
        }
    }
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.email = email;
    u.emailVerified = !email.empty();
    u.providerId = "google.com";
    u.createdAt = now;
    takeProfile(u, *claims);
    // The store answers with the uid that owns the identity. If two first sign-ins run together,
    // it can be the other request's account; the uid then differs from u.uid and the sign-in is
    // not reported as new.
    std::string owner = store_.createUserWithIdentity(u, claims->issuer, claims->subject, now);
    return open(owner, owner == u.uid);
}

Result<IdentityClaims> Providers::checkedClaims(const std::string& idToken) {
    auto claims = idTokens_.check(idToken);
    if (!claims) return claims;
    // A token issued before its account was deleted stands for that account: refused, so only
    // a new sign-in with the provider makes a new account.
    auto deletedAt = store_.identityDeletedAt(claims->issuer, claims->subject);
    // The comparison includes equality: with a deletion at 1000, a token issued at 1000 is refused
    // and one issued at 1001 passes.
    if (deletedAt && claims->issuedAt <= *deletedAt)
        return refuse(Kind::unauthorized, "INVALID_ID_TOKEN",
                      "the account of this ID token was deleted; sign in with the provider again");
    return claims;
}

// The number is checked before send(), so a malformed one uses up no admission and sends no SMS.
// On refusal, the time of the next try travels in the Refusal.
Result<PhoneCodeSent> Providers::sendPhoneCode(const std::string& number,
                                               const std::string& address,
                                               const std::string& acceptLanguage) {
    if (!validE164(number))
        return refuse(Kind::invalid, "INVALID_PHONE_NUMBER",
                      "the phone number must be in E.164 form: a + and up to 15 digits, "
                      "e.g. +905551234567");
    int64_t retryAt = 0;
    auto id = phone_.send(number, address, Mailer::pickLanguage(acceptLanguage), retryAt);
    if (!id) {
        Refusal r =
            refuse(Kind::tooMany, "TOO_MANY_ATTEMPTS_TRY_LATER", "too many codes asked for");
        r.retryAt = retryAt;
        return r;
    }
    return PhoneCodeSent{*id, config_.phoneCodeSeconds};
}

Result<accounts::SignedIn> Providers::phoneSignIn(const std::string& verificationId,
                                                  const std::string& code) {
    auto number = phone_.check(verificationId, code);
    if (!number) return number.refusal();
    // The proven number itself is the identity's subject, under the provider kPhone.
    if (auto existing = store_.identityOwner(kPhone, *number)) return open(*existing, false);
    int64_t now = config_.now();
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.phoneNumber = *number;
    u.providerId = kPhone;
    u.createdAt = now;
    std::string owner = store_.createUserWithIdentity(u, kPhone, *number, now);
    // As with Google, a uid other than the fresh one means the account already existed.
    return open(owner, owner == u.uid);
}

// Only takenByOther is a conflict; any other result returns the record as the caller has already
// updated it.
Result<UserRecord> Providers::linked(LinkResult result, const UserRecord& user, const char* what) {
    if (result == LinkResult::takenByOther)
        return refuse(Kind::conflict, "CREDENTIAL_ALREADY_IN_USE",
                      std::string(what) + " is already linked to another account");
    return user;
}

Result<UserRecord> Providers::linkGoogle(const accounts::Caller& caller,
                                         const std::string& idToken) {
    auto user = store_.userById(caller.uid);
    if (!user) return refuse(Kind::notFound, "USER_NOT_FOUND", "the user no longer exists");
    auto claims = checkedClaims(idToken);
    if (!claims) return claims.refusal();
    // Linking the same Google account again passes this loop; only a different subject from the
    // same issuer is refused, so an account holds one identity per issuer.
    for (auto& [provider, subject] : store_.identitiesOf(user->uid))
        if (provider == claims->issuer && subject != claims->subject)
            return refuse(Kind::conflict, "PROVIDER_ALREADY_LINKED",
                          "another Google account is linked to this account already");
    takeProfile(*user, *claims);
    return linked(store_.linkIdentity(claims->issuer, claims->subject, *user, false, config_.now()),
                  *user, "this Google account");
}

// The account is looked up before the code is checked, so a caller whose account is gone is
// refused without the code being put to the store.
Result<UserRecord> Providers::linkPhone(const accounts::Caller& caller,
                                        const std::string& verificationId,
                                        const std::string& code) {
    auto user = store_.userById(caller.uid);
    if (!user) return refuse(Kind::notFound, "USER_NOT_FOUND", "the user no longer exists");
    auto number = phone_.check(verificationId, code);
    if (!number) return number.refusal();
    // Set on the record before linking, so the identity and the account's number go to the store
    // in the same call.
    user->phoneNumber = *number;
    // A newly proven number replaces the account's old one.
    return linked(store_.linkIdentity(kPhone, *number, *user, true, config_.now()), *user,
                  "this phone number");
}

}  // namespace quillo::server::identity
