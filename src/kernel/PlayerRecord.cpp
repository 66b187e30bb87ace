/*
 * Turns the player and record-holder structs into JSON object text and back, and parses the
 * decimal text an integer member may hold. Both directions walk one eachMember list per struct,
 * with Writer or Reader as the visitor whose overloads pick the conversion by member type. A read
 * fills a fresh record and assigns it to the caller's only once the text has parsed as an object,
 * so a failed read leaves the caller's record as it was.
 */
#include "kernel/PlayerRecord.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "engine/core/Json.h"

namespace quillo::kernel {

using qe::Json;

namespace {

// One list of members drives writing and reading, so the two cannot drift apart.

template <class F>
void eachMember(OyunData& r, F&& f) {
    // The first argument is the JSON key, so changing it loses touch with values already stored. A
    // member left off this list is neither written nor read.
    f(field::KullaniciIsim, r.KullaniciIsim);
    f(field::eposta, r.eposta);
    f(field::Name, r.Name);
    f(field::Surname, r.Surname);
    f(field::Country, r.Country);
    f(field::City, r.City);
    f(field::PhoneNumber, r.PhoneNumber);
    f(field::Twitter, r.Twitter);
    f(field::Instagram, r.Instagram);
    f(field::Telegram, r.Telegram);
    f(field::OpenSea, r.OpenSea);
    f(field::exp, r.exp);
    f(field::ticket, r.ticket);
    f(field::level, r.level);
    f(field::Age, r.Age);
    // crateCounter finds the counters through these entries too, and needs the "crate" prefix in
    // their names.
    f("crateOne", r.crateOne);
    f("crateTwo", r.crateTwo);
    f("crateThree", r.crateThree);
    f("crateFour", r.crateFour);
    f("crateFive", r.crateFive);
    f("crateSix", r.crateSix);
    f("crateSeven", r.crateSeven);
    f("crateEight", r.crateEight);
    f("crateNine", r.crateNine);
    f("crateTen", r.crateTen);
    f("crateEleven", r.crateEleven);
    f("crateTwelve", r.crateTwelve);
}

template <class F>
void eachMember(GameRecord& r, F&& f) {
    f(field::Name, r.Name);
    f(field::Surname, r.Surname);
    f(field::Country, r.Country);
    f(field::City, r.City);
    f(field::Record, r.Record);
}

struct Writer {
    Json& j;
    void operator()(const char* k, const std::string& v) { j[k] = v; }
    void operator()(const char* k, float v) { j[k] = v; }
    void operator()(const char* k, int32_t v) { j[k] = v; }
};

struct Reader {
    const Json& j;
    void operator()(const char* k, std::string& v) {
        auto it = j.find(k);
        if (it == j.end()) return;
        // A number stored under a text member keeps its JSON spelling, so 555 reads as "555";
        // null, booleans, arrays and objects clear the text.
        if (it->is_string())
            v = it->get<std::string>();
        else if (it->is_number())
            v = it->dump();
        else
            v.clear();
    }
    void operator()(const char* k, float& v) {
        auto it = j.find(k);
        if (it == j.end()) return;
        if (it->is_number()) {
            v = it->get<float>();
        } else if (it->is_string()) {
            const std::string s = it->get<std::string>();
            char* end = nullptr;
            float f = std::strtof(s.c_str(), &end);
            // The whole text must be consumed: "12.5" reads as 12.5, but "12x" stops at the x and
            // gives 0.
            v = end && *end == '\0' && !s.empty() ? f : 0;
        }
    }
    void operator()(const char* k, int32_t& v) {
        auto it = j.find(k);
        if (it == j.end()) return;
        if (it->is_number_integer()) {
            auto n = it->get<int64_t>();
            // Out-of-range integers become 0 instead of wrapping, so 3000000000 reads as 0.
            v = n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()
                    ? int32_t(n)
                    : 0;
        } else if (it->is_number()) {
            v = int32_t(it->get<double>());
        } else if (it->is_string()) {
            int32_t n = 0;
            v = parseDecimal(it->get<std::string>(), n) ? n : 0;
        } else {
            v = 0;
        }
    }
};

template <class R>
std::string write(const R& record) {
    Json j = Json::object();
    // eachMember takes a mutable reference because Reader shares it, so a const record is copied
    // first.
    R copy = record;
    eachMember(copy, Writer{j});
    return j.dump();
}

template <class R>
bool read(const std::string& text, R& out) {
    // The false turns parse exceptions off; malformed text comes back as a discarded value. Valid
    // JSON that is not an object, such as [1], is refused as well.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    R fresh{};
    eachMember(fresh, Reader{j});
    out = fresh;
    return true;
}

}  // namespace

bool parseDecimal(const std::string& text, int32_t& out) {
    size_t b = text.find_first_not_of(" \t\r\n");
    size_t e = text.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    std::string t = text.substr(b, e - b + 1);
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    // 2147483648 fits a long long but not the result, so it is refused here and `out` stays
    // untouched.
    if (errno == ERANGE || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    out = int32_t(v);
    return true;
}

int32_t* OyunData::crateCounter(const std::string& id) {
    int32_t* found = nullptr;
    eachMember(*this, [&](const char* k, auto& v) {
        // The lambda is also instantiated for text and float members, which the type test drops at
        // compile time. The prefix test keeps other integers private: "level" gives nullptr.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, int32_t>)
            if (id == k && id.rfind("crate", 0) == 0) found = &v;
    });
    return found;
}

const int32_t* OyunData::crateCounter(const std::string& id) const {
    return const_cast<OyunData*>(this)->crateCounter(id);
}

std::string toJson(const OyunData& r) {
    return write(r);
}
std::string toJson(const GameRecord& r) {
    return write(r);
}
bool fromJson(const std::string& json, OyunData& out) {
    return read(json, out);
}
bool fromJson(const std::string& json, GameRecord& out) {
    return read(json, out);
}

}  // namespace quillo::kernel
