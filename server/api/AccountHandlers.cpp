// Accounts: sign-up, sign-in, tokens, profile, password and mails.
#include "server/api/Handlers.h"
#include "server/api/Pages.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/net/Http.h"
#include "server/util/Text.h"

namespace quillo::server::api {

namespace {
bool checkDisplayName(const std::string& name, http::Response& res) {
    std::string why = accounts::displayNameProblem(name);
    if (why.empty()) return true;
    http::error(res, 400, "INVALID_ARGUMENT", why);
    return false;
}

bool checkPassword(const std::string& password, http::Response& res) {
    std::string why = accounts::passwordProblem(password);
    if (why.empty()) return true;
    http::error(res, 400, "WEAK_PASSWORD", why);
    return false;
}

std::optional<std::string> emailMember(const Json& body, http::Response& res) {
    auto email = http::textMember(body, "email", res);
    if (!email) return std::nullopt;
    if (!accounts::validEmail(*email)) {
        http::error(res, 400, "INVALID_EMAIL", "the e-mail address is badly formatted");
        return std::nullopt;
    }
    return lower(*email);
}

// Counted before the password is checked; nullopt (429 sent) while the account and address
// must wait.
std::optional<accounts::SignInAttempt> admitSignIn(LimitStore& store, const ServerConfig& config,
                                                   const std::string& email,
                                                   const std::string& address, Res& res) {
    auto a = accounts::admitSignIn(store, config, email, address);
    if (a.admission.admitted) return a;
    tooMany(res, config.now(), a.admission.retryAt, "TOO_MANY_ATTEMPTS_TRY_LATER",
            "too many failed sign-ins");
    return std::nullopt;
}

bool admitMail(LimitStore& store, const ServerConfig& config, const std::string& email,
               const std::string& address, Res& res) {
    Admission a = accounts::admitMail(store, config, email, address);
    if (!a.admitted)
        tooMany(res, config.now(), a.retryAt, "TOO_MANY_ATTEMPTS_TRY_LATER",
                "too many mails asked for");
    return a.admitted;
}
}  // namespace

void AccountHandlers::signUp(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    if (!email) return;
    auto password = http::textMember(*body, "password", res);
    if (!password || !checkPassword(*password, res)) return;
    auto displayName = http::textMember(*body, "displayName", res, false);
    if (!displayName || !checkDisplayName(*displayName, res)) return;
    if (store_.userByEmail(*email)) {
        http::error(res, 409, "EMAIL_EXISTS", "the e-mail address is already in use");
        return;
    }
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.email = *email;
    u.passwordHash = accounts::hashPassword(config_, *password);
    u.displayName = *displayName;
    u.createdAt = config_.now();
    if (!store_.createUser(u)) {
        http::error(res, 409, "EMAIL_EXISTS", "the e-mail address is already in use");
        return;
    }
    http::json(res, 200, sessionJson(u, sessions_.open(u)));
}

void AccountHandlers::signIn(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    if (!email) return;
    auto password = http::textMember(*body, "password", res);
    if (!password) return;
    // Counted before the password is checked, so parallel guesses see each other.
    auto attempt = admitSignIn(store_, config_, *email, callerAddress(config_, req), res);
    if (!attempt) return;
    auto user = store_.userByEmail(*email);
    if (!user) {
        http::error(res, 404, "EMAIL_NOT_FOUND", "there is no user with this e-mail address");
        return;
    }
    if (!crypto::verifyPassword(user->passwordHash, *password)) {
        http::error(res, 401, "INVALID_PASSWORD", "the password is wrong");
        return;
    }
    accounts::settleSignIn(store_, *attempt);
    http::json(res, 200, sessionJson(*user, sessions_.open(*user)));
}

void AccountHandlers::refresh(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto token = http::textMember(*body, "refreshToken", res);
    if (!token) return;
    auto r = sessions_.refresh(*token);
    if (r.use == RefreshUse::reused)
        return http::error(res, 401, "INVALID_REFRESH_TOKEN",
                           "the refresh token was used before; its session has ended");
    if (r.use == RefreshUse::invalid || !r.session)
        return http::error(res, 401, "INVALID_REFRESH_TOKEN", "the refresh token is not valid");
    auto user = store_.userById(r.session->uid);
    if (!user) {
        http::error(res, 401, "USER_NOT_FOUND", "the user of this token no longer exists");
        return;
    }
    auto tokens = sessions_.idToken(*r.session, *user);
    // Within the grace time the token the caller holds stays the current one elsewhere.
    if (r.use == RefreshUse::rotated) tokens.refreshToken = r.fresh;
    http::json(res, 200, sessionJson(*user, tokens));
}

void AccountHandlers::me(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    http::json(res, 200, userJson(*user));
}

void AccountHandlers::update(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    // Check everything before changing anything.
    std::optional<std::string> displayName, photoUrl, password, language;
    if (body->contains("displayName")) {
        displayName = http::textMember(*body, "displayName", res);
        if (!displayName) return;
        if (!checkDisplayName(*displayName, res)) return;
    }
    if (body->contains("photoUrl")) {
        photoUrl = http::textMember(*body, "photoUrl", res);
        if (!photoUrl) return;
        if (photoUrl->size() > accounts::kMaxPhotoUrl)
            return http::error(res, 400, "INVALID_ARGUMENT", "the photo URL is too long");
    }
    if (body->contains("language")) {
        language = http::textMember(*body, "language", res);
        if (!language) return;
        if (*language != "en" && *language != "tr")
            return http::error(res, 400, "INVALID_ARGUMENT", "the language must be en or tr");
    }
    if (body->contains("password")) {
        password = http::textMember(*body, "password", res);
        if (!password || !checkPassword(*password, res)) return;
        if (config_.now() - caller->authTime > config_.recentSignInSeconds)
            return http::error(res, 403, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN",
                               "changing the password needs a recent sign-in");
    }
    if (displayName) user->displayName = *displayName;
    if (photoUrl) user->photoUrl = *photoUrl;
    if (language) user->language = *language;
    if (password) user->passwordHash = accounts::hashPassword(config_, *password);
    store_.saveUser(*user);
    if (!password) return http::json(res, 200, userJson(*user));
    // A new password ends every session; this device goes on with a fresh one.
    store_.revokeUserSessions(user->uid);
    http::json(res, 200, sessionJson(*user, sessions_.open(*user)));
}

void AccountHandlers::reauthenticate(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto password = http::textMember(*body, "password", res);
    if (!password) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    if (body->contains("email")) {
        auto email = emailMember(*body, res);
        if (!email) return;
        if (*email != user->email)
            return http::error(res, 400, "USER_MISMATCH", "the e-mail is not the signed-in user's");
    }
    auto attempt = admitSignIn(store_, config_, user->email, callerAddress(config_, req), res);
    if (!attempt) return;
    if (!crypto::verifyPassword(user->passwordHash, *password))
        return http::error(res, 401, "INVALID_PASSWORD", "the password is wrong");
    accounts::settleSignIn(store_, *attempt);
    store_.setSessionAuthTime(caller->sid, config_.now());
    auto session = store_.sessionById(caller->sid);
    if (!session) return http::error(res, 401, "INVALID_ID_TOKEN", "the session has ended");
    http::json(res, 200, sessionJson(*user, sessions_.idToken(*session, *user)));
}

void AccountHandlers::signOut(const Req& req, Res& res) {
    bool done = false;
    if (auto sid = sessions_.sessionOf(http::bearerView(req))) {
        store_.revokeSession(*sid);
        done = true;
    }
    if (!req.body.empty()) {
        auto body = http::objectBody(req, res, config_.maxJsonDepth);
        if (!body) return;
        auto token = http::textMember(*body, "refreshToken", res, false);
        if (!token) return;
        if (!token->empty()) {
            if (auto s = sessions_.ownerOf(*token)) {
                store_.revokeSession(s->sid);
                done = true;
            }
        }
    }
    if (!done) return http::error(res, 401, "INVALID_ID_TOKEN", "no session to end");
    http::json(res, 200, Json::object());
}

void AccountHandlers::sendReset(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    if (!email || !admitMail(store_, config_, *email, callerAddress(config_, req), res)) return;
    auto user = store_.userByEmail(*email);
    if (!user)
        return http::error(res, 404, "EMAIL_NOT_FOUND",
                           "there is no user with this e-mail address");
    std::string code = crypto::randomToken(24);
    store_.putCode(crypto::sha256Hex(code), {user->uid, "resetPassword", "", "", 0,
                                             config_.now() + config_.actionCodeSeconds});
    mailer_.send("resetPassword",
                 Mailer::languageFor(req.header("Accept-Language"), user->language), user->email,
                 code, baseUrl_);
    http::json(res, 200, {{"email", user->email}});
}

void AccountHandlers::sendVerification(const Req& req, Res& res) {
    auto caller = callers_.authenticate(req, res);
    if (!caller) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    if (user->email.empty())
        return http::error(res, 400, "MISSING_EMAIL", "the account has no e-mail address");
    if (!admitMail(store_, config_, user->email, callerAddress(config_, req), res)) return;
    std::string code = crypto::randomToken(24);
    store_.putCode(crypto::sha256Hex(code), {user->uid, "verifyEmail", "", "", 0,
                                             config_.now() + config_.actionCodeSeconds});
    mailer_.send("verifyEmail", Mailer::languageFor(req.header("Accept-Language"), user->language),
                 user->email, code, baseUrl_);
    http::json(res, 200, {{"email", user->email}});
}

namespace {
struct PageText {
    const char* en;
    const char* tr;
};
std::string say(const std::string& lang, PageText t) {
    return lang == "tr" ? t.tr : t.en;
}
const PageText kInvalidLink{"Invalid link", "Geçersiz bağlantı"};
const PageText kUsedLink{"This link has been used or has expired. Ask for a new mail in the game.",
                         "Bu bağlantı kullanılmış ya da süresi dolmuş. Oyundan yeni bir e-posta "
                         "isteyin."};
const PageText kVerified{"E-mail verified", "E-posta doğrulandı"};
const PageText kVerifiedText{"Your e-mail address is verified. You can go back to the game.",
                             "E-posta adresiniz doğrulandı. Oyuna dönebilirsiniz."};
const PageText kChoose{"Choose a new password", "Yeni bir şifre belirleyin"};
const PageText kNew{"New password", "Yeni şifre"};
const PageText kAgain{"New password again", "Yeni şifre (tekrar)"};
const PageText kSave{"Save", "Kaydet"};
const PageText kMismatch{"The passwords do not match.", "Şifreler aynı değil."};
const PageText kWeak{"The password must be 6 characters long or more.",
                     "Şifre en az 6 karakter olmalı."};
const PageText kChanged{"Password changed", "Şifre değiştirildi"};
const PageText kChangedText{"Your new password is set. Sign in with it in the game.",
                            "Yeni şifreniz kaydedildi. Oyunda onunla giriş yapın."};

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

void AccountHandlers::resetPassword(const Req& req, Res& res) {
    std::string code, password, confirm, lang;
    bool form = req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
    bool hasConfirm = false;
    if (form) {
        for (auto& [k, v] : http::parseUrlEncoded(req.body)) {
            if (k == "oobCode") code = v;
            if (k == "newPassword") password = v;
            if (k == "confirmPassword") confirm = v, hasConfirm = true;
            if (k == "lang") lang = v;
        }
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
    if (!checkPassword(password, res)) return;
    auto taken = accounts::validCode(code)
                     ? store_.takeCode(crypto::sha256Hex(code), "resetPassword", config_.now())
                     : std::nullopt;
    auto user = taken ? store_.userById(taken->owner) : std::nullopt;
    if (!user) {
        if (form)
            return pages::send(res, 400, lang, say(lang, kInvalidLink),
                               "<p>" + say(lang, kUsedLink) + "</p>");
        if (!taken)
            return http::error(res, 400, "INVALID_OOB_CODE", "the code is invalid or expired");
        return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    }
    user->passwordHash = accounts::hashPassword(config_, password);
    store_.saveUser(*user);
    store_.revokeUserSessions(user->uid);
    // Whoever holds the mailbox owns the account: its sign-in counters start again.
    accounts::forgetSignIns(store_, user->email, callerAddress(config_, req));
    if (form)
        return pages::send(res, 200, lang, say(lang, kChanged),
                           "<p>" + say(lang, kChangedText) + "</p>");
    http::json(res, 200, {{"email", user->email}});
}

void AccountHandlers::verifyEmail(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto code = http::textMember(*body, "oobCode", res);
    if (!code) return;
    auto taken = accounts::validCode(*code)
                     ? store_.takeCode(crypto::sha256Hex(*code), "verifyEmail", config_.now())
                     : std::nullopt;
    if (!taken) return http::error(res, 400, "INVALID_OOB_CODE", "the code is invalid or expired");
    auto user = store_.userById(taken->owner);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    user->emailVerified = true;
    store_.saveUser(*user);
    http::json(res, 200, {{"email", user->email}, {"emailVerified", true}});
}

// The page a mail link opens, in the mail's language.
void AccountHandlers::actionPage(const Req& req, Res& res) {
    std::string mode = req.param("mode");
    std::string code = req.param("oobCode");
    std::string lang = pages::language(req);
    auto usedLink = [&] {
        pages::send(res, 400, lang, say(lang, kInvalidLink), "<p>" + say(lang, kUsedLink) + "</p>");
    };
    if (!accounts::validCode(code) || (mode != "verifyEmail" && mode != "resetPassword"))
        return usedLink();
    if (mode == "verifyEmail") {
        auto taken = store_.takeCode(crypto::sha256Hex(code), "verifyEmail", config_.now());
        auto user = taken ? store_.userById(taken->owner) : std::nullopt;
        if (!user) return usedLink();
        user->emailVerified = true;
        store_.saveUser(*user);
        return pages::send(res, 200, lang, say(lang, kVerified),
                           "<p>" + say(lang, kVerifiedText) + "</p>");
    }
    // Showing the form uses nothing up; only saving the password does.
    if (!store_.peekCode(crypto::sha256Hex(code), "resetPassword", config_.now()))
        return usedLink();
    pages::send(res, 200, lang, say(lang, kChoose), resetForm(lang, code, {}));
}

}  // namespace quillo::server::api
