#pragma once
// JSON for plain records, members in declaration order:
//
//   struct GameRecord { std::string Name, Surname, Country, City; int Record = 0; };
//   QE_JSON_RECORD(GameRecord, Name, Surname, Country, City, Record)  // in GameRecord's namespace
//
//   std::string text = qe::toJsonText(rec);  // {"Name":"","Surname":"",...,"Record":0}
//   GameRecord back;
//   std::string error;
//   if (!qe::fromJsonText(text, back, &error)) Log::warning(error);
//
// Reading fills a fresh record: members absent from the JSON keep the record's defaults,
// members the record lacks are ignored, and a member of the wrong type fails the read with an
// error naming it ("Inner.count: type must be number, but is string"); the target is then left
// as it was. Records nest, and vectors or maps of records work as nlohmann's containers do.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/FloatText.h"

namespace qe {

using Json = nlohmann::ordered_json;

namespace jsondetail {

// A read failure: the member path ("Inner.count", empty for the record itself) and the reason.
struct MemberError : std::runtime_error {
    MemberError(std::string p, const std::string& why)
        : std::runtime_error(p.empty() ? why : p + ": " + why), path(std::move(p)), reason(why) {}
    std::string path, reason;
};

// nlohmann's messages start with "[json.exception.type_error.302] "; the rest is the useful part.
inline std::string plainMessage(const std::exception& e) {
    std::string_view m = e.what();
    if (auto pos = m.find("] "); !m.empty() && m[0] == '[' && pos != std::string_view::npos)
        m.remove_prefix(pos + 2);
    return std::string(m);
}

inline void expectObject(const Json& j) {
    if (!j.is_object())
        throw MemberError({}, std::string("expected an object, got ") + j.type_name());
}

template <class T>
void put(Json& j, const char* name, const T& value) {
    j[name] = value;
}

// A 32-bit float goes out as its shortest decimal form (0.1f as 0.1, not 0.10000000149011612).
inline void put(Json& j, const char* name, float value) {
    j[name] = std::strtod(shortestText(value).c_str(), nullptr);
}

template <class T>
void take(const Json& j, const char* name, T& out) {
    auto it = j.find(name);
    if (it == j.end()) return;
    // nlohmann would turn true into 1; a flag where a number belongs is a wrong type here.
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
        if (it->is_boolean()) throw MemberError(name, "type must be number, but is boolean");
    try {
        out = it->template get<T>();
    } catch (const MemberError& e) {
        throw MemberError(e.path.empty() ? name : name + ("." + e.path), e.reason);
    } catch (const nlohmann::json::exception& e) {
        throw MemberError(name, plainMessage(e));
    }
}

}  // namespace jsondetail

template <class T>
Json toJson(const T& record) {
    Json j = record;
    return j;
}

// Compact text; invalid UTF-8 in a text member is replaced rather than failing.
template <class T>
std::string toJsonText(const T& record) {
    return toJson(record).dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <class T>
bool fromJson(const Json& j, T& record, std::string* error = nullptr) {
    try {
        T fresh{};
        j.get_to(fresh);
        record = std::move(fresh);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = jsondetail::plainMessage(e);
        return false;
    }
}

template <class T>
bool fromJsonText(std::string_view text, T& record, std::string* error = nullptr) {
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::parse_error& e) {
        if (error) *error = jsondetail::plainMessage(e);
        return false;
    }
    return fromJson(j, record, error);
}

}  // namespace qe

#define QE_JSON_PUT_MEMBER(m) ::qe::jsondetail::put(qe_json_j, #m, qe_json_r.m);
#define QE_JSON_TAKE_MEMBER(m) ::qe::jsondetail::take(qe_json_j, #m, qe_json_r.m);

// Declares a record's members once (up to 63); place it in the record's namespace.
#define QE_JSON_RECORD(Type, ...)                                                   \
    inline void to_json(::qe::Json& qe_json_j, const Type& qe_json_r) {             \
        qe_json_j = ::qe::Json::object();                                           \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(QE_JSON_PUT_MEMBER, __VA_ARGS__))  \
    }                                                                               \
    inline void from_json(const ::qe::Json& qe_json_j, Type& qe_json_r) {           \
        ::qe::jsondetail::expectObject(qe_json_j);                                  \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(QE_JSON_TAKE_MEMBER, __VA_ARGS__)) \
    }
