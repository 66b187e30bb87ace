/*
 * Chooses the process's store of named secrets and implements the desktop and in-memory ones.
 * defaultStore makes the choice on first use: the browser's store under Emscripten, else the
 * Secret Service if it answers, else a map in memory. Later calls share that object until
 * setDefaultStore replaces it. The libsecret functions find each item by profile and name; in a
 * build without libsecret, open returns null, which leads to the memory store.
 */
#include "platform/credentials/CredentialStore.h"

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"

#ifdef QUILLO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace quillo::credentials {

namespace {
std::mutex& defaultMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<CredentialStore>& defaultSlot() {
    static std::shared_ptr<CredentialStore> store;
    return store;
}
}  // namespace

// The lock is held while the keyring is probed, so two threads cannot create two stores, but a
// first call may have to wait. Callers share ownership, so a store they hold outlives its
// replacement.
std::shared_ptr<CredentialStore> CredentialStore::defaultStore() {
    std::lock_guard lock(defaultMutex());
    auto& slot = defaultSlot();
    if (!slot) {
#ifdef __EMSCRIPTEN__
        slot = std::make_shared<BrowserCredentialStore>();
#else
        if (auto keyring = SecretServiceStore::open(qe::Settings::text("DataDir", ".")))
            slot = keyring;
        else {
            qe::Log::warning(
                "No protected credential storage (Secret Service) is reachable: the sign-in is "
                "kept for this run only");
            // The fallback stays in the slot, so neither the probe nor the warning is repeated
            // until the store is reset.
            slot = std::make_shared<MemoryCredentialStore>();
        }
#endif
    }
    return slot;
}

void CredentialStore::setDefaultStore(std::shared_ptr<CredentialStore> store) {
    std::lock_guard lock(defaultMutex());
    defaultSlot() = std::move(store);
}

// Returns a copy made under the lock, so a later set or remove cannot change what the caller
// holds.
std::optional<std::string> MemoryCredentialStore::get(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = secrets_.find(name);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

bool MemoryCredentialStore::set(const std::string& name, const std::string& secret) {
    std::lock_guard lock(mutex_);
    secrets_[name] = secret;
    return true;
}

void MemoryCredentialStore::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    secrets_.erase(name);
}

#ifdef QUILLO_HAVE_LIBSECRET
namespace {
// Items are matched by the schema name and these two attributes. Changing any of them would leave
// secrets that are already stored out of reach. The null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {"org.quillomar.Credential",
                                   SECRET_SCHEMA_NONE,
                                   {{"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}
}  // namespace

std::shared_ptr<SecretServiceStore> SecretServiceStore::open(const std::string& profile) {
    // Without a session bus libsecret would fail on every call; find out once.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error) g_error_free(error);
        return nullptr;
    }
    // This only tested the connection. The password calls find the service themselves, so the
    // reference is released.
    g_object_unref(service);
    // make_shared cannot reach the private constructor.
    auto store = std::shared_ptr<SecretServiceStore>(new SecretServiceStore(profile));
    // A bus without a keyring daemon answers the connection but not a lookup.
    error = nullptr;
    // Looks up an empty name, which need not exist: a missing item gives null without an error, so
    // only an error means that no keyring answers.
    gchar* probe = secret_password_lookup_sync(schema(), nullptr, &error, "profile",
                                               profile.c_str(), "name", "", nullptr);
    if (probe) secret_password_free(probe);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    return store;
}

std::optional<std::string> SecretServiceStore::get(const std::string& name) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "profile",
                                                profile_.c_str(), "name", name.c_str(), nullptr);
    // Null without an error means there is no such item. A failed read also returns nullopt, and
    // only the log tells the two apart.
    if (error) {
        qe::Log::warning("Credential storage could not be read");
        g_error_free(error);
        return std::nullopt;
    }
    if (!secret) return std::nullopt;
    // Copied first, because the buffer belongs to libsecret's allocator and is wiped when freed.
    std::string out(secret);
    secret_password_free(secret);
    return out;
}

bool SecretServiceStore::set(const std::string& name, const std::string& secret) {
    GError* error = nullptr;
    std::string label = "Quillomar " + name;
    // Storing with the same profile and name replaces the earlier secret. The label is only for
    // display and plays no part in lookups. The argument list must end with nullptr.
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             secret.c_str(), nullptr, &error, "profile",
                                             profile_.c_str(), "name", name.c_str(), nullptr);
    if (error) {
        qe::Log::warning("Credential storage could not be written");
        g_error_free(error);
        return false;
    }
    return ok;
}

void SecretServiceStore::remove(const std::string& name) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "profile", profile_.c_str(), "name",
                               name.c_str(), nullptr);
    if (error) g_error_free(error);
}
#else
// Since open is the only way to an instance and returns null here, the stubs below are not
// reached; they exist because the class's virtual functions need definitions.
std::shared_ptr<SecretServiceStore> SecretServiceStore::open(const std::string&) {
    return nullptr;
}
std::optional<std::string> SecretServiceStore::get(const std::string&) {
    return std::nullopt;
}
bool SecretServiceStore::set(const std::string&, const std::string&) {
    return false;
}
void SecretServiceStore::remove(const std::string&) {}
#endif

namespace {
// Emptying the slot makes the next defaultStore() call choose again.
[[maybe_unused]] const bool kReset =
    qe::ProcessState::onReset(qe::ResetStage::Services, "credential store",
                              [] { CredentialStore::setDefaultStore(nullptr); });
}  // namespace

}  // namespace quillo::credentials
