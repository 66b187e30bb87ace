/*
 * Turns a failed backend call into the id of the word the player is shown, with one function per
 * kind of call. The functions share one order of tests: lost connection, throttling, the codes
 * that matter to that call, then a general word. An unknown code therefore still gives a word, and
 * nothing is kept between calls.
 */
#include "accounts/Refusals.h"

namespace quillo::accounts {

namespace {
// A sign-up refused because too many wait for their hash at once is a wait, like a throttle.
bool throttled(const Refusal& r) {
    // The HTTP status counts on its own: a refusal with status 429 reads as throttled whatever its
    // code, and since this test runs before the specific codes, INVALID_PASSWORD with 429 gives
    // "Toomanyattempts".
    return r.code == "TOO_MANY_ATTEMPTS_TRY_LATER" || r.code == "TOO_MANY_SIGN_UPS_AT_ONCE" ||
           r.httpStatus == 429;
}
bool unreachable(const Refusal& r) {
    return r.code == "NETWORK_ERROR";
}
}  // namespace

std::string signInRefusalWord(const Refusal& r) {
    if (unreachable(r)) return "Noconnection";
    if (throttled(r)) return "Toomanyattempts";
    if (r.code == "INVALID_PASSWORD") return "Wrongpassword";
    if (r.code == "EMAIL_NOT_FOUND" || r.code == "USER_NOT_FOUND") return "Noaccountwiththisemail";
    if (r.code == "INVALID_EMAIL") return "Invalidemail";
    // A canceled call carries the code "CANCELED", which no test above names, so it normally ends
    // here.
    return "Loginfailed";
}

std::string signUpRefusalWord(const Refusal& r) {
    if (unreachable(r)) return "Noconnection";
    if (throttled(r)) return "Toomanyattempts";
    if (r.code == "EMAIL_EXISTS") return "Emailinuse";
    if (r.code == "INVALID_EMAIL") return "Invalidemail";
    if (r.code == "WEAK_PASSWORD") return "Weakpassword";
    return "Signupfailed";
}

std::string phoneCodeRefusalWord(const Refusal& r) {
    if (unreachable(r)) return "Noconnection";
    if (throttled(r)) return "Toomanyattempts";
    if (r.code == "INVALID_PHONE_NUMBER") return "Phonenumberinvalid";
    return "Codenotsent";
}

std::string phoneLinkRefusalWord(const Refusal& r) {
    if (unreachable(r)) return "Noconnection";
    if (throttled(r)) return "Toomanyattempts";
    if (r.code == "INVALID_VERIFICATION_CODE") return "Wrongcode";
    // Both codes give one word.
    if (r.code == "SESSION_EXPIRED" || r.code == "INVALID_VERIFICATION_ID") return "Codeexpired";
    if (r.code == "CREDENTIAL_ALREADY_IN_USE") return "Numberinuse";
    return "Numbernotadded";
}

std::string deletionRefusalWord(const Refusal& r) {
    if (unreachable(r)) return "Noconnection";
    if (throttled(r)) return "Toomanyattempts";
    if (r.code == "INVALID_PASSWORD") return "Wrongpassword";
    if (r.code == "CREDENTIAL_TOO_OLD_LOGIN_AGAIN") return "Signinagaintodelete";
    return "Deletionfailed";
}

}  // namespace quillo::accounts
