#pragma once
// Small wrappers over libsodium: random tokens, hashes, MACs and password hashing.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::server::crypto {

// Throws when libsodium cannot start; safe to call repeatedly.
void init();

std::string base64url(std::string_view bytes);
// Standard base64 with padding (MIME).
std::string base64(std::string_view bytes);
std::optional<std::string> fromBase64url(std::string_view text);
// `bytes` random bytes as URL-safe text.
std::string randomToken(size_t bytes);
// `count` random decimal digits, each equally likely.
std::string randomDigits(size_t count);
std::string sha256(std::string_view data);  // the 32 raw bytes
std::string randomBytes(size_t bytes);
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
bool equalConstantTime(std::string_view a, std::string_view b);
// Authenticated encryption with a 32-byte key (XSalsa20-Poly1305): base64url of a fresh nonce and
// the sealed bytes. unseal() gives nullopt for another key's or a changed text.
std::string seal(std::string_view key, std::string_view plain);
std::optional<std::string> unseal(std::string_view key, std::string_view sealed);

// A counting semaphore with two lanes, each serving its waiters in the order they came. The
// `create` lane holds at most half the slots (at least one), and while both lanes wait they take
// turns, so a flood in one lane keeps the other's wait to about one holder's time.
class FairGate {
  public:
    enum class Lane { check, create };
    explicit FairGate(int slots) : slots_(slots < 1 ? 1 : slots) {}
    void acquire(Lane lane = Lane::check);
    // As acquire(), but false at once when it cannot enter and `maxWaiting` already wait in
    // its lane.
    bool acquireWithin(Lane lane, int maxWaiting);
    void release(Lane lane = Lane::check);
    // A larger count lets waiters in at once; a smaller one takes effect as holders leave.
    void resize(int slots);
    int slots() const;
    int busy() const;
    int waiting() const;
    int waiting(Lane lane) const;

  private:
    struct Waiter {
        std::condition_variable cv;
        bool granted = false;
    };
    int createShare() const { return slots_ > 1 ? slots_ / 2 : 1; }
    bool mayEnter(Lane lane) const;  // with the lock held
    void grant();                    // with the lock held
    mutable std::mutex m_;
    std::deque<Waiter*> waiters_[2];
    int busy_[2] = {0, 0};
    int slots_;
    Lane last_ = Lane::check;  // the lane granted last, for the turns
};

// Every password hash and check runs inside this gate, so a flood of sign-ups or sign-ins costs
// at most slots() hashes of memory at once and is served first come, first served. Size it to
// the CPUs the process may use: past that, more at once only adds memory, not throughput. New
// hashes (sign-ups, new passwords) take the create lane and checks (sign-ins) the check lane,
// so a sign-in never queues behind a flood of sign-ups.
FairGate& passwordGate();

struct PasswordCost {
    unsigned long long opsLimit;
    size_t memLimit;
};
std::string hashPassword(std::string_view password, PasswordCost cost);
// A new hash that waits only behind fewer than `maxWaiting` others; nullopt when as many wait
// already (a flood of sign-ups then holds no more threads than that).
std::optional<std::string> hashPasswordWithin(std::string_view password, PasswordCost cost,
                                              int maxWaiting);
bool verifyPassword(std::string_view hash, std::string_view password);

// Reads a 32-byte key from the file, creating it (mode 0600) with a fresh key when missing.
std::string loadOrCreateKey(const std::string& path);

}  // namespace quillo::server::crypto
