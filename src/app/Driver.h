#pragma once
// The automation driver: one JSON request per line in, one JSON reply per line out. Frames run
// only when a request asks for them, so a driven run is reproducible with a fixed seed.
// Commands are rows of a table in Driver.cpp: a new command is one row and its handler.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace qe {
class Engine;
}

namespace quillo::app {

class Driver {
  public:
    struct Hooks {
        // Renders the current frame to a PNG; returns an error text, empty on success.
        std::function<std::string(const std::string& path, int width, int height)> screenshot;
        // Called after each frame the driver runs (a window draws it).
        std::function<void()> afterFrame;
    };
    Driver(qe::Engine& engine, Hooks hooks);

    // Handles one request line and returns the reply line (without newline).
    std::string handle(const std::string& line);
    // The same for a caller that may not block (the browser): an advance is left running and
    // goes on in resume(); the reply is empty until then.
    std::string begin(const std::string& line);
    bool advancing() const { return advance_.has_value(); }
    // Runs the pending advance's frames for as long as the network lets it (with "settle", a
    // frame runs only once the calls made so far have completed, or `waitLimit` has passed).
    // Returns its reply once all have run, empty while it is waiting.
    std::string resume(double waitLimit = 10);
    bool quitRequested() const { return quit_; }
    // Reads requests until quit or end of input; returns the exit code.
    int run(std::istream& in, std::ostream& out);
    // The names of every command, in table order.
    static std::vector<std::string> commands();

    // An advance in progress.
    struct Advance {
        int frames = 0;
        int ran = 0;
        bool settle = false;
        bool started = false;
        double waitingSince = -1;  // real seconds, while the network is not settled
    };
    // What a handler works with.
    struct Context {
        qe::Engine& engine;
        const Hooks& hooks;
        bool& quit;
        std::vector<std::string>& opened;  // pages the game opened since the last "browser"
        std::string& lastPage;
        std::optional<Advance>& advance;
    };
    // The game asked to open a page in the browser (the sign-in page): kept for "browser".
    void pageOpened(const std::string& url);

  private:
    qe::Json dispatch(const qe::Json& req);
    qe::Engine& engine_;
    Hooks hooks_;
    std::vector<std::string> opened_;
    std::string lastPage_;
    std::optional<Advance> advance_;
    bool quit_ = false;
};

}  // namespace quillo::app
