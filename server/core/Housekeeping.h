#pragma once
// Removes what has expired (sessions and codes, spent counters, delivered mails, old messages
// and ad records),
// at most every housekeepingSeconds, in whichever request comes.
#include <atomic>
#include <cstdint>

#include "server/core/Config.h"
#include "server/store/Store.h"

namespace quillo::server {

class Housekeeping {
  public:
    Housekeeping(const ServerConfig& config, Store& store) : config_(config), store_(store) {}
    void runIfDue();

  private:
    void run(int64_t now);

    const ServerConfig& config_;
    Store& store_;
    std::atomic<int64_t> next_{0};
};

}  // namespace quillo::server
