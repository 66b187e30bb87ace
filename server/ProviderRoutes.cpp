// Sign-in with other providers: an OpenID Connect ID token (Google's, or the development
// provider's), a phone number proven by an SMS code, and linking either to the signed-in account.
#include "server/Crypto.h"
#include "server/Http.h"
#include "server/Service.h"
#include "server/Text.h"

namespace quillo::server {

namespace {
// Stands where an issuer would for phone identities, with the number as the subject. It is also
// the providerId of accounts made from a phone number.
constexpr const char* kPhone = "phone";
// phoneSend() stores codes under this kind and checkPhoneCode() asks for the same one, so the two
// must agree.
constexpr const char* kPhoneCodeKind = "phoneSignIn";
// Counted in code points, while the limit for the photo address below is in bytes.
constexpr size_t kMaxDisplayNameChars = 256;
constexpr size_t kMaxPhotoUrl = 2048;

// E.164: a plus, then up to 15 digits, the first not 0.
bool validE164(const std::string& n) {
    // The size test comes first so that n[0] and n[1] exist. Sizes 8 to 16 mean a plus and 7 to 15
    // digits: "+905551234567" has 13 characters and passes.
    if (n.size() < 8 || n.size() > 16 || n[0] != '+' || n[1] < '1' || n[1] > '9') return false;
    for (size_t i = 2; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9') return false;
    return true;
}

// What the provider says about the person fills what the account does not have yet.
void takeProfile(UserRecord& u, const IdentityClaims& c) {
    // A name that is too long is left out, not cut. A field that is already filled stays as it is,
    // so signing in again does not undo what the user chose.
    if (u.displayName.empty() && codePoints(c.name) <= kMaxDisplayNameChars) u.displayName = c.name;
    if (u.photoUrl.empty() && c.picture.size() <= kMaxPhotoUrl &&
        (c.picture.rfind("https://", 0) == 0 || c.picture.rfind("http://", 0) == 0))
        u.photoUrl = c.picture;
}
}  // namespace

// The path must match the development provider's routes in install(), since tokenIssuer() and the
// key fetcher build the key address from it.
std::string Service::devIssuer() const {
    return publicBase() + "/v1/devidp";
}

// Finds an issuer's key address through its discovery document and remembers it for an hour.
// Returns an empty string when the document cannot be had or names no address; that result is not
// stored, so the next call tries again.
std::string Service::discoveredJwks(const std::string& issuer) {
    int64_t now = config_.now();
    {
        // The lock covers only the map and is released before the HTTP request, so a slow issuer
        // does not hold up callers whose answer is cached. Two callers may then fetch the same
        // document, and the later one overwrites the entry.
        std::lock_guard lock(discoveryMutex_);
        auto it = discovered_.find(issuer);
        if (it != discovered_.end() && now - it->second.first < 3600) return it->second.second;
    }
    int64_t ignored = 0;
    auto doc = jwt::httpGet(issuer + "/.well-known/openid-configuration", ignored);
    // Parsing without exceptions turns bad JSON into a value that is not an object, which ends as
    // an empty address.
    Json j = doc ? Json::parse(*doc, nullptr, false) : Json();
    std::string url = j.is_object() ? j.value("jwks_uri", "") : "";
    if (url.empty()) return {};
    std::lock_guard lock(discoveryMutex_);
    discovered_[issuer] = {now, url};
    return url;
}

// A configured Google issuer comes before the development provider, and with neither there is no
// result. This may make a network request, through discoveredJwks().
std::optional<TokenIssuer> Service::tokenIssuer() {
    TokenIssuer t;
    if (!config_.googleIssuer.empty()) {
        t.issuer = config_.googleIssuer;
        // Google writes its issuer both ways.
        if (t.issuer == "https://accounts.google.com") t.alsoAccepted = {"accounts.google.com"};
        t.audiences = config_.googleClientIds;
        // The address can still be empty after a failed discovery; checkIdToken() answers 503 for
        // that.
        t.jwksUrl =
            config_.googleJwksUrl.empty() ? discoveredJwks(t.issuer) : config_.googleJwksUrl;
    } else if (devIdp()) {
        t.issuer = devIssuer();
        t.jwksUrl = devIssuer() + "/jwks";
        t.audiences =
            config_.googleClientIds.empty() ? config_.devIdpClients : config_.googleClientIds;
    } else {
        return std::nullopt;
    }
    return t;
}

// When this returns nothing the error reply is already in res, so callers just return.
// checkPhoneCode() keeps the same rule.
std::optional<IdentityClaims> Service::checkIdToken(const Json& body, Res& res) {
    auto token = http::textMember(body, "idToken", res);
    if (!token) return std::nullopt;
    auto issuer = tokenIssuer();
    if (!issuer) {
        http::error(res, 400, "OPERATION_NOT_ALLOWED", "Google sign-in is not set up here");
        return std::nullopt;
    }
    if (issuer->jwksUrl.empty()) {
        http::error(res, 503, "ISSUER_UNREACHABLE", "the issuer's keys could not be found");
        return std::nullopt;
    }
    IdTokenCheck check = verifier_.verify(*token, *issuer);
    if (!check.claims) {
        // A missing token is a bad request, while a token that fails its check is a 401.
        http::error(res, check.code == "MISSING_ID_TOKEN" ? 400 : 401, check.code, check.message);
        return std::nullopt;
    }
    return check.claims;
}

// Tries three ways in order: an identity that is already linked, an account with the same proven
// e-mail address, and a new account. The identity comes first so that a person whose address at
// the provider has changed still reaches the same account.
void Service::googleSignIn(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto claims = checkIdToken(*body, res);
    if (!claims) return;
    int64_t now = config_.now();
    auto signIn = [&](const UserRecord& user, bool isNew) {
        Json j = issueSession(user, res);
        j["isNewUser"] = isNew;
        http::json(res, 200, j);
    };
    if (auto owner = store_.identityOwner(claims->issuer, claims->subject)) {
        auto user = store_.userById(*owner);
        // The account may have gone between the two lookups, so the owner's id alone is not
        // enough.
        if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
        return signIn(*user, false);
    }
    // An address the provider has not verified is treated as none: it neither finds an existing
    // account nor gets stored on a new one.
    std::string email = claims->emailVerified ? http::lower(claims->email) : "";
    if (!email.empty()) {
        if (auto existing = store_.userByEmail(email)) {
            // Only an account whose owner proved the mailbox is joined: a stranger may have
            // signed up with this address first, and must not get the Google account with it.
            if (!existing->emailVerified)
                return http::error(res, 409, "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL",
                                   "an account with this e-mail address exists; sign in with "
                                   "its password and link Google from there");
            takeProfile(*existing, *claims);
            LinkResult r =
                store_.linkIdentity(claims->issuer, claims->subject, *existing, false, now);
            // Another request may have linked this identity since the lookup above. The account
            // that got it wins, so the owner is read again and signed in instead.
            if (r == LinkResult::takenByOther) {
                auto owner = store_.identityOwner(claims->issuer, claims->subject);
                auto user = owner ? store_.userById(*owner) : std::nullopt;
                if (!user)
                    return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
                return signIn(*user, false);
            }
            return signIn(*existing, false);
        }
    }
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.email = email;
    // The address is non-empty only when the provider had verified it, so this flag needs no
    // further test.
    u.emailVerified = !email.empty();
    u.providerId = "google.com";
    u.createdAt = now;
    takeProfile(u, *claims);
    // The returned uid need not be the new one. If a parallel request created the account for this
    // identity first, that owner is signed in and isNewUser is false, because owner differs from
    // u.uid.
    std::string owner = store_.createUserWithIdentity(u, claims->issuer, claims->subject, now);
    auto user = store_.userById(owner);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    signIn(*user, owner == u.uid);
}

// A six-digit code has only a million values, so a plain hash could be reversed by trying them
// all; the keyed hash prevents that without the key. Including the verification id makes the same
// code give a different secret for each request.
std::string Service::phoneSecret(const std::string& verificationId, const std::string& code) const {
    std::string mac = crypto::hmacSha256(codeKey_, verificationId + ":" + code);
    return crypto::sha256Hex(mac);
}

void Service::phoneSend(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto number = http::textMember(*body, "phoneNumber", res);
    if (!number) return;
    if (!validE164(*number))
        return http::error(res, 400, "INVALID_PHONE_NUMBER",
                           "the phone number must be in E.164 form: a + and up to 15 digits, "
                           "e.g. +905551234567");
    int64_t now = config_.now();
    // Limits are counted per number and per caller address over 3600 seconds. This runs before a
    // code is made, so a refused request neither sends an SMS nor replaces the number's waiting
    // code.
    Admission a = store_.admitAttempt(
        {{"sms-number:" + *number, 3600, config_.smsPerNumberPerHour},
         {"sms-address:" + callerAddress(req), 3600, config_.smsPerAddressPerHour}},
        now);
    if (!a.admitted)
        return tooMany(res, a.retryAt, "TOO_MANY_ATTEMPTS_TRY_LATER", "too many codes asked for");
    // The store gets only a hash of this id and a keyed hash of the code. The caller receives the
    // id in the reply and the code only by SMS, so both are needed to finish.
    std::string verificationId = crypto::randomToken(24);
    std::string code = crypto::randomDigits(6);
    // A new code voids the number's earlier one.
    store_.putCode(crypto::sha256Hex(verificationId),
                   {*number, kPhoneCodeKind, "", phoneSecret(verificationId, code),
                    config_.phoneCodeTries, now + config_.phoneCodeSeconds});
    // The code is stored before it is sent, so it can already be checked when it arrives.
    mailer_.sendSms(Mailer::pickLanguage(req.header("Accept-Language")), *number, code);
    http::json(res, 200,
               {{"verificationId", verificationId}, {"expiresIn", config_.phoneCodeSeconds}});
}

// Returns the phone number that the code proves.
std::optional<std::string> Service::checkPhoneCode(const Json& body, Res& res) {
    auto id = http::textMember(body, "verificationId", res);
    if (!id) return std::nullopt;
    auto code = http::textMember(body, "code", res);
    if (!code) return std::nullopt;
    if (id->empty() || id->size() > 128) {
        http::error(res, 400, "INVALID_VERIFICATION_ID", "the verification id is not valid");
        return std::nullopt;
    }
    // A code of the wrong form is turned away before the store is asked, so a typing slip such as
    // five digits does not reach checkCode().
    bool sixDigits =
        code->size() == 6 && code->find_first_not_of("0123456789") == std::string::npos;
    if (!sixDigits) {
        http::error(res, 400, "INVALID_VERIFICATION_CODE", "the code has 6 digits");
        return std::nullopt;
    }
    OneTimeCode c;
    switch (store_.checkCode(crypto::sha256Hex(*id), kPhoneCodeKind, phoneSecret(*id, *code),
                             config_.now(), &c)) {
        case CodeCheck::matched:
            // The owner of a phone code is the number phoneSend() stored with it. The number is
            // therefore taken from the store and not from this request's body.
            return c.owner;
        case CodeCheck::wrong:
            http::error(res, 400, "INVALID_VERIFICATION_CODE", "the code is wrong");
            return std::nullopt;
        case CodeCheck::spent:
            // Leaves the switch for the shared SESSION_EXPIRED reply below.
            break;
    }
    http::error(res, 400, "SESSION_EXPIRED",
                "the code has expired or was used up; ask for a new one");
    return std::nullopt;
}

void Service::phoneVerify(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto number = checkPhoneCode(*body, res);
    if (!number) return;
    int64_t now = config_.now();
    std::string owner;
    bool isNew = false;
    // A known number signs in to its account; an unknown one gets a new account.
    if (auto existing = store_.identityOwner(kPhone, *number)) {
        owner = *existing;
    } else {
        UserRecord u;
        u.uid = crypto::randomToken(21);
        u.phoneNumber = *number;
        u.providerId = kPhone;
        u.createdAt = now;
        owner = store_.createUserWithIdentity(u, kPhone, *number, now);
        // False when a parallel request registered the number first and its account was returned.
        isNew = owner == u.uid;
    }
    auto user = store_.userById(owner);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    Json j = issueSession(*user, res);
    j["isNewUser"] = isNew;
    http::json(res, 200, j);
}

// Adds a sign-in method to the caller's account. The caller's token is checked before the body is
// read, and if the body holds both kinds of credential the idToken is used.
void Service::link(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    int64_t now = config_.now();
    LinkResult r;
    std::string what;
    if (body->contains("idToken")) {
        auto claims = checkIdToken(*body, res);
        if (!claims) return;
        // Only a different subject from the same issuer is refused, so linking the same Google
        // account again passes this test and goes on to the store.
        for (auto& [provider, subject] : store_.identitiesOf(user->uid))
            if (provider == claims->issuer && subject != claims->subject)
                return http::error(res, 409, "PROVIDER_ALREADY_LINKED",
                                   "another Google account is linked to this account already");
        takeProfile(*user, *claims);
        r = store_.linkIdentity(claims->issuer, claims->subject, *user, false, now);
        what = "this Google account";
    } else if (body->contains("verificationId")) {
        auto number = checkPhoneCode(*body, res);
        if (!number) return;
        // The record is changed before linkIdentity() receives it, and the same record makes the
        // reply.
        user->phoneNumber = *number;
        // A newly proven number replaces the account's old one.
        r = store_.linkIdentity(kPhone, *number, *user, true, now);
        what = "this phone number";
    } else {
        return http::error(res, 400, "MISSING_CREDENTIAL",
                           "send an 'idToken', or a 'verificationId' with its 'code'");
    }
    // Both branches end here, and what names the credential in the message.
    if (r == LinkResult::takenByOther)
        return http::error(res, 409, "CREDENTIAL_ALREADY_IN_USE",
                           what + " is already linked to another account");
    // The reply is the profile without new tokens, as the caller's session goes on.
    http::json(res, 200, userJson(*user));
}

}  // namespace quillo::server
