#include "server/core/Housekeeping.h"

#include <iostream>

namespace quillo::server {

void Housekeeping::runIfDue() {
    int64_t now = config_.now();
    int64_t due = next_.load();
    if (now < due || !next_.compare_exchange_strong(due, now + config_.housekeepingSeconds)) return;
    try {
        run(now);
    } catch (const std::exception& e) {
        std::cerr << "backend: housekeeping: " << e.what() << "\n";
    }
}

void Housekeeping::run(int64_t now) {
    // Bounded per round, so the request that runs it stays quick; the rest goes next time.
    constexpr int kRows = 1000;
    store_.purgeAccounts(now, kRows);
    store_.purgeAttempts(now, kRows);
    store_.purgeOutbox(now - config_.outboxKeepSeconds, now, kRows);
    store_.purgeMessages(now - config_.messageKeepSeconds, kRows);
    store_.purgeAdRecords(now - config_.adRecordsKeepSeconds, kRows);
}

}  // namespace quillo::server
