#pragma once
// The account console: e-mail sign-in and sign-up, remember-me with automatic sign-in at start,
// Google and phone sign-in, password change and reset mail, verification mail, display name,
// the account photo as avatar, sign-out, settings and profile, pop-ups and an on-screen log.
// It talks to the authentication service and the Google-account client only.
#include <optional>
#include <string>
#include <vector>

#include "accounts/AvatarFace.h"
#include "engine/core/Component.h"
#include "engine/ui/Widget.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Dependencies.h"
#include "platform/googlesignin/GoogleSignIn.h"

namespace quillo::accounts {

class AuthController : public qe::ComponentT<AuthController> {
  public:
    static constexpr const char* kTypeName = "AuthController";
    // The on-screen log keeps this many entries, the newest; the numbering goes on.
    static constexpr size_t kLogEntries = 200;

    qe::ObjRef PanelSignIn, PanelSignUp, PanelSigned, PanelProfile, PanelSettings, PanelLoading,
        PanelPopup, PanelLog, PanelPhoneSignIn, PanelChangePassword, PanelResetPassword;
    qe::Ref<qe::TextInput> txtSignInEmail;
    qe::Ref<qe::TextInput> ipfSignInPwd;
    qe::Ref<qe::Toggle> toggleRememberMe;
    qe::Ref<qe::TextInput> txtSignUpEmail;
    qe::Ref<qe::TextInput> ipfSignUpPwd;
    qe::Ref<qe::TextInput> txtSignUpUsername;
    qe::Ref<qe::TextInput> txtPhoneNumber;
    qe::Ref<qe::TextInput> txtCodeNumber;
    qe::Ref<qe::Label> txtBtnGetCode;
    qe::Ref<qe::TextInput> ipfNewPassword;
    qe::Ref<qe::TextInput> ipfConfirmPassword;
    qe::Ref<qe::TextInput> ipfResetPassword;
    qe::Ref<qe::Label> txtSignedUsername;
    qe::Ref<qe::Image> Avata;
    std::string defaultSprite;       // the avatar's texture while signed out
    qe::Ref<AvatarFace> avatarFace;  // initials or a figure where there is no photo
    qe::Ref<qe::Label> PopupTitle;
    qe::Ref<qe::Label> PopupMessage;
    qe::Ref<qe::ScrollText> txtLog;
    qe::ObjRef btnLogout, grbLogout, BtnChangePassword;
    std::string webClientId;  // the setting AuthController.webClientId
    googlesignin::Configuration configuration;
    backend::DependencyStatus dependencyStatus = backend::DependencyStatus::UnavailableOther;
    // A secret: neither shown, logged nor inspected.
    std::string phoneId;
    int prevAction = 0;
    bool isSettingFlag = false;
    bool isToggleClick = false;
    std::string log;
    bool isWrite = false;
    // Shared by every console of the process.
    static int cntLog;
    static std::vector<std::string> lstLog;

    void describe(qe::Fields& f) override;
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void SignIn_Click();
    void SignUp_Click();
    void GotoSignUp();
    void GotoSignIn();
    void ToggleRememberMe_Click();
    void Setting_Click();
    void ChangePassword_Click();
    void CancelChangePassword_Click();
    void ForgotPassword_Click();
    void CancelResetPassword_Click();
    void SetPassword();
    void SendPasswordResetEmail();
    void SendVerificationEmail();
    void Logout_Click();
    void GoogleSignIn_Click();
    void PhoneSignIn_Click();
    void PhoneGetVerificationCode_Click();
    void PhoneVerifyCode_Click();
    void OK_Click();
    void Log_Click();
    void CloseLog_Click();
    void ReAuthenticate(const std::string& email, const std::string& password);

    void InitializeAuth();
    void AuthStateChanged();
    void SigninAsync(const std::string& email, const std::string& password, bool fromForm = false);
    void HandleEmailSigninResult(const backend::BackendResult<backend::User>& result, bool fromForm,
                                 const std::string& email, const std::string& password);
    void CreateUserAsync(const std::string& email, const std::string& password,
                         const std::string& username);
    void UpdateUserProfileAsync(const std::string& username);
    qe::Routine LoadImage(std::string url);
    void OnGoogleSignIn();
    void OnGoogleAuthenticationFinished(const googlesignin::SignInResult& result);
    void OnVerifyCode(const backend::Credential& credential);
    void ShowPopup(const std::string& title, const std::string& message);
    // One numbered entry: "N. [operation] message". An entry naming the player's own data (their
    // e-mail, number or photo) goes to the game's log as `logged`, without it: the screen is the
    // player's, the log file is not.
    void WriteLog(const std::string& operation, const std::string& message,
                  const std::optional<std::string>& logged = std::nullopt);

    static void resetLog();

  private:
    backend::Auth* auth = nullptr;
    const backend::User* user() const { return auth ? auth->currentUser() : nullptr; }
    // The console shows whoever is signed in, whichever screen signed them in or out.
    void followUser();
    // The signed-in view of `u`, for a sign-in this console did not make itself.
    void showSignedIn(const backend::User& u);
    void showSignedOut();
    // The avatar without a photo: initials of the account's name, or the signed-out figure.
    void showFace(const backend::User* u);
    int stateHandler_ = 0;
    bool followed_ = false;    // the first look at the signed-in user has been taken
    std::string shownUid_;     // whom the view shows
    std::string ownSignIn_;    // the account this console signed in itself
    bool loggingOut_ = false;  // inside this console's own sign-out
};

}  // namespace quillo::accounts
