#pragma once
// The player's own data as the log may carry it: enough to tell one value from another when
// reading a log, never the value itself. The log goes to a file and to whoever reads stderr;
// the player's screen is the only place for the whole e-mail or number.
#include <string>
#include <string_view>

namespace quillo::kernel {

// "ada.lovelace@example.org" as "a***@e***.org": the first letter of each part and the
// top-level domain.
std::string maskedEmail(std::string_view email);
// "+905551234567" as "+90********67": the sign, the first two digits and the last two.
std::string maskedPhone(std::string_view number);

}  // namespace quillo::kernel
