#include "server/core/Identity.h"

#include "server/auth/Crypto.h"
#include "server/core/Accounts.h"
#include "server/util/Json.h"
#include "server/util/Text.h"

namespace quillo::server::identity {

namespace {
constexpr const char* kPhoneCodeKind = "phoneSignIn";
}  // namespace

bool validE164(const std::string& n) {
    if (n.size() < 8 || n.size() > 16 || n[0] != '+' || n[1] < '1' || n[1] > '9') return false;
    for (size_t i = 2; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9') return false;
    return true;
}

void takeProfile(UserRecord& u, const IdentityClaims& c) {
    if (u.displayName.empty() && codePoints(c.name) <= accounts::kMaxDisplayNameChars)
        u.displayName = c.name;
    if (u.photoUrl.empty() && c.picture.size() <= accounts::kMaxPhotoUrl &&
        (c.picture.rfind("https://", 0) == 0 || c.picture.rfind("http://", 0) == 0))
        u.photoUrl = c.picture;
}

IdTokens::IdTokens(const ServerConfig& config, idp::SigningKey& devKey,
                   const std::string& publicBase)
    : config_(config),
      devKey_(devKey),
      publicBase_(publicBase),
      jwks_(
          [this](const std::string& url, int64_t& cacheSeconds) -> std::optional<std::string> {
              // Our own provider's keys are at hand; asking ourselves over HTTP could wait on a
              // worker that is busy asking.
              if (devIdp() && url == devIssuer() + "/jwks")
                  return Json{{"keys", Json::array({devKey_.get().publicJwk()})}}.dump();
              return jwt::httpGet(url, cacheSeconds);
          },
          [this] { return config_.now(); }, config_.jwksMinRefreshSeconds),
      verifier_(jwks_, [this] { return config_.now(); }) {}

std::string IdTokens::discoveredJwks(const std::string& issuer) {
    int64_t now = config_.now();
    {
        std::lock_guard lock(discoveryMutex_);
        auto it = discovered_.find(issuer);
        if (it != discovered_.end() && now - it->second.first < 3600) return it->second.second;
    }
    int64_t ignored = 0;
    auto doc = jwt::httpGet(issuer + "/.well-known/openid-configuration", ignored);
    Json j = doc ? Json::parse(*doc, nullptr, false) : Json();
    std::string url = j.is_object() ? j.value("jwks_uri", "") : "";
    if (url.empty()) return {};
    std::lock_guard lock(discoveryMutex_);
    discovered_[issuer] = {now, url};
    return url;
}

std::optional<TokenIssuer> IdTokens::issuer() {
    TokenIssuer t;
    if (!config_.googleIssuer.empty()) {
        t.issuer = config_.googleIssuer;
        // Google writes its issuer both ways.
        if (t.issuer == "https://accounts.google.com") t.alsoAccepted = {"accounts.google.com"};
        t.audiences = config_.googleClientIds;
        t.jwksUrl =
            config_.googleJwksUrl.empty() ? discoveredJwks(t.issuer) : config_.googleJwksUrl;
    } else if (devIdp()) {
        t.issuer = devIssuer();
        t.jwksUrl = devIssuer() + "/jwks";
        t.audiences =
            config_.googleClientIds.empty() ? config_.devIdpClients : config_.googleClientIds;
    } else {
        return std::nullopt;
    }
    return t;
}

IdTokens::Checked IdTokens::check(const std::string& token) {
    auto iss = issuer();
    if (!iss)
        return {std::nullopt, 400, "OPERATION_NOT_ALLOWED", "Google sign-in is not set up here"};
    if (iss->jwksUrl.empty())
        return {std::nullopt, 503, "ISSUER_UNREACHABLE", "the issuer's keys could not be found"};
    IdTokenCheck check = verifier_.verify(token, *iss);
    if (!check.claims)
        return {std::nullopt, check.code == "MISSING_ID_TOKEN" ? 400 : 401, check.code,
                check.message};
    return {std::move(check.claims)};
}

std::string PhoneCodes::secret(const std::string& verificationId, const std::string& code) const {
    std::string mac = crypto::hmacSha256(codeKey_, verificationId + ":" + code);
    return crypto::sha256Hex(mac);
}

std::optional<std::string> PhoneCodes::send(const std::string& number, const std::string& address,
                                            const std::string& language, int64_t& retryAt) {
    int64_t now = config_.now();
    Admission a =
        store_.admitAttempt({{"sms-number:" + number, 3600, config_.smsPerNumberPerHour},
                             {"sms-address:" + address, 3600, config_.smsPerAddressPerHour}},
                            now);
    if (!a.admitted) {
        retryAt = a.retryAt;
        return std::nullopt;
    }
    std::string verificationId = crypto::randomToken(24);
    std::string code = crypto::randomDigits(6);
    // A new code voids the number's earlier one.
    store_.putCode(crypto::sha256Hex(verificationId),
                   {number, kPhoneCodeKind, "", secret(verificationId, code),
                    config_.phoneCodeTries, now + config_.phoneCodeSeconds});
    mailer_.sendSms(language, number, code);
    return verificationId;
}

PhoneCodes::Checked PhoneCodes::check(const std::string& id, const std::string& code) {
    if (id.empty() || id.size() > 128)
        return {std::nullopt, "INVALID_VERIFICATION_ID", "the verification id is not valid"};
    bool sixDigits = code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
    if (!sixDigits) return {std::nullopt, "INVALID_VERIFICATION_CODE", "the code has 6 digits"};
    OneTimeCode c;
    switch (store_.checkCode(crypto::sha256Hex(id), kPhoneCodeKind, secret(id, code), config_.now(),
                             &c)) {
        case CodeCheck::matched:
            return {c.owner};
        case CodeCheck::wrong:
            return {std::nullopt, "INVALID_VERIFICATION_CODE", "the code is wrong"};
        case CodeCheck::spent:
            break;
    }
    return {std::nullopt, "SESSION_EXPIRED",
            "the code has expired or was used up; ask for a new one"};
}

}  // namespace quillo::server::identity
