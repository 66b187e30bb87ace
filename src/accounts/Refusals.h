#pragma once
// What the player is told when the service refuses a sign-in or a sign-up: a word id chosen
// from the failure's code (never from its text, which is the service's and in English).
#include <string>

#include "platform/backend/BackendResult.h"

namespace quillo::accounts {

struct Refusal {
    std::string code;  // the service's error code; "CANCELED" for a canceled call
    int httpStatus = 0;
    template <class T>
    static Refusal of(const backend::BackendResult<T>& r) {
        return {r.isCanceled() ? "CANCELED" : r.code, r.httpStatus};
    }
};

// Wrong password, no account with that e-mail, too many attempts, no connection, or a general
// refusal.
std::string signInRefusalWord(const Refusal& r);
// The address is taken or malformed, the password too weak, too many attempts, no connection,
// or a general refusal.
std::string signUpRefusalWord(const Refusal& r);
// No SMS code went out: the number is not in the form the service takes, too many codes were
// asked for, no connection, or a general refusal.
std::string phoneCodeRefusalWord(const Refusal& r);
// A typed code that linked no number: wrong, expired or used up, the number is another
// account's, no connection, or a general refusal.
std::string phoneLinkRefusalWord(const Refusal& r);
// Deleting the account: a wrong password, a sign-in too old, too many attempts, no connection,
// or a general refusal.
std::string deletionRefusalWord(const Refusal& r);

}  // namespace quillo::accounts
