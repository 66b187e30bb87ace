/*
 * Passes the browser store's calls to C functions that take and return null-terminated strings,
 * and converts their results.
 */
#include <emscripten.h>

#include <cstdlib>

#include "platform/credentials/CredentialStore.h"

extern "C" {
char* quillo_secret_get(const char* name);  // malloc'd; null when absent
int quillo_secret_set(const char* name, const char* secret);
void quillo_secret_remove(const char* name);
}

namespace quillo::credentials {

std::optional<std::string> BrowserCredentialStore::get(const std::string& name) {
    char* raw = quillo_secret_get(name.c_str());
    // Null means absent; a secret stored as empty text comes back as an empty string instead.
    if (!raw) return std::nullopt;
    std::string out = raw;
    // The buffer is malloc'd and ours to free once copied.
    std::free(raw);
    return out;
}

bool BrowserCredentialStore::set(const std::string& name, const std::string& secret) {
    return quillo_secret_set(name.c_str(), secret.c_str()) != 0;
}

void BrowserCredentialStore::remove(const std::string& name) {
    quillo_secret_remove(name.c_str());
}

}  // namespace quillo::credentials
