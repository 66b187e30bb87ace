/*
 * Turns text and times into a form that can be printed by the admin commands. printable() and
 * terminalSafe() both run escaped(), which walks the text one UTF-8 character at a time and
 * differs only in what its Keep argument lets through. csvCell() builds on printable() and adds
 * the CSV quoting. isoTime() stands apart and formats seconds since 1970 as UTC.
 */
#include "server/admin/Print.h"

#include <ctime>

#include "server/util/Text.h"

namespace quillo::server::admin {

namespace {
// U+061C, U+200E/F, U+202A-E, U+2066-9 (bidirectional controls) and U+2028/9 (line and
// paragraph separators), from their UTF-8 bytes.
bool reorders(std::string_view c) {
    if (c == "\u061c") return true;
    if (c.size() != 3 || static_cast<unsigned char>(c[0]) != 0xe2) return false;
    unsigned char b1 = static_cast<unsigned char>(c[1]), b2 = static_cast<unsigned char>(c[2]);
    if (b1 == 0x80) return b2 == 0x8e || b2 == 0x8f || (b2 >= 0xa8 && b2 <= 0xae);
    return b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9;
}

// nothing escapes line ends and tabs, newlines keeps line ends, and layout keeps tabs too and
// leaves backslashes single.
enum class Keep { nothing, newlines, layout };

std::string escaped(std::string_view s, Keep keep) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    auto escapeByte = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A '\r' counts as a line end only right before '\n'; alone it would move the cursor back
        // over the line, so it is escaped in every mode.
        bool lineEnd = c == '\n' || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n');
        if ((lineEnd && keep != Keep::nothing) || (c == '\t' && keep == Keep::layout)) {
            out += char(c);
            ++i;
        } else if (c == '\\') {
            // Doubling keeps a typed backslash and n apart from an escaped line break. Under
            // layout the text may already hold escapes, which doubling would garble.
            out += keep == Keep::layout ? "\\" : "\\\\";
            ++i;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            escapeByte(c);
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else {
            size_t len = utf8Length(s.substr(i));
            std::string_view ch = s.substr(i, len);
            // C1 controls (U+0080..U+009F) act on terminals too.
            if (len == 0 ||
                (len == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0)) {
                // Only this one byte is consumed, so reading resumes at the next byte and valid
                // text after a broken sequence survives.
                escapeByte(c);
                ++i;
                continue;
            }
            if (reorders(ch)) {
                unsigned cp = len == 2
                                  ? ((c & 0x1fu) << 6) | (ch[1] & 0x3fu)
                                  : ((c & 0x0fu) << 12) | ((ch[1] & 0x3fu) << 6) | (ch[2] & 0x3fu);
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
            } else {
                out.append(ch);
            }
            i += len;
        }
    }
    return out;
}
}  // namespace

std::string printable(std::string_view s, bool keepNewlines) {
    return escaped(s, keepNewlines ? Keep::newlines : Keep::nothing);
}

std::string terminalSafe(std::string_view output) {
    return escaped(output, Keep::layout);
}

std::string csvCell(std::string_view v) {
    std::string cell = printable(v);
    if (!cell.empty() && std::string_view("=+-@").find(cell[0]) != std::string_view::npos)
        cell.insert(cell.begin(), '\'');
    // Only commas and quotes call for quoting, since printable() has already turned line breaks
    // into escapes. The apostrophe is in place by now, so =1,2 ends up as "'=1,2".
    if (cell.find_first_of(",\"") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string isoTime(int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace quillo::server::admin
