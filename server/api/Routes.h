#pragma once
// The service under /v1 and the web build under /play/: what the handlers share (the store,
// the signing keys, the mailer) and the one table of their routes.
#include <memory>
#include <string>

#include "server/api/Handlers.h"
#include "server/api/WebApp.h"
#include "server/core/Config.h"
#include "server/core/Housekeeping.h"
#include "server/net/Router.h"
#include "server/store/Store.h"

namespace quillo::server::api {

class Routes {
  public:
    Routes(ServerConfig config, Store& store);
    ~Routes();
    Routes(const Routes&) = delete;
    Routes& operator=(const Routes&) = delete;

    void install(http::Router& router);
    // The address the service is reached at, for mail links and the development provider's
    // issuer (Backend.PublicUrl wins); set before serving.
    void setBaseUrl(std::string url);
    // The network side serving the routes, whose requests the metrics count.
    void setNetwork(const http::HttpServer* network) { health_.setNetwork(network); }
    const ServerConfig& config() const { return config_; }

  private:
    ServerConfig config_;
    Store& store_;
    std::string baseUrl_, publicBase_;
    Housekeeping housekeeping_;
    TokenSigner signer_;
    Mailer mailer_;
    accounts::Sessions sessions_;
    Callers callers_;
    idp::SigningKey devKey_;
    identity::IdTokens idTokens_;
    identity::PhoneCodes phone_;
    accounts::Accounts accountRules_;
    identity::Providers providers_;
    idp::Provider devIdpRules_;
    AccountHandlers accounts_;
    IdentityHandlers identity_;
    DevIdpHandlers devIdp_;
    TreeHandlers tree_;
    InfoHandlers info_;
    GamesHandlers games_;
    AdsHandlers ads_;
    MessagingHandlers messaging_;
    HealthHandlers health_;
    WebAppHandlers webApp_;
};

}  // namespace quillo::server::api
