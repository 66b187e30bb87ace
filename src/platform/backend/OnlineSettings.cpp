#include "platform/backend/OnlineSettings.h"

#include "engine/core/Settings.h"

namespace quillo::backend {

std::map<std::string, std::string> onlineSettingsFor(const std::string& baseUrl) {
    return {
        {"BackendUrl", baseUrl},
        {"ProbeUrl", baseUrl + "/v1/ping"},
        {"GeoLookupUrl", baseUrl + "/v1/geo"},
        {"PrivacyPolicyUrl", baseUrl + "/v1/privacy"},
        {"UpdateUrl", baseUrl + "/v1/app"},
        {"BASE_URL", baseUrl + "/v1/forms/ticket"},
        {"BASE_URL_Email", baseUrl + "/v1/forms/email"},
        // Google sign-in through the backend's development identity provider, unless the
        // settings name Google's (GoogleSignIn.Issuer=https://accounts.google.com).
        {"GoogleSignIn.Issuer", baseUrl + "/v1/devidp"},
    };
}

void applyOnlineDefaults(const std::string& baseUrl) {
    for (auto& [k, v] : onlineSettingsFor(baseUrl)) qe::Settings::setDefault(k, v);
}

namespace {
// The declaration runs while this constant is initialized. It names the same keys as
// onlineSettingsFor(), so a key added there needs adding here too.
[[maybe_unused]] const bool kKeys =
    qe::Settings::declare({"BackendUrl", "ProbeUrl", "GeoLookupUrl", "PrivacyPolicyUrl",
                           "UpdateUrl", "BASE_URL", "BASE_URL_Email", "GoogleSignIn.Issuer"});
}  // namespace

}  // namespace quillo::backend
