// The web page that deletes an account without the game: sign in, confirm, done. A form posts
// back to the same page; each post carries a token tied to a cookie of this site only
// (SameSite=Strict), so another site cannot post it. Between the sign-in and the confirmation
// the account is named by a one-time code in a cookie the page's scripts cannot read; no token
// and no password ever stands in the page.
#include "server/api/Handlers.h"
#include "server/api/Pages.h"
#include "server/api/Reply.h"
#include "server/auth/Crypto.h"
#include "server/core/AccountData.h"
#include "server/net/Http.h"

namespace quillo::server::api {

namespace {
using pages::say;
using pages::Text;

// This is both the target of the forms and the Path of the cookies, so browsers send the two
// cookies only to this page and what lies below it.
constexpr const char* kPath = "/v1/account/delete";
// Holds a random value from which the forms' token is derived; see tokenFor.
constexpr const char* kCsrfCookie = "quillo_form";
// Holds the one-time code from the sign-in until the account is deleted, the visitor cancels or
// the time runs out.
constexpr const char* kCodeCookie = "quillo_delete";

// In each Text the English wording comes first and the Turkish second. Both are plain strings, so
// a swapped pair would compile and show the wrong language.
const Text kTitle{"Delete your Quillomar account", "Quillomar hesabını sil"};
const Text kIntro{
    "Deleting your account removes it for good: its sign-ins (e-mail, Google, phone), your record "
    "with its tickets and cards, the games service's scores and achievements of the devices "
    "signed in to it, their push registrations, the round reports naming you and the mails "
    "waiting for you. If you hold the all-time record, the score stays without your name. You "
    "can sign up again with the same e-mail address later, as a new account.",
    "Hesabını silmek onu kalıcı olarak kaldırır: girişlerini (e-posta, Google, telefon), "
    "biletlerin ve kartlarınla kaydını, hesaba bağlı cihazların oyun hizmetindeki puanlarını ve "
    "başarımlarını, anlık bildirim kayıtlarını, adının geçtiği tur raporlarını ve seni bekleyen "
    "e-postaları. Tüm zamanların rekoru sendeyse puan kalır ama adın silinir. Aynı e-posta "
    "adresiyle daha sonra yeni bir hesap olarak yeniden üye olabilirsin."};
const Text kSignInFirst{"First sign in.", "Önce giriş yap."};
const Text kEmail{"E-mail", "E-posta"};
const Text kPassword{"Password", "Şifre"};
const Text kSignIn{"Sign in", "Giriş yap"};
const Text kNoPassword{
    "Signed up with Google, or forgot your password? Get a mail to set a password, then come "
    "back here.",
    "Google ile mi üye oldun ya da şifreni mi unuttun? Şifre belirlemek için bir e-posta iste, "
    "sonra buraya dön."};
const Text kSendMail{"Send the mail", "E-postayı gönder"};
const Text kPhoneOnly{
    "Signed up with a phone number only? Delete the account in the game: Edit profile, Delete "
    "account.",
    "Yalnızca telefon numarasıyla mı üye oldun? Hesabı oyunda sil: Profili düzenle, Hesabı sil."};
// Shown for every sign-in refusal except too many attempts, so the page does not tell which of the
// two was wrong.
const Text kWrong{"The e-mail address or the password is wrong.",
                  "E-posta adresi ya da şifre yanlış."};
const Text kTooMany{"Too many attempts; try again later.", "Çok fazla deneme; daha sonra dene."};
const Text kMailSent{"If an account has this address, a mail to set a password is on its way.",
                     "Bu adrese ait bir hesap varsa şifre belirleme e-postası yolda."};
const Text kConfirmTitle{"Delete this account?", "Bu hesap silinsin mi?"};
const Text kSignedInAs{"Signed in as", "Giriş yapılan hesap:"};
const Text kUndone{"This cannot be undone.", "Bu işlem geri alınamaz."};
const Text kDelete{"Delete my account", "Hesabımı sil"};
const Text kCancel{"Cancel", "Vazgeç"};
const Text kDoneTitle{"Account deleted", "Hesap silindi"};
const Text kDone{"Your account and everything kept with it are gone. Thank you for playing.",
                 "Hesabın ve onunla saklanan her şey silindi. Oynadığın için teşekkürler."};
const Text kKeptTitle{"Nothing was deleted", "Hiçbir şey silinmedi"};
const Text kKept{"Your account stays as it was.", "Hesabın olduğu gibi duruyor."};
const Text kExpiredTitle{"This page has expired", "Bu sayfanın süresi doldu"};
const Text kExpired{"Open the deletion page again.", "Silme sayfasını yeniden aç."};
const Text kSignInExpired{"The sign-in has expired; sign in again.",
                          "Girişin süresi doldu; yeniden giriş yap."};

// A cookie's value from the request, when it is one of our tokens.
std::string cookie(const Req& req, std::string_view name) {
    std::string_view all = req.header("Cookie");
    while (!all.empty()) {
        size_t end = all.find(';');
        // After the last cookie end is npos, and substr then takes the whole rest, so the last one
        // needs no case of its own.
        std::string_view part = all.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        // The length test makes the index below it valid. The "=" test keeps a longer name with
        // the same start, such as quillo_form2, from being taken for quillo_form.
        if (part.size() > name.size() && part.substr(0, name.size()) == name &&
            part[name.size()] == '=') {
            std::string value(part.substr(name.size() + 1));
            // The first cookie with this name decides. If its value is malformed the search stops,
            // and callers see the same empty string as for a missing cookie.
            return accounts::validCode(value) ? value : std::string();
        }
        if (end == std::string_view::npos) break;
        all.remove_prefix(end + 1);
    }
    return {};
}

struct Form {
    std::string step, token, lang, email, password;
};

Form formOf(const Req& req) {
    Form f;
    // When a field is repeated the last value wins, and names not listed here are dropped. Fields
    // that were not sent stay empty.
    for (auto& [k, v] : http::parseUrlEncoded(req.body)) {
        if (k == "step") f.step = v;
        if (k == "csrf") f.token = v;
        if (k == "lang") f.lang = v;
        if (k == "email") f.email = v;
        if (k == "password") f.password = v;
    }
    // From here on the language is one of two fixed words, which is why deletionStep can put it
    // into a link without escaping.
    if (f.lang != "tr") f.lang = "en";
    return f;
}

// A browser names the page's origin on a post (or "null" under no-referrer); another site's
// origin is refused even before the token is looked at. Behind a proxy that rewrites Host, the
// public address is the page's origin.
bool sameOrigin(const Req& req, const std::string& publicUrl) {
    const std::string& origin = req.header("Origin");
    // A post without a usable origin is not refused here; the token then decides alone.
    if (origin.empty() || origin == "null") return true;
    // An Origin header never ends in a slash, while the configured address may, so trailing
    // slashes are cut before the two are compared.
    std::string site = publicUrl;
    while (!site.empty() && site.back() == '/') site.pop_back();
    if (!site.empty() && origin == site) return true;
    size_t scheme = origin.find("://");
    // Only host and port are compared, not the scheme: the part after "://" might be
    // localhost:8080, just as Host has it. The npos test must come first, since npos + 3 wraps
    // round to 2 and would cut the text at the wrong place.
    return scheme != std::string::npos && origin.substr(scheme + 3) == req.header("Host");
}

// Only the value is escaped, so the name has to be a literal from the code and never something
// from the request.
std::string hidden(const char* name, const std::string& value) {
    return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
           pages::escape(value) + "\">";
}
}  // namespace

namespace {
// Builds the cookies, tokens and forms for one request. It keeps references to the handler's
// configuration and key, so it must not outlive the call that made it.
struct DeletionPages {
    const ServerConfig& config;
    const std::string& csrfKey;

    // Secure cookies where players reach the service over TLS.
    std::string cookieLine(const char* name, const std::string& value, const char* path,
                           int64_t maxAge) const {
        // Either this server holds a certificate itself, or a proxy in front does the TLS and the
        // public address says https. On plain HTTP the Secure mark is left off, as browsers would
        // generally drop such a cookie.
        bool tls = !config.tlsCertificate.empty() || config.publicUrl.rfind("https://", 0) == 0;
        // The value goes in as it is, so it must be a token or empty: a semicolon in it would
        // start a new attribute. A maxAge of 0 makes the browser delete the cookie.
        return std::string(name) + "=" + value + "; Path=" + path +
               "; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; SameSite=Strict" +
               (tls ? "; Secure" : "");
    }
    // The token is a keyed hash of the cookie, so nothing is stored: a post is checked by
    // computing it again. The prefix binds the hash to this page, so one made with the same key
    // for another purpose does not fit.
    std::string tokenFor(const std::string& cookieValue) const {
        return crypto::base64url(crypto::hmacSha256(csrfKey, "account-delete:" + cookieValue));
    }
    // Needs all three: a well-formed cookie, a token in the form and an origin that is not another
    // site's. A change of csrfKey makes the forms already open fail here.
    bool tokenMatches(const Req& req, const Form& f) const {
        std::string c = cookie(req, kCsrfCookie);
        if (c.empty() || f.token.empty() || !sameOrigin(req, config.publicUrl)) return false;
        std::string want = tokenFor(c);
        // The length is the same for every token and so reveals nothing; the contents are compared
        // in constant time, so timing does not show how many characters were right.
        return want.size() == f.token.size() && crypto::equalConstantTime(want, f.token);
    }

    // Holds two separate forms, told apart by their hidden step: signin and mail. Both carry the
    // same token. An empty why leaves out the error line; otherwise why and the e-mail are
    // escaped, the latter because it may be what the visitor typed.
    std::string signInForm(const std::string& lang, const std::string& token,
                           const std::string& email, const std::string& why) const {
        std::string nav = std::string("<p><a href=\"") + kPath +
                          "?lang=en\" hreflang=\"en\">English</a> · <a href=\"" + kPath +
                          "?lang=tr\" hreflang=\"tr\">Türkçe</a></p>";
        return nav + "<p>" + say(lang, kIntro) + "</p>" +
               (why.empty() ? "" : "<p class=\"error\">" + pages::escape(why) + "</p>") + "<p>" +
               say(lang, kSignInFirst) + "</p><form method=\"post\" action=\"" + kPath + "\">" +
               hidden("csrf", token) + hidden("lang", lang) + hidden("step", "signin") + "<label>" +
               say(lang, kEmail) +
               "<input type=\"email\" name=\"email\" autocomplete=\"username\" value=\"" +
               pages::escape(email) + "\"></label><label>" + say(lang, kPassword) +
               "<input type=\"password\" name=\"password\" "
               "autocomplete=\"current-password\"></label><button type=\"submit\">" +
               say(lang, kSignIn) + "</button></form><p>" + say(lang, kNoPassword) +
               "</p><form method=\"post\" action=\"" + kPath + "\">" + hidden("csrf", token) +
               hidden("lang", lang) + hidden("step", "mail") + "<label>" + say(lang, kEmail) +
               "<input type=\"email\" name=\"email\" autocomplete=\"username\"></label>"
               "<button type=\"submit\">" +
               say(lang, kSendMail) + "</button></form><p>" + say(lang, kPhoneOnly) + "</p>";
    }
    // The step comes from the button pressed, so one form serves both confirm and cancel. The
    // account is shown by its e-mail only for the visitor to check; the deletion goes by the code
    // in the cookie.
    std::string confirmForm(const std::string& lang, const std::string& token,
                            const UserRecord& user) const {
        return "<p>" + say(lang, kSignedInAs) + " <b>" + pages::escape(user.email) + "</b>. " +
               say(lang, kUndone) + "</p><form method=\"post\" action=\"" + kPath + "\">" +
               hidden("csrf", token) + hidden("lang", lang) +
               "<button type=\"submit\" name=\"step\" value=\"confirm\" class=\"danger\">" +
               say(lang, kDelete) +
               "</button><button type=\"submit\" name=\"step\" value=\"cancel\">" +
               say(lang, kCancel) + "</button></form>";
    }
};
}  // namespace

void AccountHandlers::deletionPage(const Req& req, Res& res) {
    DeletionPages p{config_, csrfKey_};
    std::string lang = pages::language(req);
    std::string c = cookie(req, kCsrfCookie);
    // A value the browser already has is used again, so a form open in another tab keeps a
    // matching token. A new value has to pass accounts::validCode, or cookie() would ignore it on
    // the post.
    if (c.empty()) c = crypto::randomToken(24);
    pages::send(res, 200, lang, say(lang, kTitle), p.signInForm(lang, p.tokenFor(c), {}, {}));
    // Sent on each visit, also for a reused value, so the hour starts again every time the page is
    // opened.
    res.setHeader("Set-Cookie", p.cookieLine(kCsrfCookie, c, kPath, 3600));
}

void AccountHandlers::deletionStep(const Req& req, Res& res) {
    DeletionPages p{config_, csrfKey_};
    Form f = formOf(req);
    const std::string& lang = f.lang;
    std::string again = std::string("<p><a href=\"") + kPath + "?lang=" + lang + "\">" +
                        say(lang, kExpired) + "</a></p>";
    // Only the start of the content type is compared, because a browser may add a charset after
    // it. Nothing below runs until both tests pass, so each step can rely on the token.
    if (req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0 ||
        !p.tokenMatches(req, f))
        return pages::send(res, 403, lang, say(lang, kExpiredTitle), again);
    // Posts leave the form cookie alone, so the token just checked also fits the next form.
    const std::string& token = f.token;
    std::string code = cookie(req, kCodeCookie);
    // The name and the path must equal those the cookie was set with, otherwise the browser keeps
    // the old one.
    auto forget = [&] { res.setHeader("Set-Cookie", p.cookieLine(kCodeCookie, "", kPath, 0)); };

    if (f.step == "signin") {
        auto user = accounts_.checkPassword(f.email, f.password, callerAddress(config_, req));
        if (!user) {
            bool limited = user.refusal().kind == Refusal::Kind::tooMany;
            return pages::send(
                res, limited ? 429 : 401, lang, say(lang, kTitle),
                p.signInForm(lang, token, f.email, say(lang, limited ? kTooMany : kWrong)));
        }
        // A code left from an earlier sign-in in this browser is given up before a new one is
        // made, since the cookie can name only one.
        if (!code.empty()) accounts_.dropDeletionCode(code);
        std::string fresh = accounts_.deletionCode(*user);
        pages::send(res, 200, lang, say(lang, kConfirmTitle), p.confirmForm(lang, token, *user));
        // The cookie lasts as long as a sign-in counts as recent. After that the browser no longer
        // sends it, and the confirm step gets an empty code.
        return res.setHeader("Set-Cookie",
                             p.cookieLine(kCodeCookie, fresh, kPath, config_.recentSignInSeconds));
    }
    if (f.step == "mail") {
        // The same answer whether or not an account has the address.
        auto sent = accounts_.sendReset(f.email, callerAddress(config_, req), {lang, baseUrl_});
        // Only too many attempts shows as a refusal. Any other one gets the same 200 and the same
        // text as a mail that was sent.
        bool limited = !sent && sent.refusal().kind == Refusal::Kind::tooMany;
        return pages::send(
            res, limited ? 429 : 200, lang, say(lang, kTitle),
            p.signInForm(lang, token, {}, say(lang, limited ? kTooMany : kMailSent)));
    }
    if (f.step == "confirm") {
        // The code may be empty here, when the cookie is missing or malformed. A refusal leads
        // back to the sign-in form with a 401.
        auto gone = accounts_.deleteWithCode(code);
        if (!gone) {
            pages::send(res, 401, lang, say(lang, kTitle),
                        p.signInForm(lang, token, {}, say(lang, kSignInExpired)));
            // The cookie is cleared after a refusal too, so a code that no longer works is not
            // sent again.
            return forget();
        }
        pages::send(res, 200, lang, say(lang, kDoneTitle), "<p>" + say(lang, kDone) + "</p>");
        return forget();
    }
    if (f.step == "cancel") {
        // Giving up the code as well as the cookie means that cancelling also ends the sign-in on
        // the server's side.
        if (!code.empty()) accounts_.dropDeletionCode(code);
        pages::send(res, 200, lang, say(lang, kKeptTitle), "<p>" + say(lang, kKept) + "</p>");
        return forget();
    }
    // Reached with a valid token but a step that is none of the four, or none at all.
    pages::send(res, 400, lang, say(lang, kExpiredTitle), again);
}

}  // namespace quillo::server::api
