#include "server/core/IdentityProvider.h"

#include <stdexcept>

#include "server/core/Accounts.h"
#include "server/util/Text.h"

namespace quillo::server::idp {

Added addTestAccount(IdpStore& store, const std::string& email, const std::string& password,
                     const std::string& name, crypto::PasswordCost cost, int64_t now) {
    Added out;
    IdpAccount& acc = out.account;
    acc.email = lower(email);
    if (acc.email.find('@') == std::string::npos || !validUtf8(acc.email) || acc.email.size() > 254)
        return out.why = "not an e-mail address", out;
    if (std::string why = accounts::passwordProblem(password); !why.empty())
        return out.why = why, out;
    if (!validUtf8(name) || codePoints(name) > 256) return out.why = "the name is not valid", out;
    acc.displayName = name;
    crypto::init();
    acc.subject = crypto::randomDigits(21);
    acc.passwordHash = crypto::hashPassword(password, cost);
    acc.createdAt = now;
    if (!store.createIdpAccount(acc)) {
        out.why = "a test account with this e-mail exists";
        out.taken = true;
    }
    return out;
}

const jwt::RsaKey& SigningKey::get() {
    std::call_once(once_, [this] {
        if (store_.servesManyHosts()) {
            std::string pem = store_.sharedKey("dev-idp-rsa", jwt::RsaKey::generate().privatePem());
            auto key = jwt::RsaKey::fromPrivatePem(pem);
            if (!key) throw std::runtime_error("store: the development provider's key is damaged");
            key_ = std::make_unique<jwt::RsaKey>(std::move(*key));
            return;
        }
        key_ =
            std::make_unique<jwt::RsaKey>(jwt::RsaKey::loadOrCreate(dataDir_ + "/devidp-key.pem"));
    });
    return *key_;
}

}  // namespace quillo::server::idp
