#pragma once
// The service's settings. Keys (for `--set` and the game's settings) are "Backend.<Name>", e.g.
// Backend.PasswordOpsLimit=1. Unknown keys are ignored; a malformed number is an error.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillo::server {

struct ServerConfig {
    // argon2id cost of new password hashes: OWASP's minimum (19 MiB, 2 passes, 1 lane) by
    // default; raise it where the hardware allows.
    unsigned long long passwordOpsLimit = 2;
    size_t passwordMemLimit = 19u << 20;
    // Hashes computed at once, each holding its memory cost (0: one per CPU the process may use).
    int passwordHashesAtOnce = 0;

    int64_t idTokenSeconds = 3600;
    int64_t refreshTokenSeconds = 60LL * 24 * 3600;
    // A password change needs a sign-in at most this old.
    int64_t recentSignInSeconds = 300;
    int64_t actionCodeSeconds = 3600;
    // A refresh token just replaced still answers for this long (a reply lost on the way).
    int64_t refreshGraceSeconds = 30;

    // Sign-in guessing: per account and address, a few free attempts, then each waits twice as
    // long as the one before; a far higher ceiling per account (from anywhere) and per address
    // (every account behind one carrier NAT). Counts start again after the window.
    int signInFreeFailures = 3;
    int64_t signInFirstDelaySeconds = 2;
    int64_t signInMaxDelaySeconds = 900;
    int signInMaxFailuresPerAccount = 100;
    int signInMaxFailuresPerAddress = 1000;
    int64_t signInFailureWindowSeconds = 3600;

    // Accounts made with a password per address within an hour (0: no limit).
    int signUpsPerAddressPerHour = 30;

    // Reset and verification mails per account and per address within an hour.
    int mailsPerAccountPerHour = 5;
    int mailsPerAddressPerHour = 30;

    // Form posts: a row's names and values, posts per address and minute, all rows together.
    size_t formMaxRowBytes = 8192;
    int formPostsPerAddressPerMinute = 60;
    int64_t formQuotaBytes = 64LL << 20;

    // Expired sessions, codes and counters, and mails delivered longer ago than outboxKeepSeconds,
    // are removed every housekeepingSeconds.
    int64_t housekeepingSeconds = 600;
    int64_t outboxKeepSeconds = 86400;
    // A message that nothing delivers (no SMTP server, no SMS gateway) keeps its text and code
    // this long in the outbox, for a developer to read.
    int64_t outboxTextSeconds = 900;

    size_t maxBodyBytes = 256 * 1024;
    int maxJsonDepth = 32;
    size_t maxNodeBytes = 256 * 1024;
    // What one document (a player's record) may hold besides its bytes: members and values.
    size_t maxDocumentNodes = 4096;
    size_t maxSegmentBytes = 256;
    size_t maxPathSegments = 32;

    // Remote-configuration fetches per caller address and minute (0: unlimited), and per device
    // (the game's installation id) within a window, counted in the store (0: unlimited).
    int configFetchesPerMinute = 600;
    int configFetchesPerDevice = 30;
    int64_t configFetchWindowSeconds = 3600;

    // Push messaging: how often the hub looks for new messages, the keep-alive line of an idle
    // stream, how long messages are kept, and device registrations per address and hour.
    int messagingPollMillis = 250;
    int64_t messagingHeartbeatSeconds = 15;
    int64_t messageKeepSeconds = 28LL * 86400;
    int messagingRegistrationsPerAddressPerHour = 120;

    // Writes without an account, per caller address: games players made (an hour), scores and
    // achievement progress, ad requests, ad events and topic changes (a minute); 0: no limit.
    // Recorded ad requests and events are kept adRecordsKeepSeconds; a device holds at most
    // messagingTopicsPerDevice topics.
    int gamesPlayersPerAddressPerHour = 30;
    int gamesWritesPerAddressPerMinute = 120;
    int adRequestsPerAddressPerMinute = 30;
    int adEventsPerAddressPerMinute = 120;
    int messagingTopicChangesPerAddressPerMinute = 120;
    int64_t adRecordsKeepSeconds = 7LL * 86400;
    int messagingTopicsPerDevice = 32;

    // Geolocation answer for loopback and private callers.
    std::map<std::string, std::string> localGeo = {
        {"status", "success"}, {"country", "Local"}, {"countryCode", "XX"}, {"region", ""},
        {"city", ""},          {"continent", ""},    {"lat", "0"},          {"lon", "0"},
    };
    std::string geoDatabase = "/usr/share/GeoIP/GeoIP.dat";
    std::string geoDatabaseV6 = "/usr/share/GeoIP/GeoIPv6.dat";
    // Take the caller's address from X-Forwarded-For, as added by the nearest of the trusted
    // proxies; connections from other peers are never taken at their word.
    bool trustForwardedFor = false;
    std::vector<std::string> trustedProxies = {"127.0.0.1", "::1"};

    // House ads: the share of requests filled ("always", "never" or a rate 0..1) unless the
    // operator set one in the store, the seconds a viewer watches before the reward, and the
    // folder whose GIFs a new store starts with.
    std::string adFill = "always";
    int64_t adWatchSeconds = 10;
    std::string adCreativesDir = QUILLO_HOUSE_ADS_DIR;
    // JSON file of the remote-configuration values a new store starts with
    // ({"key": {"type": "boolean", "value": "true"}, …}); empty for none.
    std::string configSeedFile;

    // The game's web build, served under /play/ (empty: not served).
    std::string webRoot;

    // Token signing key: base64url text; empty means the key file in the data directory.
    std::string tokenKey;
    std::string dataDir = ".";
    // The store of an embedded server; empty: SQLite in the data directory.
    std::string storeUrl;
    bool fullSync = true;

    // Outgoing mail: smtp://HOST:PORT (STARTTLS required once a password is sent) or
    // smtps://HOST:PORT (TLS from the start); empty keeps mails in the outbox only. The password
    // may come from a file only its owner can read (smtpPasswordFile, read by apply()).
    std::string smtpUrl;
    std::string smtpFrom = "no-reply@quillomar.invalid";
    std::string smtpUser;
    std::string smtpPassword;
    std::string smtpCaFile;  // the CA that signed the server's certificate; empty: the system's
    // A failed delivery is tried again after smtpRetrySeconds, doubling up to
    // smtpMaxRetrySeconds, until the mail is smtpGiveUpSeconds old (an SMS: phoneCodeSeconds).
    int64_t smtpRetrySeconds = 30;
    int64_t smtpMaxRetrySeconds = 900;
    int64_t smtpGiveUpSeconds = 3600;
    // How often the outbox is looked at for mails due (others' and retries); a new mail of this
    // instance goes at once.
    int outboxPollMillis = 1000;
    // Address put into mail links.
    std::string publicUrl;

    // Sign-in with an OpenID Connect provider's ID token (Google's): its issuer, the client ids
    // its tokens may be for, and its key set (empty: from the issuer's discovery document).
    // With no issuer and the development provider on, the development provider is the issuer.
    std::string googleIssuer;
    std::vector<std::string> googleClientIds;
    // Other audiences a token may name beside ours (a companion service of the same project);
    // a token naming any audience beyond these and ours is refused.
    std::vector<std::string> googleTrustedAudiences;
    std::string googleJwksUrl;
    // The key set is fetched again for an unknown key id at most this often.
    int64_t jwksMinRefreshSeconds = 60;
    // The development identity provider under /v1/devidp (test accounts made with the admin
    // command). Unset: on in the embedded backend, off in a deployed one.
    std::optional<bool> devIdentityProvider;
    // Client ids it serves, each redirecting only to a loopback address.
    std::vector<std::string> devIdpClients = {"quillomar-game", "quillomar-console"};
    int64_t devIdpCodeSeconds = 120;
    int64_t devIdpRefreshSeconds = 30LL * 24 * 3600;

    // Phone verification: codes of 6 digits, valid this long, a few wrong tries each; codes
    // asked for per number and per address within an hour.
    int64_t phoneCodeSeconds = 300;
    int phoneCodeTries = 3;
    int smsPerNumberPerHour = 5;
    int smsPerAddressPerHour = 20;
    // An HTTP SMS gateway: the URL ({to} and {text} replaced, URL-encoded) gets a POST of
    // {"to","text"} with "Authorization: Bearer <secret>". Empty: the outbox only.
    std::string smsGatewayUrl;
    std::string smsGatewaySecret;

    // Route handlers run on `threads` workers, connections on `networkThreads`; 0 sizes them
    // from the CPUs this process may use (affinity mask and cgroup quota).
    int threads = 0;
    int networkThreads = 0;
    int workerThreads() const;
    int networkThreadCount() const;
    // Handlers that run at once outside marked waits (the worker pool's limit).
    int runningHandlers() const;
    // Store connections reading at once; 0: two per CPU (at most one per worker). For
    // PostgreSQL it sizes the whole pool, which writes use too; 0: sixteen per CPU, 16 to 64.
    int storeReaders = 0;
    int readerCount() const;
    int storeConnections(const std::string& storeUrl) const;

    // Connection limits. A refused request is answered at once with its status.
    int keepAliveSeconds = 60;  // idle time between requests
    int headSeconds = 10;       // to receive a whole request head
    int bodySeconds = 30;       // to receive a whole body
    int writeSeconds = 30;      // for the peer to take each part of a reply
    size_t maxHeaderCount = 100;
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxUriBytes = 8 * 1024;
    // Every address is limited, loopback too; with trustForwardedFor a trusted proxy's clients
    // are counted by their forwarded address instead, a request at a time. unlimitedAddresses
    // are exempt from this and from the write rates; unset: none (the embedded backend exempts
    // loopback, its own player).
    int maxConnectionsPerAddress = 256;
    std::optional<std::vector<std::string>> unlimitedAddresses;
    int maxConnections = 50000;

    // HTTPS when both are set: PEM files of the certificate chain and its private key.
    std::string tlsCertificate;
    std::string tlsKey;

    // /metrics answers callers from these addresses (as the per-address limits see them, so
    // behind a proxy set TrustForwardedFor), or with "Authorization: Bearer <metricsToken>".
    // Neither set: nobody.
    std::vector<std::string> metricsAddresses;
    std::string metricsToken;
    // One JSON line per request to this file ("-": standard error); empty: no access log.
    std::string accessLog;

    // Seconds since the epoch; tests replace it.
    std::function<int64_t()> clock;
    int64_t now() const;

    // Applies "Backend.*" keys; returns an error text, empty on success. Unknown keys are
    // listed in `unknown` when given.
    std::string apply(const std::map<std::string, std::string>& settings,
                      std::vector<std::string>* unknown = nullptr);
};

}  // namespace quillo::server
