// E-mail sign-in at the bottom of the home menu, until the membership screens replace it.
#include "scenes/Kit.h"
#include "scenes/StandIns.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;

void buildMembership(qe::Scene& s, Hub&) {
    auto& form = s.create("signIn").addComponent<SignInStandIn>();
    form.email = input(s, "email", bottom(0, 388, 560, theme::kFieldHeight),
                       {.hint = "e-mail", .hintWord = "EmailAdress"});
    form.password = input(s, "password", bottom(0, 288, 560, theme::kFieldHeight),
                          {.hintWord = "Password", .password = true});
    themedButton(s, "signInButton", bottom(0, 170, 560, theme::kButtonHeight), theme::kSecondary,
                 "LOGin", form, "SignIn");
    form.statusLabel = label(s, "signInStatus", bottom(0, 100, 640, 60),
                             {.size = theme::kSizeBody, .color = theme::kTextSoft});
}

}  // namespace quillo::scenes::home
