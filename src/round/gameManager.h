#pragma once
// The round director on "obstacleManager": opens the round with four easy segments, keeps four
// segments live as the ball falls (one new at the bottom, the top one gone), picks each new
// segment by tier and cool-down, and owns the round's counters and their on-screen texts.
// When the ball is lost it runs the results routine that fills the lose panel: round score,
// credits, best score, and the cloud results (tickets, record holder, games-service reports,
// the two form reports). RoundEnd.cpp and RoundCloud.cpp hold that part.
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"
#include "kernel/PlayerCloud.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"

namespace quillo::round {

class gameManager : public qe::ComponentT<gameManager> {
  public:
    static constexpr const char* kTypeName = "gameManager";

    std::vector<qe::ObjRef> obstacles;  // segment templates, in the scene's order
    qe::ObjRef first, second, third, last;
    qe::ObjRef ball;
    qe::ObjRef flame1, flame2;
    qe::ObjRef loseMenu;
    qe::ObjRef explosionBall;  // template placed where the ball was lost
    qe::ObjRef revivedb;
    qe::ObjRef light;
    qe::ObjRef Loading;
    float currentPosition = -15;  // the next segment is drawn when the ball falls below this
    static int score;
    static int combo;
    static int credit;
    qe::ObjRef tmp;
    qe::Ref<qe::Label> scr, cmb;
    qe::Ref<qe::Label> scrm, coin, bscr;
    std::vector<qe::ObjRef> level1, level2, level3, level4;
    qe::Ref<qe::AudioSource> sound;
    int ScoreMain = 0;
    int iteration = 0;  // segments placed in this round
    qe::Ref<qe::Label> BESTSCOREVALUE, SCOREVALUE;
    qe::Ref<qe::Label> TicketValue, EarnTicket, NoTicket, RecordValue, RecordOwner,
        RecordCountryandCity, ActivitiesDesc;
    int TicketValueArttir = 0;
    int RecordMainValue = 0;
    qe::Ref<qe::Label> Name, Surname, Country, City;
    qe::Ref<qe::Label> EarnTicketEmpty;
    int EarnTicketCount = 0;
    quillo::kernel::PlayerCloud cloud;  // the database root is taken at round end
    std::string BASE_URL, BASE_URL_Email;
    std::string UserId, EarnTicketValue, TotalTicketValue, Emaill, Emailsr, CountryCode,
        TokenMessage;

    void describe(qe::Fields& f) override;
    void awake() override;
    void start() override;
    void update() override;

    // Draws one template from `candidates`, places it under the stack and drops the top one.
    void generate(const std::vector<qe::ObjRef>& candidates);
    void showScore(int s);
    void showCombo(int s);

    // The ball was lost: burst where it was and start the results routine.
    void loseMenus();
    // The results routine, from the loss to the lose panel and the form reports.
    qe::Routine loseTime();
    // Continues the round: the latest award's tickets go back, the ball waits 5 units above the
    // point of loss for the next tap.
    void revive();
    // The lose panel's buttons: a new round, or the home menu; both start the next round at 0.
    void relpay();
    void home();

    // Cloud results. Reads complete on the main thread and fill the panel's labels.
    void DatabaseCheck();
    void GameRecord();
    void GameBosVeriOlustur();
    qe::Routine Post(std::string userId, std::string email, std::string earned, std::string total);
    qe::Routine EmailPost(std::string email, std::string countryCode, std::string token);

    // The connectivity probe: its answer lands in the preference "internetkontrol".
    void internetcontrol();
    qe::Routine internetcontrolDetect();

  private:
    // Tickets awarded for a round score.
    static int ticketsFor(int score);

    void opening();
    void streamStep();
    std::vector<qe::ObjRef> candidates() const;

    bool online() const;
    void loadRecordHolder(bool mayCreate);
    void showRecordHolder(const kernel::GameRecord& holder);
    void writeRecordHolder();
    qe::Routine ticketAward();
    int localResults();
    void reportBestScore(int bestscore);
    void showLosePanel();
    void sendWebReports();

    // Tickets the latest award added that no revive has taken back yet.
    int untakenTickets_ = 0;
};

}  // namespace quillo::round
