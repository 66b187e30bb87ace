#pragma once
// What the network layer is told: its threads, and the limits and deadlines of a connection.
// A refused request is answered at once with its status.
#include <cstddef>
#include <string>
#include <vector>

namespace quillo::server::http {

struct Options {
    int workerThreads = 32;   // threads route handlers run on
    int runningHandlers = 1;  // of them, how many run at once outside marked waits
    int networkThreads = 1;   // threads that carry the connections

    int keepAliveSeconds = 60;  // idle time between requests
    int headSeconds = 10;       // to receive a whole request head
    int bodySeconds = 30;       // to receive a whole body
    int writeSeconds = 30;      // for the peer to take each part of a reply
    size_t maxHeaderCount = 100;
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxUriBytes = 8 * 1024;
    size_t maxBodyBytes = 256 * 1024;
    int maxConnectionsPerAddress = 256;  // trusted proxies are not limited
    int maxConnections = 50000;
    std::vector<std::string> trustedProxies = {"127.0.0.1", "::1"};

    // HTTPS when both are set: PEM files of the certificate chain and its private key.
    std::string tlsCertificate;
    std::string tlsKey;
};

}  // namespace quillo::server::http
