// The game against the least an SDL2 program does, in one run, each process on one core (under
// Xvfb when there is no display): a busy round's frame work and present-to-present times (the
// skilled bot playing in the window in real time), the RSS 3 s after start and the time from exec
// to the first present against a minimal SDL2 window, and a headless cold start with a fresh
// data folder against a minimal SDL2 program. The references are built beside this bench; the
// minimal window is measured as SDL picks its renderer (the goal's reference) and drawing with
// software as the game does without a graphics device (printed beside).
// Targets: frame work p99 <= 8 ms, present p99 <= 17.5 ms, RSS and first present <= 1.3x,
// cold start <= 3x.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int gCore = 0;
int gMet = 0, gMissed = 0;

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// A child on the bench's core, its output to `log`; `vars` are NAME=VALUE settings added to
// (or, empty after the '=', removed from) its environment.
struct Child {
    pid_t pid = -1;
    Clock::time_point started;
};
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& vars,
            const std::string& log) {
    Child c;
    c.started = Clock::now();
    c.pid = fork();
    if (c.pid == 0) {
        for (auto& v : vars) {
            auto eq = v.find('=');
            std::string name = v.substr(0, eq), value = v.substr(eq + 1);
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return c;
}

// Waits for the child's exit at most `seconds`; its exit status, or -1 (then it is killed).
int finish(Child& c, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long rssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The monotonic times (s) of the presents the probe wrote down.
std::vector<double> presents(const std::string& path) {
    std::vector<double> t;
    std::ifstream in(path);
    for (long long ns; in >> ns;) t.push_back(double(ns) / 1e9);
    return t;
}

double seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

struct Range {
    double median = 0, low = 0, high = 0;
};
Range range(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

std::string fmt(const char* f, double a, double b = 0, double c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

void goal(const char* name, const std::string& figure, const char* target, bool ok) {
    std::printf("  %-40s %-28s goal %-10s %s\n", name, figure.c_str(), target,
                ok ? "met" : "NOT met");
    (ok ? gMet : gMissed)++;
}

// An X server of our own when there is no display; stopped at exit.
pid_t startXvfb() {
    if (!env("DISPLAY", "").empty()) return -1;
    std::mt19937 rng{unsigned(getpid())};
    int display = 200 + int(rng() % 500);
    std::string name = ":" + std::to_string(display);
    pid_t pid = fork();
    if (pid == 0) {
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1440x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (int i = 0; i < 500 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("DISPLAY", name.c_str(), 1);
    return pid;
}

}  // namespace

int main() {
    // One core for every process measured: the one we started on unless BENCH_CORE names one.
    gCore = std::atoi(env("BENCH_CORE", std::to_string(sched_getcpu()).c_str()).c_str());
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(gCore, &one);
    sched_setaffinity(0, sizeof one, &one);  // the children inherit it
    signal(SIGPIPE, SIG_IGN);
    const int rounds = std::max(1, std::atoi(env("BENCH_ROUNDS", "5").c_str()));
    const double playSeconds = std::atof(env("BENCH_WINDOW_SECONDS", "60").c_str());

    const std::string bin = QUILLO_BIN_DIR;
    const std::string game = bin + "/quillomar", window = bin + "/bench_ref_minimal_window",
                      program = bin + "/bench_ref_minimal_sdl",
                      probe = bin + "/libbench_present_probe.so";
    for (auto& f : {game, window, program, probe})
        if (!fs::exists(f)) return std::printf("missing %s: build it first\n", f.c_str()), 1;
    pid_t xvfb = startXvfb();
    auto root = fs::temp_directory_path() / ("quillo-bench-window-" + std::to_string(getpid()));
    fs::create_directories(root);
    const std::string dir = root.string();
    std::printf("window bench: core %d, display %s, %d rounds, a %.0f s round\n", gCore,
                env("DISPLAY", "?").c_str(), rounds, playSeconds);

    // A player's data folder, made by a first run, for the windowed runs.
    const std::string data = dir + "/data";
    {
        Child c = spawn({game, "--headless", "--seconds", "0", "--data-dir", data},
                        {"SDL_VIDEODRIVER=dummy"}, dir + "/first.log");
        finish(c, 60);
    }
    // Sound is the dummy driver's for all: an X server without a sound card.
    const std::vector<std::string> windowed = {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy",
                                               "LD_PRELOAD=" + probe};

    // Windowed: exec to the first present, and the RSS 3 s after exec; false if it showed
    // nothing.
    auto showWindow = [&](const std::vector<std::string>& argv, const std::string& renderer,
                          double& first, double& rssMb) {
        std::string log = dir + "/presents.txt";
        fs::remove(log);
        std::vector<std::string> vars = windowed;
        vars.push_back("QUILLO_PRESENT_LOG=" + log);
        if (!renderer.empty()) vars.push_back("SDL_RENDER_DRIVER=" + renderer);
        Child c = spawn(argv, vars, dir + "/window.log");
        std::this_thread::sleep_until(c.started + std::chrono::seconds(3));
        long rss = rssKb(c.pid);
        kill(c.pid, SIGTERM);
        finish(c, 10);
        auto p = presents(log);
        if (p.empty() || rss == 0) return false;
        first = p.front() - seconds(c.started);
        rssMb = double(rss) / 1024;
        return true;
    };

    std::vector<double> coldGame, coldRef, coldRatio, rssGame, rssRef, rssRatio, firstGame,
        firstRef, firstRatio, rssSoft, firstSoft, rssSoftRatio, firstSoftRatio;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with the other program, so neither always runs on a warmer cache.
        for (int k = 0; k < 2; ++k) {
            bool isGame = (k + round) % 2 == 0;
            // Headless: exec to exit.
            std::string fresh = dir + "/fresh" + std::to_string(round);
            Child c = isGame ? spawn({game, "--headless", "--seconds", "0", "--data-dir", fresh},
                                     {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                     dir + "/cold.log")
                             : spawn({program}, {"SDL_VIDEODRIVER=dummy"}, dir + "/cold.log");
            if (finish(c, 60) != 0) return std::printf("a headless start failed\n"), 1;
            double took = std::chrono::duration<double>(Clock::now() - c.started).count();
            (isGame ? coldGame : coldRef).push_back(took);
            fs::remove_all(fresh);
        }
        // The game, the minimal window as SDL picks its renderer, and it drawing with software
        // as the game does without a graphics device; in turn.
        for (int k = 0; k < 3; ++k) {
            double first = 0, rss = 0;
            int which = (k + round) % 3;
            bool ok = which == 0   ? showWindow({game, "--data-dir", data}, "", first, rss)
                      : which == 1 ? showWindow({window}, "", first, rss)
                                   : showWindow({window}, "software", first, rss);
            if (!ok) return std::printf("a window showed nothing\n"), 1;
            (which == 0 ? firstGame : which == 1 ? firstRef : firstSoft).push_back(first);
            (which == 0 ? rssGame : which == 1 ? rssRef : rssSoft).push_back(rss);
        }
        coldRatio.push_back(coldGame.back() / coldRef.back());
        rssRatio.push_back(rssGame.back() / rssRef.back());
        firstRatio.push_back(firstGame.back() / firstRef.back());
        rssSoftRatio.push_back(rssGame.back() / rssSoft.back());
        firstSoftRatio.push_back(firstGame.back() / firstSoft.back());
    }

    // A busy round: the skilled bot in the window, in real time.
    std::string log = dir + "/round-presents.txt", out = dir + "/round.log";
    std::vector<std::string> vars = windowed;
    vars.push_back("QUILLO_PRESENT_LOG=" + log);
    Child c = spawn({game, "--bot", "1000", "--watch", "--policy", "skilled", "--seed", "1",
                     "--frame-stats", "--data-dir", data},
                    vars, out);
    std::this_thread::sleep_until(c.started + std::chrono::duration<double>(playSeconds));
    kill(c.pid, SIGTERM);
    finish(c, 20);
    nlohmann::json stats;
    {
        // The bot's run logs to the data folder's log only (its stdout is the rounds' lines).
        std::ifstream in(data + "/quillomar.log");
        for (std::string line; std::getline(in, line);)
            if (auto at = line.find("frame stats: "); at != std::string::npos)
                stats = nlohmann::json::parse(line.substr(at + 13), nullptr, false);
    }
    auto p = presents(log);
    std::vector<double> gaps;
    for (size_t i = 1; i < p.size(); ++i) gaps.push_back((p[i] - p[i - 1]) * 1000);
    long over25 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 25; });
    // The reference window's own presents, for as long, beside.
    std::string refLog = dir + "/ref-presents.txt";
    vars = windowed;
    vars.push_back("QUILLO_PRESENT_LOG=" + refLog);
    c = spawn({window, std::to_string(std::min(playSeconds, 20.0))}, vars, dir + "/ref.log");
    finish(c, playSeconds + 20);
    auto rp = presents(refLog);
    std::vector<double> refGaps;
    for (size_t i = 1; i < rp.size(); ++i) refGaps.push_back((rp[i] - rp[i - 1]) * 1000);
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    fs::remove_all(root);

    auto ms = [](const Range& r) {
        return fmt("%.1f ms [%.1f-%.1f]", r.median * 1000, r.low * 1000, r.high * 1000);
    };
    std::printf("\nreferences (medians [lowest-highest] of %d rounds)\n", rounds);
    std::printf("  %-40s %s\n", "minimal SDL2 program, exec to exit", ms(range(coldRef)).c_str());
    std::printf("  %-40s %s\n", "minimal SDL2 window, exec to first present",
                ms(range(firstRef)).c_str());
    Range rr = range(rssRef);
    std::printf("  %-40s %.1f MB [%.1f-%.1f]\n", "minimal SDL2 window, RSS 3 s after exec",
                rr.median, rr.low, rr.high);
    std::printf("  %-40s %s\n", "the same drawing with software, first present",
                ms(range(firstSoft)).c_str());
    Range rs = range(rssSoft);
    std::printf("  %-40s %.1f MB [%.1f-%.1f]\n", "the same drawing with software, RSS at 3 s",
                rs.median, rs.low, rs.high);
    std::printf("  %-40s p99 %.2f ms over %zu presents\n", "minimal SDL2 window, present gaps",
                percentile(refGaps, 0.99), refGaps.size());
    std::printf("the game\n");
    std::printf("  %-40s %s\n", "headless, fresh data folder, exec to exit",
                ms(range(coldGame)).c_str());
    std::printf("  %-40s %s\n", "window, exec to first present", ms(range(firstGame)).c_str());
    Range rg = range(rssGame);
    std::printf("  %-40s %.1f MB [%.1f-%.1f]\n", "window, RSS 3 s after exec", rg.median, rg.low,
                rg.high);
    double workP50 = -1, workP99 = -1;
    if (stats.is_object() && stats.contains("work_ms")) {
        workP50 = stats["work_ms"].value("p50", -1.0);
        workP99 = stats["work_ms"].value("p99", -1.0);
        std::printf("  %-40s %ld frames, work p50 %.2f ms p99 %.2f ms max %.2f ms\n",
                    "busy round (skilled bot), window", long(stats.value("frames", 0)), workP50,
                    workP99, stats["work_ms"].value("max", -1.0));
    }
    std::printf("  %-40s p50 %.2f ms p99 %.2f ms, %ld over 25 ms in %zu\n",
                "busy round, present to present", percentile(gaps, 0.5), percentile(gaps, 0.99),
                over25, gaps.size());

    std::printf("\nratios and goals\n");
    auto ratio = [](const std::vector<double>& v) {
        Range r = range(v);
        return std::make_pair(r.median, fmt("%.2fx [%.2f-%.2f]", r.median, r.low, r.high));
    };
    goal("busy round: frame work p99", fmt("%.2f ms", workP99), "<= 8 ms",
         workP99 >= 0 && workP99 <= 8);
    double presentP99 = percentile(gaps, 0.99);
    goal("busy round: present to present p99", fmt("%.2f ms", presentP99), "<= 17.5 ms",
         !gaps.empty() && presentP99 <= 17.5);
    auto [rssX, rssText] = ratio(rssRatio);
    goal("window RSS 3 s after exec / minimal", rssText, "<= 1.3x", rssX <= 1.3);
    auto [firstX, firstText] = ratio(firstRatio);
    goal("exec to first present / minimal", firstText, "<= 1.3x", firstX <= 1.3);
    std::printf("  %-40s RSS %s, first present %s\n", "against the software minimal window",
                ratio(rssSoftRatio).second.c_str(), ratio(firstSoftRatio).second.c_str());
    auto [coldX, coldText] = ratio(coldRatio);
    goal("headless cold start / minimal program", coldText, "<= 3x", coldX <= 3);
    std::printf("  %d of %d goals hold\n", gMet, gMet + gMissed);
    return 0;
}
