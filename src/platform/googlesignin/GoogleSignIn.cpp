/*
 * Signs a player in through an OpenID Connect provider with the authorization-code flow and PKCE:
 * endpoints are looked up on a network lane, the browser opens the provider's page, a loopback
 * listener catches the redirect, and the code is exchanged for tokens. A Flow carries one
 * interactive attempt across these threads, and once it is under way finish() settles it exactly
 * once. Worker results are posted to the main thread before the user or the credential store
 * changes. The saved refresh token lets signInSilently() repeat the sign-in without a browser;
 * signOut() and disconnect() delete it. The configuration is copied when a sign-in starts, so it
 * must be set before.
 */
#include "platform/googlesignin/GoogleSignIn.h"

#include <SDL.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Routine.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "platform/backend/HttpClient.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/googlesignin/LoopbackListener.h"
#include "platform/web/Web.h"

namespace quillo::googlesignin {

using backend::HttpClient;
using backend::HttpRequest;
using backend::HttpResponse;
using backend::LaneTask;
using qe::Json;

namespace {
// The one credential-store key used here. Its value is a JSON object with issuer, clientId and
// refreshToken, so a new account's entry replaces the previous one.
const char* kEntry = "GoogleSignIn";
const char* kCallbackPath = "/oauth2/callback";

// Indexed by the numeric value of StatusCode in statusCodeName(), so the order here must follow
// the enum and a new code needs its name at the same position.
const char* const kNames[] = {"SuccessCached", "Success",        "ApiNotConnected",
                              "Canceled",      "Interrupted",    "InvalidAccount",
                              "Timeout",       "DeveloperError", "InternalError",
                              "NetworkError",  "Error",          "SignInRequired"};

// Returns `bytes` random bytes as URL-safe base64 without padding, so the text is longer than the
// count: 48 bytes give 64 characters, 16 bytes give 22.
std::string randomText(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // The encoded length counts the terminating NUL (65 for 48 bytes), which the resize below cuts
    // off again. Left in, it would become part of the state or verifier and break comparisons.
    std::string out(sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                      raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.find('\0'));
    return out;
}

// The PKCE S256 challenge: the hash of the verifier's text, not of the random bytes behind it. The
// 32-byte digest encodes to 43 characters and a NUL, which fits the 64-character buffer.
std::string challengeOf(const std::string& verifier) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    char out[64];
    sodium_bin2base64(out, sizeof out, h, sizeof h, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
}

// The ID token's claims. It came straight from the token endpoint over the connection we opened,
// so its signature is for the backend to check (it does); here only what it says is read.
Json claimsOf(const std::string& idToken) {
    // The claims are the middle of three dot-separated parts: for "aaa.bbb.ccc" a is 3 and b is 7,
    // so three characters from index 4 are taken. An empty token has no dot and gives a null Json,
    // which userFrom() reports as a missing ID token.
    size_t a = idToken.find('.'), b = idToken.find('.', a + 1);
    if (a == std::string::npos || b == std::string::npos) return Json();
    std::string part = idToken.substr(a + 1, b - a - 1);
    // Decoded base64 is shorter than its text, so a buffer of the encoded size is enough; `len`
    // then gives the real length.
    std::string out(part.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), part.data(),
                          part.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return Json();
    out.resize(len);
    // With exceptions turned off, malformed JSON yields a discarded value that fails is_object(),
    // so callers test for that instead of catching.
    return Json::parse(out, nullptr, false);
}

// Reads a string member; a missing key and a value of another type both come back as an empty
// string, so callers need only one check for "not given".
std::string text(const Json& j, const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Endpoints {
    std::string issuer, authorization, token, revocation;
};

// Trailing slashes are dropped so that the discovery path can be appended with a single one. The
// same trimmed form is saved with the refresh token and compared in signInSilently(), so both
// places must read the setting through this function.
std::string issuerSetting() {
    std::string i = qe::Settings::text("GoogleSignIn.Issuer");
    while (!i.empty() && i.back() == '/') i.pop_back();
    return i;
}

// On a lane: the provider's endpoints, from the settings or its discovery document.
LaneTask<std::optional<Endpoints>> discover(std::string& why) {
    // `why` refers to a local of the awaiting coroutine, so this task has to be awaited while that
    // local lives. It is written only on the paths that return nullopt.
    Endpoints e;
    e.issuer = issuerSetting();
    e.authorization = qe::Settings::text("GoogleSignIn.AuthorizationEndpoint");
    e.token = qe::Settings::text("GoogleSignIn.TokenEndpoint");
    e.revocation = qe::Settings::text("GoogleSignIn.RevocationEndpoint");
    if (e.issuer.empty()) {
        why = "no identity provider is configured (GoogleSignIn.Issuer)";
        co_return std::nullopt;
    }
    // Discovery is skipped only when both required endpoints are set. With just one of them set,
    // the document is still fetched and fills in the other. A missing revocation endpoint does not
    // force a fetch.
    if (!e.authorization.empty() && !e.token.empty()) co_return e;
    // Discovery documents are kept per issuer for the life of the process. The mutex is held only
    // around map access, never across the co_await, so two tasks may both fetch the same document
    // and the later one simply overwrites an equal entry.
    static std::mutex m;
    static std::map<std::string, Json> cache;
    Json doc;
    {
        std::lock_guard lock(m);
        if (cache.count(e.issuer)) doc = cache[e.issuer];
    }
    if (doc.is_null()) {
        HttpRequest req;
        req.url = e.issuer + "/.well-known/openid-configuration";
        HttpResponse r = co_await HttpClient::shared().request(req);
        if (r.status != 200) {
            why = r.status == 0 ? "the identity provider cannot be reached"
                                : "the identity provider's discovery document answered " +
                                      std::to_string(r.status);
            co_return std::nullopt;
        }
        doc = Json::parse(r.body, nullptr, false);
        // The document must name the very issuer that was asked for, since its endpoints will
        // receive the code and tokens. This runs before the cache is filled, so a rejected or
        // failed reply is fetched again on the next attempt.
        if (!doc.is_object() || text(doc, "issuer") != e.issuer) {
            why = "the identity provider's discovery document is not for " + e.issuer;
            co_return std::nullopt;
        }
        std::lock_guard lock(m);
        cache[e.issuer] = doc;
    }
    // Settings win over the document, endpoint by endpoint. Revocation may stay empty: sign-in
    // does not need it, and disconnect() checks for it.
    if (e.authorization.empty()) e.authorization = text(doc, "authorization_endpoint");
    if (e.token.empty()) e.token = text(doc, "token_endpoint");
    if (e.revocation.empty()) e.revocation = text(doc, "revocation_endpoint");
    if (e.authorization.empty() || e.token.empty()) {
        why = "the identity provider names no authorization or token endpoint";
        co_return std::nullopt;
    }
    co_return e;
}

// The arguments are taken by value because the coroutine may suspend during the request; its frame
// then owns its own copies.
LaneTask<HttpResponse> postForm(std::string url, qe::Web::Fields fields) {
    HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.contentType = "application/x-www-form-urlencoded";
    req.body = qe::Web::formEncode(fields);
    co_return co_await HttpClient::shared().request(req);
}

// A failed token reply as a result: OAuth's error form, or the transport's.
SignInResult tokenFailure(const HttpResponse& r, bool silent) {
    // Cancellation is tested before status 0, so that a request canceled on our side is not
    // reported as a network failure.
    if (r.canceled) return SignInResult::canceled();
    if (r.status == 0)
        return SignInResult::failed(StatusCode::NetworkError,
                                    "the identity provider cannot be reached");
    Json j = Json::parse(r.body, nullptr, false);
    std::string error = j.is_object() ? text(j, "error") : "";
    std::string description = j.is_object() ? text(j, "error_description") : "";
    // The same refusal means different things: for a stored refresh token the player has to sign
    // in again, and signInSilently() deletes its entry on SignInRequired; for a fresh code the
    // account's grant was not accepted.
    if (error == "invalid_grant")
        return SignInResult::failed(
            silent ? StatusCode::SignInRequired : StatusCode::InvalidAccount,
            "the provider refused the grant: " + description);
    if (error == "invalid_client")
        return SignInResult::failed(StatusCode::DeveloperError,
                                    "the provider does not know the client id: " + description);
    return SignInResult::failed(
        StatusCode::Error,
        "the provider answered " + std::to_string(r.status) + (error.empty() ? "" : ": " + error));
}

std::unique_ptr<GoogleSignIn>& defaultSlot() {
    static std::unique_ptr<GoogleSignIn> g;
    return g;
}

// An empty function means the system browser; setBrowser() fills it to take over opening the page.
GoogleSignIn::Browser& browserSlot() {
    static GoogleSignIn::Browser b;
    return b;
}

// On Linux SDL hands the address to xdg-open in a process of its own and reports success
// whether or not that program exists; where it does not, no browser can open.
bool launcherMissing() {
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
    // Walks PATH one directory at a time: "/usr/bin::/bin" gives "/usr/bin", an empty part that is
    // skipped, and "/bin". An unset or empty PATH counts as no launcher.
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty()) continue;
        if (access(dir.append("/xdg-open").c_str(), X_OK) == 0) return false;
    }
    return true;
#else
    return false;
#endif
}

bool openBrowser(const std::string& url) {
    // A replacement browser is tried first and its answer is final, so the launcher check does not
    // apply to it. SDL_OpenURL returns 0 on success.
    if (auto& b = browserSlot()) return b(url);
    if (launcherMissing()) return false;
    return SDL_OpenURL(url.c_str()) == 0;
}
}  // namespace

const char* statusCodeName(StatusCode code) {
    return kNames[int(code)];
}

// The status keeps its default value here; finish() and signInSilently() recognise success through
// isCompleted().
SignInResult SignInResult::ok(User u) {
    SignInResult r;
    r.user = std::move(u);
    return r;
}

SignInResult SignInResult::canceled() {
    SignInResult r;
    r.status = ResultStatus::Canceled;
    r.error = "The sign-in was canceled.";
    return r;
}

// The code's name goes into the error text, while innerErrors keeps code and bare message apart.
// signInSilently() reads innerErrors[0] of a faulted result without a size check, so a faulted
// result must always carry an entry. The text is built first because the message is moved
// afterwards.
SignInResult SignInResult::failed(StatusCode code, std::string message) {
    SignInResult r;
    r.status = ResultStatus::Faulted;
    r.error = std::string(statusCodeName(code)) + ": " + message;
    r.innerErrors.push_back({code, std::move(message)});
    return r;
}

// The state of one interactive attempt, held by shared_ptr so that lane tasks and posted callbacks
// can still use it after flow_ has let go. The listener's handler holds it weakly, because the
// Flow owns the listener and a strong pointer would form a cycle.
struct GoogleSignIn::Flow {
    SignInTask task;
    Configuration config;
    Endpoints endpoints;
    std::string verifier, state, nonce, redirectUri;
    std::unique_ptr<LoopbackListener> listener;
    // Atomic because the listener's handler sets it while the timeout routine polls it on the main
    // thread.
    std::atomic<bool> claimed{false};  // the redirect came: the exchange is under way
    // Set when the result is settled; later callbacks of the same flow see it and do nothing.
    bool done = false;
    std::string refreshToken;  // for the credential store, set with the result
};

Configuration& GoogleSignIn::configuration() {
    static Configuration c;
    return c;
}

GoogleSignIn& GoogleSignIn::defaultInstance() {
    auto& slot = defaultSlot();
    if (!slot) slot = std::make_unique<GoogleSignIn>();
    return *slot;
}

// Destroys the instance and puts the configuration back to its defaults. References obtained from
// defaultInstance() are invalid afterwards, and the next call builds a new object. The browser
// replacement is kept.
void GoogleSignIn::resetDefaultInstance() {
    defaultSlot().reset();
    configuration() = {};
}

void GoogleSignIn::setBrowser(Browser browser) {
    browserSlot() = std::move(browser);
}

GoogleSignIn::GoogleSignIn(std::shared_ptr<credentials::CredentialStore> store)
    : store_(store ? std::move(store) : credentials::CredentialStore::defaultStore()) {}

// Lane tasks can keep the Flow alive beyond this object, so the listener, whose handler captures
// `this`, is dropped explicitly here and not left to the Flow's own end.
GoogleSignIn::~GoogleSignIn() {
    // The listener's thread ends with the flow.
    if (flow_) flow_->listener.reset();
}

// The first result wins: a cancel, the timeout and the exchange can all arrive here, and later
// ones return at once. The flow is passed by value because callers pass flow_ itself, which is
// reset below while the flow is still in use.
void GoogleSignIn::finish(std::shared_ptr<Flow> flow, SignInResult result) {
    if (flow->done) return;
    flow->done = true;
    flow->listener.reset();
    // Another flow may already be the current one, so flow_ is cleared only when it still points
    // to this one.
    if (flow_ == flow) flow_.reset();
    if (result.isCompleted()) {
        user_ = result.user;
        if (!flow->refreshToken.empty())
            store_->set(kEntry, Json{{"issuer", flow->endpoints.issuer},
                                     {"clientId", flow->config.webClientId},
                                     {"refreshToken", flow->refreshToken}}
                                    .dump());
    }
    // Resolved last, so that whoever waits on the task already finds the user and the stored token
    // in place.
    flow->task.resolve(std::move(result));
}

void GoogleSignIn::cancel() {
    if (flow_) finish(flow_, SignInResult::canceled());
}

namespace {
// What the redirect's code buys, on a lane.
LaneTask<SignInResult> exchange(GoogleSignIn::Flow& f, std::string code, std::string redirect);
}  // namespace

SignInTask GoogleSignIn::signIn() {
    if (flow_) finish(flow_, SignInResult::canceled());  // a new sign-in replaces the old
    auto flow = std::make_shared<Flow>();
    flow->config = configuration();
    SignInTask task = flow->task;
    // For configuration errors, before flow_ is set: no lookup or browser starts. An earlier
    // sign-in has already been canceled by then.
    auto fail = [&](StatusCode code, std::string message) {
        flow->done = true;
        task.resolveFromWorker(SignInResult::failed(code, std::move(message)));
        return task;
    };
    if (flow->config.useGameSignIn)
        return fail(StatusCode::DeveloperError,
                    "games sign-in is not available on this platform; the games service signs "
                    "in by itself");
    if (flow->config.webClientId.empty())
        return fail(StatusCode::DeveloperError, "no web client id is configured");
    // The three values guard different steps. The verifier stays here until the exchange and only
    // its hash goes into the URL; the state is compared when the redirect arrives; the nonce must
    // come back inside the ID token.
    flow->verifier = randomText(48);
    flow->state = randomText(16);
    flow->nonce = randomText(16);
    flow_ = flow;
    std::weak_ptr<int> alive = alive_;
    // Discovery may use the network, so it runs on a lane and the rest is posted back. postFor()
    // is given the weak `alive` pointer because `this` may be gone by then.
    HttpClient::shared().post([this, flow, alive]() -> LaneTask<> {
        std::string why;
        auto ep = co_await discover(why);
        qe::MainThread::postFor(alive, [this, flow, ep, why] {
            // The sign-in may have been canceled or replaced during discovery; without this check
            // a browser would open for an attempt that is already settled.
            if (flow->done) return;
            if (!ep) return finish(flow, SignInResult::failed(StatusCode::NetworkError, why));
            flow->endpoints = *ep;
            std::weak_ptr<Flow> weak = flow;
            std::weak_ptr<int> alive = alive_;
            try {
                // The listener comes before the URL because the redirect address is obtained from
                // it, and before the browser so that it is there when the provider redirects.
                flow->listener = std::make_unique<LoopbackListener>(
                    kCallbackPath, [this, weak, alive](const LoopbackListener::Query& q) {
                        return redirected(weak, alive, q);
                    });
            } catch (const std::exception& e) {
                return finish(flow, SignInResult::failed(StatusCode::InternalError, e.what()));
            }
            flow->redirectUri = flow->listener->redirectUri();
            // The "openid" scope is what makes the provider return an ID token, which userFrom()
            // requires; email and profile only add claims to it.
            std::string scope = "openid";
            if (flow->config.requestEmail) scope += " email";
            if (flow->config.requestProfile) scope += " profile";
            // An endpoint may already carry a query, in which case the parameters are joined with
            // "&" instead of "?".
            std::string url =
                flow->endpoints.authorization +
                (flow->endpoints.authorization.find('?') == std::string::npos ? "?" : "&") +
                qe::Web::formEncode({{"response_type", "code"},
                                     {"client_id", flow->config.webClientId},
                                     {"redirect_uri", flow->redirectUri},
                                     {"scope", scope},
                                     {"state", flow->state},
                                     {"nonce", flow->nonce},
                                     {"code_challenge", challengeOf(flow->verifier)},
                                     {"code_challenge_method", "S256"},
                                     {"prompt", "select_account"}});
            if (!openBrowser(url))
                return finish(flow, SignInResult::failed(StatusCode::InternalError,
                                                         "the browser could not be opened"));
            // The player may close the browser and never come back.
            double limit = double(qe::Settings::number("GoogleSignIn.TimeoutSeconds", 300));
            // Unscaled time, so a paused or slowed game does not stretch the wait. With the
            // default of 300, a sign-in reaching this point at 12 s gives up at 312 s.
            double until = qe::Time::unscaledTimeExact() + limit;
            // The lambda takes its values as parameters, not captures: parameters are copied into
            // the coroutine's frame, whereas captures would die with the temporary lambda at the
            // first suspension.
            qe::Routines::start(
                alive_, this,
                [](GoogleSignIn* self, std::shared_ptr<Flow> f, double until) -> qe::Routine {
                    // A named awaitable: g++ 12 frees a braced temporary in co_await twice.
                    qe::WaitUntil answered{[f, until] {
                        return f->done || f->claimed || qe::Time::unscaledTimeExact() >= until;
                    }};
                    co_await answered;
                    // Once the redirect has claimed the flow, the exchange is responsible for
                    // finishing it, however long it takes, so the timeout must not cancel it.
                    if (!f->done && !f->claimed) {
                        qe::Log::info("Google sign-in: no answer from the browser in time");
                        self->finish(f, SignInResult::canceled());
                    }
                }(this, flow, until));
        });
    });
    return task;
}

LoopbackListener::Page GoogleSignIn::redirected(std::weak_ptr<Flow> weak, std::weak_ptr<int> alive,
                                                const LoopbackListener::Query& q) {
    // Title and text are pasted into the HTML as they stand, so pass fixed strings and never
    // values from the query.
    auto page = [](int status, const std::string& title, const std::string& text) {
        return LoopbackListener::Page{
            status, "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
                        "</title></head><body style=\"font-family:sans-serif;text-align:center;"
                        "margin-top:3em\"><h1>" +
                        title + "</h1><p>" + text + "</p></body></html>"};
    };
    auto flow = weak.lock();
    auto get = [&](const char* k) {
        auto it = q.find(k);
        return it == q.end() ? std::string() : it->second;
    };
    // Only the browser we sent knows the state: anything else is not our sign-in.
    if (!flow || get("state") != flow->state)
        return page(400, "Quillomar", "This sign-in is not the one the game started.");
    // exchange() returns the old value, so only the first matching redirect continues. A reloaded
    // page gets the closing message and the code is not redeemed twice. A redirect carrying an
    // error claims the flow as well.
    if (flow->claimed.exchange(true))
        return page(200, "Quillomar", "The sign-in is done; you can close this window.");
    if (!get("error").empty() || get("code").empty()) {
        // Three outcomes: "access_denied" means the player declined and becomes Canceled; another
        // error is a fault that names it; no error and no code is a fault saying "no code".
        bool denied = get("error") == "access_denied";
        std::string error = get("error");
        qe::MainThread::postFor(alive, [this, flow, denied, error] {
            finish(flow, denied ? SignInResult::canceled()
                                : SignInResult::failed(StatusCode::Error,
                                                       "the provider answered " +
                                                           (error.empty() ? "no code" : error)));
        });
        return page(200, "Quillomar", "The sign-in was not completed; go back to the game.");
    }
    // Counted as network work before the browser's page returns, so a settled frame after it
    // waits for the exchange.
    std::string code = get("code");
    // The token request has to repeat the redirect address of the authorization request, so the
    // one stored with the flow is used.
    std::string redirect = flow->redirectUri;
    // The captured `flow` keeps the Flow alive for the reference that exchange() holds across its
    // network wait. Only the posted step touches `this`, guarded by `alive`.
    HttpClient::shared().post([this, flow, alive, code, redirect]() -> LaneTask<> {
        SignInResult r = co_await exchange(*flow, code, redirect);
        qe::MainThread::postFor(alive, [this, flow, r] { finish(flow, r); });
    });
    return page(200, "Quillomar",
                "You are signed in. You can close this window and go back to "
                "the game.");
}

namespace {
// Turns a token reply into a user after checking that the ID token was meant for this client,
// issuer and attempt. Both the code exchange and the silent refresh use it; the refresh passes an
// empty nonce, which skips that comparison since no authorization request was made.
SignInResult userFrom(const Json& reply, const Configuration& config, const Endpoints& ep,
                      const std::string& nonce) {
    std::string idToken = text(reply, "id_token");
    Json c = claimsOf(idToken);
    if (!c.is_object())
        return SignInResult::failed(StatusCode::Error, "the provider sent no ID token");
    // The audience claim may be one string or an array of them. For an array text() returns an
    // empty string, and the loop looks for the client id among the members.
    bool audience = text(c, "aud") == config.webClientId;
    if (c.contains("aud") && c["aud"].is_array())
        for (auto& a : c["aud"])
            if (a.is_string() && a.get<std::string>() == config.webClientId) audience = true;
    std::string iss = text(c, "iss");
    // Google's ID tokens may name the issuer without the scheme, so that one spelling is accepted,
    // and only when Google is the configured issuer.
    bool issuer = iss == ep.issuer ||
                  (ep.issuer == "https://accounts.google.com" && iss == "accounts.google.com");
    if (!audience || !issuer || (!nonce.empty() && text(c, "nonce") != nonce))
        return SignInResult::failed(StatusCode::Error,
                                    "the ID token is not for this sign-in of this game");
    User u;
    u.userId = text(c, "sub");
    u.displayName = text(c, "name");
    if (config.requestEmail) u.email = text(c, "email");
    u.imageUrl = text(c, "picture");
    if (config.requestIdToken) u.idToken = idToken;
    return SignInResult::ok(u);
}

LaneTask<SignInResult> exchange(GoogleSignIn::Flow& f, std::string code, std::string redirect) {
    qe::Web::Fields fields = {{"grant_type", "authorization_code"},
                              {"code", code},
                              {"redirect_uri", redirect},
                              {"client_id", f.config.webClientId},
                              {"code_verifier", f.verifier}};
    std::string secret = qe::Settings::text("GoogleSignIn.ClientSecret");
    if (!secret.empty()) fields.emplace_back("client_secret", secret);
    HttpResponse r = co_await postForm(f.endpoints.token, fields);
    if (r.status != 200) co_return tokenFailure(r, false);
    Json j = Json::parse(r.body, nullptr, false);
    if (!j.is_object())
        co_return SignInResult::failed(StatusCode::Error, "the provider's reply is not JSON");
    SignInResult result = userFrom(j, f.config, f.endpoints, f.nonce);
    // Left on the flow for finish() to store on the main thread. It is set only after the ID token
    // passed its checks, and stays empty if the provider sent none, in which case nothing is
    // written to the store.
    if (result.isCompleted()) f.refreshToken = text(j, "refresh_token");
    co_return result;
}
}  // namespace

// Redeems the stored refresh token without a browser or a Flow, so cancel() does not affect it and
// it does not replace a running signIn().
SignInTask GoogleSignIn::signInSilently() {
    SignInTask task;
    Configuration config = configuration();
    auto saved = store_->get(kEntry);
    Json j = saved ? Json::parse(*saved, nullptr, false) : Json();
    std::string refresh = j.is_object() ? text(j, "refreshToken") : "";
    // The saved token belongs to one issuer and one client id. If either setting has changed
    // since, it is not sent, and the player is asked to sign in as if nothing were stored.
    if (refresh.empty() || text(j, "issuer") != issuerSetting() ||
        text(j, "clientId") != config.webClientId) {
        task.resolveFromWorker(SignInResult::failed(StatusCode::SignInRequired,
                                                    "no account has signed in on this device"));
        return task;
    }
    std::weak_ptr<int> alive = alive_;
    HttpClient::shared().post([this, task, config, refresh, alive]() -> LaneTask<> {
        std::string why;
        auto ep = co_await discover(why);
        SignInResult r;
        std::string rotated;
        if (!ep) {
            r = SignInResult::failed(StatusCode::NetworkError, why);
        } else {
            qe::Web::Fields fields = {{"grant_type", "refresh_token"},
                                      {"refresh_token", refresh},
                                      {"client_id", config.webClientId}};
            std::string secret = qe::Settings::text("GoogleSignIn.ClientSecret");
            if (!secret.empty()) fields.emplace_back("client_secret", secret);
            HttpResponse res = co_await postForm(ep->token, fields);
            // The reply stays null unless the status is 200, so an error body can supply neither a
            // user nor a replacement token below.
            Json reply = res.status == 200 ? Json::parse(res.body, nullptr, false) : Json();
            r = res.status != 200    ? tokenFailure(res, true)
                : !reply.is_object() ? SignInResult::failed(StatusCode::Error, "not JSON")
                                     : userFrom(reply, config, *ep, "");
            if (reply.is_object()) rotated = text(reply, "refresh_token");
        }
        qe::MainThread::postFor(alive, [this, task, r, rotated, refresh, config] {
            if (r.isCompleted()) {
                user_ = r.user;
                // A provider may hand out a new refresh token with each use and retire the old
                // one, so a different one must be saved or the next silent sign-in would present a
                // stale token.
                if (!rotated.empty() && rotated != refresh)
                    store_->set(kEntry, Json{{"issuer", issuerSetting()},
                                             {"clientId", config.webClientId},
                                             {"refreshToken", rotated}}
                                            .dump());
            } else if (r.isFaulted() && r.innerErrors[0].status == StatusCode::SignInRequired) {
                store_->remove(kEntry);  // the grant is gone at the provider
            }
            task.resolve(r);
        });
    });
    return task;
}

// Purely local: the provider is not told. Finishing the running flow first marks it done, so an
// exchange still in progress cannot bring the user or the entry back.
void GoogleSignIn::signOut() {
    if (flow_) finish(flow_, SignInResult::canceled());
    user_.reset();
    store_->remove(kEntry);
}

void GoogleSignIn::disconnect() {
    // Read before signOut(), which deletes the entry and with it the token to be revoked.
    auto saved = store_->get(kEntry);
    signOut();
    Json j = saved ? Json::parse(*saved, nullptr, false) : Json();
    std::string refresh = j.is_object() ? text(j, "refreshToken") : "";
    if (refresh.empty()) return;
    // Captures only the token and not `this`, so the revocation can proceed after the object is
    // gone. The local sign-out has already happened and does not depend on the provider's answer.
    HttpClient::shared().post([refresh]() -> LaneTask<> {
        std::string why;
        auto ep = co_await discover(why);
        if (!ep || ep->revocation.empty()) co_return;
        qe::Web::Fields fields = {{"token", refresh}};
        HttpResponse r = co_await postForm(ep->revocation, fields);
        if (r.status != 200)
            qe::Log::warning("Google sign-in: the provider did not confirm the revocation");
    });
}

namespace {
[[maybe_unused]] const bool kKeys =
    qe::Settings::declare({"GoogleSignIn.Issuer", "GoogleSignIn.AuthorizationEndpoint",
                           "GoogleSignIn.TokenEndpoint", "GoogleSignIn.RevocationEndpoint",
                           "GoogleSignIn.ClientSecret", "GoogleSignIn.TimeoutSeconds"});
// Both constants exist for their initialisers, which run at static initialisation. On a process
// reset the browser is cleared separately, because resetDefaultInstance() leaves it in place and a
// test's replacement would otherwise carry over.
[[maybe_unused]] const bool kReset =
    qe::ProcessState::onReset(qe::ResetStage::Services, "google sign-in", [] {
        GoogleSignIn::resetDefaultInstance();
        GoogleSignIn::setBrowser(nullptr);
    });
}  // namespace

}  // namespace quillo::googlesignin
