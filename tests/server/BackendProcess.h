/*
 * Starts the backend executable for tests, either run to its end with its output captured or kept
 * as a background child. The child listens on port 0, so the constructor reads the real port from
 * the port file and port() is usable once construction succeeds. A positive pid_ means a child
 * still has to be reaped: kill9() and a successful terminate() reset it to -1, and the destructor
 * kills what is left.
 */
#pragma once
// The real executable, started on a free loopback port and killed at the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/Eventually.h"

namespace quillo::server::test {

const std::string kBin = std::string(QUILLO_BIN_DIR) + "/quillomar-backend";

// Runs the backend to its end; output is stdout and stderr together.
inline int runBackend(const std::string& args, std::string& output) {
    // A shell splits this string, so args needing quotes must bring their own. The pipe carries
    // only stdout, hence the redirect; timeout reports 124 when the 30 seconds run out.
    std::string cmd = "timeout 30 " + kBin + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    output.clear();
    while (size_t n = fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BackendProcess {
  public:
    explicit BackendProcess(const std::string& dir, const std::string& store = {},
                            std::vector<std::string> extra = {}) {
        std::string portFile = dir + "/port";
        // A port file left by an earlier run in this directory would otherwise be read as the new
        // child's port.
        std::filesystem::remove(portFile);
        const std::string& bin = kBin;
        std::vector<std::string> args = {
            bin,
            "--listen",
            "127.0.0.1:0",
            "--store",
            store.empty() ? "sqlite:" + dir + "/backend.sqlite" : store,
            "--port-file",
            portFile,
            "--set",
            "Backend.PasswordOpsLimit=1",
            "--set",
            "Backend.PasswordMemLimit=8192"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that
            // the fork copied from the test.
            _exit(127);
        }
        quillo_test::eventually("the backend to listen",
                                [&] {
                                    std::ifstream in(portFile);
                                    // Fails while the file is missing or still empty, so the wait
                                    // goes on.
                                    return bool(in >> port_);
                                },
                                {std::chrono::seconds(10), std::chrono::milliseconds(10)});
    }
    ~BackendProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    void kill9() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Once reaped, the pid may be given to another process, so the destructor must not signal
        // it.
        pid_ = -1;
    }
    // Exit status after SIGTERM, -1 if it did not end by itself.
    int terminate() {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After about 10 seconds (1000 polls of 10 ms) pid_ is still set, so the destructor kills
        // the child.
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace quillo::server::test
