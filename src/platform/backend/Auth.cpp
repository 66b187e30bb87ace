#include "platform/backend/Auth.h"

#include <chrono>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "platform/backend/Reply.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/l10n/L10n.h"

namespace quillo::backend {

namespace {
// One store entry holds both the refresh token and the user; under another name, sessions already
// saved would not be found.
const char* kSessionEntry = "QuillomarSession";

std::unique_ptr<Auth>& defaultSlot() {
    static std::unique_ptr<Auth> auth;
    return auth;
}

// A failure whose text or code holds one of the secrets sent keeps only what is known to be
// free of them: the service may be another one than ours, or a proxy that echoes requests.
template <class T>
BackendResult<T> withoutSecrets(BackendResult<T> r, const std::vector<std::string>& secrets,
                                int status) {
    auto holds = [&](const std::string& text) {
        // Credentials leave the fields of the other kind empty, and an empty string is found in
        // every text, so without the skip every failure would be masked.
        for (const std::string& s : secrets)
            if (!s.empty() && text.find(s) != std::string::npos) return true;
        return false;
    };
    // The code is cleaned before the text because the replacement text quotes it: a leaking code
    // at status 400 becomes HTTP_400, and only then may it appear in the error.
    if (holds(r.code)) r.code = "HTTP_" + std::to_string(status);
    if (holds(r.error)) r.error = "The backend refused the request (" + r.code + ")";
    return r;
}

}  // namespace

Credential googleCredential(const std::string& idToken, const std::string& accessToken) {
    return {"google.com", idToken, accessToken};
}

// Token state, shared with the workers that refresh it.
struct Auth::Shared {
    // Guards the tokens, the expiry, the generation and the unsaved flag. It is held only for
    // short copies and updates, not during a network call.
    std::mutex m;
    std::string idToken;
    std::string refreshToken;
    // In seconds on the same clock as now(); 0 while no ID token is held.
    int64_t idExpiresAt = 0;
    uint64_t generation = 0;  // changes at every sign-in and sign-out
    bool unsaved = false;     // the refresh token rotated since the session was saved
    std::function<int64_t()> clock;
    std::string fixedBaseUrl;

    int64_t now() const { return clock ? clock() : systemNow(); }

    // One refresh at a time: the service replaces the refresh token at each use, so two
    // requests refreshing together would send one token twice, which ends the session.
    std::mutex refreshing;

    // On a worker: a fresh ID token in place of `stale`, or empty when the session is gone
    // (lost is then set) or the service is unreachable. A token another request fetched while
    // this one waited is taken as it is.
    LaneTask<std::string> refresh(HttpClient& http, std::string base, uint64_t gen,
                                  std::string stale, bool& lost) {
        std::lock_guard one(refreshing);
        std::string refreshToken;
        {
            std::lock_guard lock(m);
            if (generation != gen || this->refreshToken.empty()) co_return std::string();
            if (!idToken.empty() && idToken != stale && now() < idExpiresAt - 30) co_return idToken;
            refreshToken = this->refreshToken;
        }
        HttpRequest req;
        req.method = "POST";
        req.url = base + "/v1/auth/token";
        req.body = Json{{"refreshToken", refreshToken}}.dump();
        HttpResponse r = co_await http.request(req);
        if (r.status == 401) lost = true;
        if (r.status != 200) co_return std::string();
        Json j = Json::parse(r.body, nullptr, false);
        std::string token = j.is_object() ? replyText(j, "idToken") : "";
        if (token.empty()) co_return std::string();
        // The service replaces the refresh token at each use; the old one must not be sent again.
        std::string rotated = replyText(j, "refreshToken");
        std::lock_guard lock(m);
        if (generation == gen) {
            idToken = token;
            if (!rotated.empty() && rotated != this->refreshToken) {
                this->refreshToken = rotated;
                unsaved = true;
            }
            idExpiresAt = now() + (j.contains("expiresIn") && j["expiresIn"].is_number_integer()
                                       ? j["expiresIn"].get<int64_t>()
                                       : 3600);
        }
        co_return token;
    }
};

Auth& Auth::defaultInstance() {
    auto& slot = defaultSlot();
    // Created at first use, and again at the first use after a reset. A reset destroys the object,
    // so a reference obtained before it must not be kept.
    if (!slot) slot = std::make_unique<Auth>();
    return *slot;
}

void Auth::resetDefaultInstance() {
    defaultSlot().reset();
}

// Restores the saved session without waiting for the network. An entry that does not parse or
// lacks the refresh token or the user is passed over, and the player starts signed out.
Auth::Auth(AuthOptions options) : shared_(std::make_shared<Shared>()) {
    shared_->clock = std::move(options.clock);
    shared_->fixedBaseUrl = options.baseUrl;
    store_ =
        options.credentials ? options.credentials : credentials::CredentialStore::defaultStore();
    // A saved session makes the user signed in at once; the service confirms it in the background.
    auto saved = store_->get(kSessionEntry);
    if (!saved) return;
    Json j = Json::parse(*saved, nullptr, false);
    if (!j.is_object() || replyText(j, "refreshToken").empty() || !j.contains("user")) return;
    // No lock is needed yet, as no worker has seen this block. The ID token stays empty, which
    // makes the first authorized request refresh before it is sent.
    shared_->refreshToken = replyText(j, "refreshToken");
    setUserFrom(j["user"]);
    // Posted rather than called, because nobody can have added a handler while the constructor
    // still runs.
    qe::MainThread::postFor(alive_, [this] { fireStateChanged(); });
    HttpRequest probe;
    probe.url = baseUrl() + "/v1/auth/me";
    authorizedRequest(probe, [this, alive = std::weak_ptr<int>(alive_)](HttpResponse r) {
        if (r.status != 200) return;  // a lost session is handled by authorizedRequest
        // With exceptions switched off, malformed text gives a discarded value, which the object
        // test then rejects.
        Json me = Json::parse(r.body, nullptr, false);
        if (!me.is_object()) return;
        qe::MainThread::postFor(alive, [this, me] {
            // The player may have signed out or changed accounts since the probe was sent; the
            // reply counts only for the same uid.
            if (!user_ || replyText(me, "uid") != user_->uid) return;
            setUserFrom(me);
            saveSession();
        });
    });
}

Auth::~Auth() = default;

std::string Auth::baseUrl() const {
    // The setting is read at each call, so a change applies to the next request. All trailing
    // slashes go, since the routes begin with one.
    std::string url =
        shared_->fixedBaseUrl.empty() ? qe::Settings::text("BackendUrl") : shared_->fixedBaseUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

int Auth::addStateChanged(std::function<void()> handler) {
    // Ids start at 1 and rise without reuse, so an old id cannot remove a newer handler. The map's
    // order also makes handlers run in the order they were added.
    int id = nextHandler_++;
    handlers_[id] = std::move(handler);
    return id;
}

void Auth::removeStateChanged(int id) {
    handlers_.erase(id);
}

void Auth::fireStateChanged() {
    auto copy = handlers_;  // a handler may unsubscribe
    // The lookup in the live map skips a handler that an earlier one has just removed. One added
    // during the round waits for the next event.
    for (auto& [id, fn] : copy)
        if (handlers_.count(id)) fn();
}

// Replaces the whole user rather than merging, so the JSON must describe the full account.
void Auth::setUserFrom(const Json& j) {
    User u;
    u.uid = replyText(j, "uid");
    u.email = replyText(j, "email");
    u.displayName = replyText(j, "displayName");
    u.photoUrl = replyText(j, "photoUrl");
    u.phoneNumber = replyText(j, "phoneNumber");
    u.providerId = replyText(j, "providerId");
    // Only a JSON boolean true counts; the text "true" or the number 1 leaves the address
    // unverified.
    u.emailVerified = j.contains("emailVerified") && j["emailVerified"].is_boolean() &&
                      j["emailVerified"].get<bool>();
    user_ = u;
}

void Auth::saveSession() {
    // The entry pairs a token with its user, so nothing is written while signed out. The ID token
    // is left out, being short-lived and obtainable from the refresh token.
    if (!user_) return;
    std::string refresh;
    {
        std::lock_guard lock(shared_->m);
        refresh = shared_->refreshToken;
    }
    Json user = {{"uid", user_->uid},
                 {"email", user_->email},
                 {"displayName", user_->displayName},
                 {"photoUrl", user_->photoUrl},
                 {"phoneNumber", user_->phoneNumber},
                 {"providerId", user_->providerId},
                 {"emailVerified", user_->emailVerified}};
    store_->set(kSessionEntry, Json{{"refreshToken", refresh}, {"user", user}}.dump());
}

// Installs the tokens and user of a successful reply and saves them. It fires no event; the caller
// decides whether the account really changed.
void Auth::acceptSession(const Json& reply) {
    {
        std::lock_guard lock(shared_->m);
        // Makes a refresh still running for the earlier session discard its result instead of
        // storing it over these tokens.
        shared_->generation++;
        shared_->idToken = replyText(reply, "idToken");
        std::string refresh = replyText(reply, "refreshToken");
        // A reply without a refresh token keeps the present one.
        if (!refresh.empty()) shared_->refreshToken = refresh;
        int64_t expiresIn = reply.contains("expiresIn") && reply["expiresIn"].is_number_integer()
                                ? reply["expiresIn"].get<int64_t>()
                                : 3600;
        shared_->idExpiresAt = shared_->now() + expiresIn;
    }
    // The lock has to be released by now: saveSession takes the same mutex, which is not
    // recursive, and would deadlock.
    setUserFrom(reply);
    saveSession();
}

// Forgets the session in memory and in the store. Callers fire the event themselves, after this
// has finished, so that handlers see no user.
void Auth::endSession() {
    {
        std::lock_guard lock(shared_->m);
        shared_->generation++;
        shared_->idToken.clear();
        shared_->refreshToken.clear();
        shared_->idExpiresAt = 0;
    }
    user_.reset();
    store_->remove(kSessionEntry);
}

void Auth::authorizedRequest(HttpRequest req, std::function<void(HttpResponse)> onWorker,
                             bool ordered) {
    if (!language_.empty()) req.headers.push_back("Accept-Language: " + language_);
    std::string base = baseUrl();
    auto shared = shared_;
    std::weak_ptr<int> alive = alive_;
    auto& lane = ordered ? HttpClient::ordered() : HttpClient::shared();
    lane.post([this, shared, base, alive, req = std::move(req), onWorker = std::move(onWorker),
               &lane]() mutable -> LaneTask<> {
        auto& http = lane;
        std::string token, refresh;
        int64_t expires;
        uint64_t gen;
        {
            std::lock_guard lock(shared->m);
            token = shared->idToken;
            refresh = shared->refreshToken;
            expires = shared->idExpiresAt;
            gen = shared->generation;
        }
        bool lost = false;
        if (!refresh.empty() && (token.empty() || shared->now() >= expires - 30))
            token = co_await shared->refresh(http, base, gen, token, lost);
        auto withToken = [&] {
            HttpRequest r = req;
            if (!token.empty()) r.headers.push_back("Authorization: Bearer " + token);
            return r;
        };
        HttpResponse res;
        HttpRequest sent;  // named: g++ 12 frees some temporaries of a co_await twice
        if (!lost) {
            sent = withToken();
            res = co_await http.request(sent);
        }
        if (!lost && res.status == 401 && !refresh.empty() &&
            res.body.find("TOKEN_EXPIRED") != std::string::npos) {
            token = co_await shared->refresh(http, base, gen, token, lost);
            if (!lost) {
                sent = withToken();
                res = co_await http.request(sent);
            }
        }
        bool save = false;
        {
            std::lock_guard lock(shared->m);
            std::swap(save, shared->unsaved);
        }
        if (save)
            qe::MainThread::postFor(alive, [this, gen] {
                if (shared_->generation == gen) saveSession();
            });
        if (lost) {
            res.status = 401;
            res.body = Json{{"error",
                             {{"code", "SESSION_ENDED"},
                              {"message", "the sign-in has ended; sign in again"}}}}
                           .dump();
            qe::MainThread::postFor(alive, [this, gen] {
                if (shared_->generation != gen || !user_) return;
                qe::Log::warning("The saved sign-in is no longer valid; signed out");
                endSession();
                fireStateChanged();
            });
        }
        onWorker(std::move(res));
    });
}

// Shared path of the calls that start a session. It bypasses authorizedRequest, since no token
// exists or matters yet.
Task<User> Auth::signInCall(const std::string& route, Json body, std::vector<std::string> secrets) {
    Task<User> task;
    HttpRequest req;
    req.method = "POST";
    req.url = baseUrl() + route;
    req.body = body.dump();
    if (!language_.empty()) req.headers.push_back("Accept-Language: " + language_);
    std::weak_ptr<int> alive = alive_;
    HttpClient::shared().send(
        std::move(req), [this, task, alive, secrets = std::move(secrets)](HttpResponse r) {
            // Posted without a tie to alive, so the task is resolved even when this Auth is gone.
            qe::MainThread::post([this, task, alive, r = std::move(r), secrets] {
                if (r.status != 200)
                    return task.resolve(withoutSecrets(failureOf<User>(r), secrets, r.status));
                Json j = Json::parse(r.body, nullptr, false);
                if (!j.is_object() || replyText(j, "idToken").empty())
                    return task.resolve(BackendResult<User>::failed(
                        "BAD_REPLY", "The backend's reply was not understood"));
                // From here on members are touched, so a destroyed Auth must be ruled out first.
                if (alive.expired()) return task.resolve(BackendResult<User>::canceled());
                // Compared before acceptSession overwrites the user. Signing in again to the same
                // account renews the tokens without an event.
                bool changed = !user_ || user_->uid != replyText(j, "uid");
                acceptSession(j);
                task.resolve(BackendResult<User>::ok(*user_));
                if (changed) fireStateChanged();
            });
        });
    return task;
}

Task<User> Auth::createUserWithEmailAndPasswordAsync(const std::string& email,
                                                     const std::string& password) {
    return signInCall("/v1/auth/signUp", {{"email", email}, {"password", password}}, {password});
}

Task<User> Auth::signInWithEmailAndPasswordAsync(const std::string& email,
                                                 const std::string& password) {
    return signInCall("/v1/auth/signIn", {{"email", email}, {"password", password}}, {password});
}

namespace {
// The request body that proves a credential, or null for an unknown kind.
Json credentialBody(const Credential& c) {
    if (c.provider == "google.com") return {{"idToken", c.idToken}, {"accessToken", c.accessToken}};
    if (c.provider == "phone") return {{"verificationId", c.verificationId}, {"code", c.code}};
    return nullptr;
}
}  // namespace

Task<User> Auth::signInWithCredentialAsync(const Credential& c) {
    Json body = credentialBody(c);
    if (body.is_null()) {
        Task<User> task;
        task.resolveFromWorker(
            BackendResult<User>::failed("INVALID_CREDENTIAL", "the credential is empty"));
        return task;
    }
    // The null check leaves only two kinds, so whatever is not a phone credential is a Google one
    // here.
    return signInCall(c.provider == "phone" ? "/v1/auth/phone/verify" : "/v1/auth/google", body,
                      {c.idToken, c.accessToken, c.verificationId, c.code});
}

Task<User> Auth::linkWithCredentialAsync(const Credential& credential) {
    Task<User> task;
    Json body = credentialBody(credential);
    if (body.is_null()) {
        task.resolveFromWorker(
            BackendResult<User>::failed("INVALID_CREDENTIAL", "the credential is empty"));
        return task;
    }
    // The callback updates the user before the call's own task is resolved, so the continuation
    // below can return the already linked account.
    authorizedCall("/v1/auth/link", body, [this](const Json& j) {
        if (!user_ || replyText(j, "uid") != user_->uid) return;
        setUserFrom(j);
        saveSession();
    }).then([this, task, alive = std::weak_ptr<int>(alive_)](const BackendResult<Unit>& r) {
        if (alive.expired()) return task.resolve(BackendResult<User>::canceled());
        if (!r.isCompleted()) return task.resolve(BackendResult<User>::from(r));
        // A sign-out while the request was running leaves no user to return, although the link
        // itself succeeded.
        if (!user_)
            return task.resolve(BackendResult<User>::failed("NO_CURRENT_USER", "signed out"));
        task.resolve(BackendResult<User>::ok(*user_));
    });
    return task;
}

void Auth::signOut() {
    std::string refresh, token;
    {
        std::lock_guard lock(shared_->m);
        // Copied first, because endSession wipes both, and the service needs them to end its side.
        refresh = shared_->refreshToken;
        token = shared_->idToken;
    }
    bool wasSignedIn = user_.has_value();
    // The local sign-out comes before the request and does not depend on it, so it also works
    // offline.
    endSession();
    if (!refresh.empty()) {
        // Ends the session on the service too; the outcome does not matter here.
        HttpRequest req;
        req.method = "POST";
        req.url = baseUrl() + "/v1/auth/signOut";
        req.body = Json{{"refreshToken", refresh}}.dump();
        if (!token.empty()) req.headers.push_back("Authorization: Bearer " + token);
        HttpClient::shared().send(std::move(req), [](HttpResponse) {});
    }
    if (wasSignedIn) fireStateChanged();
}

Task<Unit> Auth::authorizedCall(const std::string& route, Json body,
                                std::function<void(const Json&)> onSuccess) {
    Task<Unit> task;
    if (!user_) {
        // Fails through the main-thread queue, so the caller has its task in hand before the
        // result arrives, as with a real request.
        qe::MainThread::post([task] {
            task.resolve(BackendResult<Unit>::failed("NO_CURRENT_USER", "No user is signed in"));
        });
        return task;
    }
    HttpRequest req;
    req.method = "POST";
    req.url = baseUrl() + route;
    req.body = body.dump();
    std::weak_ptr<int> alive = alive_;
    authorizedRequest(std::move(req), [task, alive, onSuccess](HttpResponse r) {
        qe::MainThread::post([task, alive, onSuccess, r = std::move(r)] {
            if (r.status != 200) return task.resolve(failureOf<Unit>(r));
            Json j = Json::parse(r.body, nullptr, false);
            // Runs before the task is resolved, so awaiting code sees the updated user. A reply
            // that is no JSON object reaches the callback as an empty one.
            if (!alive.expired() && onSuccess) onSuccess(j.is_object() ? j : Json::object());
            task.resolve(BackendResult<Unit>::ok({}));
        });
    });
    return task;
}

Task<Unit> Auth::updateUserProfileAsync(const UserProfile& profile) {
    Json body = Json::object();
    // Only fields that are set are sent: an unset one stays unchanged on the service, while a set
    // but empty text is passed on.
    if (profile.displayName) body["displayName"] = *profile.displayName;
    if (profile.photoUrl) body["photoUrl"] = *profile.photoUrl;
    return authorizedCall("/v1/auth/update", body, [this](const Json& j) {
        if (!user_ || replyText(j, "uid") != user_->uid) return;
        setUserFrom(j);
        saveSession();
    });
}

Task<Unit> Auth::updatePasswordAsync(const std::string& newPassword) {
    // Remembers the session that asked. If the player signs out or in before the reply, its tokens
    // must not be installed over the newer state.
    uint64_t gen = shared_->generation;
    return authorizedCall("/v1/auth/update", {{"password", newPassword}},
                          [this, gen](const Json& j) {
                              // The service ended every session and gave this device a new one.
                              if (!user_ || shared_->generation != gen) return;
                              acceptSession(j);
                          });
}

Task<Unit> Auth::reauthenticateAsync(const std::string& email, const std::string& password) {
    return authorizedCall("/v1/auth/reauthenticate", {{"email", email}, {"password", password}},
                          [this](const Json& j) {
                              // Workers read these fields, hence the lock. The refresh token and
                              // generation stay, so the session continues and nothing has to be
                              // saved.
                              std::lock_guard lock(shared_->m);
                              shared_->idToken = replyText(j, "idToken");
                              shared_->idExpiresAt =
                                  shared_->now() +
                                  (j.contains("expiresIn") && j["expiresIn"].is_number_integer()
                                       ? j["expiresIn"].get<int64_t>()
                                       : 3600);
                          });
}

Task<Unit> Auth::deleteUserAsync() {
    uint64_t gen = shared_->generation;
    return authorizedCall("/v1/auth/delete", Json::object(), [this, gen](const Json&) {
        // Every session of the account is gone on the service; this one follows.
        if (!user_ || shared_->generation != gen) return;
        endSession();
        fireStateChanged();
    });
}

Task<Unit> Auth::sendPasswordResetEmailAsync(const std::string& email) {
    Task<Unit> task;
    HttpRequest req;
    req.method = "POST";
    req.url = baseUrl() + "/v1/auth/sendReset";
    req.body = Json{{"email", email}}.dump();
    if (!language_.empty()) req.headers.push_back("Accept-Language: " + language_);
    // Needs no signed-in user, so it goes out without a token.
    HttpClient::shared().send(std::move(req), [task](HttpResponse r) {
        task.resolveFromWorker(r.status == 200 ? BackendResult<Unit>::ok({}) : failureOf<Unit>(r));
    });
    return task;
}

Task<Unit> Auth::sendEmailVerificationAsync() {
    return authorizedCall("/v1/auth/sendVerification", Json::object(), nullptr);
}

void Auth::useAppLanguage() {
    // Set before the call below, so that request already names the new language.
    language_ = qe::L10n::language();
    // The account keeps it, so a mail asked for without a language (a reset from another
    // device, a later run) is written in it too.
    if (user_) authorizedCall("/v1/auth/update", {{"language", language_}}, nullptr);
}

namespace {
// The variable exists for its initializer, which registers the reset during static initialization.
[[maybe_unused]] const bool kReset = qe::ProcessState::onReset(
    qe::ResetStage::Services, "auth", [] { Auth::resetDefaultInstance(); });
}  // namespace

}  // namespace quillo::backend
