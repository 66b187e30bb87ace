#pragma once
// The device preference keys of the game: every key with its type and the value a read gives
// while it was never written, and the reads and writes by key.
#include <string>
#include <vector>

#include "kernel/PlayerRecord.h"

namespace quillo::kernel {

// Preference keys (device-local store). Every key of the game is here, with its type and the
// value a read gives while it was never written (prefDefaultInt / prefDefaultText).
namespace pref {
constexpr const char* Name = "Name";
constexpr const char* Surname = "Surname";
constexpr const char* Age = "Age";
constexpr const char* Email = "Email";
constexpr const char* RememberMe = Utils::REMEMBER_ME;
constexpr const char* Logged = Utils::LOGGED;
constexpr const char* AppLanguage = "AppLanguage";
constexpr const char* InternetControl = "internetkontrol";
constexpr const char* CountryCode = "CountryCode";
constexpr const char* Country = "Country";
constexpr const char* City = "City";
constexpr const char* EEA = "EEA";
constexpr const char* Npa = "npa";
constexpr const char* CrosPromo = "CrosPromo";
constexpr const char* TokenMessaging = "Token_Messaging";
constexpr const char* BestScore = "bscore";
constexpr const char* Credit = "credit";
constexpr const char* ReviveButton = "ReviveButton";
constexpr const char* EmailCheck = "EmailCheckk";
constexpr const char* Ball = "ball";
constexpr const char* Own = "own";
constexpr const char* Init = "init";
constexpr const char* WatchPrefix = "watch";
constexpr const char* Muted = "muted";
// Read as this text when absent.
constexpr const char* kEmpty = "Empty";
// "npa" as the ad requests read it while the consent question was never answered; the question
// itself reads the table's default (-1: ask).
constexpr int kNpaForAds = 0;

// The key of the videos still to watch before ball `ball` unlocks ("watch3").
std::string watch(int ball);

enum class Kind { Integer, Text, IntegerArray };
struct Key {
    const char* name;
    Kind kind;
    int absentInt;           // integer keys
    const char* absentText;  // text and array keys (an array's absent value is the empty list)
};
// Every key, in the order of the table the game documents. "watch" stands for the family of
// keys made by watch(ball).
const std::vector<Key>& keys();
}  // namespace pref

// What a read of the key gives while it was never written.
int prefDefaultInt(const std::string& key);
std::string prefDefaultText(const std::string& key);
// Reads with the key's own default, or with the one given.
int prefInt(const std::string& key);
int prefInt(const std::string& key, int fallback);
std::string prefText(const std::string& key);
void setPrefInt(const std::string& key, int value);
void setPrefText(const std::string& key, const std::string& value);
void deletePref(const std::string& key);

}  // namespace quillo::kernel
