// The account corner of the home menu: the sign-in card and, once signed in, the player's
// information card in its place; the sign-up pop-up, the sign-in error notice, the
// no-connection notice and the loading overlay. UyeIslemleri runs the forms, GameSceneManager
// the player's data and the switch between the two cards.
#include "accounts/GameSceneManager.h"
#include "accounts/UyeIslemleri.h"
#include "engine/core/Settings.h"
#include "engine/ui/Utf8.h"
#include "frontend/HomeMenu.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Messaging.h"
#include "platform/games/PlayGamesPlatform.h"
#include "scenes/Kit.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;
using accounts::GameSceneManager;
using accounts::Userinformation;
using accounts::UyeIslemleri;

namespace {

// The games service names the player as the profile does, once both are known (the profile
// loads after a sign-in; the games service signs in on its own).
class GamesName : public qe::ComponentT<GamesName> {
  public:
    static constexpr const char* kTypeName = "GamesName";
    qe::Ref<qe::Label> name, surname;
    void update() override {
        if (!name || !games::PlayGamesPlatform::isActivated()) return;
        auto& service = games::PlayGamesPlatform::instance();
        if (!service.localUser().authenticated()) return;
        std::string full = name->text;
        if (surname && !surname->text.empty()) full += " " + surname->text;
        size_t from = full.find_first_not_of(' '), to = full.find_last_not_of(' ');
        full = from == std::string::npos ? "" : full.substr(from, to - from + 1);
        // The service takes up to 32 characters.
        size_t cut = 0;
        for (int n = 0; cut < full.size() && n < 32; ++n) cut = qe::utf8::next(full, cut);
        full.resize(cut);
        if (full.empty() || full == asked_ || full == service.localUser().userName()) return;
        asked_ = full;
        service.setDisplayName(full);
    }

  private:
    std::string asked_;
};

// The installation's games player and push device follow the signed-in account, so deleting the
// account removes them too: asked once per account and scene, as each becomes known.
class AccountTies : public qe::ComponentT<AccountTies> {
  public:
    static constexpr const char* kTypeName = "AccountTies";
    void update() override {
        auto& auth = backend::Auth::defaultInstance();
        const backend::User* user = auth.currentUser();
        if (!user) {
            games_.clear();
            device_.clear();
            return;
        }
        if (games_ != user->uid && games::PlayGamesPlatform::isActivated() &&
            games::PlayGamesPlatform::instance().localUser().authenticated()) {
            games_ = user->uid;
            games::PlayGamesPlatform::instance().tieToAccount(auth);
        }
        if (device_ != user->uid && backend::Messaging::hasDefaultToken()) {
            device_ = user->uid;
            backend::Messaging::defaultInstance().tieToAccountAsync(auth);
        }
    }

  private:
    std::string games_, device_;
};

// Above the home panel's own buttons, below every screen opened from it.
constexpr int kOrderAccount = kOrderMenu + 10;
// The account cards sit under the game's title, above the play button, the same size whether
// signed in or not.
constexpr float kCardTop = 285;
constexpr float kCardWidth = 640;
constexpr float kCardHeight = 220;
constexpr float kFieldH = 76;      // the sign-up form's fields
constexpr float kCardFieldH = 56;  // the sign-in card's

// Gives both account cards one rectangle and one draw order, so that either can stand in for the
// other without the menu shifting. They overlap fully, which is why the information card starts
// hidden.
qe::Panel& card(qe::Scene& s, const std::string& name) {
    auto& c = panel(s, name, top(0, kCardTop, kCardWidth, kCardHeight),
                    {.color = theme::kPanel,
                     .corner = 32,
                     .top = theme::kPanelTop,
                     .border = theme::kPanelBorder,
                     .borderWidth = 2,
                     .order = kOrderAccount});
    return c;
}

qe::TextInput& field(Parent p, const std::string& name, qe::UiRect rect, const std::string& hint,
                     bool password = false) {
    auto& in = input(p, name, rect, {.hintWord = hint, .password = password});
    theme::style(in);
    // Set again after the styling so that the height the caller asked for wins, whatever the style
    // does to it.
    in.rect.size.y = rect.size.y;
    // Only fields lower than 76 get the smaller text: the sign-in card's, at 56, do, while the
    // sign-up form's, at exactly 76, keep the font size they already have.
    if (rect.size.y < kFieldH) in.fontSize = theme::kSizeSmall + 2;
    return in;
}

// Tab walks the fields in order and comes round; Enter on the last one submits.
void chain(std::initializer_list<qe::TextInput*> fields, UyeIslemleri& form,
           void (UyeIslemleri::*submit)()) {
    // Needs at least one field, because back() is called on the list, and no null among them,
    // because each is dereferenced unchecked.
    std::vector<qe::TextInput*> list(fields);
    // The remainder closes the ring: with two fields, 0 leads to 1 and 1 leads back to 0.
    for (size_t i = 0; i < list.size(); ++i) list[i]->next = *list[(i + 1) % list.size()];
    // The handler outlives this call, so it holds a Ref to the form and checks it on each submit
    // instead of capturing the reference. `submit` is a member pointer and is captured by value.
    list.back()->onSubmit = [form = qe::Ref<UyeIslemleri>(form), submit] {
        if (UyeIslemleri* f = form.get()) (f->*submit)();
    };
}

void signInCard(qe::Scene& s, UyeIslemleri& form) {
    auto& c = card(s, "LoginPopup");
    form.LoginPopup = c.object();
    form.girisEmail = field(c, "girisEmail", top(0, 12, 600, kCardFieldH), "EmailAdress");
    form.girisSifre = field(c, "girisSifre", top(0, 76, 600, kCardFieldH), "Password", true);
    // Has to follow the two assignments above, since it reads the inputs back out of the form's
    // refs.
    chain({form.girisEmail.get(), form.girisSifre.get()}, form, &UyeIslemleri::UyeGirisi);
    // Signs in with the credential of the configured Google tokens, where a deployment has them.
    const bool google = !qe::Settings::text("googleIdToken").empty();
    // The row is shared by two or three buttons, placed by their centres. With Google they are 196
    // wide at -202, 0 and 202, spanning -300 to 300 with gaps of 6. Without it they are 292 wide
    // at -152 and 152, with a gap of 12.
    const float w = google ? 196 : 292, x = google ? 202 : 152;
    button(c, "login", top(-x, 144, w, 64), form, "UyeGirisi",
           {.word = "LOGin", .style = theme::kPrimary});
    button(c, "signUp", top(google ? 0 : x, 144, w, 64), form, "OpenRegister",
           {.word = "SIGNUP", .style = theme::kSecondary});
    if (google)
        button(c, "google", top(x, 144, w, 64), form, "GoogleLogin",
               {.caption = "Google", .style = theme::kQuiet});
}

// Builds the registration form as a fixed column inside a 640 by 844 card. Both messages have
// their own slots, so showing one moves nothing: the reason takes 92 to 136, above the first field
// at 140, and the age hint 574 to 610, between the Age field's end at 568 and the button at 624.
void signUpPopup(qe::Scene& s, UyeIslemleri& form) {
    Popup pop = popup(s, "RegissterPopup", {640, 844}, kOrderPopups);
    qe::Object& c = pop.card;
    label(c, "title", top(0, 24, 580, 64),
          {.word = "CREATEACCOUNT", .size = 46, .color = theme::kGold, .bold = true});
    form.RegisterReason = hidden(
        label(c, "RegisterReason", top(0, 92, 580, 44),
              {.size = theme::kSizeSmall, .color = qe::Color::rgb(255, 150, 150), .bold = true}));
    form.uyeOlEmail = field(c, "uyeOlEmail", top(0, 140, 580, kFieldH), "EmailAdress");
    form.uyeOlSifre = field(c, "uyeOlSifre", top(0, 228, 580, kFieldH), "Password", true);
    form.uyeOlSifreKontrol =
        field(c, "uyeOlSifreKontrol", top(0, 316, 580, kFieldH), "PasswordAgain", true);
    // Name and Surname share one row: 284 wide at -148 and 148, they span -290 to 290, the same
    // 580 as the fields above, with 12 between them.
    form.Name = field(c, "Name", top(-148, 404, 284, kFieldH), "Name");
    form.Surname = field(c, "Surname", top(148, 404, 284, kFieldH), "Surname");
    form.Age = field(c, "Age", top(0, 492, 580, kFieldH), "Age");
    form.AgeHint = hidden(label(c, "AgeHint", top(0, 574, 580, 36),
                                {.word = "Agemustbeawholenumber",
                                 .size = theme::kSizeTiny + 2,
                                 .color = qe::Color::rgb(255, 150, 150),
                                 .bold = true}));
    // The order here is the Tab order, and Age must stay last for Enter on it to run UyeOl, the
    // operation the button below names as a string.
    chain({form.uyeOlEmail.get(), form.uyeOlSifre.get(), form.uyeOlSifreKontrol.get(),
           form.Name.get(), form.Surname.get(), form.Age.get()},
          form, &UyeIslemleri::UyeOl);
    button(c, "signUp", top(0, 624, 580, 96), form, "UyeOl",
           {.word = "SIGNUP", .style = theme::kPrimary});
    button(c, "close", top(0, 740, 580, 76), form, "CloseRegister",
           {.word = "CLOSE", .style = theme::kQuiet});
    // The root is hidden, not just the card, so that everything the pop-up consists of goes with
    // it.
    form.RegissterPopup = hidden(pop.root);
}

void informationCard(qe::Scene& s, Hub& hub, UyeIslemleri& form, GameSceneManager& gsm) {
    auto& c = card(s, "UserInformation");
    form.UserInformation = c.object();
    hub.userInformation = &c.object();
    // What the player typed may be long: cut with "…" at a readable size, never shrunk away.
    gsm.NameSurname = label(c, "NameSurname", top(0, 8, 600, 44),
                            {.size = 32, .color = theme::kText, .bold = true, .ellipsize = true});
    auto& tickets = tile(c, "tickets", top(-152, 54, 292, 86));
    caption(tickets, "caption", top(0, 4, 270, 26), "TOTALTICKET");
    gsm.TicketCount = label(tickets, "TicketCount", top(0, 28, 270, 52),
                            {.size = 42, .color = theme::kGold, .bold = true});
    // The account's e-mail, and under it the home menu's news.
    auto& about = tile(c, "about", top(152, 54, 292, 86));
    gsm.EmailValue = label(
        about, "EmailValue", top(0, 6, 272, 30),
        {.size = theme::kSizeTiny + 2, .color = theme::kText, .bold = true, .ellipsize = true});
    gsm.HomeNews = label(about, "HomeNews", top(0, 36, 272, 44),
                         {.size = theme::kSizeTiny - 2, .color = theme::kTextSoft});
    button(c, "signOut", top(152, 148, 292, 62), gsm, "CikisYap",
           {.word = "EXT", .style = theme::kNegative});
    // The profile button (left of sign-out) comes with the profile screen.

    // The rest of what the load fills, shown by the profile screen.
    qe::Object& texts = hidden(group(c, "profileTexts"));
    struct {
        const char* name;
        qe::Ref<qe::Label>* into;
    } fields[] = {{"UserID", &gsm.UserID},
                  {"CountryValue", &gsm.CountryValue},
                  {"CityValue", &gsm.CityValue},
                  {"AgeValue", &gsm.AgeValue},
                  {"PhoneNumber", &gsm.PhoneNumber},
                  {"Twitter", &gsm.Twitter},
                  {"Name", &gsm.Name},
                  {"SurName", &gsm.SurName},
                  {"Instagram", &gsm.Instagram},
                  {"Telegram", &gsm.Telegram},
                  {"OpenSea", &gsm.OpenSea}};
    for (auto& f : fields) *f.into = label(texts, f.name, top(0, 0, 10, 10), {});
    s.create("AccountTies").addComponent<AccountTies>();
    auto& naming = s.create("GamesName").addComponent<GamesName>();
    naming.name = gsm.Name;
    naming.surname = gsm.SurName;

    auto& retries = c.object().addComponent<Userinformation>();
    retries.GSM = gsm;
    retries.TicketCheck = gsm.TicketCount;
    hidden(c.object());
}

void errorNotice(qe::Scene& s, UyeIslemleri& form) {
    // Under the top bar's buttons, over the title (opaque, so the title does not show through),
    // where it covers neither the form nor the play button.
    auto& n = panel(s, "ErrorPopupLogin", top(0, 132, 640, 112),
                    {.color = qe::Color::rgb(60, 14, 30),
                     .corner = 28,
                     .border = theme::kDanger,
                     .borderWidth = 3,
                     .order = kOrderNotices});
    icon(n, "mark", left(20, 0, 64, 64), {.color = theme::kDanger, .corner = 32});
    label(n, "markText", left(20, 0, 64, 64),
          {.text = "!", .size = 44, .color = theme::kText, .bold = true});
    form.ErrorReason = label(n, "ErrorReason", left(100, 0, 500, 96),
                             {.size = theme::kSizeSmall + 2,
                              .color = theme::kText,
                              .bold = true,
                              .align = qe::TextAlign::Left});
    form.ErrorPopupLogin = hidden(n.object());
}

void noInternetNotice(qe::Scene& s, UyeIslemleri& form) {
    Popup pop = popup(s, "Nointernet", {600, 460}, kOrderNotices);
    qe::Object& c = pop.card;
    icon(c, "dot", top(0, 30, 84, 84), {.color = theme::kDanger, .corner = 42});
    label(c, "mark", top(0, 30, 84, 84),
          {.text = "!", .size = 56, .color = theme::kText, .bold = true});
    label(c, "title", top(0, 130, 540, 70),
          {.word = "Networkconnectionfailed", .size = 40, .color = theme::kText, .bold = true});
    label(c, "body", top(0, 208, 520, 110),
          {.word = "Pleasecheckyourcellularorconnectionandretry",
           .size = theme::kSizeBody - 4,
           .color = theme::kTextSoft});
    button(c, "close", top(0, 346, 400, 88), form, "CloseNointernet",
           {.word = "CLOSE", .style = theme::kPrimary});
    form.Nointernet = hidden(pop.root);
}

}  // namespace

void buildMembership(qe::Scene& s, Hub& hub) {
    auto& gsm = s.create("GameSceneManager").addComponent<GameSceneManager>();
    auto& form = s.create("UyeIslemleri").addComponent<UyeIslemleri>();
    gsm.FUI = form;
    form.GSM = gsm;
    if (hub.home) gsm.HMO = *hub.home;
    if (hub.homePanel) form.Home = *hub.homePanel;
    if (hub.gameCards) form.GameCards = *hub.gameCards;

    signInCard(s, form);
    informationCard(s, hub, form, gsm);
    signUpPopup(s, form);
    errorNotice(s, form);
    noInternetNotice(s, form);
    // While the probe decides which form comes, the menu dims and takes no presses.
    auto& wait = panel(s, "LoadingPopup", fill(),
                       {.color = qe::Color::rgb(6, 8, 26, 120), .order = kOrderLoading});
    loadingOverlay(s, "pill", 0, 0).setParent(&wait.object(), false);
    form.LoadingPopup = hidden(wait.object());
}

}  // namespace quillo::scenes::home
