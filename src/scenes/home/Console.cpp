// The account console: a self-contained account screen opened from the home menu's account
// button. Its controller stays active while the screen is closed, so the remembered e-mail
// account signs in again when the home scene opens.
#include "accounts/AuthController.h"
#include "accounts/AvatarFace.h"
#include "scenes/Kit.h"
#include "scenes/home/Doors.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;

namespace {
// The width shared by full-width fields and buttons; the split rows below add up to it as well.
constexpr float kW = 600;
// The step from one input row to the next: a field and a gap of 20.
constexpr float kRow = theme::kFieldHeight + 20;
// The forms and the signed-in view share one place under the greeting. Each is an opaque card,
// later ones above earlier ones, so whichever the console shows last of them hides the others
// whole (a phone form never shows through over the sign-in form).
constexpr float kFormTop = 372;
// The stacking relies on this colour having no transparency.
constexpr qe::Color kFormCard = qe::Color::rgb(34, 30, 86);

// The order argument decides which form covers which: sign-in 1, sign-up 2, phone 3, signed-in 4.
// Positions inside a form count from the card's own top edge, not the screen's.
qe::Object& form(Parent p, const std::string& name, int order) {
    return panel(p, name, top(0, kFormTop, 680, 730),
                 {.color = kFormCard, .corner = 28, .order = order})
        .object();
}

// A button 88 high that runs an operation of the controller. The operation is given as a string,
// so the compiler does not notice a misspelt or renamed one. Callers that step by 100 leave a gap
// of 12.
qe::Button& action(Parent p, const std::string& name, float y, const std::string& word,
                   accounts::AuthController& c, const std::string& op,
                   const theme::ButtonTheme& style = theme::kSecondary, float w = kW) {
    return themedButton(p, name, top(0, y, w, 88), style, word, c, op);
}

// Without a photo the disc shows the player's initials, or a figure while nobody is signed in.
accounts::AvatarFace& avatarFace(qe::Image& disc) {
    constexpr qe::Color kFigure = qe::Color::rgb(255, 255, 255, 150);
    auto& face = disc.object().addComponent<accounts::AvatarFace>();
    face.picture = disc;
    face.initials = hidden(label(disc, "initials", fill(), {.size = 76, .bold = true}));
    qe::Object& figure = group(disc, "figure");
    icon(figure, "head", top(0, 30, 66, 66), {.color = kFigure, .corner = 33});
    icon(figure, "shoulders", top(0, 104, 116, 58), {.color = kFigure, .corner = 29});
    face.figure = figure;
    // Comes after the picture, initials and figure are set, so the face starts in its
    // nobody-signed-in state with its parts in place.
    face.nobody();
    return face;
}

// A dialog over the console: a card with a title.
Popup dialog(qe::Scene& s, const std::string& name, float h, const std::string& word,
             int order = kOrderConsole + 20) {
    Popup pop = popup(s, name, {660, h}, order);
    // An empty word leaves the title out, for the message popup, whose title label is created by
    // its caller and handed to the controller.
    if (!word.empty())
        label(pop.card, "title", top(0, 24, 600, 60),
              {.word = word, .size = theme::kSizeHeading, .bold = true});
    // Only the root is hidden; what callers add to the card afterwards stays out of sight with it
    // until the root is shown.
    hidden(pop.root);
    return pop;
}
}  // namespace

void buildConsole(qe::Scene& s, Hub& hub) {
    // The door and the controller get objects of their own, outside the screen panel. That panel
    // is hidden at the end of this function, and components placed on it would go inactive with
    // it.
    auto& door = s.create("consoleDoor").addComponent<ConsoleScreen>();
    auto& c = s.create("authController").addComponent<accounts::AuthController>();
    auto& screen =
        panel(s, "console", fill(),
              {.color = theme::kSkyBottom, .top = theme::kSkyTop, .order = kOrderConsole});
    door.screen = screen.object();

    label(screen, "title", top(0, 40, 400, 70),
          {.word = "Account", .size = theme::kSizeHeading, .bold = true});
    // Opening and closing go through the door, while the other buttons on the screen call the
    // controller.
    themedButton(screen, "close", topLeft(24, 36, 150, 76), theme::kQuiet, "CLOSE", door, "Close");
    themedButton(screen, "settings", topRight(24, 36, 210, 76), theme::kQuiet, "Settings", c,
                 "Setting_Click");

    // Profile: the avatar, the greeting and the sign-in forms.
    auto& profile = group(screen, "PanelProfile");
    c.PanelProfile = profile;
    c.defaultSprite = "";
    c.Avata =
        image(profile, "avatar", top(0, 130, 180, 180), {.color = theme::kText, .corner = 90});
    // The disc is reached through c.Avata, so the assignment above has to come first.
    c.avatarFace = avatarFace(*c.Avata);
    c.txtSignedUsername =
        label(profile, "signedUsername", top(0, 320, 660, 56),
              {.word = "ConsoleUserName", .size = theme::kSizeBody, .bold = true});

    // The one form left visible here; the three above it in order are hidden once built, so the
    // console starts on sign-in.
    auto& signIn = form(profile, "PanelSignIn", 1);
    c.PanelSignIn = signIn;
    // 390 is a height on the screen; taking off the form's top gives 390 - 372 = 18 inside the
    // card. From here y is a running position that most rows advance as they are placed, so
    // inserting a row pushes the later ones down.
    float y = 390 - kFormTop;
    c.txtSignInEmail =
        input(signIn, "email", top(0, y, kW, theme::kFieldHeight), {.hintWord = "EmailAdress"});
    c.ipfSignInPwd = input(signIn, "password", top(0, y += kRow, kW, theme::kFieldHeight),
                           {.hintWord = "Password", .password = true});
    // The toggle and the forgot button share a row: centred at -130 and 340 wide, the toggle spans
    // -300 to 40, and the button at 170, 260 wide, spans 40 to 300, filling the width of 600
    // exactly.
    c.toggleRememberMe =
        toggle(signIn, "rememberMe", top(-130, y += kRow, 340, 60), {.word = "RememberMe"});
    themedButton(signIn, "forgot", top(170, y, 260, 60), theme::kQuiet, "ForgotPassword", c,
                 "ForgotPassword_Click");
    // This row steps by 80, since the one above is 60 high rather than a full field.
    action(signIn, "signIn", y += 80, "LOGin", c, "SignIn_Click", theme::kPrimary);
    action(signIn, "gotoSignUp", y += 100, "SignUp", c, "GotoSignUp", theme::kQuiet);
    action(signIn, "google", y += 100, "SigninwithGoogle", c, "GoogleSignIn_Click");
    action(signIn, "phone", y += 100, "PhoneNumber", c, "PhoneSignIn_Click");

    auto& signUp = form(profile, "PanelSignUp", 2);
    c.PanelSignUp = signUp;
    // The running position starts over for each form, as they share the same place.
    y = 390 - kFormTop;
    c.txtSignUpEmail =
        input(signUp, "email", top(0, y, kW, theme::kFieldHeight), {.hintWord = "EmailAdress"});
    c.ipfSignUpPwd = input(signUp, "password", top(0, y += kRow, kW, theme::kFieldHeight),
                           {.hintWord = "Password", .password = true});
    c.txtSignUpUsername = input(signUp, "username", top(0, y += kRow, kW, theme::kFieldHeight),
                                {.hintWord = "UserName"});
    action(signUp, "signUp", y += kRow, "SignUp", c, "SignUp_Click", theme::kPrimary);
    action(signUp, "gotoSignIn", y += 100, "LOGin", c, "GotoSignIn", theme::kQuiet);
    hidden(signUp);

    auto& phone = form(profile, "PanelPhoneSignIn", 3);
    c.PanelPhoneSignIn = phone;
    y = 390 - kFormTop;
    // The caption is 40 high and the next row starts 44 further down, which keeps it close to the
    // field it names.
    caption(phone, "phoneCaption", top(0, y, kW, 40), "PhoneNumber", qe::TextAlign::Left);
    // The get-code button says "Resend Verification Code" once a code went out: room for it.
    c.txtPhoneNumber = input(phone, "number", top(-116, y += 44, 368, theme::kFieldHeight),
                             {.hint = "+905551234567"});
    // Made without a word of its own: the caption is a separate label, so the controller can
    // change its text after a code is sent. The field spans -300 to 68 and the button 80 to 300, a
    // gap of 12.
    auto& getCode = button(phone, "getCode", top(190, y, 220, theme::kFieldHeight), c,
                           "PhoneGetVerificationCode_Click", {.style = theme::kSecondary});
    c.txtBtnGetCode =
        label(getCode, "caption", fill(8),
              {.word = "Send", .size = theme::kSizeSmall, .bold = true, .capitals = true});
    c.txtCodeNumber = input(phone, "code", top(-116, y += kRow, 368, theme::kFieldHeight),
                            {.hintWord = "VerifyCode"});
    // Uses y as the code field has just left it, so the button lands on that field's row; keep the
    // two statements in this order.
    button(phone, "verify", top(190, y, 220, theme::kFieldHeight), c, "PhoneVerifyCode_Click",
           {.word = "VERiFY", .style = theme::kPositive, .size = 26});
    action(phone, "back", y += kRow + 10, "LOGin", c, "GotoSignIn", theme::kQuiet);
    hidden(phone);

    // The trailing underscore is needed because signed is a C++ keyword.
    auto& signed_ = form(profile, "PanelSigned", 4);
    c.PanelSigned = signed_;
    action(signed_, "verifyMail", 400 - kFormTop, "SendVerificationMail", c,
           "SendVerificationEmail");
    // Whoever signed in, on this screen or another: the forms are a tap away for another account.
    action(signed_, "anotherAccount", 500 - kFormTop, "Useanotheraccount", c, "GotoSignIn",
           theme::kQuiet);
    hidden(signed_);

    // Settings, in place of the profile.
    auto& settings = group(screen, "PanelSettings");
    c.PanelSettings = settings;
    // Sign-out has a group of its own, so the controller can hide or show it apart from the other
    // settings.
    auto& logoutGroup = group(settings, "grbLogout");
    c.grbLogout = logoutGroup;
    c.btnLogout =
        action(logoutGroup, "logout", 160, "SignOut", c, "Logout_Click", theme::kNegative).object();
    c.BtnChangePassword =
        action(settings, "changePassword", 270, "ChangePassword", c, "ChangePassword_Click")
            .object();
    action(settings, "log", 380, "Log", c, "Log_Click", theme::kQuiet);
    hidden(settings);

    // Dialogs.
    auto change = dialog(s, "PanelChangePassword", 520, "ChangePassword");
    c.PanelChangePassword = change.root;
    c.ipfNewPassword = input(change.card, "newPassword", top(0, 110, kW, theme::kFieldHeight),
                             {.hintWord = "NewPassword", .password = true});
    c.ipfConfirmPassword =
        input(change.card, "confirmPassword", top(0, 110 + kRow, kW, theme::kFieldHeight),
              {.hintWord = "ConfirmPassword", .password = true});
    action(change.card, "save", 330, "Accept", c, "SetPassword", theme::kPrimary);
    action(change.card, "cancel", 430, "Cancel", c, "CancelChangePassword_Click", theme::kQuiet);

    // Same order as the change-password dialog, below the message popup.
    auto reset = dialog(s, "PanelResetPassword", 420, "ForgotPassword");
    c.PanelResetPassword = reset.root;
    c.ipfResetPassword = input(reset.card, "email", top(0, 110, kW, theme::kFieldHeight),
                               {.hintWord = "EmailAdress"});
    action(reset.card, "send", 220, "Send", c, "SendPasswordResetEmail", theme::kPrimary);
    action(reset.card, "cancel", 320, "Cancel", c, "CancelResetPassword_Click", theme::kQuiet);

    // Order 40 above the screen, against 20 for the password dialogs, so a message raised while
    // one of them is open appears over it.
    auto pop = dialog(s, "PanelPopup", 440, "", kOrderConsole + 40);
    c.PanelPopup = pop.root;
    c.PopupTitle =
        label(pop.card, "title", top(0, 24, 600, 60), {.size = theme::kSizeHeading, .bold = true});
    c.PopupMessage = label(pop.card, "message", top(0, 100, 600, 180),
                           {.size = theme::kSizeBody, .color = theme::kTextSoft});
    // The two buttons span -290 to -10 and 10 to 290, leaving 20 between them.
    themedButton(pop.card, "ok", top(-150, 320, 280, 88), theme::kPrimary, "OK", c, "OK_Click");
    themedButton(pop.card, "log", top(150, 320, 280, 88), theme::kQuiet, "Log", c, "Log_Click");

    // Above the message popup, because that popup's own Log button opens this view.
    auto logView = dialog(s, "PanelLog", 1100, "Log", kOrderConsole + 60);
    c.PanelLog = logView.root;
    // The scrolling text is added as a bare component, so its rectangle and font size are set by
    // hand. It ends at 960, clear of the close button at 990.
    auto& text = Parent(logView.card).create("txtLog").addComponent<qe::ScrollText>();
    text.rect = top(0, 100, 620, 860);
    text.fontSize = theme::kSizeTiny;
    c.txtLog = text;
    action(logView.card, "close", 990, "CLOSE", c, "CloseLog_Click", theme::kQuiet, 300);

    // The highest order in the console, so the loading overlay covers the dialogs too.
    c.PanelLoading = hidden(loadingOverlay(s, "consoleLoading", 0, kOrderConsole + 80));
    // Hides the screen alone. The dialogs and the loading overlay are created on the scene rather
    // than under this panel, which is why each was hidden separately.
    hidden(screen.object());

    // The entry holds the door's address, so the door has to live as long as the hub's entries are
    // used.
    hub.entries.push_back({"consoleEntry", "Account", &door, "Open"});
}

}  // namespace quillo::scenes::home
