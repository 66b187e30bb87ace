#pragma once

namespace quillo::server {

// The CPUs this process may run on: its affinity mask, lowered by a cgroup CPU quota. At least 1.
int usableCpus();

}  // namespace quillo::server
