// The profile screen, opened from the player's information card: what the record holds, and a
// row per field the player may change (what it holds now, a field to type the new value, save).
#include "accounts/GameSceneManager.h"
#include "accounts/GameSceneProfile.h"
#include "scenes/Kit.h"
#include "scenes/home/Hub.h"

namespace quillo::scenes::home {

using namespace kit;
using accounts::GameSceneManager;
using accounts::GameSceneProfile;

namespace {

constexpr float kRowsTop = 390;
constexpr float kRowH = 100;

struct Row {
    qe::Object& row;
    qe::Label& shown;
    qe::TextInput& input;
};

// One editor row `i` down the screen: caption and current value on the left, the new value and
// its save button on the right. Enter in the field saves it.
Row editorRow(qe::Object& screen, int i, const std::string& name, const std::string& captionWord,
              const std::string& captionText, qe::Component& target, const std::string& op) {
    const float y = kRowsTop + float(i) * kRowH;
    auto& row =
        panel(screen, name + "Row", top(0, y, 680, kRowH - 12), {.color = kTile, .corner = 20});
    label(row, "caption", topLeft(20, 6, 240, 28),
          {.text = captionText,
           .word = captionWord,
           .size = theme::kSizeTiny,
           .color = theme::kTextSoft,
           .bold = true,
           .align = qe::TextAlign::Left});
    auto& shown = label(row, name, topLeft(20, 34, 240, 46),
                        {.size = theme::kSizeSmall + 2,
                         .color = theme::kText,
                         .bold = true,
                         .align = qe::TextAlign::Left});
    auto& in = input(row, name + "Input", left(270, 0, 250, 70),
                     {.hint = captionText, .hintWord = captionWord, .size = theme::kSizeSmall});
    in.onSubmit = [t = qe::Ref<qe::Component>(&target), op] {
        if (qe::Component* c = t.get()) c->callOperation(op);
    };
    button(row, "save", right(12, 0, 136, 70), target, op,
           {.word = "SAVE", .style = theme::kPrimary, .size = theme::kSizeTiny + 2});
    return {row.object(), shown, in};
}

// The record's facts that are not edited here: greeting, e-mail, country, city, and the user id
// and phone number under their captions.
void summary(qe::Object& screen, GameSceneProfile& p) {
    auto& t = tile(screen, "summary", top(0, 130, 680, 244), 28);
    p.NameSurname = label(t, "NameSurname", top(0, 12, 640, 50),
                          {.size = 38, .color = theme::kText, .bold = true, .ellipsize = true});
    p.EmailValue = label(t, "EmailValue", top(0, 60, 640, 34),
                         {.size = theme::kSizeSmall, .color = theme::kTextSoft, .ellipsize = true});
    caption(t, "CountryCaption", top(-170, 100, 300, 26), "Country");
    p.Country = label(t, "Country", top(-170, 124, 300, 40),
                      {.size = theme::kSizeBody - 2, .color = theme::kGold, .bold = true});
    caption(t, "CityCaption", top(170, 100, 300, 26), "City");
    p.City = label(t, "City", top(170, 124, 300, 40),
                   {.size = theme::kSizeBody - 2, .color = theme::kGold, .bold = true});
    // The user id is what support asks for: named, so it is not taken for a stray code.
    caption(t, "UserIDCaption", top(-170, 176, 300, 26), "PLAYERID");
    p.UserIDValue = label(t, "UserIDValue", top(-170, 202, 320, 32),
                          {.size = theme::kSizeTiny - 2, .color = theme::kText});
    caption(t, "PhoneCaption", top(170, 176, 300, 26), "PhoneNumber");
    p.PhoneNumber = label(t, "PhoneNumber", top(170, 202, 320, 32),
                          {.size = theme::kSizeTiny, .color = theme::kText});
}

// Deleting the account: what goes, the password as a fresh sign-in, why the service refused.
void deletionPopup(qe::Scene& s, GameSceneProfile& p) {
    Popup pop = popup(s, "DeleteAccountPopup", {640, 600}, kOrderPopups);
    qe::Object& c = pop.card;
    label(c, "title", top(0, 28, 580, 64),
          {.word = "Deleteyouraccount", .size = 44, .color = theme::kGold, .bold = true});
    p.DeleteText = label(
        c, "DeleteText", top(0, 104, 580, 130),
        {.word = "Deleteaccounttext", .size = theme::kSizeBody - 4, .color = theme::kTextSoft});
    auto& password = input(c, "DeletePassword", top(0, 250, 580, 88),
                           {.hintWord = "Password", .password = true});
    theme::style(password);
    password.onSubmit = [t = qe::Ref<qe::Component>(&p)] {
        if (qe::Component* c = t.get()) c->callOperation("ConfirmDelete");
    };
    p.DeletePassword = password;
    p.DeleteReason = hidden(
        label(c, "DeleteReason", top(0, 352, 580, 50),
              {.size = theme::kSizeSmall, .color = qe::Color::rgb(255, 150, 150), .bold = true}));
    button(c, "delete", top(-148, 440, 284, 96), p, "ConfirmDelete",
           {.word = "Delete", .style = theme::kNegative});
    button(c, "cancel", top(148, 440, 284, 96), p, "CancelDelete",
           {.word = "Cancel", .style = theme::kQuiet});
    p.DeletePopup = hidden(pop.root);
}

}  // namespace

void buildProfile(qe::Scene& s, Hub& hub) {
    auto& screen =
        panel(s, "Profile", fill(),
              {.color = theme::kSkyBottom, .top = theme::kSkyTop, .order = kOrderScreens});
    auto& p = screen.object().addComponent<GameSceneProfile>();
    GameSceneManager* gsm = s.findComponent<GameSceneManager>();
    if (gsm) p.GSM = *gsm;

    label(screen, "title", topLeft(36, 34, 480, 76),
          {.word = "EditProfile",
           .size = 52,
           .color = theme::kGold,
           .bold = true,
           .align = qe::TextAlign::Left});
    button(screen, "close", topRight(20, 34, 150, 76), p, "Close",
           {.word = "CLOSE", .style = theme::kQuiet, .size = theme::kSizeSmall});
    summary(screen.object(), p);

    std::vector<qe::TextInput*> inputs;
    int i = 0;
    // The user name, written on its own; the scene shows it only as it holds it.
    if (gsm) {
        Row nick =
            editorRow(screen.object(), i++, "isimText", "Username", {}, *gsm, "IsimGuncelle");
        gsm->isimText = nick.shown;
        gsm->isimDegisInput = nick.input;
        inputs.push_back(&nick.input);
    }
    struct {
        const char* name;
        const char* word;
        const char* text;  // the handles are names, the same in every language
        const char* op;
        qe::Ref<qe::Label>* shown;
        qe::Ref<qe::TextInput>* input;
    } rows[] = {
        {"Name", "Name", "", "NameChance", &p.Name, &p.NameInput},
        {"SurName", "Surname", "", "SurnameChance", &p.SurName, &p.SurNameInput},
        {"Age", "Age", "", "AgeChance", &p.Age, &p.AgeInput},
        {"Telegram", "", "Telegram", "TelegramChance", &p.Telegram, &p.TelegramInput},
        {"Twitter", "", "Twitter", "TwitterChance", &p.Twitter, &p.TwitterInput},
        {"Instagram", "", "Instagram", "InstagramChance", &p.Instagram, &p.InstagramInput},
        {"OpenSea", "", "OpenSea", "OpenSeaChance", &p.OpenSea, &p.OpenSeaInput},
    };
    for (auto& r : rows) {
        Row row = editorRow(screen.object(), i++, r.name, r.word, r.text, p, r.op);
        *r.shown = row.shown;
        *r.input = row.input;
        inputs.push_back(&row.input);
        if (r.input == &p.AgeInput)
            p.AgeHint = hidden(label(row.row, "AgeHint", topLeft(80, 6, 186, 28),
                                     {.word = "Agemustbeawholenumber",
                                      .size = theme::kSizeTiny - 2,
                                      .color = qe::Color::rgb(255, 150, 150),
                                      .bold = true,
                                      .align = qe::TextAlign::Left}));
    }
    // Tab walks the fields down the screen and comes round.
    for (size_t k = 0; k < inputs.size(); ++k) inputs[k]->next = *inputs[(k + 1) % inputs.size()];

    button(screen, "deleteAccount", bottom(0, 12, 420, 70), p, "OpenDelete",
           {.word = "DeleteAccount", .style = theme::kNegative, .size = theme::kSizeSmall});
    deletionPopup(s, p);

    p.Loading = hidden(loadingOverlay(s, "profileLoading", 0, kOrderLoading));
    hidden(screen.object());

    if (hub.userInformation)
        button(*hub.userInformation, "profileButton", top(-152, 148, 292, 62), p, "Open",
               {.word = "EditProfile", .style = theme::kSecondary});
    else
        hub.entries.push_back({"profileButton", "EditProfile", &p, "Open"});
}

}  // namespace quillo::scenes::home
