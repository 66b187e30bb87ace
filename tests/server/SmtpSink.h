/*
 * Runs a Python SMTP server as a child process and reads back what it records. The constructor
 * turns the options into arguments, then waits for the port file, so port() and url() are valid
 * afterwards. The child writes one JSON object per line to a file that received() reads afresh on
 * each call, so later calls can return more. unusedPort() serves the opposite case, a server that
 * cannot be reached.
 */
#pragma once
// A real SMTP server (tests/server/smtp_sink.py on Debian's python3-aiosmtpd) on a loopback
// port, and what it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/common/Eventually.h"

namespace quillo::server::test {

class SmtpSink {
  public:
    // Only certFile and user are checked for being empty; keyFile and password are passed along
    // with them, so each pair is set together.
    struct Options {
        int port = 0;                   // 0: a free one
        std::string certFile, keyFile;  // offers STARTTLS when set
        std::string user, password;     // requires a sign-in when set
    };
    SmtpSink(const std::string& dir, Options o) : out_(dir + "/smtp-received.jsonl") {
        std::string portFile = dir + "/smtp-port";
        // A leftover file would end the wait below with an old port.
        std::filesystem::remove(portFile);
        std::vector<std::string> args = {
            "/usr/bin/python3",
            std::string(QUILLO_SOURCE_DIR) + "/tests/server/smtp_sink.py",
            "--port",
            std::to_string(o.port),
            "--port-file",
            portFile,
            "--out",
            out_};
        if (!o.certFile.empty()) args.insert(args.end(), {"--tls", o.certFile, o.keyFile});
        if (!o.user.empty()) args.insert(args.end(), {"--auth", o.user, o.password});
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Ends the child without running the test's exit handlers when execv fails.
            _exit(127);
        }
        quillo_test::eventually("the SMTP server to listen", [&] {
            std::ifstream in(portFile);
            return bool(in >> port_);
        });
    }
    ~SmtpSink() { stop(); }
    void stop() {
        // Lets a test stop the server early; the destructor's second call then does nothing.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int port() const { return port_; }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

    // Every line written so far: messages, and sign-in attempts ({"auth": …}).
    std::vector<nlohmann::json> received() const {
        std::vector<nlohmann::json> out;
        // If the file does not exist yet, no line is read and the list is empty.
        std::ifstream in(out_);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    std::vector<nlohmann::json> messages() const {
        std::vector<nlohmann::json> out;
        for (auto& r : received())
            if (!r.contains("auth")) out.push_back(r);
        return out;
    }

  private:
    std::string out_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback port nobody listens on (for a server that is down), free when returned.
inline int unusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, so the system picks a free port, which getsockname reads back. Without
    // a listen call connections are refused, and after the close the number is no longer reserved.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    // The port is stored in network byte order: 8080 would read as 36895 on a little-endian
    // machine without this.
    return ntohs(a.sin_port);
}

}  // namespace quillo::server::test
