#pragma once
// Small scene components that stand in for screens of later work: each keeps the game playable
// and drivable end to end until the real one replaces it.
#include <string>

#include "platform/engine/Component.h"
#include "platform/ui/Widget.h"
#include "round/gameManager.h"

namespace quillo::scenes {

// Stand-in for the membership screen: e-mail and password sign-in through the real
// authentication client. The password never leaves the input and the sign-in call.
class SignInStandIn : public qe::ComponentT<SignInStandIn> {
  public:
    static constexpr const char* kTypeName = "SignInStandIn";
    qe::Ref<qe::TextInput> email;
    qe::Ref<qe::TextInput> password;
    qe::Ref<qe::Label> statusLabel;
    std::string status;  // "signed out", "signing in", "signed in", "failed: CODE"

    void describe(qe::Fields& f) override;
    void start() override;
    void SignIn();
    void SignOut();

  private:
    qe::Routine signIn(std::string address, std::string secret);
    void setStatus(const std::string& s);
};

// Start-up's part of the games service: activated and signed in once per process.
class GamesStartup : public qe::ComponentT<GamesStartup> {
  public:
    static constexpr const char* kTypeName = "GamesStartup";
    void start() override;
};

}  // namespace quillo::scenes
