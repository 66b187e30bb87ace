// Sign-in with other providers: an OpenID Connect ID token (Google's, or the development
// provider's), a phone number proven by an SMS code, and linking either to the signed-in account.
#include "server/api/Handlers.h"
#include "server/api/Reply.h"
#include "server/net/Http.h"

namespace quillo::server::api {

// Needs no signed-in caller, since the provider's token is itself the credential. The provider
// hands back either what the session reply is built from or a refusal, which refused() turns into
// the error reply.
void IdentityHandlers::googleSignIn(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto token = http::textMember(*body, "idToken", res);
    if (!token) return;
    auto r = providers_.googleSignIn(*token);
    if (!r) return refused(res, r.refusal(), config_.now());
    http::json(res, 200, sessionJson(*r, true));
}

// First of two steps: the verificationId returned here has to come back with the SMS code, either
// to phoneVerify() to sign in or to link() to add the number to an account.
void IdentityHandlers::phoneSend(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto number = http::textMember(*body, "phoneNumber", res);
    if (!number) return;
    auto sent = providers_.sendPhoneCode(*number, callerAddress(config_, req),
                                         req.header("Accept-Language"));
    if (!sent) return refused(res, sent.refusal(), config_.now());
    http::json(res, 200,
               {{"verificationId", sent->verificationId}, {"expiresIn", sent->expiresIn}});
}

void IdentityHandlers::phoneVerify(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto id = http::textMember(*body, "verificationId", res);
    if (!id) return;
    auto code = http::textMember(*body, "code", res);
    if (!code) return;
    auto r = providers_.phoneSignIn(*id, *code);
    if (!r) return refused(res, r.refusal(), config_.now());
    http::json(res, 200, sessionJson(*r, true));
}

// The account is authenticated before the body is read, and the new identity is attached to that
// caller; no new session is answered, only the user's record.
void IdentityHandlers::link(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    // Empty until one of the branches below fills it. Each path that does not fill it returns, so
    // it holds a result by the time it is read.
    std::optional<Result<UserRecord>> r;
    // If a body has both members, the ID token wins and the phone code is ignored.
    if (body->contains("idToken")) {
        auto token = http::textMember(*body, "idToken", res);
        if (!token) return;
        r = providers_.linkGoogle(*caller, *token);
    } else if (body->contains("verificationId")) {
        auto id = http::textMember(*body, "verificationId", res);
        if (!id) return;
        auto code = http::textMember(*body, "code", res);
        if (!code) return;
        r = providers_.linkPhone(*caller, *id, *code);
    } else {
        return http::error(res, 400, "MISSING_CREDENTIAL",
                           "send an 'idToken', or a 'verificationId' with its 'code'");
    }
    // Two layers are unwrapped here: *r is the result, which may be a refusal, and **r is the user
    // record inside it. Testing r alone would only say that a branch ran.
    if (!*r) return refused(res, r->refusal(), config_.now());
    http::json(res, 200, userJson(**r));
}

}  // namespace quillo::server::api
