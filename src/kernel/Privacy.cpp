#include "kernel/Privacy.h"

namespace quillo::kernel {

namespace {
// The first character (a whole UTF-8 sequence) and "***"; nothing for an empty text.
std::string initial(std::string_view s) {
    if (s.empty()) return {};
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return std::string(s.substr(0, n)) + "***";
}
}  // namespace

std::string maskedEmail(std::string_view email) {
    size_t at = email.rfind('@');
    if (at == std::string_view::npos) return initial(email);
    std::string_view local = email.substr(0, at), domain = email.substr(at + 1);
    size_t dot = domain.rfind('.');
    std::string tld = dot == std::string_view::npos ? "" : std::string(domain.substr(dot));
    return initial(local) + "@" + initial(domain.substr(0, dot)) + tld;
}

std::string maskedPhone(std::string_view number) {
    std::string out(number);
    size_t digits = 0, total = 0;
    for (char c : number)
        if (c >= '0' && c <= '9') ++total;
    // Short numbers keep nothing: two digits at each end would be most of them.
    const size_t keepFront = total > 6 ? 2 : 0, keepBack = total > 6 ? 2 : 0;
    for (char& c : out) {
        if (c < '0' || c > '9') continue;
        if (digits >= keepFront && digits + keepBack < total) c = '*';
        ++digits;
    }
    return out;
}

}  // namespace quillo::kernel
