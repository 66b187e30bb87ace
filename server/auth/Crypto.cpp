/*
 * Wraps libsodium for the server: encodings, random values, digests, sealing, password hashes and
 * the key file. init has to run before the rest is used. Binary results travel in std::string and
 * may contain NUL bytes. Password hashing and checking both pass through one process-wide gate,
 * which bounds how many run at once; its two lanes keep new hashes from taking turns without limit
 * while checks wait.
 */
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
    // sodium_init returns 1 when it has already run, so only a negative result is a failure and
    // repeated calls are fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

std::string base64url(std::string_view bytes) {
    // The computed length includes the terminating NUL, which the resize below cuts off: 32 bytes
    // need 44 places and leave 43 characters.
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
    // Given an end pointer, the decoder stops at the first foreign character and still reports
    // success, so the end has to be compared too. That refuses padding and trailing text.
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

// Digits are drawn without modulo bias. The result stays text because leading zeros count.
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

// The sealed form is base64url of a 24-byte nonce, a 16-byte MAC and the ciphertext: 5 plain bytes
// become 45, then 60 characters. The nonce is fresh on each call, so sealing the same text twice
// gives different results.
std::string seal(std::string_view key, std::string_view plain) {
    static_assert(crypto_secretbox_KEYBYTES == 32);
    if (key.size() != crypto_secretbox_KEYBYTES) throw std::invalid_argument("seal: key size");
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), bytes,
                          reinterpret_cast<const unsigned char*>(key.data()));
    return base64url(out);
}

std::optional<std::string> unseal(std::string_view key, std::string_view sealed) {
    auto raw = fromBase64url(sealed);
    // The minimum of 40 bytes keeps the size subtraction below from wrapping around. A wrong key
    // size gives nullopt here, whereas seal throws.
    if (key.size() != crypto_secretbox_KEYBYTES || !raw ||
        raw->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
    std::string out(raw->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                   bytes + crypto_secretbox_NONCEBYTES,
                                   raw->size() - crypto_secretbox_NONCEBYTES, bytes,
                                   reinterpret_cast<const unsigned char*>(key.data())) != 0)
        return std::nullopt;
    return out;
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

// Only a difference in length returns early; for equal lengths the time taken does not show where
// the first difference lies.
bool equalConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
size_t index(FairGate::Lane lane) {
    return lane == FairGate::Lane::check ? 0 : 1;
}
}  // namespace

// Call with m_ held. Checks may fill every slot, creates only their share: with 4 slots, a share
// of 3 and 3 creates running, a check may enter but a fourth create may not.
bool FairGate::mayEnter(Lane lane) const {
    if (busy_[0] + busy_[1] >= slots_) return false;
    return lane == Lane::check || busy_[1] < createShare();
}

void FairGate::acquire(Lane lane) {
    acquireWithin(lane, -1);
}

bool FairGate::acquireWithin(Lane lane, int maxWaiting) {
    std::unique_lock lock(m_);
    auto& queue = waiters_[index(lane)];
    // A newcomer goes straight in only when nobody waits in its lane, so it cannot overtake.
    if (queue.empty() && mayEnter(lane)) {
        ++busy_[index(lane)];
        last_ = lane;
        return true;
    }
    // The limit counts this lane alone: with 2, a third waiter is turned away; with 0, nobody
    // waits; a negative limit never refuses.
    if (maxWaiting >= 0 && int(queue.size()) >= maxWaiting) return false;
    // The queue points at this stack object. It stays valid because the wait ends only after grant
    // has removed it from the queue and counted its slot.
    Waiter w;
    queue.push_back(&w);
    w.cv.wait(lock, [&] { return w.granted; });
    return true;
}

void FairGate::release(Lane lane) {
    std::lock_guard lock(m_);
    --busy_[index(lane)];
    grant();
}

void FairGate::resize(int slots) {
    std::lock_guard lock(m_);
    // Shrinking interrupts nobody: the busy count may exceed the new size until enough holders
    // release.
    slots_ = slots < 1 ? 1 : slots;
    grant();
}

// Call with m_ held. It loops because a resize can open several slots at once.
void FairGate::grant() {
    for (;;) {
        bool check = !waiters_[0].empty() && mayEnter(Lane::check);
        bool create = !waiters_[1].empty() && mayEnter(Lane::create);
        if (!check && !create) return;
        // Both may go: the lane that did not go last.
        Lane lane = check && create ? (last_ == Lane::check ? Lane::create : Lane::check)
                    : check         ? Lane::check
                                    : Lane::create;
        auto& queue = waiters_[index(lane)];
        Waiter* w = queue.front();
        queue.pop_front();
        ++busy_[index(lane)];
        last_ = lane;
        w->granted = true;
        // Notify before m_ is released: once the waiter can wake and return, its Waiter is gone.
        w->cv.notify_one();
    }
}

int FairGate::slots() const {
    std::lock_guard lock(m_);
    return slots_;
}

int FairGate::busy() const {
    std::lock_guard lock(m_);
    return busy_[0] + busy_[1];
}

int FairGate::waiting() const {
    std::lock_guard lock(m_);
    return int(waiters_[0].size() + waiters_[1].size());
}

int FairGate::waiting(Lane lane) const {
    std::lock_guard lock(m_);
    return int(waiters_[index(lane)].size());
}

FairGate& passwordGate() {
    static FairGate gate(usableCpus());
    return gate;
}

namespace {
// Hashes have their own bound, the gate: waiting for it and hashing do not take a handler's turn
// on the worker pool, so other requests go on beside a sign-in flood.
struct Slot {
    // Declared first, so it is constructed before the wait for the gate begins. lane has to
    // precede held, whose initialiser reads it.
    MarkedWait outsideThePool;
    FairGate::Lane lane;
    bool held;
    explicit Slot(FairGate::Lane l, int maxWaiting = -1)
        : lane(l), held(passwordGate().acquireWithin(lane, maxWaiting)) {}
    ~Slot() {
        // A refused slot was never counted, so releasing it would corrupt the busy count.
        if (held) passwordGate().release(lane);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};
}  // namespace

std::string hashPassword(std::string_view password, PasswordCost cost) {
    // An unlimited wait is never refused, so the optional always holds a value.
    return *hashPasswordWithin(password, cost, -1);
}

std::optional<std::string> hashPasswordWithin(std::string_view password, PasswordCost cost,
                                              int maxWaiting) {
    char out[crypto_pwhash_STRBYTES];
    Slot slot(FairGate::Lane::create, maxWaiting);
    if (!slot.held) return std::nullopt;
    // The resulting string carries its own salt and cost settings, so verifyPassword needs no cost
    // argument.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return std::string(out);
}

bool verifyPassword(std::string_view hash, std::string_view password) {
    std::string h(hash);  // needs a terminated string
    Slot slot(FairGate::Lane::check);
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
        // A short file is an error rather than replaced, since a new key would not match what the
        // old one signed.
        if (n != ssize_t(kLen)) throw std::runtime_error("key file is damaged: " + path);
        return key;
    }
    randombytes_buf(key.data(), kLen);
    // O_EXCL lets only one process create the file, and mode 0600 keeps it to its owner.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another process created it first: use theirs.
        if (errno == EEXIST) return loadOrCreateKey(path);
        throw std::runtime_error("cannot create key file " + path);
    }
    // The key is returned only after all 32 bytes are written and flushed.
    bool ok = ::write(fd, key.data(), kLen) == ssize_t(kLen) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write key file " + path);
    return key;
}

}  // namespace quillo::server::crypto
