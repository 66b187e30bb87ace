// The web build served at /play/ by quillomar-backend against nginx serving the same folder on
// the same cores (BENCH_CORES, default 0,1), in one run: wrk with 64 keep-alive clients on the
// entry page and on the largest file (the WebAssembly module), each asked plainly and with
// "Accept-Encoding: gzip" (both then send the same precompressed copy; nginx through
// gzip_static). The load runs on the other cores (BENCH_LOAD_CORES). Each figure is the median
// of BENCH_ROUNDS (3) rounds of BENCH_SECONDS (5) in which the two take turns.
// The folder: argument 1, else the game's web build, else the packaged reference page.
// Needs wrk and nginx (apt-get install wrk nginx-light).
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/LoadKit.h"

namespace fs = std::filesystem;
using namespace quillo::bench;

namespace {

const std::string kServerCores = env("BENCH_CORES", "0,1");
const int kPhaseSeconds = std::atoi(env("BENCH_SECONDS", "5").c_str());
const int kRounds = std::max(1, std::atoi(env("BENCH_ROUNDS", "3").c_str()));
const char* const kPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'";

WrkResult wrk(int port, const std::string& path, const std::string& encoding) {
    int threads = std::max(2, int(coreList(loadCores(kServerCores)).size()));
    std::string cmd = "wrk -t" + std::to_string(threads) + " -c64 -d" +
                      std::to_string(kPhaseSeconds) + "s --latency --timeout 10s" +
                      (encoding.empty() ? "" : " -H 'Accept-Encoding: " + encoding + "'") +
                      " http://127.0.0.1:" + std::to_string(port) + path + " 2>&1";
    std::string out = run(cmd);
    WrkResult r = parseWrk(out);
    if (r.perSecond == 0 || r.errors) std::fprintf(stderr, "wrk said:\n%s\n", out.c_str());
    return r;
}

// The largest file of the folder but the precompressed copies.
std::string largest(const fs::path& folder) {
    std::string name;
    uintmax_t size = 0;
    for (auto& e : fs::directory_iterator(folder)) {
        auto ext = e.path().extension();
        if (!e.is_regular_file() || ext == ".br" || ext == ".gz") continue;
        if (e.file_size() > size) size = e.file_size(), name = e.path().filename().string();
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (!have("wrk") || !have("nginx")) {
        std::printf("needs wrk and nginx: apt-get install wrk nginx-light\n");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(QUILLO_WEB_ROOT);
    if (!fs::exists(folder / "index.html")) {
        std::printf("no web build in %s: build it with tools/web/build.sh\n", folder.c_str());
        return 1;
    }
    folder = fs::canonical(folder);
    std::string module = largest(folder);
    std::string load = loadCores(kServerCores);
    pinSelf(load);
    auto root = fs::temp_directory_path() / ("quillo-bench-play-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::printf(
        "serving %s: server on cores %s, load on %s, %d rounds of %d s (medians; ratios "
        "per round, median [lowest-highest])\n",
        folder.c_str(), kServerCores.c_str(), load.c_str(), kRounds, kPhaseSeconds);

    Child backend;
    std::string dir = (root / "backend").string();
    fs::create_directories(dir);
    backend.start(
        {"taskset", "-c", kServerCores, std::string(QUILLO_BIN_DIR) + "/quillomar-backend",
         "--listen", "127.0.0.1:0", "--store", "sqlite:" + dir + "/backend.sqlite", "--port-file",
         dir + "/port", "--set", "Backend.WebRoot=" + folder.string(), "--set",
         "Backend.MaxConnectionsPerAddress=1000"},
        dir + "/port");
    if (backend.port == 0) {
        std::printf("the backend did not start\n");
        return 1;
    }
    // nginx as a deployment would set it up for these files: sendfile, the gzip copies, the
    // types, and the same policy headers.
    Child nginx;
    int nginxPort =
        startNginx(nginx, (root / "nginx").string(), kServerCores,
                   "    location /play/ {\n      alias " + folder.string() +
                       "/;\n      sendfile on;\n      tcp_nopush on;\n      gzip_static on;\n"
                       "      types { text/html html; text/javascript js; application/wasm wasm;\n"
                       "              application/manifest+json webmanifest; image/png png; }\n"
                       "      add_header Cache-Control no-cache;\n"
                       "      add_header X-Content-Type-Options nosniff;\n"
                       "      add_header Content-Security-Policy \"" +
                       kPolicy +
                       "\";\n      add_header X-Frame-Options DENY;\n"
                       "      add_header Referrer-Policy no-referrer;\n    }\n");

    struct Phase {
        std::string title, path, encoding;
        std::vector<WrkResult> ours, theirs;
    };
    std::vector<Phase> phases = {
        {"entry page", "/play/", ""},
        {"entry page, gzip", "/play/index.html", "gzip"},
        {"module " + module, "/play/" + module, ""},
        {"module, gzip", "/play/" + module, "gzip"},
    };
    for (int round = 0; round < kRounds; ++round)
        for (auto& p : phases) {
            // Each round starts with the other server.
            if (round % 2 == 0) p.ours.push_back(wrk(backend.port, p.path, p.encoding));
            p.theirs.push_back(wrk(nginxPort, p.path, p.encoding));
            if (round % 2 == 1) p.ours.push_back(wrk(backend.port, p.path, p.encoding));
        }
    backend.stop();
    nginx.stop();

    int met = 0;
    std::printf("\n%-34s %12s %12s   %-20s goal\n", "64 keep-alive clients", "backend /s",
                "nginx /s", "backend / nginx");
    for (auto& p : phases) {
        Ratio r = ratio(p.ours, p.theirs);
        WrkResult a = median(p.ours), b = median(p.theirs);
        bool ok = r.median >= 0.5 && a.errors == 0;
        met += ok;
        std::printf("%-34s %12.0f %12.0f   %-20s >= 0.5 %s%s\n", p.title.c_str(), a.perSecond,
                    b.perSecond, r.text().c_str(), ok ? "met" : "MISSED",
                    a.errors ? " (errors)" : "");
    }
    std::printf("  %d of %zu goals hold\n", met, phases.size());
    fs::remove_all(root);
    return 0;
}
