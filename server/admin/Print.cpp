#include "server/admin/Print.h"

#include <ctime>

#include "server/util/Text.h"

namespace quillo::server::admin {

std::string printable(std::string_view s, bool keepNewlines) {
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
        if (c == '\n' && keepNewlines) {
            out += '\n';
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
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
            // C1 controls (U+0080..U+009F) act on terminals too.
            if (len == 0 ||
                (len == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0)) {
                escapeByte(c);
                ++i;
            } else {
                out.append(s.substr(i, len));
                i += len;
            }
        }
    }
    return out;
}

std::string csvCell(std::string_view v) {
    std::string cell(v);
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos)
        cell.insert(cell.begin(), '\'');
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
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
