#include "server/auth/IdTokens.h"

#include <algorithm>

namespace quillo::server {

namespace {
IdTokenCheck refused(std::string code, std::string message) {
    return {std::nullopt, std::move(code), std::move(message)};
}

std::string text(const jwt::Json& j, const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Google has sent email_verified as a boolean and as the text "true".
bool truth(const jwt::Json& j, const char* k) {
    auto it = j.find(k);
    if (it == j.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return it->is_string() && it->get<std::string>() == "true";
}
}  // namespace

IdTokenCheck IdTokenVerifier::verify(const std::string& token, const TokenIssuer& issuer) const {
    if (token.empty()) return refused("MISSING_ID_TOKEN", "'idToken' is required");
    auto parsed = jwt::parse(token);
    if (!parsed) return refused("INVALID_ID_TOKEN", "the ID token is malformed");
    // Only RS256: "none", HMAC with the public key as secret and the like are refused outright.
    if (text(parsed->header, "alg") != "RS256")
        return refused("INVALID_ID_TOKEN", "the ID token is not signed with RS256");
    std::string kid = text(parsed->header, "kid");
    if (kid.empty() || kid.size() > 256)
        return refused("INVALID_ID_TOKEN", "the ID token names no signing key");
    auto key = keys_.key(issuer.jwksUrl, kid);
    if (!key) return refused("INVALID_ID_TOKEN", "the ID token's signing key is not the issuer's");
    if (!key->verify(parsed->signingInput, parsed->signature))
        return refused("INVALID_ID_TOKEN", "the ID token's signature does not check");

    const jwt::Json& p = parsed->payload;
    std::string iss = text(p, "iss");
    bool issuerOk =
        !iss.empty() &&
        (iss == issuer.issuer || std::find(issuer.alsoAccepted.begin(), issuer.alsoAccepted.end(),
                                           iss) != issuer.alsoAccepted.end());
    if (!issuerOk) return refused("INVALID_ID_TOKEN", "the ID token is from another issuer");

    // aud is one client id or a list of them; with a list, azp names the one it was for.
    std::vector<std::string> aud;
    if (p.contains("aud") && p["aud"].is_string()) aud.push_back(p["aud"]);
    if (p.contains("aud") && p["aud"].is_array())
        for (auto& a : p["aud"])
            if (a.is_string()) aud.push_back(a);
    auto ours = [&](const std::string& id) {
        return std::find(issuer.audiences.begin(), issuer.audiences.end(), id) !=
               issuer.audiences.end();
    };
    bool audienceOk = std::any_of(aud.begin(), aud.end(), ours);
    if (aud.size() > 1 && p.contains("azp")) audienceOk = ours(text(p, "azp"));
    if (!audienceOk) return refused("INVALID_ID_TOKEN", "the ID token is for another client");

    if (!p.contains("exp") || !p["exp"].is_number() || !p.contains("iat") || !p["iat"].is_number())
        return refused("INVALID_ID_TOKEN", "the ID token has no times");
    int64_t now = clock_();
    if (p["exp"].get<double>() <= double(now - skew_))
        return refused("ID_TOKEN_EXPIRED", "the ID token has expired");
    if (p["iat"].get<double>() > double(now + skew_))
        return refused("INVALID_ID_TOKEN", "the ID token was issued in the future");

    IdentityClaims c;
    c.issuer = issuer.issuer;
    c.subject = text(p, "sub");
    if (c.subject.empty() || c.subject.size() > 255)
        return refused("INVALID_ID_TOKEN", "the ID token names no subject");
    c.email = text(p, "email");
    c.emailVerified = !c.email.empty() && truth(p, "email_verified");
    c.name = text(p, "name");
    c.picture = text(p, "picture");
    return {c, {}, {}};
}

}  // namespace quillo::server
