#include "server/util/MarkedWait.h"

namespace quillo::server {

namespace {
thread_local MarkedWait::Pool* currentPool = nullptr;
thread_local int waitDepth = 0;  // only the outermost of nested waits counts
}  // namespace

void MarkedWait::claimThread(Pool* pool) {
    currentPool = pool;
}

MarkedWait::MarkedWait() : pool_(waitDepth++ == 0 ? currentPool : nullptr) {
    if (pool_) pool_->waitBegins();
}

MarkedWait::~MarkedWait() {
    --waitDepth;
    if (pool_) pool_->waitEnds();
}

}  // namespace quillo::server
