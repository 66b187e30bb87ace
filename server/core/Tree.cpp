/*
 * Guards the JSON tree: which paths a player may reach, what the shared record entry may hold, and
 * how a request's path and body become segments and a value. parsePath and parseValue do the
 * reading, allowed and readableByAnyone judge the segments, and sharedEntryProblem judges path and
 * value together. Nothing here touches a store, so a caller must act on each answer before it
 * writes.
 */
#include "server/core/Tree.h"

#include "server/store/JsonTree.h"
#include "server/util/Text.h"

namespace quillo::server::tree {

bool allowed(const std::vector<std::string>& path, const std::string& uid) {
    // Must come before the indexing below; it also means a whole top-level branch cannot be
    // reached.
    if (path.size() < 2) return false;
    if (path[0] == "OyunVerileri") return path[1] == uid;
    if (path[0] == "CurrentSuppley") return path[1] == "Record";
    return false;
}

namespace {
constexpr size_t kMaxHolderChars = 100;
constexpr int64_t kMaxHolderScore = 2147483647;

// A name shown on every player's screen: short, and no control characters.
bool holderText(const Json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // The control characters U+0080 to U+009F are two bytes in UTF-8, 0xC2 and then 0x80 to
        // 0x9F. U+0085 (C2 85) is refused, while the no-break space (C2 A0) passes.
        if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xa0)
            return false;  // C1
    }
    // Counts characters rather than bytes, so 100 letters of two bytes each still fit.
    return codePoints(s) <= kMaxHolderChars;
}

// The best score: a whole number, or its decimal text as single-field writes leave it.
bool holderScore(const Json& v) {
    // is_number_integer is true for unsigned numbers too, so this test goes first and compares
    // without a signed conversion, which could turn a huge value negative. A number with a
    // fraction part, even 5.0, matches neither test and is refused.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(kMaxHolderScore);
    if (v.is_number_integer()) return v.get<int64_t>() >= 0;
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    // Ten digits at most keep stoll from overflowing: "9999999999" still converts and then fails
    // the comparison with 2147483647.
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoll(s) <= kMaxHolderScore;
}

bool holderMember(const std::string& name, const Json& v) {
    if (name == "Record") return holderScore(v);
    for (const char* text : {"Name", "Surname", "Country", "City", "uid"})
        if (name == text) return holderText(v);
    return false;
}
}  // namespace

std::string sharedEntryProblem(const std::vector<std::string>& path, const Json& value) {
    if (path.empty() || path[0] != "CurrentSuppley") return {};
    // Starts as a refusal, so a shape that no branch below accepts, such as plain text at the
    // entry itself or a value four segments deep, is turned away.
    bool fits = false;
    if (value.is_null()) {
        fits = path.size() <= 3;  // removes the entry or a member, as everywhere in the tree
    } else if (path.size() == 2 && value.is_object()) {
        fits = true;
        // One bad or unknown member spoils the whole object, while an empty object passes.
        for (auto& [name, member] : value.items()) fits = fits && holderMember(name, member);
    } else if (path.size() == 3) {
        // A write to a single member meets the same rule as that member inside a whole object, so
        // neither way of writing is looser.
        fits = holderMember(path[2], value);
    }
    if (fits) return {};
    return "the record holder is an object of Name, Surname, Country, City and uid (texts of at "
           "most " +
           std::to_string(kMaxHolderChars) + " characters) and Record (a whole number from 0 to " +
           std::to_string(kMaxHolderScore) + ", or its decimal text)";
}

bool readableByAnyone(const std::vector<std::string>& path) {
    return path.size() >= 2 && path[0] == "CurrentSuppley" && path[1] == "Record";
}

std::optional<std::vector<std::string>> parsePath(const ServerConfig& config, std::string_view path,
                                                  std::string& why) {
    return splitPath(path, config.maxSegmentBytes, config.maxPathSegments, why);
}

std::optional<Json> parseValue(const ServerConfig& config, const std::string& body,
                               std::string& code, std::string& why) {
    // Measured on the raw text, so a body nested too deeply is refused before the parser builds
    // anything from it.
    if (jsonDepth(body, config.maxJsonDepth) > config.maxJsonDepth) {
        code = "JSON_TOO_DEEP";
        why = "JSON nested deeper than " + std::to_string(config.maxJsonDepth);
        return std::nullopt;
    }
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        code = "INVALID_JSON";
        why = "the body is not valid JSON";
        return std::nullopt;
    }
    // Only the code is set here, as why was handed to validKeys.
    if (!validKeys(value, config.maxSegmentBytes, why)) {
        code = "INVALID_KEY";
        return std::nullopt;
    }
    // A body of null comes back as a JSON null, not as nullopt; sharedEntryProblem takes that
    // value as a removal.
    return value;
}

}  // namespace quillo::server::tree
