// quillomar-backend: the online service, or its admin command.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "server/Admin.h"
#include "server/Server.h"

namespace {
const char* kUsage =
    "usage: quillomar-backend --listen HOST:PORT --store sqlite:PATH [--data-dir DIR]\n"
    "                         [--set Backend.Name=value]... [--port-file PATH]\n"
    "       quillomar-backend admin --store URL COMMAND (admin --help for the commands)\n";

bool splitListen(const std::string& a, std::string& host, int& port) {
    size_t colon = a.rfind(':');
    if (colon == std::string::npos) return false;
    host = a.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    try {
        size_t used = 0;
        port = std::stoi(a.substr(colon + 1), &used);
        return used == a.size() - colon - 1 && port >= 0 && port < 65536 && !host.empty();
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "admin")
        return quillo::server::runAdmin({args.begin() + 1, args.end()}, std::cout, std::cerr);

    std::string listen, storeUrl, dataDir, portFile;
    std::map<std::string, std::string> settings;
    for (size_t i = 0; i < args.size(); ++i) {
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : ""; };
        if (args[i] == "--listen")
            listen = next();
        else if (args[i] == "--store")
            storeUrl = next();
        else if (args[i] == "--data-dir")
            dataDir = next();
        else if (args[i] == "--port-file")
            portFile = next();
        else if (args[i] == "--set") {
            std::string kv = next();
            size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "--set needs key=value\n";
                return 2;
            }
            settings[kv.substr(0, eq)] = kv.substr(eq + 1);
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    std::string host;
    int port = 0;
    if (listen.empty() || storeUrl.empty() || !splitListen(listen, host, port)) {
        std::cerr << kUsage;
        return 2;
    }
    if (dataDir.empty()) {
        std::string path = storeUrl.rfind("sqlite:", 0) == 0 ? storeUrl.substr(7) : "";
        size_t slash = path.rfind('/');
        dataDir = slash == std::string::npos ? "." : path.substr(0, slash);
    }

    // Signals are taken by one thread, so the others never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        quillo::server::ServerConfig config;
        if (std::string err = config.apply(settings); !err.empty()) {
            std::cerr << err << "\n";
            return 2;
        }
        config.dataDir = dataDir;
        auto store = quillo::server::openStore(storeUrl, config.fullSync, config.readerCount());
        quillo::server::Server server(std::move(config), std::move(store));
        int bound = server.bind(host, port);
        if (!portFile.empty()) {
            std::ofstream(portFile + ".tmp") << bound << "\n";
            std::rename((portFile + ".tmp").c_str(), portFile.c_str());
        }
        std::cerr << "quillomar-backend: listening on " << server.baseUrl() << "\n";
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            if (done) return;
            std::cerr << "quillomar-backend: stopping\n";
            // stop() reaches the server only once it is listening.
            while (!done) {
                server.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        bool ok = server.run();
        done = true;
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        std::cerr << "quillomar-backend: stopped\n";
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "quillomar-backend: " << e.what() << "\n";
        return 1;
    }
}
