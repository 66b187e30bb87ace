#pragma once
// How the admin command writes what players sent: safe for a terminal and for a spreadsheet.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::server::admin {

// Text from players for a terminal: control characters, backslashes and bytes that are not
// UTF-8 written as escapes (\t, \n, \xNN…), and the characters that reorder or break the text
// around them (U+202E and its kin) as \uNNNN, so a value cannot move the cursor, fake a row or
// show another text than it holds. keepNewlines leaves line breaks for multi-line texts of our
// own (a mail body).
std::string printable(std::string_view text, bool keepNewlines = false);
// Everything the admin command writes passes here last: its own line ends and tabs stay, and
// whatever else a terminal would act on is escaped as printable() does (backslashes stay).
std::string terminalSafe(std::string_view output);
// One CSV cell of printable text: quoted when needed, and a leading = + - @ defused with a quote
// mark so a spreadsheet never runs it as a formula.
std::string csvCell(std::string_view value);
std::string isoTime(int64_t t);

}  // namespace quillo::server::admin
