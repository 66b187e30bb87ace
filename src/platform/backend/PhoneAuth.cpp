#include "platform/backend/PhoneAuth.h"

#include "engine/core/MainThread.h"
#include "engine/core/Routine.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Reply.h"

namespace quillo::backend {

Credential GoogleAuthProvider::getCredential(const std::string& idToken,
                                             const std::string& accessToken) {
    return googleCredential(idToken, accessToken);
}

PhoneAuthProvider PhoneAuthProvider::getInstance(Auth& auth) {
    // The provider holds only a pointer, so the Auth must outlive its use. A request already sent
    // captures neither of them, so a temporary provider is fine.
    return PhoneAuthProvider(auth);
}

Credential PhoneAuthProvider::getCredential(const std::string& verificationId,
                                            const std::string& code) {
    Credential c;
    c.provider = "phone";
    c.verificationId = verificationId;
    c.code = code;
    return c;
}

namespace {
// Runs once the time-out has passed, on the main thread, in unscaled time like the SMS it
// stands for (a paused game still gets its code).
// `self` keeps the routine's owner alive while no screen owns it.
qe::Routine autoRetrievalTimeOut(std::shared_ptr<PhoneAuthHandlers> h, std::string id,
                                 float seconds, std::shared_ptr<int> self) {
    (void)self;
    co_await qe::WaitRealtime(seconds);
    if (h->codeAutoRetrievalTimeOut) h->codeAutoRetrievalTimeOut(id);
}
}  // namespace

void PhoneAuthProvider::verifyPhoneNumber(const PhoneAuthOptions& options,
                                          PhoneAuthHandlers handlers) {
    auto h = std::make_shared<PhoneAuthHandlers>(std::move(handlers));
    HttpRequest req;
    req.method = "POST";
    req.url = auth_->baseUrl() + "/v1/auth/phone/send";
    req.body = Json{{"phoneNumber", options.phoneNumber}}.dump();
    if (!auth_->languageCode().empty())
        req.headers.push_back("Accept-Language: " + auth_->languageCode());
    std::string number = options.phoneNumber;
    float seconds = float(options.autoRetrievalTimeoutMs) / 1000.0f;
    std::weak_ptr<const void> owner = options.owner;
    bool owned = options.owner.lock() != nullptr;
    HttpClient::shared().send(std::move(req), [h, number, seconds, owner, owned](HttpResponse r) {
        qe::MainThread::post([h, number, seconds, owner, owned, r = std::move(r)] {
            if (owned && owner.expired()) return;  // the screen that asked is gone
            Json j = r.status == 200 ? Json::parse(r.body, nullptr, false) : Json();
            std::string id = j.is_object() ? replyText(j, "verificationId") : "";
            if (id.empty()) {
                auto failure = r.status == 200
                                   ? BackendResult<Unit>::failed(
                                         "BAD_REPLY", "the backend's reply was not understood")
                                   : failureOf<Unit>(r);
                if (h->verificationFailed) h->verificationFailed(failure.error, failure.code);
                return;
            }
            if (h->codeSent) h->codeSent(id, ForceResendingToken{number});
            // Nothing reads the SMS on this platform: the time-out always comes.
            auto keep = std::make_shared<int>(0);
            std::weak_ptr<const void> routineOwner =
                owned ? owner : std::weak_ptr<const void>(keep);
            qe::Routines::start(routineOwner, keep.get(),
                                autoRetrievalTimeOut(h, id, seconds, keep));
        });
    });
}

}  // namespace quillo::backend
