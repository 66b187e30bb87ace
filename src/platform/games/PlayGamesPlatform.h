#pragma once
// The games-services client: a device player on the backend's games service, leaderboard and
// achievement reports, and the leaderboard and achievements screens, which the game draws
// itself into the current scene.
//
// The first sign-in on an installation creates the player; its id and secret go to the
// protected credential store, and later runs sign the same player in again. One instance per
// process, activated once at start-up:
//
//   PlayGamesPlatform::initializeInstance(PlayGamesClientConfiguration{});
//   PlayGamesPlatform::setDebugLogEnabled(true);
//   PlayGamesPlatform& platform = PlayGamesPlatform::activate();
//   platform.localUser().authenticate([](bool ok) { ... });
//
// Main thread only. Every completion runs on the main thread (frame step 3), never before the
// call has returned; the returned results can also be awaited in a routine. Requests go out
// one at a time in the order they were made.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Async.h"
#include "platform/backend/BackendResult.h"

namespace quillo::backend {
class Auth;
}

namespace quillo::credentials {
class CredentialStore;
}

namespace quillo::games {

// Where the service's pop-ups (an achievement unlocked) appear on the screen.
enum class Gravity { Top, Center, Bottom };
const char* gravityName(Gravity g);

struct PlayGamesClientConfiguration {
    std::string baseUrl;      // empty: the setting BackendUrl at each call
    std::string displayName;  // the new player's name; empty: the service names it
    std::shared_ptr<credentials::CredentialStore> credentials;  // null: the default store
    std::function<int64_t()> clock;  // seconds since the epoch; tests replace it
    float popupSeconds = 3;          // how long a pop-up stays (unscaled time)
};

// One report the game made, in the order made: kind "score" or "achievement".
struct Report {
    std::string kind;
    std::string id;
    double value = 0;
};

struct LeaderboardEntry {
    int64_t rank = 0;
    std::string playerId;
    std::string displayName;
    int64_t score = 0;
};

struct LeaderboardScores {
    std::string leaderboardId;
    int64_t total = 0;  // players with a score
    std::vector<LeaderboardEntry> entries;
    std::optional<LeaderboardEntry> player;  // the local user's own, when it has one
};

struct Achievement {
    std::string id;
    std::string title;
    double target = 0;
    double progress = 0;
    bool unlocked = false;
};

class PlayGamesPlatform;

class LocalUser {
  public:
    // Signs the device's player in; the callback (and the result) tell whether it worked.
    // Calls made while a sign-in is running join it.
    qe::Async<bool> authenticate(std::function<void(bool)> callback = {});
    bool authenticated() const;
    const std::string& id() const;
    const std::string& userName() const;

  private:
    friend class PlayGamesPlatform;
    explicit LocalUser(PlayGamesPlatform& p) : platform_(&p) {}
    PlayGamesPlatform* platform_;
};

class PlayGamesPlatform {
  public:
    // Sets the configuration of the instance still to be made; ignored once it exists.
    static void initializeInstance(PlayGamesClientConfiguration config);
    // The process's instance (made with the configuration, or the defaults, on first use).
    static PlayGamesPlatform& instance();
    // Makes the instance the game's games service and returns it.
    static PlayGamesPlatform& activate();
    static bool isActivated();
    // Drops the instance, as at the end of a run; the next use starts afresh.
    static void resetInstance();
    // Logs sign-ins and reports (never the secret or a token).
    static void setDebugLogEnabled(bool on);
    static bool debugLogEnabled();

    ~PlayGamesPlatform();
    PlayGamesPlatform(const PlayGamesPlatform&) = delete;
    PlayGamesPlatform& operator=(const PlayGamesPlatform&) = delete;

    LocalUser& localUser() { return user_; }

    // Submits a score (the service keeps the player's best). False without a signed-in user.
    qe::Async<bool> reportScore(long score, const std::string& leaderboardId,
                                std::function<void(bool)> callback = {});
    // Raises the achievement's progress (the service keeps the highest); reaching the target
    // unlocks it and shows a pop-up.
    qe::Async<bool> reportProgress(const std::string& achievementId, double progress,
                                   std::function<void(bool)> callback = {});

    // Names the signed-in player on the leaderboards (the game passes the profile's name, at
    // most 32 characters). False without a signed-in user or when the service refuses it.
    qe::Async<bool> setDisplayName(const std::string& name);
    // Ties this installation's player to the account signed in on `auth`, so deleting the
    // account removes the player with its scores. False when either is not signed in or the
    // service refuses.
    qe::Async<bool> tieToAccount(backend::Auth& auth);

    backend::Task<LeaderboardScores> loadScores(const std::string& leaderboardId, int limit = 10);
    backend::Task<std::vector<Achievement>> loadAchievements();

    // Opens the game's own screens in the current scene (one at a time; each has a close
    // button). Without a signed-in user nothing opens.
    void showLeaderboardUI();  // the leaderboard of the setting leaderboard_champions_league
    void showLeaderboardUI(const std::string& leaderboardId);
    void showAchievementsUI();

    void setGravityForPopups(Gravity g) { gravity_ = g; }
    Gravity gravityForPopups() const { return gravity_; }

    // The reports made in this process, oldest first (the latest 64), for tests and the
    // automation driver.
    static std::vector<Report> reports();
    // The same, one "kind id value" line each.
    static std::string reportsText();
    static void clearReports();

    struct Shared;

  private:
    friend class LocalUser;
    explicit PlayGamesPlatform(PlayGamesClientConfiguration config);
    std::string baseUrl() const;
    void record(Report r);
    void finishSignIn(bool ok);
    // Sends a request with the player's token on the games lane; onWorker gets the reply there.
    void authorizedRequest(std::string method, std::string path, std::string body,
                           std::function<void(int status, std::string body)> onWorker);
    qe::Async<bool> report(const std::string& path, const std::string& body, Report r,
                           std::function<void(bool)> callback, bool popupOnUnlock);
    void showScreen(bool leaderboard, const std::string& leaderboardId);

    PlayGamesClientConfiguration config_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<credentials::CredentialStore> store_;
    LocalUser user_{*this};
    bool authenticated_ = false;
    std::string playerId_, displayName_;
    std::optional<qe::Async<bool>> signIn_;  // the sign-in running now
    Gravity gravity_ = Gravity::Bottom;
    bool activated_ = false;
    std::vector<Report> reports_;
};

}  // namespace quillo::games
