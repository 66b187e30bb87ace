// The round's end on the director: the burst, the results routine that fills the lose panel,
// and the panel's way out (revive, replay, home).
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/physics/RigidBody2D.h"
#include "kernel/PrefKeys.h"
#include "kernel/Probe.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/l10n/L10n.h"
#include "round/gameManager.h"

namespace quillo::round {

namespace pref = kernel::pref;

namespace {
void setText(const qe::Ref<qe::Label>& l, const std::string& text) {
    if (l) l->text = text;
}
void show(const qe::Ref<qe::Label>& l, bool on) {
    if (l) l->object().setActive(on);
}
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
int numberIn(const qe::Ref<qe::Label>& l) {
    int32_t n = 0;
    return l && kernel::parseDecimal(l->text, n) ? n : 0;
}
}  // namespace

bool gameManager::online() const {
    return kernel::prefInt(pref::InternetControl, 0) == 1;
}

void gameManager::loseMenus() {
    if (explosionBall && ball) {
        qe::Vec3 p = ball->position();
        qe::instantiate(explosionBall, {p.x, p.y, 0});
    }
    startRoutine(loseTime());
}

void gameManager::internetcontrol() {
    startRoutine(internetcontrolDetect());
}

qe::Routine gameManager::internetcontrolDetect() {
    return kernel::probe(*this);
}

// Every wait counts scaled game time, so the pause menu holds the whole sequence.
qe::Routine gameManager::loseTime() {
    // 1: a first probe in the background while the burst plays.
    cloud.reference = backend::Database::defaultInstance().rootReference();
    internetcontrol();
    co_await qe::Wait(1.0f);

    // 2: the probe whose answer the rest reads.
    show(Loading, true);
    co_await internetcontrolDetect();

    // 3: cloud refresh.
    if (online()) {
        if (cloud.signedInUser()) DatabaseCheck();
        GameRecord();
    }
    co_await qe::Wait(2.0f);

    // 4: texts.
    if (online()) {
        // The news in the game's language where the service has it in that language.
        setText(ActivitiesDesc, backend::RemoteConfig::defaultInstance()
                                    .getValue("ActivitiesDesc", qe::L10n::language())
                                    .asText());
    } else {
        setText(TicketValue, "");
        setText(RecordValue, "");
        setText(RecordOwner, "No internet");
    }
    co_await qe::Wait(0.5f);

    // 5, 6: the numbers the cloud path compares.
    setText(scrm, std::to_string(score));
    co_await qe::Wait(0.1f);
    ScoreMain = numberIn(scrm);
    if (online()) RecordMainValue = numberIn(RecordValue);
    co_await qe::Wait(0.5f);

    // 7 to 10: new record holder, ticket award, or a message instead.
    bool on = online();
    if (on && cloud.signedInUser()) {
        if (ScoreMain > RecordMainValue && RecordMainValue >= 11) {
            co_await qe::Wait(1.0f);
            writeRecordHolder();
            co_await qe::Wait(1.0f);
            GameRecord();
            co_await qe::Wait(0.3f);
        }
        co_await ticketAward();
    } else {
        setText(EarnTicket, on ? qe::L10n::text("Youmustlogin") : "No internet");
        show(EarnTicket, true);
        show(NoTicket, false);
        co_await qe::Wait(0.5f);
    }

    // 11: credits and best score on the device.
    int bestscore = localResults();
    co_await qe::Wait(1.0f);

    // 12: games service, the panel, then the form reports.
    reportBestScore(bestscore);
    showLosePanel();
    sendWebReports();
}

int gameManager::localResults() {
    int earned = int(int64_t(score) * 2 / 5);
    setText(coin, std::to_string(earned));
    credit += earned;
    kernel::setPrefInt(pref::Credit, credit);
    if (kernel::prefInt(pref::BestScore, 0) < score) kernel::setPrefInt(pref::BestScore, score);
    int best = kernel::prefInt(pref::BestScore, 0);
    setText(bscr, std::to_string(best));
    return best;
}

void gameManager::showLosePanel() {
    setText(cmb, "");
    setText(scr, "");
    show(loseMenu, true);
    show(revivedb, kernel::prefInt(pref::ReviveButton, 0) == 0);
    show(Loading, false);
}

void gameManager::revive() {
    // Only what the latest award added and no revive took back yet goes back.
    const backend::User* user = cloud.signedInUser();
    if (EarnTicketCount > 0 && untakenTickets_ > 0 && user) {
        int back = std::min(EarnTicketCount, untakenTickets_);
        TicketValueArttir -= back;
        untakenTickets_ -= back;
        cloud.root()
            .child(kernel::db::kPlayers)
            .child(user->uid)
            .child(kernel::field::ticket)
            .setValueAsync(std::to_string(TicketValueArttir));
    }
    show(loseMenu, false);
    if (ball) {
        // Moved while still hidden, so the body comes back where it waits and never meets the
        // out-of-bounds trigger it was lost in.
        qe::Vec3 p = ball->position();
        ball->setPosition({0, p.y + 5, 0});
    }
    show(ball, true);
    show(light, true);
    if (qe::RigidBody2D* body = ball ? ball->getComponent<qe::RigidBody2D>() : nullptr) {
        body->setKinematic(true);
        body->setVelocity({0, 0});
        body->setAngularVelocity(0);
    }
}

void gameManager::relpay() {
    score = 0;
    qe::SceneManager::load("main");
    qe::Time::setTimeScale(1);
}

void gameManager::home() {
    score = 0;
    qe::SceneManager::load("home");
    qe::Time::setTimeScale(1);
}

}  // namespace quillo::round
