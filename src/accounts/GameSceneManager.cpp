/*
 * Loads the signed-in player's record from the database and writes it into the scene's labels.
 * Loads asked for by enabling, by a sign-in or by another screen pass through VeriCekmee() to
 * read(), which either fills the labels or creates a missing record and reads again. Two uids
 * steer this: requestedUid_ keeps a sign-in from repeating a load already asked for, and shownUid_
 * tells whose values the labels hold. Answers arrive in callbacks, so each is checked against the
 * player signed in at that moment. Userinformation retries the load on a timer.
 */
#include "accounts/GameSceneManager.h"

#include "accounts/UyeIslemleri.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "frontend/HomeMenu.h"
#include "kernel/PrefKeys.h"
#include "platform/l10n/L10n.h"

namespace quillo::accounts {

using namespace kernel;

using backend::BackendResult;
using backend::DataSnapshot;
using backend::Unit;

namespace {
void setText(const qe::Ref<qe::Label>& l, const std::string& text) {
    if (l) l->text = text;
}
void show(const qe::ObjRef& o, bool on) {
    // fixedUpdate() calls this on each physics step, so setActive() is reached only when the state
    // really changes.
    if (o && o->activeSelf() != on) o->setActive(on);
}
}  // namespace

void GameSceneManager::describe(qe::Fields& f) {
    f.field("TicketCount", TicketCount);
    f.field("UserID", UserID);
    f.field("NameSurname", NameSurname);
    f.field("CountryValue", CountryValue);
    f.field("CityValue", CityValue);
    f.field("AgeValue", AgeValue);
    f.field("EmailValue", EmailValue);
    f.field("PhoneNumber", PhoneNumber);
    f.field("Twitter", Twitter);
    f.field("Name", Name);
    f.field("SurName", SurName);
    f.field("Instagram", Instagram);
    f.field("Telegram", Telegram);
    f.field("OpenSea", OpenSea);
    f.field("HomeNews", HomeNews);
    f.field("isimText", isimText);
    f.field("isimDegisInput", isimDegisInput);
    f.field("FUI", FUI);
    f.field("HMO", HMO);
    f.op("VeriCekmee", [this] { VeriCekmee(); });
    f.op("vericekmepublic", [this] { vericekmepublic(); });
    f.op("VerileriCek", [this] { VerileriCek(); });
    f.op("BosVeriOlustur", [this] { BosVeriOlustur(); });
    f.op("IsimGuncelle", [this] { IsimGuncelle(); });
    f.op("CikisYap", [this] { CikisYap(); });
}

void GameSceneManager::awake() {
    // Set before the scene check, so start() and the sign-in checks have auth even when the object
    // is in no scene.
    cloud.auth = &backend::Auth::defaultInstance();
    qe::Scene* scene = objectPtr() ? object().scene() : nullptr;
    if (!scene) return;
    // A reference already set is kept; the search only fills a gap.
    if (!FUI) FUI = scene->findComponent<UyeIslemleri>();
    if (!HMO) HMO = scene->findComponent<frontend::HOME>();
}

void GameSceneManager::onEnable() {
    cloud.reference = cloud.root();
    // The method is named by a string, the same one describe() registers as an op, so the compiler
    // does not catch a rename. On the first enabling start() loads at once as well, and this is a
    // second load a second later.
    invoke("VeriCekmee", 1.0f);
    copyHomeNews();
}

void GameSceneManager::start() {
    if (cloud.auth)
        stateHandler_ = cloud.auth->addStateChanged([this, alive = weak_from_this()] {
            if (!alive.expired()) followSignIn();
        });
    VeriCekmee();
}

void GameSceneManager::onDestroy() {
    if (cloud.auth && stateHandler_) cloud.auth->removeStateChanged(stateHandler_);
    stateHandler_ = 0;
}

void GameSceneManager::followSignIn() {
    const backend::User* user = cloud.signedInUser();
    // Signed out: the card hides and keeps its texts until someone signs in, whose sign-in loads.
    if (!user) {
        // Forgetting the request lets the same player load again after signing back in. shownUid_
        // stays, so that player's texts are not blanked in between.
        requestedUid_.clear();
        return;
    }
    // With A's record shown, B signing in blanks the labels and clears shownUid_; requestedUid_ is
    // not B either, so B's load starts. If awaitLoad() has already named B, the labels are blanked
    // but the load is left to the caller.
    if (user->uid != shownUid_) {
        // Another player's values must not stand on this one's card while theirs load.
        for (auto* text : {&TicketCount, &UserID, &NameSurname, &CountryValue, &CityValue,
                           &AgeValue, &EmailValue, &PhoneNumber, &Twitter, &Name, &SurName,
                           &Instagram, &Telegram, &OpenSea})
            setText(*text, "");
        shownUid_.clear();
    }
    // A sign-in whose screen asked for the load already (the e-mail forms) is not loaded twice.
    if (user->uid != requestedUid_) VeriCekmee();
}

void GameSceneManager::copyHomeNews() {
    if (HMO && HomeNews) HomeNews->text = HMO->HomeNews;
}

void GameSceneManager::fixedUpdate() {
    UyeIslemleri* fui = FUI.get();
    if (!fui) return;
    // The sign-in state is polled here, so both panels follow a sign-in or sign-out from anywhere
    // without being told.
    bool in = cloud.signedInUser() != nullptr;
    show(fui->LoginPopup, !in);
    show(fui->UserInformation, in);
    // The probe reads the news after the scene opened: the card takes it when it comes.
    if (HMO && HomeNews && HomeNews->text != HMO->HomeNews) copyHomeNews();
}

void GameSceneManager::VeriCekmee() {
    if (!cloud.signedInUser()) return;
    VerileriCek();
}

void GameSceneManager::vericekmepublic() {
    invoke("VeriCekmee", 1.0f);
}

void GameSceneManager::VerileriCek() {
    read(true);
}

void GameSceneManager::read(bool mayCreate) {
    // Noted before the read starts, so a sign-in notice for the same player that comes while it
    // runs does not start another.
    if (const backend::User* user = cloud.signedInUser()) requestedUid_ = user->uid;
    // Quiet: a fault is logged below, once the record is known to be the signed-in player's.
    cloud.readRecord(
        weak_from_this(),
        [this, alive = weak_from_this(), mayCreate](const kernel::RecordRead& r) {
            using Outcome = kernel::RecordRead::Outcome;
            // Another player signed in meanwhile: this record is not theirs to show or create.
            const backend::User* now = cloud.signedInUser();
            // Stands before the outcome checks, so a former player's fault is not logged and a
            // former player's missing record is not created under the new one.
            if (!now || now->uid != r.uid) return;
            if (r.outcome == Outcome::Faulted || r.outcome == Outcome::Unparsable) {
                qe::Log::error("Database Hata");
                return;
            }
            if (r.outcome == Outcome::Canceled) return;
            if (r.outcome == Outcome::Absent) {
                // Read once more after creating it; a write that was refused would otherwise
                // send the load round this loop for ever.
                if (!mayCreate) {
                    qe::Log::warning("The new player record could not be read back");
                    return;
                }
                qe::Log::info("Boş");
                // A new account goes read(true), Absent, write, read(false), fill. The result of
                // the write is not looked at here: if it failed, the second read finds the record
                // absent again and ends with the warning above.
                BosVeriOlustur().then([this, alive](const BackendResult<Unit>&) {
                    if (!alive.expired()) read(false);
                });
                return;
            }
            fill(r.record, r.uid);
            // Storing 1 keeps later loads from doing this again while the preference stays other
            // than 0.
            if (prefInt(pref::AppLanguage) == 0) {
                setPrefInt(pref::AppLanguage, 1);
                cloud.auth->useAppLanguage();
            }
        },
        kernel::FaultLog::Quiet);
}

void GameSceneManager::fill(const OyunData& r, const std::string& uid) {
    // From here followSignIn() treats the labels as this player's and does not blank them for the
    // same uid.
    shownUid_ = uid;
    setText(UserID, uid);
    // No blank is put between the greeting and the name, so one has to come with the translated
    // word.
    setText(NameSurname, qe::L10n::text(qe::WordIDs::Hi) + r.Name + " " + r.Surname);
    // to_string() gives "0" for no tickets, never an empty text, so a filled label is distinct
    // from one still waiting for its load.
    setText(TicketCount, std::to_string(r.ticket));
    setText(CountryValue, r.Country);
    setText(CityValue, r.City);
    setText(AgeValue, std::to_string(r.Age));
    setText(EmailValue, r.eposta);
    setText(PhoneNumber, r.PhoneNumber);
    setText(Twitter, r.Twitter);
    setText(Name, r.Name);
    setText(SurName, r.Surname);
    setText(Instagram, r.Instagram);
    setText(Telegram, r.Telegram);
    setText(OpenSea, r.OpenSea);
}

// Seeds the record from the sign-up preferences. It writes the player's whole node, not single
// fields, so read() calls it only after finding the record absent. With nobody signed in it
// returns an already failed task, so a caller can chain then() without a check of its own.
backend::Task<Unit> GameSceneManager::BosVeriOlustur() {
    const backend::User* user = cloud.signedInUser();
    if (!user)
        return backend::Task<Unit>::resolved(
            BackendResult<Unit>::failed("NO_CURRENT_USER", "No user is signed in"));
    OyunData record;
    record.eposta = user->email;
    record.Name = prefText(pref::Name);
    record.Surname = prefText(pref::Surname);
    record.Country = prefText(pref::Country);
    record.City = prefText(pref::City);
    record.Age = prefInt(pref::Age);
    record.ticket = 3;
    record.level = 1;
    return cloud.root().child(db::kPlayers).child(user->uid).setRawJsonValueAsync(toJson(record));
}

void GameSceneManager::IsimGuncelle() {
    const backend::User* user = cloud.signedInUser();
    if (!user || !isimDegisInput) return;
    const std::string& typed = isimDegisInput->text();
    // An empty or unchanged name is not written. Without isimText there is nothing to compare
    // with, and any non-empty name is written.
    if (typed.empty() || (isimText && typed == isimText->text)) return;
    cloud.root()
        .child(db::kPlayers)
        .child(user->uid)
        .child(field::KullaniciIsim)
        .setValueAsync(typed);
}

void GameSceneManager::CikisYap() {
    // Only the session ends here; followSignIn() and fixedUpdate() bring the scene in line with
    // it.
    if (cloud.signedInUser()) cloud.auth->signOut();
}

void Userinformation::describe(qe::Fields& f) {
    f.field("GSM", GSM);
    f.field("TicketCheck", TicketCheck);
}

void Userinformation::awake() {
    if (!GSM && objectPtr() && object().scene())
        GSM = object().scene()->findComponent<GameSceneManager>();
}

void Userinformation::onEnable() {
    startRoutine(TryDatabaseWork());
}

qe::Routine Userinformation::TryDatabaseWork() {
    co_await qe::Wait(2.0f);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) co_await qe::Wait(3.0f);
        // The test is made afresh on each round and the loop does not stop early, so a text that
        // is emptied again between rounds still gets its load.
        if (TicketCheck && TicketCheck->text.empty() && GSM) GSM->VeriCekmee();
    }
}

}  // namespace quillo::accounts
