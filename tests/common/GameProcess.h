#pragma once
// The real `quillomar --headless --automation` as a child process, driven through its JSON-lines
// protocol, with its embedded backend in its own data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo_test {

class GameProcess {
  public:
    using Json = nlohmann::ordered_json;

    // A fresh data folder, removed at the end; or `dataDir`, kept (a later run may reuse it).
    explicit GameProcess(const std::vector<std::string>& extra = {},
                         const std::filesystem::path& dataDir = {}) {
        keepDataDir_ = !dataDir.empty();
        dataDir_ = keepDataDir_ ? dataDir
                                : std::filesystem::temp_directory_path() /
                                      ("quillo-roundend-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(counter_++));
        if (!keepDataDir_) std::filesystem::remove_all(dataDir_);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<std::string> args = {
                QUILLO_BIN_DIR "/quillomar", "--headless", "--automation", "--seed", "7",
                "--data-dir", dataDir_.string(),
                // A cheap password hash keeps sign-ups quick.
                "--set", "Backend.PasswordOpsLimit=1", "--set", "Backend.PasswordMemLimit=8192"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            // The log goes to the data folder's file as well; keep the test output clean.
            if (FILE* quiet = freopen("/dev/null", "w", stderr)) (void)quiet;
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    ~GameProcess() {
        if (to_) fclose(to_);
        if (from_) fclose(from_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!keepDataDir_) std::filesystem::remove_all(dataDir_);
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // One request line and its reply, whatever the reply says.
    Json requestRaw(const std::string& line) {
        fprintf(to_, "%s\n", line.c_str());
        fflush(to_);
        char* buf = nullptr;
        size_t cap = 0;
        ssize_t n = getline(&buf, &cap, from_);
        std::string reply = n > 0 ? std::string(buf, size_t(n)) : std::string();
        free(buf);
        if (reply.empty()) throw std::runtime_error("no reply to " + line);
        return Json::parse(reply);
    }
    Json request(const Json& req) { return requestRaw(req.dump()); }
    // A request that must be served.
    Json send(const Json& req) {
        Json j = request(req);
        EXPECT_TRUE(j["ok"]) << req.dump() << " -> " << j.dump();
        return j;
    }
    // Frames with every request settling before the next one, so timing is exact.
    Json advance(double seconds) {
        return send({{"cmd", "advance"}, {"seconds", seconds}, {"settle", true}});
    }
    Json frames(int n) { return advance(n / 60.0); }
    Json get(const std::string& field) { return send({{"cmd", "get"}, {"field", field}})["value"]; }
    Json fields(const std::string& component) {
        return send({{"cmd", "inspect"}, {"component", component}})["fields"];
    }
    // The embedded backend's address, from the log.
    std::string backendUrl() {
        Json reply = send({{"cmd", "log"}});
        for (auto& l : reply["lines"]) {
            std::string t = l["text"];
            const std::string tag = "Embedded backend at ";
            if (t.rfind(tag, 0) == 0) return t.substr(tag.size());
        }
        ADD_FAILURE() << "no embedded backend in the log";
        return {};
    }
    int quit() {
        send({{"cmd", "quit"}});
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::filesystem::path& dataDir() const { return dataDir_; }

  private:
    static inline int counter_ = 0;
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    bool exited_ = false;
    bool keepDataDir_ = false;
    std::filesystem::path dataDir_;
};

// Runs a shell command and returns what it printed on standard output.
inline std::string outputOf(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The backend's admin command on the embedded store in a game's data folder; what it printed,
// errors included.
inline std::string embeddedAdmin(const std::filesystem::path& dataDir, const std::string& args) {
    return outputOf(std::string(QUILLO_BIN_DIR) + "/quillomar-backend admin --store sqlite:" +
                    (dataDir / "backend.sqlite").string() + " " + args + " 2>&1");
}

}  // namespace quillo_test
