#pragma once
// The home scene's e-mail membership: the sign-up and sign-in popups, their validation, the
// calls to the authentication service, the error and no-connection notices and the loading
// overlay. A successful sign-up stores the form's answers (they seed the first player record)
// and asks GameSceneManager to load one second later; a sign-in asks at once. Each time the
// component is enabled it probes the network and decides which panel the player sees first.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"
#include "platform/backend/Auth.h"

namespace quillo::accounts {

class GameSceneManager;

class UyeIslemleri : public qe::ComponentT<UyeIslemleri> {
  public:
    static constexpr const char* kTypeName = "UyeIslemleri";

    qe::ObjRef UserInformation;  // the signed-in player's information panel
    qe::ObjRef LoginPopup;
    qe::ObjRef RegissterPopup;
    qe::ObjRef Home;  // the home panel
    qe::ObjRef Nointernet;
    qe::ObjRef LoadingPopup;
    qe::ObjRef GameCards;  // the card collection panel
    qe::ObjRef ErrorPopupLogin;
    qe::Ref<qe::TextInput> girisEmail, girisSifre;
    qe::Ref<qe::TextInput> uyeOlEmail, uyeOlSifre, uyeOlSifreKontrol;
    qe::Ref<qe::TextInput> Name, Surname, Age;
    backend::Auth* auth = nullptr;  // the default instance, not owned
    qe::Ref<GameSceneManager> GSM;
    // Settings read when the component is created; used only by GoogleLogin.
    std::string googleIdToken, googleAccessToken;

    // What went wrong, in words: on the error notice, on the sign-up popup, under the age.
    qe::Ref<qe::Label> ErrorReason;
    qe::Ref<qe::Label> RegisterReason;
    qe::Ref<qe::Label> AgeHint;

    void describe(qe::Fields& f) override;
    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void UyeOl();
    bool UyeOlVeriKontrol();
    void UyeGirisi();
    bool GirisVeriKontrol();
    void GoogleLogin();
    // Forwards to GameSceneManager.VeriCekmee; scheduled by name after a sign-up.
    void VeriCekmee();
    // The authentication service's state changed.
    void AuthStateChange();
    // Shows the sign-in error notice for 2 seconds.
    qe::Routine AlanlarHatali();
    // Probe, loading overlay, then the first panel.
    qe::Routine WorkCollection();
    void internetcontrol();

    // The screen's buttons that only open and close panels.
    void OpenRegister();
    void CloseRegister();
    void CloseNointernet();

  private:
    bool signedIn() const;
    void refuseSignIn(const std::string& word);

    int stateHandler_ = 0;
    backend::Auth* subscribed_ = nullptr;
    qe::RoutineHandle workCollection_ = 0;
};

}  // namespace quillo::accounts
