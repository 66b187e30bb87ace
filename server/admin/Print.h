#pragma once
// How the admin command writes what players sent: safe for a terminal and for a spreadsheet.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::server::admin {

// Text from players for a terminal: control characters, backslashes and bytes that are not
// UTF-8 written as escapes (\t, \n, \xNN…), so a value cannot move the cursor or fake a row.
// keepNewlines leaves line breaks for multi-line texts of our own (a mail body).
std::string printable(std::string_view text, bool keepNewlines = false);
// One CSV cell: quoted when needed, and a leading = + - @ tab or CR defused with a quote mark so
// a spreadsheet never runs it as a formula.
std::string csvCell(std::string_view value);
std::string isoTime(int64_t t);

}  // namespace quillo::server::admin
