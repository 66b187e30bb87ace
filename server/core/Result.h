#pragma once
// What a rule answers: a value, or a refusal that says what kind it is (the api answers each kind
// with its status), its code and its words for the caller.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace quillo::server {

struct Refusal {
    enum class Kind {
        invalid,       // the request cannot be served as it stands
        unauthorized,  // a credential is missing, wrong or spent
        forbidden,     // the credential is right but not enough for this
        notFound,
        conflict,
        tooMany,      // a limit: try again at retryAt
        unavailable,  // something the rule needs cannot be reached now
    };
    Kind kind = Kind::invalid;
    std::string code;
    std::string message;
    int64_t retryAt = 0;
};

inline Refusal refuse(Refusal::Kind kind, std::string code, std::string message) {
    return {kind, std::move(code), std::move(message), 0};
}

template <class T>
class Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Refusal refusal) : v_(std::move(refusal)) {}

    explicit operator bool() const { return v_.index() == 0; }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const Refusal& refusal() const { return std::get<1>(v_); }

  private:
    std::variant<T, Refusal> v_;
};

}  // namespace quillo::server
