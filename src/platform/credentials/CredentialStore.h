#pragma once
// The platform's protected credential storage: named secrets (the remembered password "Pwd",
// the backend session). On Linux desktops this is the Secret Service (libsecret); without one,
// secrets live in memory for this run only, with a single warning in the log.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillo::credentials {

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    virtual std::optional<std::string> get(const std::string& name) = 0;
    virtual bool set(const std::string& name, const std::string& secret) = 0;
    virtual void remove(const std::string& name) = 0;
    // False when secrets are lost at exit.
    virtual bool persistent() const = 0;

    // The process-wide store, chosen on first use.
    static std::shared_ptr<CredentialStore> defaultStore();
    // Replaces it (tests install a MemoryCredentialStore); nullptr chooses again on next use.
    static void setDefaultStore(std::shared_ptr<CredentialStore> store);
};

class MemoryCredentialStore : public CredentialStore {
  public:
    std::optional<std::string> get(const std::string& name) override;
    bool set(const std::string& name, const std::string& secret) override;
    void remove(const std::string& name) override;
    bool persistent() const override { return false; }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
};

// Secrets in the user's keyring, one item per name and profile (the data directory, so two
// installations on one account keep apart). open() returns nullptr when no keyring answers.
class SecretServiceStore : public CredentialStore {
  public:
    static std::shared_ptr<SecretServiceStore> open(const std::string& profile);
    std::optional<std::string> get(const std::string& name) override;
    bool set(const std::string& name, const std::string& secret) override;
    void remove(const std::string& name) override;
    bool persistent() const override { return true; }

  private:
    explicit SecretServiceStore(std::string profile) : profile_(std::move(profile)) {}
    std::string profile_;
};

// The browser's store: IndexedDB of the page's origin, each secret sealed with AES-GCM under a
// key the page made and cannot read back (a non-extractable CryptoKey kept in the same
// database). Loaded before the game starts; writes are saved in the background.
class BrowserCredentialStore : public CredentialStore {
  public:
    std::optional<std::string> get(const std::string& name) override;
    bool set(const std::string& name, const std::string& secret) override;
    void remove(const std::string& name) override;
    bool persistent() const override { return true; }
};

}  // namespace quillo::credentials
