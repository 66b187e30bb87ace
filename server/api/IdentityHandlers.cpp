// Sign-in with other providers: an OpenID Connect ID token (Google's, or the development
// provider's), a phone number proven by an SMS code, and linking either to the signed-in account.
#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/net/Http.h"
#include "server/util/Text.h"

namespace quillo::server::api {

using identity::kPhone;

std::optional<IdentityClaims> IdentityHandlers::checkIdToken(const Json& body, Res& res) {
    auto token = http::textMember(body, "idToken", res);
    if (!token) return std::nullopt;
    auto checked = idTokens_.check(*token);
    if (!checked.claims) http::error(res, checked.status, checked.code, checked.message);
    return std::move(checked.claims);
}

void IdentityHandlers::signIn(Res& res, const UserRecord& user, bool isNew) {
    Json j = sessionJson(user, sessions_.open(user));
    j["isNewUser"] = isNew;
    http::json(res, 200, j);
}

void IdentityHandlers::googleSignIn(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto claims = checkIdToken(*body, res);
    if (!claims) return;
    int64_t now = config_.now();
    if (auto owner = store_.identityOwner(claims->issuer, claims->subject)) {
        auto user = store_.userById(*owner);
        if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
        return signIn(res, *user, false);
    }
    std::string email = claims->emailVerified ? lower(claims->email) : "";
    if (!email.empty()) {
        if (auto existing = store_.userByEmail(email)) {
            // Only an account whose owner proved the mailbox is joined: a stranger may have
            // signed up with this address first, and must not get the Google account with it.
            if (!existing->emailVerified)
                return http::error(res, 409, "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL",
                                   "an account with this e-mail address exists; sign in with "
                                   "its password and link Google from there");
            identity::takeProfile(*existing, *claims);
            LinkResult r =
                store_.linkIdentity(claims->issuer, claims->subject, *existing, false, now);
            if (r == LinkResult::takenByOther) {
                auto owner = store_.identityOwner(claims->issuer, claims->subject);
                auto user = owner ? store_.userById(*owner) : std::nullopt;
                if (!user)
                    return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
                return signIn(res, *user, false);
            }
            return signIn(res, *existing, false);
        }
    }
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.email = email;
    u.emailVerified = !email.empty();
    u.providerId = "google.com";
    u.createdAt = now;
    identity::takeProfile(u, *claims);
    std::string owner = store_.createUserWithIdentity(u, claims->issuer, claims->subject, now);
    auto user = store_.userById(owner);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    signIn(res, *user, owner == u.uid);
}

void IdentityHandlers::phoneSend(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto number = http::textMember(*body, "phoneNumber", res);
    if (!number) return;
    if (!identity::validE164(*number))
        return http::error(res, 400, "INVALID_PHONE_NUMBER",
                           "the phone number must be in E.164 form: a + and up to 15 digits, "
                           "e.g. +905551234567");
    int64_t retryAt = 0;
    auto id = phone_.send(*number, callerAddress(config_, req),
                          Mailer::pickLanguage(req.header("Accept-Language")), retryAt);
    if (!id)
        return tooMany(res, config_.now(), retryAt, "TOO_MANY_ATTEMPTS_TRY_LATER",
                       "too many codes asked for");
    http::json(res, 200, {{"verificationId", *id}, {"expiresIn", config_.phoneCodeSeconds}});
}

std::optional<std::string> IdentityHandlers::checkPhoneCode(const Json& body, Res& res) {
    auto id = http::textMember(body, "verificationId", res);
    if (!id) return std::nullopt;
    auto code = http::textMember(body, "code", res);
    if (!code) return std::nullopt;
    auto checked = phone_.check(*id, *code);
    if (!checked.number) http::error(res, 400, checked.code, checked.message);
    return std::move(checked.number);
}

void IdentityHandlers::phoneVerify(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto number = checkPhoneCode(*body, res);
    if (!number) return;
    int64_t now = config_.now();
    std::string owner;
    bool isNew = false;
    if (auto existing = store_.identityOwner(kPhone, *number)) {
        owner = *existing;
    } else {
        UserRecord u;
        u.uid = crypto::randomToken(21);
        u.phoneNumber = *number;
        u.providerId = kPhone;
        u.createdAt = now;
        owner = store_.createUserWithIdentity(u, kPhone, *number, now);
        isNew = owner == u.uid;
    }
    auto user = store_.userById(owner);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    signIn(res, *user, isNew);
}

void IdentityHandlers::link(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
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
        for (auto& [provider, subject] : store_.identitiesOf(user->uid))
            if (provider == claims->issuer && subject != claims->subject)
                return http::error(res, 409, "PROVIDER_ALREADY_LINKED",
                                   "another Google account is linked to this account already");
        identity::takeProfile(*user, *claims);
        r = store_.linkIdentity(claims->issuer, claims->subject, *user, false, now);
        what = "this Google account";
    } else if (body->contains("verificationId")) {
        auto number = checkPhoneCode(*body, res);
        if (!number) return;
        user->phoneNumber = *number;
        // A newly proven number replaces the account's old one.
        r = store_.linkIdentity(kPhone, *number, *user, true, now);
        what = "this phone number";
    } else {
        return http::error(res, 400, "MISSING_CREDENTIAL",
                           "send an 'idToken', or a 'verificationId' with its 'code'");
    }
    if (r == LinkResult::takenByOther)
        return http::error(res, 409, "CREDENTIAL_ALREADY_IN_USE",
                           what + " is already linked to another account");
    http::json(res, 200, userJson(*user));
}

}  // namespace quillo::server::api
