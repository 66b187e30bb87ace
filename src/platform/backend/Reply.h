#pragma once
// Small readers for the service's JSON replies, shared by the backend and games clients.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace quillo::backend {

inline int64_t systemNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A member's text, empty when absent or not a text.
template <class J>
std::string replyText(const J& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->template get<std::string>() : std::string();
}

// A member's whole number, `fallback` when absent or not a whole number.
template <class J>
int64_t replyInteger(const J& j, const char* key, int64_t fallback = 0) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->template get<int64_t>() : fallback;
}

}  // namespace quillo::backend
