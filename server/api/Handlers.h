#pragma once
// The service's handlers by area: each parses the request, authenticates the caller, asks the
// area's rules in core/ and answers, holding only what its area uses. api/Routes.cpp binds them
// to the routes. Handlers keep no state between requests beyond the store, so several instances
// can share one store.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/api/PushHub.h"
#include "server/auth/Tokens.h"
#include "server/core/Accounts.h"
#include "server/core/Config.h"
#include "server/core/Geo.h"
#include "server/core/Identity.h"
#include "server/core/IdentityProvider.h"
#include "server/core/Mailer.h"
#include "server/core/Result.h"
#include "server/net/HttpMessage.h"
#include "server/store/Store.h"
#include "server/util/Json.h"

namespace quillo::server::http {
class HttpServer;
}

namespace quillo::server::api {

using Req = http::Request;
using Res = http::Response;

// Who calls with an account's ID token: its claims, and its session (live, or refused).
class Callers {
  public:
    Callers(const accounts::Sessions& sessions, Store& store)
        : sessions_(sessions), store_(store) {}
    using Caller = accounts::Caller;
    std::optional<Caller> authenticate(const Req&, Res&);
    // The token's claims alone (401 sent when they do not hold).
    std::optional<IdClaims> claims(const Req&, Res&);
    // False with 401 sent when the session has ended.
    bool live(const std::optional<SessionRecord>& session, const IdClaims& claims, Res&);

  private:
    const accounts::Sessions& sessions_;
    Store& store_;
};

// Sign-up, sign-in, tokens, profile, password and the account mails with their pages.
class AccountHandlers {
  public:
    // `csrfKey` signs the deletion page's form tokens.
    AccountHandlers(const ServerConfig& config, accounts::Accounts& accounts, Callers& callers,
                    const std::string& baseUrl, std::string csrfKey)
        : config_(config),
          accounts_(accounts),
          callers_(callers),
          baseUrl_(baseUrl),
          csrfKey_(std::move(csrfKey)) {}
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
    // The account and everything kept about it (a recent sign-in first), and a copy of it all.
    void deleteAccount(const Req&, Res&);
    void exportData(const Req&, Res&);
    // DeletionPage.cpp: the web page that deletes an account without the game (sign in,
    // confirm, done), in English and Turkish.
    void deletionPage(const Req&, Res&);
    void deletionStep(const Req&, Res&);

  private:
    const ServerConfig& config_;
    accounts::Accounts& accounts_;
    Callers& callers_;
    const std::string& baseUrl_;
    std::string csrfKey_;
};

// Sign-in with other providers (an OpenID Connect ID token, a phone number proven by an SMS
// code) and linking either to the signed-in account.
class IdentityHandlers {
  public:
    IdentityHandlers(const ServerConfig& config, Callers& callers, identity::Providers& providers)
        : config_(config), callers_(callers), providers_(providers) {}
    void googleSignIn(const Req&, Res&);
    void phoneSend(const Req&, Res&);
    void phoneVerify(const Req&, Res&);
    void link(const Req&, Res&);

  private:
    const ServerConfig& config_;
    Callers& callers_;
    identity::Providers& providers_;
};

// The development identity provider under /v1/devidp: authorization code flow with PKCE (S256
// only) for native apps, redirecting only to loopback addresses.
class DevIdpHandlers {
  public:
    DevIdpHandlers(const ServerConfig& config, idp::Provider& provider)
        : config_(config), provider_(provider) {}
    void discovery(const Req&, Res&);
    void jwks(const Req&, Res&);
    void authorizePage(const Req&, Res&);
    void authorize(const Req&, Res&);
    void token(const Req&, Res&);
    void revoke(const Req&, Res&);
    void userInfo(const Req&, Res&);
    void avatar(const Req&, Res&);

  private:
    const ServerConfig& config_;
    idp::Provider& provider_;
};

// The JSON tree: a player's own record and the shared record-holder entry.
class TreeHandlers {
  public:
    TreeHandlers(const ServerConfig& config, Store& store, Callers& callers)
        : config_(config), store_(store), callers_(callers) {}
    void get(const Req&, Res&);
    void put(const Req&, Res&);

  private:
    const ServerConfig& config_;
    Store& store_;
    Callers& callers_;
};

// Remote configuration, form reports, geolocation and the pages the game opens.
class InfoHandlers {
  public:
    InfoHandlers(const ServerConfig& config, Store& store)
        : config_(config),
          store_(store),
          geo_(config.geoDatabase, config.geoDatabaseV6, config.localGeo) {}
    void config(const Req&, Res&);
    void postForm(const Req&, Res&);
    void geo(const Req&, Res&);
    void privacyPage(const Req&, Res&);
    void appPage(const Req&, Res&);
    void promoCampaign(const Req&, Res&);
    void promoImage(const Req&, Res&);

  private:
    const ServerConfig& config_;
    Store& store_;
    GeoLocator geo_;
};

// Push messaging: device registration, topic subscriptions and the message stream.
class MessagingHandlers {
  public:
    MessagingHandlers(const ServerConfig& config, Store& store, Callers& callers)
        : config_(config), store_(store), callers_(callers), hub_(store, config) {}
    void registerDevice(const Req&, Res&);
    void device(const Req&, Res&);
    void topic(const Req&, Res&);
    void stream(const Req&, Res&);
    // The signed-in account (its ID token) takes the device of its installation (the device
    // token in the body), so deleting the account removes the device with its topics.
    void claim(const Req&, Res&);
    const messaging::PushHub& hub() const { return hub_; }

  private:
    std::optional<MessagingDevice> authenticate(const Req&, Res&);
    std::optional<MessagingDevice> deviceOf(std::string_view token, Res&);

    const ServerConfig& config_;
    Store& store_;
    Callers& callers_;
    messaging::PushHub hub_;
};

// What an operator's tools ask: whether the process serves (/healthz), whether its store answers
// (/readyz), and the metrics (/metrics, only for the configured addresses or with the token).
class HealthHandlers {
  public:
    HealthHandlers(const ServerConfig& config, Store& store, const MessagingHandlers& messaging)
        : config_(config), store_(store), messaging_(messaging) {}
    // The network side whose requests the metrics count; set before serving.
    void setNetwork(const http::HttpServer* network) { network_ = network; }
    void healthz(const Req&, Res&);
    void readyz(const Req&, Res&);
    void metrics(const Req&, Res&);

  private:
    bool mayReadMetrics(const Req&) const;

    const ServerConfig& config_;
    Store& store_;
    const MessagingHandlers& messaging_;
    const http::HttpServer* network_ = nullptr;
};

// Games service: device players with their own sign-in, leaderboards and achievements.
class GamesHandlers {
  public:
    // `signer` has its own key, so account and games tokens never stand in for each other.
    GamesHandlers(const ServerConfig& config, Store& store, Callers& callers,
                  std::string signingKey)
        : config_(config), store_(store), callers_(callers), signer_(std::move(signingKey)) {}
    void createPlayer(const Req&, Res&);
    void token(const Req&, Res&);
    void me(const Req&, Res&);
    void rename(const Req&, Res&);
    void submitScore(const Req&, Res&);
    void topScores(const Req&, Res&);
    void myScore(const Req&, Res&);
    void achievements(const Req&, Res&);
    void reportProgress(const Req&, Res&);
    // The signed-in account (its ID token) takes the games player of its installation (the
    // games token in the body), so deleting the account removes the player with its scores.
    void claim(const Req&, Res&);

  private:
    std::optional<GamesPlayer> authenticate(const Req&, Res&);
    std::optional<GamesPlayer> playerOf(std::string_view token, Res&);
    Json tokenFor(const GamesPlayer& player);
    // Scores and progress count together per address.
    std::optional<Refusal> admitWrite(const Req&);

    const ServerConfig& config_;
    Store& store_;
    Callers& callers_;
    TokenSigner signer_;
};

// House ads: requests filled with a creative (or not), the creatives' bytes, and what happened
// to a served ad.
class AdsHandlers {
  public:
    AdsHandlers(const ServerConfig& config, Store& store) : config_(config), store_(store) {}
    void request(const Req&, Res&);
    void creative(const Req&, Res&);
    void event(const Req&, Res&);

  private:
    const ServerConfig& config_;
    Store& store_;
};

}  // namespace quillo::server::api
