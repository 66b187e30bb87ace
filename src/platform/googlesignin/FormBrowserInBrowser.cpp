// In the browser the sign-in page is a real pop-up window of the page: the player (or a test
// driving the browser) fills it there, so this form filler has nothing to fetch.
#include "platform/googlesignin/FormBrowser.h"

namespace quillo::googlesignin {

FormOutcome submitForm(const std::string&, const std::map<std::string, std::string>&,
                       const std::string&) {
    FormOutcome out;
    out.error = "the sign-in page is open in the browser's pop-up: fill it there";
    return out;
}

}  // namespace quillo::googlesignin
