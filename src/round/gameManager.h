#pragma once
// The round director on "obstacleManager": opens the round with four easy segments, keeps four
// segments live as the ball falls (one new at the bottom, the top one gone), picks each new
// segment by tier and cool-down, and owns the round's counters and their on-screen texts.
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"
#include "platform/engine/Component.h"
#include "platform/ui/Widget.h"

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
    std::optional<quillo::backend::DbRef> reference;  // the database root, taken at round end
    quillo::backend::Auth* auth = nullptr;            // the default instance, not owned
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
    // The ball was lost: burst where it was. The round stays over.
    void loseMenus();

  private:
    void opening();
    void streamStep();
    std::vector<qe::ObjRef> candidates() const;
};

}  // namespace quillo::round
