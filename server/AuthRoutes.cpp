// Accounts: sign-up, sign-in, tokens, profile, password and mails.
#include "server/Crypto.h"
#include "server/Http.h"
#include "server/Pages.h"
#include "server/Service.h"
#include "server/Text.h"

namespace quillo::server {

namespace {
// The minimum is counted in characters and the maximum in bytes: six two-byte letters are long
// enough, while 600 of them make 1200 bytes and are refused.
constexpr size_t kMinPassword = 6;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxDisplayNameChars = 256;
constexpr size_t kMaxPhotoUrl = 2048;

// One rule for sign-up and profile update: a name over the limit is refused, never cut (which
// could split a character). Counted in characters.
bool checkDisplayName(const std::string& name, http::Response& res) {
    if (codePoints(name) <= kMaxDisplayNameChars) return true;
    http::error(
        res, 400, "INVALID_ARGUMENT",
        "the display name is longer than " + std::to_string(kMaxDisplayNameChars) + " characters");
    return false;
}

// The session a refresh token belongs to: tokens carry their session id before the dot;
// those issued before tokens rotated are found by their hash.
std::string sessionOf(Store& store, const std::string& token, const std::string& hash) {
    // For "abc.xyz" this gives "abc". The part before the dot is only what the caller claims, so
    // it proves nothing: refresh passes the token's hash to the store along with it, and signOut
    // compares the hash itself. An empty result means that no session was found or that the token
    // starts with a dot.
    size_t dot = token.find('.');
    if (dot != std::string::npos) return token.substr(0, dot);
    auto s = store.sessionByRefreshHash(hash);
    return s ? s->sid : std::string();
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

// Reads the address and returns it in lower case, so store lookups, attempt keys and the
// comparison in reauthenticate all work on one spelling. On nullopt the error is already in the
// response and the caller just returns.
std::optional<std::string> emailMember(const Json& body, http::Response& res) {
    auto email = http::textMember(body, "email", res);
    if (!email) return std::nullopt;
    if (!http::validEmail(*email)) {
        http::error(res, 400, "INVALID_EMAIL", "the e-mail address is badly formatted");
        return std::nullopt;
    }
    return http::lower(*email);
}

// Keeps codes to a short, URL-safe alphabet before they are hashed and looked up, and before
// resetForm writes one into HTML. The cast matters because isalnum is undefined for negative char
// values, which bytes above 127 can be.
bool validCode(const std::string& code) {
    if (code.empty() || code.size() > 128) return false;
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

// Answers 429 with the wait in the header and in the text. The wait is at least one second: with
// retryAt 1000 and now 970 it is 30, and with retryAt already reached it is 1 rather than 0 or
// less.
void Service::tooMany(Res& res, int64_t retryAt, const std::string& code, const std::string& what) {
    int64_t wait = std::max<int64_t>(retryAt - config_.now(), 1);
    res.setHeader("Retry-After", std::to_string(wait));
    http::error(res, 429, code, what + "; try again in " + std::to_string(wait) + " seconds");
}

// Asks the store to admit one attempt under three limits at once: the e-mail and address pair, the
// account from anywhere, and the address for any account. The scope starts each key, so different
// scopes count apart. On refusal the 429 is already written; otherwise the keys come back for
// settleSignIn.
std::optional<std::vector<std::string>> Service::admitSignIn(const std::string& email,
                                                             const std::string& address, Res& res,
                                                             const std::string& scope) {
    int64_t window = config_.signInFailureWindowSeconds;
    // An e-mail address holds no blank, so the pair's key is unambiguous.
    std::vector<AttemptLimit> limits = {
        {scope + ":" + email + " " + address, window, 0, config_.signInFreeFailures,
         config_.signInFirstDelaySeconds, config_.signInMaxDelaySeconds},
        {scope + "-account:" + email, window, config_.signInMaxFailuresPerAccount},
        {scope + "-address:" + address, window, config_.signInMaxFailuresPerAddress},
    };
    Admission a = store_.admitAttempt(limits, config_.now());
    if (!a.admitted) {
        tooMany(res, a.retryAt, "TOO_MANY_ATTEMPTS_TRY_LATER", "too many failed sign-ins");
        return std::nullopt;
    }
    // The order is a contract: settleSignIn picks the pair, the account and the address by index.
    return std::vector<std::string>{limits[0].key, limits[1].key, limits[2].key};
}

// Call this only after the password has proved right. The pair's key goes into the second list,
// the one resetPassword uses to start counters again; the account and address keys go into the
// first, so they are settled differently from the pair.
void Service::settleSignIn(const std::vector<std::string>& keys) {
    store_.settleAttempt({keys[1], keys[2]}, {keys[0]});
}

// Limits mails per account and per caller address, both over an hour. A false return means that
// the 429 has been written. The key prefixes keep these counts apart from those of the sign-in
// limits.
bool Service::admitMail(const std::string& email, const std::string& address, Res& res) {
    Admission a =
        store_.admitAttempt({{"mail-account:" + email, 3600, config_.mailsPerAccountPerHour},
                             {"mail-address:" + address, 3600, config_.mailsPerAddressPerHour}},
                            config_.now());
    if (!a.admitted)
        tooMany(res, a.retryAt, "TOO_MANY_ATTEMPTS_TRY_LATER", "too many mails asked for");
    return a.admitted;
}

void Service::signUp(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    if (!email) return;
    auto password = http::textMember(*body, "password", res);
    if (!password || !checkPassword(*password, res)) return;
    auto displayName = http::textMember(*body, "displayName", res, false);
    if (!displayName || !checkDisplayName(*displayName, res)) return;
    // This early look spares the password hash for an address that is plainly taken. It does not
    // settle the matter, since another sign-up may come in between; the result of createUser below
    // does, and gives the same error.
    if (store_.userByEmail(*email)) {
        http::error(res, 409, "EMAIL_EXISTS", "the e-mail address is already in use");
        return;
    }
    UserRecord u;
    u.uid = crypto::randomToken(21);
    u.email = *email;
    u.passwordHash = hashPassword(*password);
    u.displayName = *displayName;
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
    // Counted before the password is checked, so parallel guesses see each other.
    auto attempt = admitSignIn(*email, callerAddress(req), res);
    if (!attempt) return;
    // An unknown address and a wrong password both return before settleSignIn, so those attempts
    // stay counted against all three limits.
    auto user = store_.userByEmail(*email);
    if (!user) {
        http::error(res, 404, "EMAIL_NOT_FOUND", "there is no user with this e-mail address");
        return;
    }
    if (!crypto::verifyPassword(user->passwordHash, *password)) {
        http::error(res, 401, "INVALID_PASSWORD", "the password is wrong");
        return;
    }
    settleSignIn(*attempt);
    http::json(res, 200, issueSession(*user, res));
}

// Trades a refresh token for new tokens of the same session. The replacement is made first,
// because the store swaps the old hash for the new one in a single call; only hashes are handed to
// it, so the plain token exists just in this answer.
void Service::refresh(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto token = http::textMember(*body, "refreshToken", res);
    if (!token) return;
    std::string hash = crypto::sha256Hex(*token);
    std::string sid = sessionOf(store_, *token, hash);
    std::string fresh = newRefreshToken(sid);
    std::optional<SessionRecord> session;
    // Without a session id there is nothing to rotate, so the store is not asked and the token
    // counts as invalid.
    RefreshUse use =
        sid.empty() ? RefreshUse::invalid
                    : store_.rotateRefreshToken(sid, hash, crypto::sha256Hex(fresh), config_.now(),
                                                config_.refreshGraceSeconds, &session);
    if (use == RefreshUse::reused)
        return http::error(res, 401, "INVALID_REFRESH_TOKEN",
                           "the refresh token was used before; its session has ended");
    // The test of session guards the dereferences below, whatever result came with it.
    if (use == RefreshUse::invalid || !session)
        return http::error(res, 401, "INVALID_REFRESH_TOKEN", "the refresh token is not valid");
    auto user = store_.userById(session->uid);
    if (!user) {
        http::error(res, 401, "USER_NOT_FOUND", "the user of this token no longer exists");
        return;
    }
    Json j = tokensFor(*session, *user);
    // Within the grace time the token the caller holds stays the current one elsewhere.
    if (use == RefreshUse::rotated) j["refreshToken"] = fresh;
    http::json(res, 200, j);
}

void Service::me(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
    if (!caller) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    http::json(res, 200, userJson(*user));
}

// Changes only the members present in the body. Values are collected in optionals first, so an
// error in a later member leaves the stored user untouched: a good displayName with a bad language
// changes neither.
void Service::update(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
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
        if (photoUrl->size() > kMaxPhotoUrl)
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
        // A session exactly recentSignInSeconds old still passes; with a limit of 300, an age of
        // 301 is refused. A client gets past this by calling reauthenticate, which renews the time
        // and hands out new tokens.
        if (config_.now() - caller->authTime > config_.recentSignInSeconds)
            return http::error(res, 403, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN",
                               "changing the password needs a recent sign-in");
    }
    if (displayName) user->displayName = *displayName;
    if (photoUrl) user->photoUrl = *photoUrl;
    if (language) user->language = *language;
    if (password) user->passwordHash = hashPassword(*password);
    store_.saveUser(*user);
    if (!password) return http::json(res, 200, userJson(*user));
    // A new password ends every session; this device goes on with a fresh one.
    store_.revokeUserSessions(user->uid);
    http::json(res, 200, issueSession(*user, res));
}

// Proves the password again for a session that is already signed in, and renews that session's
// sign-in time instead of opening another session.
void Service::reauthenticate(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
    if (!caller) return;
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto password = http::textMember(*body, "password", res);
    if (!password) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    // The e-mail is optional here, but one that is given must be the account's own. The check
    // comes before the attempt is counted, so a mismatch costs no try.
    if (body->contains("email")) {
        auto email = emailMember(*body, res);
        if (!email) return;
        if (*email != user->email)
            return http::error(res, 400, "USER_MISMATCH", "the e-mail is not the signed-in user's");
    }
    // Uses the same default scope as signIn, so wrong passwords given here and there add up in the
    // same counters.
    auto attempt = admitSignIn(user->email, callerAddress(req), res);
    if (!attempt) return;
    if (!crypto::verifyPassword(user->passwordHash, *password))
        return http::error(res, 401, "INVALID_PASSWORD", "the password is wrong");
    settleSignIn(*attempt);
    // The time is stored first and the session read afterwards, so the tokens are built from the
    // renewed record. The session may have ended in the meantime, hence the check that follows.
    store_.setSessionAuthTime(caller->sid, config_.now());
    auto session = store_.sessionById(caller->sid);
    if (!session) return http::error(res, 401, "INVALID_ID_TOKEN", "the session has ended");
    http::json(res, 200, tokensFor(*session, *user));
}

// Ends the session of the bearer token, that of the refresh token in the body, or both. Either one
// is enough, so a client whose bearer token no longer verifies can still sign out with its refresh
// token.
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
        if (!token->empty()) {
            std::string hash = crypto::sha256Hex(*token);
            auto s = store_.sessionById(sessionOf(store_, *token, hash));
            // The session id was read from the token's own text, so a matching hash is needed to
            // show that the caller really holds it. The previous hash counts too, which lets a
            // client sign out with the token from before the last rotation.
            if (s && (s->refreshHash == hash || s->previousHash == hash)) {
                store_.revokeSession(s->sid);
                done = true;
            }
        }
    }
    if (!done) return http::error(res, 401, "INVALID_ID_TOKEN", "no session to end");
    http::json(res, 200, Json::object());
}

void Service::sendReset(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto email = emailMember(*body, res);
    // The mail limit is applied before the user is looked up, so requests for unknown addresses
    // are counted as well.
    if (!email || !admitMail(*email, callerAddress(req), res)) return;
    auto user = store_.userByEmail(*email);
    if (!user)
        return http::error(res, 404, "EMAIL_NOT_FOUND",
                           "there is no user with this e-mail address");
    std::string code = crypto::randomToken(24);
    // The store gets only the hash of the code; the code itself goes out in the mail.
    // resetPassword hashes what comes back to find this entry, which names the user and the
    // purpose and expires after actionCodeSeconds.
    store_.putCode(crypto::sha256Hex(code), {user->uid, "resetPassword", "", "", 0,
                                             config_.now() + config_.actionCodeSeconds});
    mailer_.send("resetPassword",
                 Mailer::languageFor(req.header("Accept-Language"), user->language), user->email,
                 code, baseUrl_);
    http::json(res, 200, {{"email", user->email}});
}

void Service::sendVerification(const Req& req, Res& res) {
    auto caller = authenticate(req, res);
    if (!caller) return;
    auto user = store_.userById(caller->uid);
    if (!user) return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    if (user->email.empty())
        return http::error(res, 400, "MISSING_EMAIL", "the account has no e-mail address");
    // The limit is counted on the address stored for the account, as the request names none. It
    // shares its counters with sendReset, so both kinds of mail draw on one hourly allowance.
    if (!admitMail(user->email, callerAddress(req), res)) return;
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
// Every language other than "tr" gets English. Most of these texts are put between HTML tags as
// they are, so a new one must not hold characters that HTML treats specially.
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

// Builds the form for the first showing, with an empty why, and for each retry, with the reason on
// top. The hidden fields carry the code and language to resetPassword, which needs both to show
// the form again. Like the code, lang is written unescaped, so it must be a plain language code.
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

// Serves two callers: the form from resetForm and a JSON call. Both end in the same steps: take
// the code, save the new hash, end the sessions. No new session is issued, so the user signs in
// again.
void Service::resetPassword(const Req& req, Res& res) {
    std::string code, password, confirm, lang;
    // A match at position 0 is a prefix test, so a content type followed by "; charset=utf-8"
    // still counts as a form.
    bool form = req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
    bool hasConfirm = false;
    if (form) {
        for (auto& [k, v] : http::parseUrlEncoded(req.body)) {
            if (k == "oobCode") code = v;
            if (k == "newPassword") password = v;
            // The flag tells a missing confirmation from an empty one: an empty field is compared
            // and fails against a password, while a form without the field skips the comparison.
            if (k == "confirmPassword") confirm = v, hasConfirm = true;
            if (k == "lang") lang = v;
        }
        // Anything but "tr" becomes "en", because the value comes from the request and is written
        // back into the page.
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
    if (form && validCode(code)) {
        // These checks run before the code is taken, so after a typing mistake the form comes back
        // with a code that still works.
        if (hasConfirm && confirm != password)
            return pages::send(res, 400, lang, say(lang, kChoose),
                               resetForm(lang, code, say(lang, kMismatch)));
        if (codePoints(password) < kMinPassword || password.size() > kMaxPasswordBytes)
            return pages::send(res, 400, lang, say(lang, kChoose),
                               resetForm(lang, code, say(lang, kWeak)));
    }
    if (!checkPassword(password, res)) return;
    // Taken only once the password has passed, since taking uses the code up. A malformed code is
    // not looked up at all.
    auto taken = validCode(code)
                     ? store_.takeCode(crypto::sha256Hex(code), "resetPassword", config_.now())
                     : std::nullopt;
    auto user = taken ? store_.userById(taken->owner) : std::nullopt;
    // Either the code was not accepted or its user is gone. The page shows one message for both;
    // the JSON call tells them apart by whether a code was taken.
    if (!user) {
        if (form)
            return pages::send(res, 400, lang, say(lang, kInvalidLink),
                               "<p>" + say(lang, kUsedLink) + "</p>");
        if (!taken)
            return http::error(res, 400, "INVALID_OOB_CODE", "the code is invalid or expired");
        return http::error(res, 404, "USER_NOT_FOUND", "the user no longer exists");
    }
    user->passwordHash = hashPassword(password);
    store_.saveUser(*user);
    store_.revokeUserSessions(user->uid);
    // Whoever holds the mailbox owns the account: its sign-in counters start again.
    store_.settleAttempt(
        {}, {"signin-account:" + user->email, "signin:" + user->email + " " + callerAddress(req)});
    if (form)
        return pages::send(res, 200, lang, say(lang, kChanged),
                           "<p>" + say(lang, kChangedText) + "</p>");
    http::json(res, 200, {{"email", user->email}});
}

// Needs no signed-in caller: the code itself names the user. It asks for the purpose that
// sendVerification stored with the code.
void Service::verifyEmail(const Req& req, Res& res) {
    auto body = http::objectBody(req, res, config_.maxJsonDepth);
    if (!body) return;
    auto code = http::textMember(*body, "oobCode", res);
    if (!code) return;
    auto taken = validCode(*code)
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
void Service::actionPage(const Req& req, Res& res) {
    std::string mode = req.param("mode");
    std::string code = req.param("oobCode");
    std::string lang = pages::language(req);
    // One answer for a malformed code, an unknown mode, a code the store does not accept and a
    // user who is gone.
    auto usedLink = [&] {
        pages::send(res, 400, lang, say(lang, kInvalidLink), "<p>" + say(lang, kUsedLink) + "</p>");
    };
    if (!validCode(code) || (mode != "verifyEmail" && mode != "resetPassword")) return usedLink();
    if (mode == "verifyEmail") {
        // In this mode opening the link does the whole job, so the code is taken at once and a
        // second visit gets the used-link page.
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

}  // namespace quillo::server
