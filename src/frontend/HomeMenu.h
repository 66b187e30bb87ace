#pragma once
// The home menu's controller. It leads to the round and the shop, shows the games-service
// buttons by sign-in state, shows the ad-settings button to players in the consent area, and acts
// on remote configuration: the cross-promotion counter, the giveaway and collection buttons, the
// update prompt (which may be forced) and the news line.
//
// Every visit of the home scene runs Home() once: a connectivity probe, then HomeWorking(). The
// probe's success also reads the remote values below from the configuration active at that
// moment. Other screens of the home scene use HOME too: the crate opener calls internetcontrol()
// through its reference and reads "internetkontrol" later; GameSceneManager shows HomeNews.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace quillo::frontend {

class HOME : public qe::ComponentT<HOME> {
  public:
    static constexpr const char* kTypeName = "HOME";

    qe::ObjRef info;                                  // the information panel
    qe::ObjRef leaderboardbutton, achievementbutton;  // shown to a signed-in player
    qe::ObjRef gpsLoginButton, infobutton;            // shown while not signed in
    qe::ObjRef privatebutton;                         // ad settings, for "EEA" 3 only
    qe::ObjRef giveawayButton, CollectionsButton;     // switched by "giveaway_is_active"
    qe::ObjRef UpdatePopup, UpdateLaterButton, UpdateCloseButton;

    bool forceupdatebool = false;  // remote "ForceUpdateBool"
    float CurrentVersion = 0;      // the app's version as a number
    float RemoteVersion = 0;       // remote "UpdateCount" as a number
    std::string UpdateCountStr;    // remote "UpdateCount" as read
    std::string HomeNews;          // remote "HomeNews"
    std::string UpdateUrl;         // setting UpdateUrl: where the update button leads

    void describe(qe::Fields& f) override;
    void awake() override;
    void start() override;
    void update() override;

    qe::Routine Home();
    qe::Routine HomeWorking();
    // The connectivity probe into "internetkontrol"; on success it also reads the remote values.
    void internetcontrol();
    qe::Routine internetcontrolDetect();

    // Buttons.
    void play();
    void shop();
    void infos();
    void home();
    void ShowLeaderboard();
    void ShowAchievements();
    void GPSLogin();
    void OpenPopupButton();
    // The cross-promotion pop-up's closed callback.
    void PopupClosed(bool imageClicked, const std::string& imageName);

    // A version text as a decimal number with a point, whatever the locale: "1.10" is 1.1, a
    // text with two points or anything else that is not one number reads as 0.
    static float parseVersion(const std::string& text);

  private:
    void readRemoteValues();
};

}  // namespace quillo::frontend
