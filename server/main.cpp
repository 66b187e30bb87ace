// quillomar-backend: the online service, or its admin command.
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "server/Admin.h"
#include "server/Server.h"
#include "server/core/RemoteConfig.h"
#include "server/store/Open.h"

namespace {
const char* kUsage =
    "usage: quillomar-backend --listen HOST:PORT --store URL [options]\n"
    "       quillomar-backend admin --store URL COMMAND (admin --help for the commands)\n";

// Shown by --help after kUsage. The defaults quoted in it, such as 30 and 900 seconds, are plain
// text that main() never reads, so a changed default must be changed here as well.
const char* kHelp =
    "Serves the game's online service over HTTP (HTTPS with Backend.TlsCertificate/TlsKey).\n"
    "\n"
    "options:\n"
    "  --listen HOST:PORT    address to listen on; port 0 picks a free port ([::1]:PORT for IPv6)\n"
    "  --store sqlite:PATH   the database file (created when missing), or\n"
    "  --store postgresql://USER@HOST/DB  a PostgreSQL database that many instances share\n"
    "                        (a libpq URI; Backend.StoreReaders sizes the connection pool)\n"
    "  --data-dir DIR        the signing keys of a SQLite store (a PostgreSQL store keeps them\n"
    "                        itself; default: the store's folder; created when missing)\n"
    "  --port-file PATH      write the port listened on to PATH once listening\n"
    "  --set Backend.N=V     one setting, e.g. Backend.MaxBodyBytes=65536 (see README)\n"
    "  --version             the version\n"
    "  --help                this text\n"
    "\n"
    "Operating settings (--set Backend.NAME=VALUE; the README lists every setting):\n"
    "  PublicUrl             the service's address as players reach it, for mail links\n"
    "  SmtpUrl               smtp://HOST:PORT or smtps://HOST:PORT; empty keeps mails in the\n"
    "                        outbox only (admin outbox list)\n"
    "  SmtpFrom              the sender's address\n"
    "  SmtpUser              the SMTP account; with it, smtp:// must offer STARTTLS\n"
    "  SmtpPassword          its password (shows in the process list: prefer SmtpPasswordFile)\n"
    "  SmtpPasswordFile      a file holding the password, readable by its owner only\n"
    "  SmtpCaFile            PEM file of the CA that signed the SMTP server's certificate\n"
    "  SmtpRetrySeconds      first wait after a failed delivery (30), doubling up to\n"
    "  SmtpMaxRetrySeconds   (900); a mail still undelivered after\n"
    "  SmtpGiveUpSeconds     (3600, a mail link's life) is given up\n"
    "  AccessLog             PATH or - (standard error): one JSON line per request; off\n"
    "  MetricsAddresses      addresses that may read /metrics (comma-separated); none\n"
    "  MetricsToken          or with Authorization: Bearer TOKEN\n"
    "  ConfigSeed            remote-configuration values a new store starts with (JSON;\n"
    "                        default: the game's own, assets/backend/remote-config.json)\n"
    "  WebRoot               the web build's folder, served at /play/ (default: the build's\n"
    "                        own when it is there; empty: none)\n"
    "\n"
    "GET /healthz answers while the process serves, GET /readyz while its store answers.\n"
    "The service stops on SIGTERM or SIGINT.\n";

// Splits HOST:PORT; an error text names what is wrong.
std::string splitListen(const std::string& a, std::string& host, int& port) {
    // The last colon is the split, since an IPv6 host has colons of its own: "[::1]:8080" gives
    // "[::1]" and "8080".
    size_t colon = a.rfind(':');
    if (colon == std::string::npos) return "--listen needs HOST:PORT, got '" + a + "' (no port)";
    host = a.substr(0, colon);
    // Stripped before the empty check, so that "[]:80" is refused as having no host.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty()) return "--listen needs HOST:PORT, got '" + a + "' (no host)";
    std::string p = a.substr(colon + 1);
    // At most nine digits and nothing else keeps std::stoi from throwing: 999999999 still fits an
    // int, and a sign or a space never reaches it.
    if (p.empty() || p.size() > 9 || p.find_first_not_of("0123456789") != std::string::npos)
        return "--listen: the port '" + p + "' is not a number";
    port = std::stoi(p);
    if (port > 65535) return "--listen: the port " + p + " is out of range (0-65535)";
    return {};
}

// Returns 2, the exit status for a wrong command line; failures while starting or serving exit
// with 1.
int refuse(const std::string& why) {
    std::cerr << "quillomar-backend: " << why << "\n" << kUsage;
    return 2;
}
}  // namespace

// Everything that can be refused from the command line alone is checked first, before a folder is
// made or the store opened, so a mistyped option leaves nothing behind on disk.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Only as the first argument does "admin" select the admin command; the arguments after it go
    // on unparsed, and its result is the exit status.
    if (!args.empty() && args[0] == "admin")
        return quillo::server::runAdmin({args.begin() + 1, args.end()}, std::cout, std::cerr);

    std::string listen, storeUrl, dataDir, portFile;
    std::map<std::string, std::string> settings;
    // Options are taken left to right: a repeated one overwrites the earlier value, and --help or
    // --version ends the program as soon as it is reached.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (opt == "--help" || opt == "-h") {
            std::cout << kUsage << "\n" << kHelp;
            return 0;
        }
        if (opt == "--version") {
            std::cout << "quillomar-backend " << QUILLO_VERSION << "\n";
            return 0;
        }
        bool takesValue = opt == "--listen" || opt == "--store" || opt == "--data-dir" ||
                          opt == "--port-file" || opt == "--set";
        if (!takesValue) return refuse("unknown option '" + opt + "'");
        if (i + 1 >= args.size()) return refuse(opt + " needs a value");
        // The next argument is the value as it stands, even when it begins with dashes; the
        // increment keeps the loop from reading it as an option.
        std::string value = args[++i];
        if (opt == "--listen")
            listen = value;
        else if (opt == "--store")
            storeUrl = value;
        else if (opt == "--data-dir")
            dataDir = value;
        else if (opt == "--port-file")
            portFile = value;
        else {
            // The first '=' splits, so a value may contain more of them: "Backend.N=a=b" sets
            // "a=b". An empty value is accepted, an empty key is not.
            size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return refuse("--set needs key=value, got '" + value + "'");
            settings[value.substr(0, eq)] = value.substr(eq + 1);
        }
    }
    if (listen.empty()) return refuse("--listen HOST:PORT is required");
    if (storeUrl.empty())
        return refuse("--listen needs --store sqlite:PATH or --store postgresql://…");
    std::string host;
    int port = 0;
    if (std::string err = splitListen(listen, host, port); !err.empty()) return refuse(err);
    // The store's folder is made when missing (other kinds of store name no folder).
    std::filesystem::path storeDir = ".";
    // "sqlite:data/game.db" gives the folder "data"; "sqlite:game.db" has no parent path and keeps
    // ".", the current folder.
    if (storeUrl.rfind("sqlite:", 0) == 0) {
        std::filesystem::path storePath = storeUrl.substr(7);
        if (storePath.empty()) return refuse("--store sqlite: needs a file path");
        if (storePath.has_parent_path()) storeDir = storePath.parent_path();
    }
    // With another kind of store and no --data-dir this is "." too.
    if (dataDir.empty()) dataDir = storeDir;

    quillo::server::ServerConfig config;
    // A new store starts with the game's own remote values, as the embedded backend's does.
    config.configSeedFile = quillo::server::remoteconfig::kGameSeedFile;
    std::vector<std::string> unknown;
    // Applied after the seed file's default, so that a setting can replace it. An error stops the
    // start, while an unknown name only earns a warning.
    if (std::string err = config.apply(settings, &unknown); !err.empty()) return refuse(err);
    for (auto& k : unknown) std::cerr << "quillomar-backend: unknown setting " << k << " ignored\n";
    for (auto& [k, v] : settings)
        if (k.rfind("Backend.", 0) != 0)
            std::cerr << "quillomar-backend: setting " << k << " is not a Backend.* setting\n";

    // Two codes because a missing web folder is a normal answer (absent, never looked at), while a
    // failure on the store's or data folder (ec) ends the start.
    std::error_code ec, absent;
#ifdef QUILLO_WEB_ROOT
    // The web build made beside this one, unless a folder is set (an empty one: none).
    if (!settings.count("Backend.WebRoot") &&
        std::filesystem::is_directory(QUILLO_WEB_ROOT, absent))
        config.webRoot = QUILLO_WEB_ROOT;
#endif
    if (!config.webRoot.empty() && !std::filesystem::is_directory(config.webRoot, absent))
        std::cerr << "quillomar-backend: the web build folder " << config.webRoot
                  << " is not there; /play/ answers 404 until it is\n";
    else if (!config.webRoot.empty())
        std::cerr << "quillomar-backend: serving the web build in " << config.webRoot
                  << " at /play/\n";
    // Without --data-dir both entries are the same folder and the second pass finds it there. Only
    // a folder made here is narrowed to its owner; an existing one keeps its permissions.
    for (const std::filesystem::path& dir : {std::filesystem::path(dataDir), storeDir}) {
        if (!std::filesystem::exists(dir, ec) && std::filesystem::create_directories(dir, ec))
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        // Each of these calls clears ec when it succeeds, so it tells how the last one made went.
        if (ec) {
            std::cerr << "quillomar-backend: cannot create " << dir << ": " << ec.message() << "\n";
            return 1;
        }
    }

    // Signals are taken by one thread, so the others never see them; block them before any
    // thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits this mask, so it must be set before the store and the server are
    // created. sigwait() below needs it too: unblocked, either signal would end the process by its
    // default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    try {
        config.dataDir = dataDir;
        auto store =
            quillo::server::openStore(storeUrl, config.fullSync, config.storeConnections(storeUrl));
        // config is moved away here, so whatever needs it, as openStore() does, has to read it
        // earlier.
        quillo::server::Server server(std::move(config), std::move(store));
        int bound = server.bind(host, port);
        if (!portFile.empty()) {
            // The temporary stream closes at the end of this statement, so the text is complete
            // before the rename; someone polling the file never sees it half written.
            std::ofstream(portFile + ".tmp") << bound << "\n";
            std::rename((portFile + ".tmp").c_str(), portFile.c_str());
        }
        std::cerr << "quillomar-backend: listening on " << server.baseUrl() << "\n";
        std::atomic<bool> done{false};
        // Refers to locals of this block, so it has to be joined before they go. It takes a single
        // signal, which comes from outside or from the pthread_kill() below; done tells the two
        // apart.
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            if (done) return;
            std::cerr << "quillomar-backend: stopping\n";
            server.stop();
        });
        bool ok = server.run();
        // Set before the signal is sent, so that a waiter woken by it leaves without calling
        // stop(). When run() ends by itself, join() would wait forever without that signal; when a
        // signal from outside ended it, the extra SIGTERM is blocked and does nothing.
        done = true;
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        std::cerr << "quillomar-backend: stopped\n";
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // A store that cannot be opened or an address that cannot be bound ends up here when
        // reported by exception.
        std::cerr << "quillomar-backend: " << e.what() << "\n";
        return 1;
    }
}
