#pragma once
// A browser for tests and the automation driver: opens a sign-in page, fills its form's fields
// and presses one of its buttons, then follows the provider's redirect as far as a loopback
// address (the game's listener) and no further. Blocking; not for the main game's use.
#include <map>
#include <string>

namespace quillo::googlesignin {

struct FormOutcome {
    bool ok = false;
    int status = 0;        // of the last page
    std::string location;  // where the form's answer redirected; empty when it did not
    std::string error;     // why it did not get that far
};

// `fields` are the inputs to fill (the page's hidden ones are sent as they are); `button` is
// the value of the submit button named "action" to press.
FormOutcome submitForm(const std::string& pageUrl, const std::map<std::string, std::string>& fields,
                       const std::string& button);

}  // namespace quillo::googlesignin
