#pragma once
// The start-up scene's controller. It looks the phone's country up, keeps country, city and
// country code, decides from the code whether the advertising-consent question must be asked,
// asks it (the game stands still meanwhile), activates the games service once per process and
// signs the player in, and loads the home scene in the background.
//
// The consent answer is the preference "npa" (0 personalised ads allowed, 1 declined, -1 or
// absent still to ask); "EEA" says where the phone was placed (2 outside the consent list or
// unknown, 3 inside at least once, never moved back).
#include <array>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace quillo::games {
class PlayGamesPlatform;
}

namespace quillo::frontend {

class Loading : public qe::ComponentT<Loading> {
  public:
    static constexpr const char* kTypeName = "Loading";

    float loadingDelay = 2;  // seconds of game time before the home scene loads
    qe::ObjRef GDPR_Popup;   // the consent question
    std::string local;       // the country code of the last lookup reply
    int homeScene = 1;       // build index of the home scene (the scene sets it)
    // The activated games-services client, kept for the process.
    static games::PlayGamesPlatform* platform;

    // The lookup's reply, field by field by name; what the reply lacks stays empty.
    struct Country {
        std::string businessName, businessWebsite, city, continent, country, countryCode, ipName,
            ipType, isp, lat, lon, org, query, region, status;
    };
    // Reads a reply body; false when it is not a JSON object (nothing is read then).
    static bool readCountry(std::string_view body, Country& out);
    // The codes for which the question is asked: exact, case-sensitive matches only.
    static constexpr std::array<std::string_view, 25> kConsentList = {
        "AUT", "BE", "BGR", "CY", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HU", "IE",
        "IT",  "LT", "LU",  "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};

    void describe(qe::Fields& f) override;
    void awake() override;
    void start() override;

    qe::Routine DetectCountry();
    void CheckCountry();
    void EEAConnected();
    void CheckForGDPR();
    void StartGame();
    void OnUserClickAccept();
    void OnUserClickCancel();
    void OnUserClickPrivacyPolicy();
};

}  // namespace quillo::frontend
