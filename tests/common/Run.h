#pragma once
// Runs the real `quillomar` binary to its end and keeps what it wrote.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillo_test {

struct RunResult {
    int exitCode = -1;  // -1: killed at the deadline or by a signal
    bool timedOut = false;
    double cpuSeconds = 0;   // user and system time the process used
    double wallSeconds = 0;  // from start to end
    std::string out, err;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs build/quillomar with `args` and the environment changes in `env` (an empty value unsets
// the variable). A process still running after `deadline` is killed; with `stopAfter`, it is
// sent SIGTERM once that much wall time has passed, as a user stopping it would.
inline RunResult runGame(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         std::chrono::seconds deadline = std::chrono::seconds(60),
                         std::chrono::milliseconds stopAfter = std::chrono::milliseconds(0)) {
    // Runs may start from several threads at once: each needs its own files.
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path() /
                ("quillo-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(base);
    auto outPath = base / "out", errPath = base / "err";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (auto& [k, v] : env)
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        std::vector<std::string> all = {QUILLO_BIN_DIR "/quillomar"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult r;
    int status = 0;
    rusage usage{};
    auto started = std::chrono::steady_clock::now();
    auto until = started + deadline;
    bool stopped = false;
    // Polling a child for its end, not timing the game: the game's own time is in frames.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        auto now = std::chrono::steady_clock::now();
        if (stopAfter.count() > 0 && !stopped && now > started + stopAfter) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        if (now > until) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::filesystem::remove_all(base);
    return r;
}

// A fresh data folder, removed with the object.
class TempDir {
  public:
    explicit TempDir(const std::string& name) {
        static std::atomic<int> counter{0};
        path_ =
            std::filesystem::temp_directory_path() /
            ("quillo-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace quillo_test
