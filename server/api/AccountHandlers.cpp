// Accounts: sign-up, sign-in, tokens, profile, password and mails.
#include "server/api/Handlers.h"
#include "server/api/Pages.h"
#include "server/api/Reply.h"
#include "server/core/AccountData.h"
#include "server/net/Http.h"

namespace quillo::server::api {

namespace {
// An optional text member: nullopt when absent, false (error sent) when not a string.
bool optionalText(const Json& body, const char* name, std::optional<std::string>& out, Res& res) {
    // An absent member leaves out untouched, which is how update() tells "not sent" from a text
    // that was sent, even an empty one.
    if (!body.contains(name)) return true;
    auto v = http::textMember(body, name, res);
    if (!v) return false;
    out = std::move(*v);
    return true;
}
}  // namespace

// Shows the pattern of the handlers here. The http helpers take res and answer a bad request
// themselves, so an empty result means the reply is already written and the handler must only
// return. A refusal from accounts_ is turned into a reply by refused(). Members are read one after
// another, so the client hears about the first problem only.
void AccountHandlers::signUp(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = http::textMember(*body, "email", res);
    if (!email) return;
    auto password = http::textMember(*body, "password", res);
    if (!password) return;
    auto displayName = http::textMember(*body, "displayName", res, false);
    if (!displayName) return;
    auto r = accounts_.signUp({*email, *password, *displayName}, callerAddress(config_, req));
    if (!r) return refused(res, r.refusal(), config_.now());
    http::json(res, 200, sessionJson(*r));
}

void AccountHandlers::signIn(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = http::textMember(*body, "email", res);
    if (!email) return;
    auto password = http::textMember(*body, "password", res);
    if (!password) return;
    auto r = accounts_.signIn(*email, *password, callerAddress(config_, req));
    if (!r) return refused(res, r.refusal(), config_.now());
    http::json(res, 200, sessionJson(*r));
}

// Needs no authenticated caller: the refresh token in the body is all that is passed on, so a
// client can call this when its ID token no longer works.
void AccountHandlers::refresh(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto token = http::textMember(*body, "refreshToken", res);
    if (!token) return;
    auto r = accounts_.refresh(*token);
    if (!r) return refused(res, r.refusal(), config_.now());
    http::json(res, 200, sessionJson(*r));
}

// The caller is authenticated first, and the user is then looked up separately, because that
// lookup can still be refused.
void AccountHandlers::me(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto user = accounts_.user(*caller);
    if (!user) return refused(res, user.refusal(), config_.now());
    http::json(res, 200, userJson(*user));
}

// Authenticates before reading the body, so a caller without a session gets that error whatever
// was sent.
void AccountHandlers::update(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    accounts::ProfileChange change;
    // The || chain stops at the first member that is not a string, so a single error is sent.
    // update() runs only after all four have been read, and a request with one bad member changes
    // nothing.
    if (!optionalText(*body, "displayName", change.displayName, res) ||
        !optionalText(*body, "photoUrl", change.photoUrl, res) ||
        !optionalText(*body, "language", change.language, res) ||
        !optionalText(*body, "password", change.password, res))
        return;
    auto r = accounts_.update(*caller, change);
    if (!r) return refused(res, r.refusal(), config_.now());
    // The reply has two shapes. When the change produced new tokens the client gets a whole
    // session and has to take them over; otherwise it gets just the user.
    if (!r->tokens) return http::json(res, 200, userJson(r->user));
    http::json(res, 200, sessionJson(r->user, *r->tokens));
}

// Asks for both a valid session and the password. The e-mail is optional and is passed on as
// nullopt when the body leaves it out. Success answers with a session, in the same shape as
// signIn().
void AccountHandlers::reauthenticate(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto password = http::textMember(*body, "password", res);
    if (!password) return;
    std::optional<std::string> email;
    if (!optionalText(*body, "email", email, res)) return;
    auto r = accounts_.reauthenticate(*caller, email, *password, callerAddress(config_, req));
    if (!r) return refused(res, r.refusal(), config_.now());
    http::json(res, 200, sessionJson(*r));
}

void AccountHandlers::signOut(const Req& req, Res& res) {
    std::string refreshToken;
    // An empty body is allowed, so a client can sign out with its bearer token alone; refreshToken
    // then stays empty. A body that is present still has to be a valid object.
    if (!req.body.empty()) {
        auto body = http::objectBody(req, res, config_.maxJsonDepth);
        if (!body) return;
        auto token = http::textMember(*body, "refreshToken", res, false);
        if (!token) return;
        refreshToken = *token;
    }
    // The bearer token goes straight to accounts_ and not through callers_.authenticate, so
    // signOut itself decides whether there is a session to end. The 401 is sent when it finds
    // none.
    if (!accounts_.signOut(http::bearerView(req), refreshToken))
        return http::error(res, 401, "INVALID_ID_TOKEN", "no session to end");
    http::json(res, 200, Json::object());
}

void AccountHandlers::deleteAccount(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto gone = accounts_.deleteAccount(*caller);
    if (!gone) return refused(res, gone.refusal(), config_.now());
    Json j = accounts::deletedJson(*gone);
    // Added to whatever deletedJson() reports, so the client has one plain flag to test.
    j["deleted"] = true;
    http::json(res, 200, j);
}

void AccountHandlers::exportData(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto data = accounts_.exportData(*caller);
    if (!data) return refused(res, data.refusal(), config_.now());
    http::json(res, 200, *data);
    // The export holds the user's personal data, so no cache may keep a copy. The disposition
    // makes a browser save the reply as a file instead of showing it.
    res.setHeader("Cache-Control", "no-store");
    res.setHeader("Content-Disposition", "attachment; filename=\"quillomar-data.json\"");
}

// Open to callers without a session, since someone who forgot the password has none. The request's
// Accept-Language and baseUrl_ are handed over with the address for the mail.
void AccountHandlers::sendReset(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = http::textMember(*body, "email", res);
    if (!email) return;
    auto sent = accounts_.sendReset(*email, callerAddress(config_, req),
                                    {req.header("Accept-Language"), baseUrl_});
    if (!sent) return refused(res, sent.refusal(), config_.now());
    http::json(res, 200, {{"email", *sent}});
}

// Unlike sendReset(), this takes no address from the request: the authenticated caller decides
// whose mail is sent, and the reply names the address used.
void AccountHandlers::sendVerification(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto sent = accounts_.sendVerification(*caller, callerAddress(config_, req),
                                           {req.header("Accept-Language"), baseUrl_});
    if (!sent) return refused(res, sent.refusal(), config_.now());
    http::json(res, 200, {{"email", *sent}});
}

namespace {
using pages::say;
// Each pair holds the English text first and the Turkish second; say() picks one by the page's
// language.
const pages::Text kInvalidLink{"Invalid link", "Geçersiz bağlantı"};
const pages::Text kUsedLink{
    "This link has been used or has expired. Ask for a new mail in the game.",
    "Bu bağlantı kullanılmış ya da süresi dolmuş. Oyundan yeni bir e-posta "
    "isteyin."};
const pages::Text kVerified{"E-mail verified", "E-posta doğrulandı"};
const pages::Text kVerifiedText{"Your e-mail address is verified. You can go back to the game.",
                                "E-posta adresiniz doğrulandı. Oyuna dönebilirsiniz."};
const pages::Text kChoose{"Choose a new password", "Yeni bir şifre belirleyin"};
const pages::Text kNew{"New password", "Yeni şifre"};
const pages::Text kAgain{"New password again", "Yeni şifre (tekrar)"};
const pages::Text kSave{"Save", "Kaydet"};
const pages::Text kMismatch{"The passwords do not match.", "Şifreler aynı değil."};
// The 6 is repeated as minlength on both inputs in resetForm(), so the two have to change
// together.
const pages::Text kWeak{"The password must be 6 characters long or more.",
                        "Şifre en az 6 karakter olmalı."};
const pages::Text kChanged{"Password changed", "Şifre değiştirildi"};
const pages::Text kChangedText{"Your new password is set. Sign in with it in the game.",
                               "Yeni şifreniz kaydedildi. Oyunda onunla giriş yapın."};

// Builds the form that posts back to resetPassword(), with code and lang as hidden fields so they
// survive the round trip. Both are inserted as they are: callers must have checked the code with
// validCode and must pass a known language. why is escaped, and an empty one leaves out the error
// paragraph.
std::string resetForm(const std::string& lang, const std::string& code, const std::string& why) {
    // code holds only URL-safe characters (validCode), so it is safe inside the attribute.
    return (why.empty() ? "" : "<p class=\"error\">" + pages::escape(why) + "</p>") +
           "<form method=\"post\" action=\"/v1/auth/resetPassword\">"
           "<input type=\"hidden\" name=\"oobCode\" value=\"" +
           code + "\"><input type=\"hidden\" name=\"lang\" value=\"" + lang + "\"><label>" +
           say(lang, kNew) +
           "<input type=\"password\" name=\"newPassword\" minlength=\"6\" "
           "autocomplete=\"new-password\"></label><label>" +
           say(lang, kAgain) +
           "<input type=\"password\" name=\"confirmPassword\" minlength=\"6\" "
           "autocomplete=\"new-password\"></label><button type=\"submit\">" +
           say(lang, kSave) + "</button></form>";
}
}  // namespace

// Serves two clients with one path. The form from resetForm() gets HTML pages in its language, and
// a JSON caller gets JSON. They differ in how the input is read and how the result is shown; the
// change itself is the same accounts_ call.
void AccountHandlers::resetPassword(const Req& req, Res& res) {
    std::string code, password, confirm, lang;
    // A prefix test, so a header with parameters, such as "application/x-www-form-urlencoded;
    // charset=UTF-8", still counts as a form.
    bool form = req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
    bool hasConfirm = false;
    if (form) {
        // Unknown fields are ignored, and of a repeated field the last one wins. hasConfirm
        // records that the second password was sent at all, so an empty one is still compared
        // while a form without the field skips the comparison.
        for (auto& [k, v] : http::parseUrlEncoded(req.body)) {
            if (k == "oobCode") code = v;
            if (k == "newPassword") password = v;
            if (k == "confirmPassword") confirm = v, hasConfirm = true;
            if (k == "lang") lang = v;
        }
        // lang comes from the request and goes into a page attribute unescaped, so everything but
        // "tr" becomes "en" here.
        if (lang != "tr") lang = "en";
    } else {
        auto body = http::objectBody(req, res, config_.maxJsonDepth);
        if (!body) return;
        auto c = http::textMember(*body, "oobCode", res);
        if (!c) return;
        auto p = http::textMember(*body, "newPassword", res);
        if (!p) return;
        code = *c;
        password = *p;
    }
    // The page's form gets a page back; the JSON call an error it can read.
    if (form && accounts::validCode(code)) {
        if (hasConfirm && confirm != password)
            return pages::send(res, 400, lang, say(lang, kChoose),
                               resetForm(lang, code, say(lang, kMismatch)));
        if (!accounts::passwordProblem(password).empty())
            return pages::send(res, 400, lang, say(lang, kChoose),
                               resetForm(lang, code, say(lang, kWeak)));
    }
    auto r = accounts_.resetPassword(code, password, callerAddress(config_, req));
    if (!r) {
        // For a form, WEAK_PASSWORD is the one refusal that still goes through refused(); the
        // others are shown as the used-link page. JSON callers get every refusal through
        // refused().
        bool usedLink = r.refusal().code != "WEAK_PASSWORD";
        if (form && usedLink)
            return pages::send(res, 400, lang, say(lang, kInvalidLink),
                               "<p>" + say(lang, kUsedLink) + "</p>");
        return refused(res, r.refusal(), config_.now());
    }
    if (form)
        return pages::send(res, 200, lang, say(lang, kChanged),
                           "<p>" + say(lang, kChangedText) + "</p>");
    http::json(res, 200, {{"email", r->email}});
}

// The JSON counterpart of the verifyEmail mode in actionPage(). The code alone identifies the
// user, so no session is needed, and the address in the reply comes from the account.
void AccountHandlers::verifyEmail(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto code = http::textMember(*body, "oobCode", res);
    if (!code) return;
    auto user = accounts_.verifyEmail(*code);
    if (!user) return refused(res, user.refusal(), config_.now());
    http::json(res, 200, {{"email", user->email}, {"emailVerified", true}});
}

// The page a mail link opens, in the mail's language.
void AccountHandlers::actionPage(const Req& req, Res& res) {
    std::string mode = req.param("mode");
    std::string code = req.param("oobCode");
    std::string lang = pages::language(req);
    // One reply for a malformed code, an unknown mode and a code that no longer works, so the page
    // does not tell which it was.
    auto usedLink = [&] {
        pages::send(res, 400, lang, say(lang, kInvalidLink), "<p>" + say(lang, kUsedLink) + "</p>");
    };
    // Has to come before either mode is handled: resetForm() relies on the code having passed
    // validCode.
    if (!accounts::validCode(code) || (mode != "verifyEmail" && mode != "resetPassword"))
        return usedLink();
    if (mode == "verifyEmail") {
        // Opening the link is itself the verification; no further click follows. If the call
        // refuses the code, for instance on a second visit after it was used, the used-link page
        // is shown.
        if (!accounts_.verifyEmail(code)) return usedLink();
        return pages::send(res, 200, lang, say(lang, kVerified),
                           "<p>" + say(lang, kVerifiedText) + "</p>");
    }
    // Showing the form uses nothing up; only saving the password does.
    if (!accounts_.resetCodeLive(code)) return usedLink();
    // The empty last argument means no error paragraph, as this is the first showing of the form.
    // Saving it leads to resetPassword(), which checks the code again.
    pages::send(res, 200, lang, say(lang, kChoose), resetForm(lang, code, {}));
}

}  // namespace quillo::server::api
