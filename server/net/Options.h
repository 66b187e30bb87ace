#pragma once
// What the network layer is told: its threads, and the limits and deadlines of a connection.
// A refused request is answered at once with its status.
#include <cstddef>
#include <string>
#include <vector>

namespace quillo::server::http {

// The service fills it in from its settings (server/Server.h: networkOptions), which hold the
// defaults.
struct Options {
    int workerThreads = 1;    // threads route handlers run on
    int runningHandlers = 1;  // of them, how many run at once outside marked waits
    int networkThreads = 1;   // threads that carry the connections

    int keepAliveSeconds = 0;  // idle time between requests
    int headSeconds = 0;       // to receive a whole request head
    int bodySeconds = 0;       // to receive a whole body
    int writeSeconds = 0;      // for the peer to take each part of a reply
    size_t maxHeaderCount = 0, maxHeaderBytes = 0, maxUriBytes = 0, maxBodyBytes = 0;
    // Connections per address, and with trustForwardedFor the requests in flight per address
    // of a trusted proxy's clients (the proxy's own connections are not limited per address).
    int maxConnectionsPerAddress = 0;
    std::vector<std::string> unlimitedAddresses;  // exempt from the per-address limit
    int maxConnections = 0;
    std::vector<std::string> trustedProxies;
    // Callers behind a trusted proxy are told apart by its X-Forwarded-For (their turns on the
    // workers, their share of requests in flight).
    bool trustForwardedFor = false;
    // HTTPS when both are set: PEM files of the certificate chain and its private key.
    std::string tlsCertificate, tlsKey;
    // One JSON line per request to this file ("-": standard error); empty: none.
    std::string accessLog;
};

}  // namespace quillo::server::http
