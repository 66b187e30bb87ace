#pragma once
// Runs a bound httplib server on a thread of its own and returns once it accepts. httplib's
// stop() does nothing until the listen loop has started, so stopping a server whose thread had
// not got that far left the join waiting forever.
#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillo_test {

inline std::thread listenInBackground(httplib::Server& server) {
    std::thread t([&server] { server.listen_after_bind(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!server.is_running()) {
        if (std::chrono::steady_clock::now() > until) {
            server.stop();
            t.detach();
            throw std::runtime_error("test server did not start listening");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return t;
}

}  // namespace quillo_test
