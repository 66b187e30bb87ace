#pragma once
// Small wrappers over libsodium: random tokens, hashes, MACs and password hashing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::server::crypto {

// Throws when libsodium cannot start; safe to call repeatedly.
void init();

std::string base64url(std::string_view bytes);
std::optional<std::string> fromBase64url(std::string_view text);
// `bytes` random bytes as URL-safe text.
std::string randomToken(size_t bytes);
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
bool equalConstantTime(std::string_view a, std::string_view b);

struct PasswordCost {
    unsigned long long opsLimit;
    size_t memLimit;
};
std::string hashPassword(std::string_view password, PasswordCost cost);
bool verifyPassword(std::string_view hash, std::string_view password);

// Reads a 32-byte key from the file, creating it (mode 0600) with a fresh key when missing.
std::string loadOrCreateKey(const std::string& path);

}  // namespace quillo::server::crypto
