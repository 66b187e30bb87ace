// The round's results in the cloud: the player record and the record holder on the lose panel,
// the ticket award, the games-service reports and the two form reports.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Settings.h"
#include "kernel/PrefKeys.h"
#include "platform/games/GamesSettings.h"
#include "platform/games/PlayGamesPlatform.h"
#include "platform/prefs/Prefs.h"
#include "platform/web/Web.h"
#include "round/gameManager.h"

namespace quillo::round {

namespace db = kernel::db;
namespace pref = kernel::pref;
namespace field = kernel::field;
using backend::BackendResult;
using backend::DataSnapshot;

namespace {
// The labels are optional: with no label the write is dropped, and textOf reads as an empty
// string.
void setText(const qe::Ref<qe::Label>& l, const std::string& text) {
    if (l) l->text = text;
}
void show(const qe::Ref<qe::Label>& l, bool on) {
    if (l) l->object().setActive(on);
}
bool hasText(const qe::Ref<qe::Label>& l) {
    return l && !l->text.empty();
}
std::string textOf(const qe::Ref<qe::Label>& l) {
    return l ? l->text : std::string();
}

// One achievement step: reaching score is enough, so a best score of 120 reports the entries for
// 25, 50 and 100 in one pass.
struct Threshold {
    int score;
    const char* achievement;  // the setting naming it
};
constexpr Threshold kAchievements[] = {
    {25, games::kAchievementProspect},        {50, games::kAchievementChallanger},
    {100, games::kAchievementRisingstar},     {150, games::kAchievementShootingstar},
    {250, games::kAchievementAllstar},        {500, games::kAchievementSuperstar},
    {1000, games::kAchievementGrandchampion},
};
}  // namespace

// The tests run from the highest step down, so the first match is the largest award: 199 gives 3,
// 200 gives 10. Reordering them would let a low step catch high scores.
int gameManager::ticketsFor(int s) {
    if (s >= 1000) return 50;
    if (s >= 500) return 25;
    if (s >= 200) return 10;
    if (s >= 100) return 3;
    if (s >= 50) return 1;
    return 0;
}

void gameManager::DatabaseCheck() {
    cloud.readRecord(weak_from_this(), [this](const kernel::RecordRead& read) {
        if (!read.delivered()) return;
        const kernel::OyunData& record = read.record;
        setText(TicketValue, std::to_string(record.ticket));
        setText(Name, record.Name);
        setText(Surname, record.Surname);
        setText(Country, record.Country);
        setText(City, record.City);
    });
}

void gameManager::GameRecord() {
    loadRecordHolder(true);
}

// An absent entry is created once and read again; should it still be absent (the write was
// refused), the panel stays as it is rather than asking the service over and over.
void gameManager::loadRecordHolder(bool mayCreate) {
    // Signed out too: the service lets anyone read the entry, and only players write it.
    cloud.root()
        .child(db::kRecordParent)
        .child(db::kRecord)
        .getValueAsync()
        .then([this, mayCreate, alive = weak_from_this()](const BackendResult<DataSnapshot>& r) {
            if (alive.expired()) return;
            if (r.isFaulted()) {
                qe::Log::error("Database Hata");
                return;
            }
            if (r.isCanceled()) return;
            kernel::GameRecord holder;
            if (r.value.exists()) {
                if (!kernel::fromJson(r.value.rawJson(), holder)) return;
                showRecordHolder(holder);
            } else if (!cloud.signedInUser()) {
                // Nobody to create it: shown as the empty entry is.
                showRecordHolder(holder);
            } else if (mayCreate) {
                GameBosVeriOlustur();
                loadRecordHolder(false);
            } else {
                qe::Log::warning("the record holder entry is still missing");
            }
        });
}

void gameManager::showRecordHolder(const kernel::GameRecord& holder) {
    setText(RecordValue, std::to_string(holder.Record));
    setText(RecordOwner, holder.Name + " " + holder.Surname);
    setText(RecordCountryandCity, holder.Country + " " + holder.City);
}

void gameManager::GameBosVeriOlustur() {
    if (!cloud.signedInUser()) return;
    cloud.root()
        .child(db::kRecordParent)
        .child(db::kRecord)
        .setRawJsonValueAsync(kernel::toJson(kernel::GameRecord{}));
}

void gameManager::writeRecordHolder() {
    if (!hasText(Name) || !hasText(Country) || !hasText(City)) return;
    backend::DbRef holder = cloud.root().child(db::kRecordParent).child(db::kRecord);
    holder.child(field::Name).setValueAsync(textOf(Name));
    holder.child(field::Surname).setValueAsync(textOf(Surname));
    holder.child(field::Country).setValueAsync(textOf(Country));
    holder.child(field::City).setValueAsync(textOf(City));
    holder.child(field::Record).setValueAsync(std::to_string(ScoreMain));
}

qe::Routine gameManager::ticketAward() {
    if (ScoreMain < 50) {
        show(NoTicket, true);
        show(EarnTicket, false);
        co_await qe::Wait(0.5f);
        co_return;
    }
    int award = ticketsFor(ScoreMain);
    int32_t balance = 0;
    const backend::User* user = cloud.signedInUser();
    // The new balance is computed from the one on the panel; without a number there (the
    // record has not arrived) it is unknown, and writing would overwrite the stored one.
    if (TicketValue && kernel::parseDecimal(TicketValue->text, balance) && user) {
        EarnTicketCount = award;
        TicketValueArttir =
            int(std::min<int64_t>(int64_t(balance) + award, std::numeric_limits<int32_t>::max()));
        untakenTickets_ = award;
        setText(EarnTicket, textOf(EarnTicketEmpty) + std::to_string(award));
        show(EarnTicket, true);
        show(NoTicket, false);
        cloud.root()
            .child(db::kPlayers)
            .child(user->uid)
            .child(kernel::field::ticket)
            .setValueAsync(std::to_string(TicketValueArttir));
    } else {
        qe::Log::warning("ticket balance unknown; no tickets awarded");
    }
    co_await qe::Wait(0.2f);
    DatabaseCheck();  // the balance label catches up with the write
    co_await qe::Wait(0.5f);
}

// Takes the best score kept on the device, as returned by localResults, not this round's score.
// Without an activated platform and a logged-in player nothing is reported.
void gameManager::reportBestScore(int bestscore) {
    if (!games::PlayGamesPlatform::isActivated()) return;
    games::PlayGamesPlatform& platform = games::PlayGamesPlatform::instance();
    if (!platform.localUser().authenticated()) return;
    // Comes before the lookups below, which find the leaderboard and achievement ids by setting
    // name.
    games::registerSettingDefaults();
    platform.reportScore(bestscore, qe::Settings::text(games::kLeaderboardChampionsLeague));
    for (const Threshold& t : kAchievements)
        if (bestscore >= t.score)
            platform.reportProgress(qe::Settings::text(t.achievement), double(bestscore));
}

void gameManager::sendWebReports() {
    const backend::User* user = cloud.signedInUser();
    if (!online() || !user) return;
    if (EarnTicketCount > 0) {
        UserId = user->uid;
        Emaill = user->email;
        EarnTicketValue = std::to_string(EarnTicketCount);
        TotalTicketValue = textOf(TicketValue);
        startRoutine(Post(UserId, Emaill, EarnTicketValue, TotalTicketValue));
    }
    if (kernel::prefInt(pref::EmailCheck, 0) == 0) {
        Emailsr = user->email;
        CountryCode = qe::Prefs::getString(pref::CountryCode, pref::kEmpty);
        TokenMessage = qe::Prefs::getString(pref::TokenMessaging, pref::kEmpty);
        startRoutine(EmailPost(Emailsr, CountryCode, TokenMessage));
        // Once per installation, whatever the post's outcome.
        kernel::setPrefInt(pref::EmailCheck, 1);
    }
}

// The strings are taken by value because the coroutine keeps its own copies across the await, even
// if the members are reassigned meanwhile.
qe::Routine gameManager::Post(std::string userId, std::string email, std::string earned,
                              std::string total) {
    qe::Web::Fields form{
        {"entry.917741617", userId},
        {"entry.2130493231", earned},
        {"entry.2110269063", total},
        {"entry.107911515", email},
    };
    co_await qe::Web::postForm(BASE_URL, form, weak_from_this());
}

qe::Routine gameManager::EmailPost(std::string email, std::string countryCode, std::string token) {
    // Entry ids belong to one form: entry.917741617 carries the country code here but the user id
    // in Post, so the two tables cannot be shared.
    qe::Web::Fields form{
        {"entry.107911515", email},
        {"entry.917741617", countryCode},
        {"entry.1641024183", token},
    };
    co_await qe::Web::postForm(BASE_URL_Email, form, weak_from_this());
}

}  // namespace quillo::round
