// Accounts: sign-up, sign-in, tokens, profile, password and mails.
#include "server/Crypto.h"
#include "server/Http.h"
#include "server/Service.h"

namespace quillo::server {

namespace {
constexpr size_t kMinPassword = 6;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxDisplayName = 256;
constexpr size_t kMaxPhotoUrl = 2048;

size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

// Refuses a password that is too weak (or absurdly long); true when it is acceptable.
bool checkPassword(const std::string& password, http::Response& res) {
    if (codePoints(password) < kMinPassword) {
        http::error(res, 400, "WEAK_PASSWORD", "the password must be 6 characters long or more");
        return false;
    }
    if (password.size() > kMaxPasswordBytes) {
        http::error(res, 400, "WEAK_PASSWORD", "the password is longer than 1024 bytes");
        return false;
    }
    return true;
}

std::optional<std::string> emailMember(const Json& body, http::Response& res) {
    auto email = http::textMember(body, "email", res);
    if (!email) return std::nullopt;
    if (!http::validEmail(*email)) {
        http::error(res, 400, "INVALID_EMAIL", "the e-mail address is badly formatted");
        return std::nullopt;
    }
    return http::lower(*email);
}

bool validCode(const std::string& code) {
    if (code.empty() || code.size() > 128) return false;
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

std::string htmlPage(const std::string& title, const std::string& inner) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><h1>" + title + "</h1>" + inner + "</body></html>";
}
}  // namespace

bool Service::throttled(const std::string& email, const std::string& address, Res& res) {
    int64_t now = config_.now();
    int64_t until = std::max(store_.failures("account:" + email).lockedUntil,
                             store_.failures("address:" + address).lockedUntil);
    if (until <= now) return false;
    res.setHeader("Retry-After", std::to_string(until - now));
    http::error(
        res, 429, "TOO_MANY_ATTEMPTS_TRY_LATER",
        "too many failed sign-ins; try again in " + std::to_string(until - now) + " seconds");
    return true;
}

void Service::signUp(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    if (!email) return;
    auto password = http::textMember(*body, "password", res);
    if (!password || !checkPassword(*password, res)) return;
    auto displayName = http::textMember(*body, "displayName", res, false);
    if (!displayName) return;
    if (store_.userByEmail(*email)) {
        http::error(res, 409, "EMAIL_EXISTS", "the e-mail address is already in use");
        return;
    }
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.email = *email;
    u.passwordHash = hashPassword(*password);
    u.displayName = displayName->substr(0, kMaxDisplayName);
    u.createdAt = config_.now();
    if (!store_.createUser(u)) {
        http::error(res, 409, "EMAIL_EXISTS", "the e-mail address is already in use");
        return;
    }
    http::json(res, 200, issueSession(u, res));
}

void Service::signIn(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    if (!email) return;
    auto password = http::textMember(*body, "password", res);
    if (!password) return;
    std::string address = callerAddress(req);
    if (throttled(*email, address, res)) return;
    int64_t now = config_.now();
    auto fail = [&](const std::string& key, int max) {
        store_.recordFailure(key, now, config_.signInFailureWindowSeconds, max,
                             config_.signInLockSeconds);
    };
    auto user = store_.userByEmail(*email);
    if (!user) {
        fail("address:" + address, config_.signInMaxFailuresPerAddress);
        http::error(res, 404, "EMAIL_NOT_FOUND", "there is no user with this e-mail address");
        return;
    }
    if (!crypto::verifyPassword(user->passwordHash, *password)) {
        fail("account:" + *email, config_.signInMaxFailuresPerAccount);
        fail("address:" + address, config_.signInMaxFailuresPerAddress);
        http::error(res, 401, "INVALID_PASSWORD", "the password is wrong");
        return;
    }
    store_.clearFailures("account:" + *email);
    http::json(res, 200, issueSession(*user, res));
}

void Service::refresh(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto token = http::textMember(*body, "refreshToken", res);
    if (!token) return;
    auto session = store_.sessionByRefreshHash(crypto::sha256Hex(*token));
    if (!session || session->revoked || session->expiresAt <= config_.now()) {
        http::error(res, 401, "INVALID_REFRESH_TOKEN", "the refresh token is not valid");
        return;
    }
    auto user = store_.userById(session->uid);
    if (!user) {
        http::error(res, 401, "USER_NOT_FOUND", "the user of this token no longer exists");
        return;
    }
    Json j = tokensFor(*session, *user);
    j["refreshToken"] = *token;
    http::json(res, 200, j);
}

void Service::me(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
    if (!caller) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    http::json(res, 200, userJson(*user));
}

void Service::update(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    // Check everything before changing anything.
    std::optional<std::string> displayName, photoUrl, password;
    if (body->contains("displayName")) {
        displayName = http::textMember(*body, "displayName", res);
        if (!displayName) return;
        if (displayName->size() > kMaxDisplayName)
            return http::error(res, 400, "INVALID_ARGUMENT", "the display name is too long");
    }
    if (body->contains("photoUrl")) {
        photoUrl = http::textMember(*body, "photoUrl", res);
        if (!photoUrl) return;
        if (photoUrl->size() > kMaxPhotoUrl)
            return http::error(res, 400, "INVALID_ARGUMENT", "the photo URL is too long");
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
    if (password) user->passwordHash = hashPassword(*password);
    store_.saveUser(*user);
    if (!password) return http::json(res, 200, userJson(*user));
    // A new password ends every session; this device goes on with a fresh one.
    store_.revokeUserSessions(user->uid);
    http::json(res, 200, issueSession(*user, res));
}

void Service::reauthenticate(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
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
    std::string address = callerAddress(req);
    if (throttled(user->email, address, res)) return;
    int64_t now = config_.now();
    if (!crypto::verifyPassword(user->passwordHash, *password)) {
        store_.recordFailure("account:" + user->email, now, config_.signInFailureWindowSeconds,
                             config_.signInMaxFailuresPerAccount, config_.signInLockSeconds);
        store_.recordFailure("address:" + address, now, config_.signInFailureWindowSeconds,
                             config_.signInMaxFailuresPerAddress, config_.signInLockSeconds);
        return http::error(res, 401, "INVALID_PASSWORD", "the password is wrong");
    }
    store_.setSessionAuthTime(caller->sid, now);
    auto session = store_.sessionById(caller->sid);
    if (!session) return http::error(res, 401, "INVALID_ID_TOKEN", "the session has ended");
    http::json(res, 200, tokensFor(*session, *user));
}

void Service::signOut(const Req& req, Res& res) {
    bool done = false;
    if (auto claims = signer_.verify(http::bearer(req))) {
        store_.revokeSession(claims->sid);
        done = true;
    }
    if (!req.body.empty()) {
        auto body = http::objectBody(req, res, config_.maxJsonDepth);
        if (!body) return;
        auto token = http::textMember(*body, "refreshToken", res, false);
        if (!token) return;
        if (!token->empty())
            if (auto s = store_.sessionByRefreshHash(crypto::sha256Hex(*token))) {
                store_.revokeSession(s->sid);
                done = true;
            }
    }
    if (!done) return http::error(res, 401, "INVALID_ID_TOKEN", "no session to end");
    http::json(res, 200, Json::object());
}

void Service::sendReset(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    if (!email) return;
    auto user = store_.userByEmail(*email);
    if (!user)
        return http::error(res, 404, "EMAIL_NOT_FOUND",
                           "there is no user with this e-mail address");
    std::string code = crypto::randomToken(24);
    store_.createActionCode(crypto::sha256Hex(code), user->uid, "resetPassword",
                            config_.now() + config_.actionCodeSeconds);
    mailer_.send("resetPassword", Mailer::pickLanguage(req.header("Accept-Language")), user->email,
                 code, baseUrl_);
    http::json(res, 200, {{"email", user->email}});
}

void Service::sendVerification(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
    if (!caller) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    std::string code = crypto::randomToken(24);
    store_.createActionCode(crypto::sha256Hex(code), user->uid, "verifyEmail",
                            config_.now() + config_.actionCodeSeconds);
    mailer_.send("verifyEmail", Mailer::pickLanguage(req.header("Accept-Language")), user->email,
                 code, baseUrl_);
    http::json(res, 200, {{"email", user->email}});
}

void Service::resetPassword(const Req& req, Res& res) {
    std::string code, password;
    if (req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        for (auto& [k, v] : http::parseUrlEncoded(req.body)) {
            if (k == "oobCode") code = v;
            if (k == "newPassword") password = v;
        }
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
    if (!checkPassword(password, res)) return;
    auto uid = validCode(code) ? store_.consumeActionCode(crypto::sha256Hex(code), "resetPassword",
                                                          config_.now())
                               : std::nullopt;
    if (!uid) return http::error(res, 400, "INVALID_OOB_CODE", "the code is invalid or expired");
    auto user = store_.userById(*uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    user->passwordHash = hashPassword(password);
    store_.saveUser(*user);
    store_.revokeUserSessions(user->uid);
    store_.clearFailures("account:" + user->email);
    http::json(res, 200, {{"email", user->email}});
}

void Service::verifyEmail(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto code = http::textMember(*body, "oobCode", res);
    if (!code) return;
    auto uid = validCode(*code) ? store_.consumeActionCode(crypto::sha256Hex(*code), "verifyEmail",
                                                           config_.now())
                                : std::nullopt;
    if (!uid) return http::error(res, 400, "INVALID_OOB_CODE", "the code is invalid or expired");
    auto user = store_.userById(*uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    user->emailVerified = true;
    store_.saveUser(*user);
    http::json(res, 200, {{"email", user->email}, {"emailVerified", true}});
}

// The page a mail link opens.
void Service::actionPage(const Req& req, Res& res) {
    std::string mode = req.param("mode");
    std::string code = req.param("oobCode");
    if (!validCode(code)) {
        res.status = 400;
        return res.setContent(htmlPage("Invalid link", "<p>This link is not valid.</p>"),
                              "text/html; charset=utf-8");
    }
    if (mode == "verifyEmail") {
        auto uid = store_.consumeActionCode(crypto::sha256Hex(code), "verifyEmail", config_.now());
        auto user = uid ? store_.userById(*uid) : std::nullopt;
        if (!user) {
            res.status = 400;
            return res.setContent(htmlPage("Invalid link", "<p>The link is used or expired.</p>"),
                                  "text/html; charset=utf-8");
        }
        user->emailVerified = true;
        store_.saveUser(*user);
        return res.setContent(
            htmlPage("E-mail verified", "<p>Your e-mail address is verified.</p>"),
            "text/html; charset=utf-8");
    }
    if (mode == "resetPassword") {
        // code holds only URL-safe characters (validCode), so it is safe inside the attribute.
        return res.setContent(
            htmlPage("Choose a new password",
                     "<form method=\"post\" action=\"/v1/auth/resetPassword\">"
                     "<input type=\"hidden\" name=\"oobCode\" value=\"" +
                         code +
                         "\"><input type=\"password\" name=\"newPassword\" minlength=\"6\">"
                         "<button type=\"submit\">Save</button></form>"),
            "text/html; charset=utf-8");
    }
    res.status = 400;
    res.setContent(htmlPage("Invalid link", "<p>This link is not valid.</p>"),
                   "text/html; charset=utf-8");
}

}  // namespace quillo::server
