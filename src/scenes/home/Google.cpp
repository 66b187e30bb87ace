// Google sign-in and phone verification: the form that seeds the first record, the status
// lines, and the phone number of the signed-in account.
#include "accounts/GoogleSignInScreen.h"
#include "scenes/Kit.h"
#include "scenes/home/Doors.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;

namespace {
constexpr float kW = 600;  // width of the form's rows

qe::TextInput& field(Parent p, const std::string& name, float y, const std::string& word,
                     const std::string& hint = {}) {
    caption(p, name + "Caption", top(0, y, kW, 40), word, qe::TextAlign::Left);
    return input(p, name, top(0, y + 44, kW, theme::kFieldHeight),
                 {.hint = hint, .hintWord = hint.empty() ? word : ""});
}

// A Google sign-in under way: the browser may take its time or never open, so the player sees
// it is waiting, can stop waiting, and is told why it failed.
void progressDialog(qe::Scene& s, accounts::GoogleSignin& g) {
    Popup pop = popup(s, "googleProgress", {600, 460}, kOrderPopups);
    label(pop.card, "title", top(0, 30, 540, 64),
          {.word = "SigninwithGoogle", .size = 40, .color = theme::kGold, .bold = true});
    // Centred on its own box: it turns about its centre.
    auto& ring = icon(pop.card, "spinner", centre(0, 84, 72, 72),
                      {.color = theme::kAccent, .radial = true, .fill = 0.7f, .ring = 9});
    ring.object().addComponent<Spinner>();
    g.SignInSpinner = ring.object();
    g.SignInProgressText = label(pop.card, "text", top(0, 196, 520, 120),
                                 {.size = theme::kSizeBody - 2, .color = theme::kText});
    auto& close = button(pop.card, "close", bottom(0, 36, 360, theme::kButtonHeight), g,
                         "CloseSignIn", {.style = theme::kSecondary});
    g.SignInProgressButton = label(close, "caption", fill(8),
                                   {.word = "Cancel", .size = theme::kSizeButton, .bold = true});
    g.SignInProgress = hidden(pop.root);
}

}  // namespace

void buildGoogle(qe::Scene& s, Hub& hub) {
    auto& door = s.create("googleDoor").addComponent<GoogleScreen>();
    auto& screen =
        panel(s, "googleScreen", fill(),
              {.color = theme::kSkyBottom, .top = theme::kSkyTop, .order = kOrderScreens});
    door.screen = screen.object();
    hidden(screen.object());
    auto& g = screen.object().addComponent<accounts::GoogleSignin>();
    auto& gate = screen.object().addComponent<accounts::ChancePhoneNumber>();

    label(screen, "title", topLeft(30, 40, 480, 70),
          {.word = "SigninwithGoogle",
           .size = theme::kSizeHeading,
           .bold = true,
           .align = qe::TextAlign::Left});
    themedButton(screen, "close", topRight(24, 36, 150, 76), theme::kQuiet, "CLOSE", door, "Close");

    // The form: the answers seed the first player record.
    auto& form = tile(screen, "form", top(0, 130, 660, 560));
    g.Name = field(form, "name", 20, "Name");
    g.Surname = field(form, "surname", 150, "Surname");
    g.Age = field(form, "age", 280, "Age");
    gate.Name = g.Name;
    gate.Surname = g.Surname;
    gate.Age = g.Age;
    auto& signIn = themedButton(form, "signIn", top(0, 420, kW, theme::kButtonHeight),
                                theme::kPrimary, "SigninwithGoogle", g, "SaveLoginibfo");
    gate.SigninButton = signIn.object();
    // The same look, greyed and bound to nothing, until all three inputs were edited.
    auto& passive = panel(form, "signInPassive", top(0, 420, kW, theme::kButtonHeight),
                          {.color = theme::kPrimary.disabled, .corner = theme::kCorner});
    label(passive, "caption", fill(),
          {.word = "SigninwithGoogle",
           .size = theme::kSizeButton,
           .color = theme::kText,
           .bold = true});
    gate.PassiveButtonLogin = passive.object();
    gate.ErrorSignMessage = label(form, "fillAll", top(0, 526, kW, 34),
                                  {.word = "AllFieldsarerequiredtobefilled",
                                   .size = theme::kSizeSmall,
                                   .color = theme::kDanger})
                                .object();

    g.SignedUsername = label(screen, "welcome", top(0, 700, 660, 50),
                             {.size = theme::kSizeBody, .color = theme::kGold, .bold = true});
    themedButton(screen, "signOut", top(-170, 750, 300, 64), theme::kQuiet, "SignOut", g,
                 "OnSignOut");
    themedButton(screen, "disconnect", top(170, 750, 300, 64), theme::kQuiet, "Disconnect", g,
                 "OnDisconnect");
    g.statusText = label(screen, "status", top(0, 824, 660, 150),
                         {.size = theme::kSizeTiny,
                          .color = theme::kTextSoft,
                          .align = qe::TextAlign::Left,
                          .shadow = false,
                          .valign = qe::TextVAlign::Top});

    // The signed-in account's phone number.
    auto& account = group(screen, "account");
    g.Account = account;
    auto& phone = tile(account, "phone", top(0, 984, 660, 290));
    g.PhoneNumberVerifacionPanel = phone.object();
    caption(phone, "phoneCaption", top(0, 16, kW, 40), "PhoneNumber", qe::TextAlign::Left);
    g.PhoneHint = label(phone, "phoneHint", top(0, 54, kW, 34),
                        {.word = "PleasewriteyourPhoneNumberasintheexample",
                         .size = theme::kSizeTiny,
                         .color = theme::kTextSoft,
                         .align = qe::TextAlign::Left})
                      .object();
    // The example's country code is a value to keep or change; an emptied box says what it is
    // for in words, which no one takes for a code.
    g.txtPhoneCountryNumber = input(phone, "countryCode", topLeft(30, 96, 130, theme::kFieldHeight),
                                    {.hintWord = "Countrycode", .size = 28});
    g.txtPhoneCountryNumber->setTextWithoutNotify("+90");
    g.txtPhoneNumber =
        input(phone, "number", topLeft(172, 96, 300, theme::kFieldHeight), {.hint = "5551234567"});
    auto& getCode = button(phone, "getCode", topRight(30, 96, 150, theme::kFieldHeight), g,
                           "PhoneGetVerificationCode_Click", {.style = theme::kSecondary});
    g.txtBtnGetCode = label(getCode, "caption", fill(6),
                            {.word = "Send", .size = theme::kSizeSmall, .bold = true});
    auto& verify = group(phone, "verifyCode");
    g.VerifyCodePanel = verify;
    g.txtCodeNumber = input(verify, "code", topLeft(30, 192, 420, theme::kFieldHeight),
                            {.hintWord = "VerifyCode"});
    button(verify, "verify", topRight(30, 192, 150, theme::kFieldHeight), g,
           "PhoneVerifyCode_Click", {.word = "VERiFY", .style = theme::kPositive, .size = 26});
    hidden(verify);
    // How the number fares, in the hint's place (and there still once a linked number's tile
    // has gone).
    g.PhoneMessage =
        label(account, "PhoneMessage", top(0, 984 + 54, kW, 34),
              {.size = theme::kSizeTiny, .bold = true, .align = qe::TextAlign::Left, .order = 1});
    hidden(*g.PhoneMessage);

    progressDialog(s, g);
    g.Loading = hidden(loadingOverlay(s, "googleLoading", 0, kOrderLoading + 1));

    // White with dark letters, as Google's own sign-in buttons are: apart from the games
    // service's sign-in above it.
    static constexpr theme::ButtonTheme kGoogleLook{qe::Color::rgb(255, 255, 255),
                                                    qe::Color::rgb(226, 228, 236),
                                                    qe::Color::rgb(150, 150, 160),
                                                    qe::Color::rgb(60, 64, 67),
                                                    theme::kSizeButton,
                                                    theme::kCorner,
                                                    8};
    hub.entries.push_back(
        {"googleEntry", "SigninwithGoogle", &door, "Open", nullptr, &kGoogleLook});
}

}  // namespace quillo::scenes::home
