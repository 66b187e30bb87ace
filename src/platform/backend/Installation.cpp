#include "platform/backend/Installation.h"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"

namespace quillo::backend {

namespace {

std::mutex gMutex;
std::string gId;

bool wellFormed(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string fresh() {
    unsigned char bytes[16];
    if (sodium_init() < 0) return std::string(32, '0');
    randombytes_buf(bytes, sizeof bytes);
    // 16 bytes give 32 digits, plus the terminating zero.
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

[[maybe_unused]] const bool kReset =
    qe::ProcessState::onReset(qe::ResetStage::Services, "installation id", [] {
        std::lock_guard lock(gMutex);
        gId.clear();
    });

}  // namespace

std::string installationId() {
    std::lock_guard lock(gMutex);
    if (!gId.empty()) return gId;
    std::string path =
        qe::Settings::has("DataDir") ? qe::Settings::text("DataDir") + "/installation_id" : "";
    if (!path.empty()) {
        std::ifstream in(path);
        std::string saved;
        // A damaged file, say with 31 digits, counts as missing and is replaced below.
        if (in >> saved && wellFormed(saved)) return gId = saved;
    }
    gId = fresh();
    if (!path.empty()) {
        std::string tmp = path + ".tmp";
        {
            std::ofstream out(tmp, std::ios::trunc);
            out << gId << "\n";
        }
        // Renaming a finished file keeps a half-written id from appearing under the real name.
        std::rename(tmp.c_str(), path.c_str());
    }
    return gId;
}

}  // namespace quillo::backend
