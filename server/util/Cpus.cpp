/*
 * Counts the CPUs open to the process: the affinity mask first, the hardware's count when that
 * fails, then a cgroup quota as an upper bound.
 */
#include "server/util/Cpus.h"

#include <sched.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace quillo::server {

namespace {
// cgroup v2 "cpu.max": "<quota> <period>" or "max <period>"; v1 has two files.
double quotaCpus() {
    std::ifstream v2("/sys/fs/cgroup/cpu.max");
    std::string quota;
    double period = 0;
    if (v2 >> quota >> period) {
        if (quota == "max" || period <= 0) return 0;
        // std::stod throws on text that is no number; usableCpus catches it and keeps the count it
        // has.
        return std::stod(quota) / period;
    }
    std::ifstream q("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"),
        p("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    double qv = 0, pv = 0;
    if (q >> qv && p >> pv && qv > 0 && pv > 0) return qv / pv;
    return 0;
}
}  // namespace

int usableCpus() {
    int n = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = int(std::thread::hardware_concurrency());
    try {
        double quota = quotaCpus();
        // Part of a CPU rounds up: 150000 over 100000 is 1.5, so 2.
        if (quota > 0) n = std::min(n, int(std::ceil(quota)));
    } catch (const std::exception&) {
    }
    return n > 0 ? n : 1;
}

}  // namespace quillo::server
