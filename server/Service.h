#pragma once
// The HTTP/JSON service under /v1. Handlers keep no state between requests beyond the store, so
// several instances can share one store.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/Config.h"
#include "server/Geo.h"
#include "server/HttpMessage.h"
#include "server/IdTokens.h"
#include "server/JsonTree.h"
#include "server/Jwt.h"
#include "server/Mailer.h"
#include "server/Store.h"
#include "server/Tokens.h"

namespace quillo::server {

namespace http {
class Router;
}
namespace messaging {
class PushHub;
}

class Service {
  public:
    Service(ServerConfig config, Store& store);
    ~Service();
    void install(http::Router& router);
    void setBaseUrl(std::string url) { baseUrl_ = std::move(url); }
    const ServerConfig& config() const { return config_; }

    struct Caller {
        std::string uid;
        std::string sid;
        int64_t authTime = 0;
    };

  private:
    using Req = http::Request;
    using Res = http::Response;

    // auth
    void signUp(const Req&, Res&);
    void signIn(const Req&, Res&);
    void refresh(const Req&, Res&);
    void me(const Req&, Res&);
    void update(const Req&, Res&);
    void reauthenticate(const Req&, Res&);
    void signOut(const Req&, Res&);
    void sendReset(const Req&, Res&);
    void sendVerification(const Req&, Res&);
    void resetPassword(const Req&, Res&);
    void verifyEmail(const Req&, Res&);
    void actionPage(const Req&, Res&);
    // other sign-in providers: Google's ID tokens, phone numbers, linking
    void googleSignIn(const Req&, Res&);
    void phoneSend(const Req&, Res&);
    void phoneVerify(const Req&, Res&);
    void link(const Req&, Res&);
    // the development identity provider
    void idpDiscovery(const Req&, Res&);
    void idpJwks(const Req&, Res&);
    void idpAuthorizePage(const Req&, Res&);
    void idpAuthorize(const Req&, Res&);
    void idpToken(const Req&, Res&);
    void idpRevoke(const Req&, Res&);
    void idpUserInfo(const Req&, Res&);
    void idpAvatar(const Req&, Res&);
    // database
    void dbGet(const Req&, Res&);
    void dbPut(const Req&, Res&);
    // the rest
    void getConfig(const Req&, Res&);
    void postForm(const Req&, Res&);
    void geo(const Req&, Res&);
    // pages for the browser, and cross-promotion
    void privacyPage(const Req&, Res&);
    void appPage(const Req&, Res&);
    void promoCampaign(const Req&, Res&);
    void promoImage(const Req&, Res&);
    // push messaging
    void messagingRegister(const Req&, Res&);
    void messagingDevice(const Req&, Res&);
    void messagingTopic(const Req&, Res&);
    void messagingStream(const Req&, Res&);
    std::optional<MessagingDevice> authenticateDevice(const Req&, Res&);
    // games service
    void gamesCreatePlayer(const Req&, Res&);
    void gamesToken(const Req&, Res&);
    void gamesMe(const Req&, Res&);
    void gamesSubmitScore(const Req&, Res&);
    void gamesTopScores(const Req&, Res&);
    void gamesMyScore(const Req&, Res&);
    void gamesAchievements(const Req&, Res&);
    void gamesReportProgress(const Req&, Res&);
    // house ads
    void adsRequest(const Req&, Res&);
    void adsCreative(const Req&, Res&);
    void adsEvent(const Req&, Res&);
    std::optional<GamesPlayer> authenticateGamesPlayer(const Req&, Res&);
    Json gamesTokenFor(const GamesPlayer& player);

    std::optional<Caller> authenticate(const Req&, Res&);
    // authenticate in two halves: the ID token's claims, and its session (live, or refused).
    std::optional<IdClaims> tokenClaims(const Req&, Res&);
    bool sessionLive(const std::optional<SessionRecord>& session, const IdClaims& claims, Res& res);
    // The verified claims of body's "idToken", or nullopt with the refusal sent.
    std::optional<IdentityClaims> checkIdToken(const Json& body, Res&);
    // The number that body's ("verificationId", "code") proves, or nullopt with the refusal sent.
    std::optional<std::string> checkPhoneCode(const Json& body, Res&);
    std::string phoneSecret(const std::string& verificationId, const std::string& code) const;
    // The issuer whose ID tokens sign players in; nullopt when there is none.
    std::optional<TokenIssuer> tokenIssuer();
    std::string discoveredJwks(const std::string& issuer);
    bool devIdp() const { return config_.devIdentityProvider.value_or(false); }
    std::string devIssuer() const;
    std::string publicBase() const {
        return config_.publicUrl.empty() ? baseUrl_ : config_.publicUrl;
    }
    Json issueSession(const UserRecord& user, Res& res);
    Json tokensFor(const SessionRecord& s, const UserRecord& user);
    std::string callerAddress(const Req&) const;
    // Counts a sign-in attempt before the password is checked; refused (429 sent) while the
    // account and address must wait. The keys it counted under, for settleSignIn.
    // `scope` keeps the counters of other sign-ins (the development provider's) apart.
    std::optional<std::vector<std::string>> admitSignIn(const std::string& email,
                                                        const std::string& address, Res&,
                                                        const std::string& scope = "signin");
    // The password was right: the attempt is not counted as a guess.
    void settleSignIn(const std::vector<std::string>& keys);
    // Reset and verification mails per account and address; false (429 sent) when refused.
    bool admitMail(const std::string& email, const std::string& address, Res&);
    // Answers 429 with the wait until retryAt.
    void tooMany(Res&, int64_t retryAt, const std::string& code, const std::string& what);
    // Removes what has expired, at most every housekeepingSeconds, in whichever request comes.
    void housekeepIfDue();
    void housekeep(int64_t now);
    std::optional<std::vector<std::string>> dbPath(const Req&, Res&);
    std::string hashPassword(const std::string& password) const;
    std::string newRefreshToken(const std::string& sid) const;

    ServerConfig config_;
    Store& store_;
    TokenSigner signer_;
    // Its own key, so account and games tokens never stand in for each other.
    TokenSigner gamesSigner_;
    GeoLocator geo_;
    Mailer mailer_;
    std::string baseUrl_;

    std::atomic<int64_t> nextHousekeeping_{0};

    // Keys phone-code hashes, so a stolen table cannot be searched through the million codes.
    std::string codeKey_;
    // The development provider's signing key, made or read on first use.
    const jwt::RsaKey& devKey();
    std::once_flag devKeyOnce_;
    std::unique_ptr<jwt::RsaKey> devKey_;
    jwt::JwksCache jwks_;
    IdTokenVerifier verifier_;
    std::mutex discoveryMutex_;
    std::map<std::string, std::pair<int64_t, std::string>> discovered_;  // issuer -> when, jwks
    std::unique_ptr<messaging::PushHub> push_;
};

Json userJson(const UserRecord& u);

}  // namespace quillo::server
