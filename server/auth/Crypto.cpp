#include "server/auth/Crypto.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/util/Cpus.h"
#include "server/util/MarkedWait.h"

namespace quillo::server::crypto {

void init() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

std::string base64url(std::string_view bytes) {
    std::string out(
        sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.find('\0'));
    return out;
}

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
}

std::optional<std::string> fromBase64url(std::string_view text) {
    std::string out(text.size(), '\0');
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string randomToken(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string out = base64url(raw);
    sodium_memzero(raw.data(), raw.size());
    return out;
}

std::string randomDigits(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += char('0' + randombytes_uniform(10));
    return out;
}

std::string sha256(std::string_view data) {
    std::string h(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(h.data()),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return h;
}

std::string sha256Hex(std::string_view data) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(data.data()),
                                  data.size());
    std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void FairGate::acquire() {
    std::unique_lock lock(m_);
    if (waiters_.empty() && busy_ < slots_) {
        ++busy_;
        return;
    }
    Waiter w;
    waiters_.push_back(&w);
    w.cv.wait(lock, [&] { return w.granted; });
}

void FairGate::release() {
    std::lock_guard lock(m_);
    --busy_;
    grant();
}

void FairGate::resize(int slots) {
    std::lock_guard lock(m_);
    slots_ = slots < 1 ? 1 : slots;
    grant();
}

void FairGate::grant() {
    while (!waiters_.empty() && busy_ < slots_) {
        Waiter* w = waiters_.front();
        waiters_.pop_front();
        ++busy_;
        w->granted = true;
        w->cv.notify_one();
    }
}

int FairGate::slots() const {
    std::lock_guard lock(m_);
    return slots_;
}

int FairGate::busy() const {
    std::lock_guard lock(m_);
    return busy_;
}

int FairGate::waiting() const {
    std::lock_guard lock(m_);
    return int(waiters_.size());
}

FairGate& passwordGate() {
    static FairGate gate(usableCpus());
    return gate;
}

namespace {
// Hashes have their own bound, the gate: waiting for it and hashing do not take a handler's turn
// on the worker pool, so other requests go on beside a sign-in flood.
struct Slot {
    MarkedWait outsideThePool;
    Slot() { passwordGate().acquire(); }
    ~Slot() { passwordGate().release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};
}  // namespace

std::string hashPassword(std::string_view password, PasswordCost cost) {
    char out[crypto_pwhash_STRBYTES];
    Slot slot;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
    std::string h(hash);  // needs a terminated string
    Slot slot;
    return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

std::string randomBytes(size_t bytes) {
    std::string out(bytes, '\0');
    randombytes_buf(out.data(), bytes);
    return out;
}

std::string loadOrCreateKey(const std::string& path) {
    constexpr size_t kLen = 32;
    std::string key(kLen, '\0');
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = ::read(fd, key.data(), kLen);
        ::close(fd);
        if (n != ssize_t(kLen)) throw std::runtime_error("token key file is damaged: " + path);
        return key;
    }
    randombytes_buf(key.data(), kLen);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another process created it first: use theirs.
        if (errno == EEXIST) return loadOrCreateKey(path);
        throw std::runtime_error("cannot create token key file " + path);
    }
    bool ok = ::write(fd, key.data(), kLen) == ssize_t(kLen) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write token key file " + path);
    return key;
}

}  // namespace quillo::server::crypto
