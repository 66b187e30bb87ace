/*
 * Shows the profile texts that GameSceneManager has loaded, and writes changes back one field at a
 * time. An editor method passes its input to edit(), which writes the value if it changed and
 * starts UpdateValue(); that asks the manager for a load and copies its labels here after a wait.
 * The screen does not read the player record itself. Account deletion is a separate path from
 * OpenDelete() through ConfirmDelete() to deleteNow(), with deleting_ holding off a second request
 * and refuseDeletion() as the way back from a refusal.
 */
#include "accounts/GameSceneProfile.h"

#include "accounts/GameSceneManager.h"
#include "accounts/Refusals.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "kernel/PrefKeys.h"

namespace quillo::accounts {

using namespace kernel;

namespace {
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
void copy(const qe::Ref<qe::Label>& to, const qe::Ref<qe::Label>& from) {
    // With either label missing the target keeps its text.
    if (to && from) to->text = from->text;
}
}  // namespace

void GameSceneProfile::describe(qe::Fields& f) {
    f.field("Country", Country);
    f.field("Age", Age);
    f.field("City", City);
    f.field("NameSurname", NameSurname);
    f.field("EmailValue", EmailValue);
    f.field("UserIDValue", UserIDValue);
    f.field("PhoneNumber", PhoneNumber);
    f.field("Twitter", Twitter);
    f.field("Name", Name);
    f.field("SurName", SurName);
    f.field("Instagram", Instagram);
    f.field("Telegram", Telegram);
    f.field("OpenSea", OpenSea);
    f.field("NameInput", NameInput);
    f.field("SurNameInput", SurNameInput);
    f.field("AgeInput", AgeInput);
    f.field("TelegramInput", TelegramInput);
    f.field("TwitterInput", TwitterInput);
    f.field("InstagramInput", InstagramInput);
    f.field("OpenSeaInput", OpenSeaInput);
    f.field("Loading", Loading);
    f.field("GSM", GSM);
    f.field("AgeHint", AgeHint);
    f.field("DeletePopup", DeletePopup);
    f.field("DeletePassword", DeletePassword);
    f.field("DeleteText", DeleteText);
    f.field("DeleteReason", DeleteReason);
    f.op("NameChance", [this] { NameChance(); });
    f.op("SurnameChance", [this] { SurnameChance(); });
    f.op("AgeChance", [this] { AgeChance(); });
    f.op("TelegramChance", [this] { TelegramChance(); });
    f.op("TwitterChance", [this] { TwitterChance(); });
    f.op("InstagramChance", [this] { InstagramChance(); });
    f.op("OpenSeaChance", [this] { OpenSeaChance(); });
    f.op("vericekmepublic", [this] { vericekmepublic(); });
    // UpdateValue() is a coroutine, so the op hands it to startRoutine() instead of just calling
    // it.
    f.op("UpdateValue", [this] { startRoutine(UpdateValue()); });
    f.op("Open", [this] { Open(); });
    f.op("Close", [this] { Close(); });
    f.op("OpenDelete", [this] { OpenDelete(); });
    f.op("CancelDelete", [this] { CancelDelete(); });
    f.op("ConfirmDelete", [this] { ConfirmDelete(); });
}

void GameSceneProfile::awake() {
    auth = &backend::Auth::defaultInstance();
    if (!GSM && objectPtr() && object().scene())
        GSM = object().scene()->findComponent<GameSceneManager>();
    if (AgeInput)
        AgeInput->onValueChanged = [hint = AgeHint](const std::string&) {
            if (hint) hint->object().setActive(false);
        };
}

void GameSceneProfile::start() {
    // With nobody signed in yet, reference stays empty; edit() then fetches the root itself.
    if (!auth || !auth->currentUser()) return;
    reference = backend::Database::defaultInstance().rootReference();
    if (GSM) GSM->VeriCekmee();
}

void GameSceneProfile::onEnable() {
    if (GSM) GSM->VeriCekmee();
    // The load just asked for answers through a callback, so this copies what the manager's labels
    // hold now, which may still be the values from before.
    copyTexts();
}

void GameSceneProfile::copyTexts() {
    GameSceneManager* gsm = GSM.get();
    if (!gsm) return;
    copy(Country, gsm->CountryValue);
    copy(Age, gsm->AgeValue);
    copy(City, gsm->CityValue);
    copy(NameSurname, gsm->NameSurname);
    copy(EmailValue, gsm->EmailValue);
    copy(UserIDValue, gsm->UserID);
    copy(PhoneNumber, gsm->PhoneNumber);
    copy(Twitter, gsm->Twitter);
    copy(Name, gsm->Name);
    copy(SurName, gsm->SurName);
    copy(Instagram, gsm->Instagram);
    copy(Telegram, gsm->Telegram);
    copy(OpenSea, gsm->OpenSea);
}

void GameSceneProfile::edit(const qe::Ref<qe::TextInput>& input, const qe::Ref<qe::Label>& shown,
                            const char* child) {
    const backend::User* user = auth ? auth->currentUser() : nullptr;
    // Typing "25" over a shown "25" writes nothing, and neither does an empty input, so a field
    // cannot be emptied here. Without a shown label there is no comparison and any non-empty text
    // is written.
    if (user && input && !input->text().empty() && (!shown || input->text() != shown->text)) {
        backend::DbRef root =
            reference ? *reference : backend::Database::defaultInstance().rootReference();
        root.child(db::kPlayers).child(user->uid).child(child).setValueAsync(input->text());
    }
    // Runs whether or not something was written, so the player sees the same refresh after each
    // press.
    startRoutine(UpdateValue());
}

void GameSceneProfile::NameChance() {
    edit(NameInput, Name, field::Name);
}
void GameSceneProfile::SurnameChance() {
    edit(SurNameInput, SurName, field::Surname);
}
void GameSceneProfile::AgeChance() {
    // An age is a whole number; anything else is refused with the hint and nothing written.
    int32_t age = 0;
    // The parsed number serves only as a check: edit() writes the text as typed. An empty input
    // passes this test and is then ignored by edit().
    if (AgeInput && !AgeInput->text().empty() && !parseDecimal(AgeInput->text(), age)) {
        if (AgeHint) AgeHint->object().setActive(true);
        startRoutine(UpdateValue());
        return;
    }
    edit(AgeInput, Age, field::Age);
}
void GameSceneProfile::TelegramChance() {
    edit(TelegramInput, Telegram, field::Telegram);
}
void GameSceneProfile::TwitterChance() {
    edit(TwitterInput, Twitter, field::Twitter);
}
void GameSceneProfile::InstagramChance() {
    edit(InstagramInput, Instagram, field::Instagram);
}
void GameSceneProfile::OpenSeaChance() {
    edit(OpenSeaInput, OpenSea, field::OpenSea);
}

void GameSceneProfile::vericekmepublic() {
    if (GSM) GSM->VeriCekmee();
}

// The steps are spaced by fixed waits, not by the database's answers: one second for the write to
// land before the load, one for the load to fill the manager's labels before the copy, and the
// overlay goes after 2.5 seconds in all.
qe::Routine GameSceneProfile::UpdateValue() {
    show(Loading, true);
    co_await qe::Wait(1.0f);
    if (GSM) GSM->VeriCekmee();
    co_await qe::Wait(1.0f);
    copyTexts();
    co_await qe::Wait(0.5f);
    show(Loading, false);
}

void GameSceneProfile::Open() {
    if (objectPtr()) object().setActive(true);
}

void GameSceneProfile::Close() {
    // Closing stops a refresh on its way; its overlay must not greet the next opening.
    show(Loading, false);
    show(DeletePopup, false);
    if (objectPtr()) object().setActive(false);
}

namespace {
bool hasPassword(const backend::User& user) {
    // The e-mail is needed too, because reauthenticateAsync() takes it together with the password.
    return user.providerId == "password" && !user.email.empty();
}
}  // namespace

void GameSceneProfile::OpenDelete() {
    const backend::User* user = auth ? auth->currentUser() : nullptr;
    if (!user) return;
    if (DeletePassword) {
        DeletePassword->setText("");
        // A player without a password gets no input, and the text below changes to match;
        // ConfirmDelete() makes the same distinction.
        DeletePassword->object().setActive(hasPassword(*user));
    }
    if (DeleteText) {
        DeleteText->wordId = hasPassword(*user) ? "Deleteaccounttext" : "Deleteaccountfresh";
        DeleteText->applyWord();
    }
    // Hides the reason left by an earlier refused attempt.
    if (DeleteReason) DeleteReason->object().setActive(false);
    show(DeletePopup, true);
}

void GameSceneProfile::CancelDelete() {
    if (DeletePassword) DeletePassword->setText("");
    show(DeletePopup, false);
}

void GameSceneProfile::refuseDeletion(const std::string& word) {
    // Clearing the flag lets the player try again. The popup is left open, so the reason is read
    // next to the password input.
    deleting_ = false;
    show(Loading, false);
    if (DeleteReason) {
        DeleteReason->wordId = word;
        DeleteReason->applyWord();
        DeleteReason->object().setActive(true);
    }
}

void GameSceneProfile::ConfirmDelete() {
    const backend::User* user = auth ? auth->currentUser() : nullptr;
    // While a request runs, further presses are ignored; otherwise each would send another one.
    if (!user || deleting_) return;
    // Without a password there is nothing to sign in with again, so the service is asked directly
    // and its refusal, if any, is shown.
    if (!hasPassword(*user)) return deleteNow();
    std::string password = DeletePassword ? DeletePassword->text() : std::string();
    // An empty password is refused here without a request. deleting_ is not set yet, so the next
    // press works.
    if (password.empty()) return refuseDeletion("Wrongpassword");
    deleting_ = true;
    show(Loading, true);
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->reauthenticateAsync(user->email, password)
        .then([this, self](const backend::BackendResult<backend::Unit>& r) {
            // The answer may come after the screen is gone, so the weak pointer is tested before
            // any member is touched.
            if (self.expired()) return;
            if (!r.isCompleted()) return refuseDeletion(deletionRefusalWord(Refusal::of(r)));
            deleteNow();
        });
}

void GameSceneProfile::deleteNow() {
    // Set here as well because a player without a password arrives without passing the lines in
    // ConfirmDelete() that set it.
    deleting_ = true;
    show(Loading, true);
    std::weak_ptr<qe::Component> self = weak_from_this();
    auth->deleteUserAsync().then([this, self](const backend::BackendResult<backend::Unit>& r) {
        if (self.expired()) return;
        if (!r.isCompleted()) return refuseDeletion(deletionRefusalWord(Refusal::of(r)));
        // Reset on success too, or the next account signed in on this screen could not be deleted.
        deleting_ = false;
        qe::Log::info("The account was deleted");
        if (DeletePassword) DeletePassword->setText("");
        // Close() also hides the overlay and the popup, so neither needs hiding here.
        Close();
    });
}

}  // namespace quillo::accounts
