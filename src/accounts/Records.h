#pragma once
// The records kept in the cloud database: the player record `OyunData`, the record-holder entry
// `GameRecord`, and the sign-in constants `Utils`. Whole records are written as JSON objects with
// every member in declaration order; single fields are written as text, and readers accept a
// number or a decimal text for every integer field.
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::accounts {

struct OyunData {
    std::string KullaniciIsim;
    std::string eposta;
    std::string Name;
    std::string Surname;
    std::string Country;
    std::string City;
    std::string PhoneNumber;
    std::string Twitter;
    std::string Instagram;
    std::string Telegram;
    std::string OpenSea;
    float exp = 0;
    int32_t ticket = 0;
    int32_t level = 0;
    int32_t Age = 0;
    int32_t crateOne = 0;
    int32_t crateTwo = 0;
    int32_t crateThree = 0;
    int32_t crateFour = 0;
    int32_t crateFive = 0;
    int32_t crateSix = 0;
    int32_t crateSeven = 0;
    int32_t crateEight = 0;
    int32_t crateNine = 0;
    int32_t crateTen = 0;
    int32_t crateEleven = 0;
    int32_t crateTwelve = 0;

    // The twelve card counters by card id ("crateOne" … "crateTwelve"); nullptr otherwise.
    int32_t* crateCounter(const std::string& cardId);
};

struct GameRecord {
    std::string Name;
    std::string Surname;
    std::string Country;
    std::string City;
    int32_t Record = 0;
};

// JSON text of a whole record: every member, in declaration order.
std::string toJson(const OyunData& r);
std::string toJson(const GameRecord& r);
// Maps a JSON object onto a fresh record by member name. Unknown members are ignored, missing
// ones keep the fresh value; an integer member may be a number or a decimal text. A text that
// is not a decimal integer reads as 0. Returns false when the text is not a JSON object.
bool fromJson(const std::string& json, OyunData& out);
bool fromJson(const std::string& json, GameRecord& out);

// Reads a decimal integer the way the labels and the database hold them ("12", " 7", "-3").
// Returns false for anything else (empty, letters, out of range).
bool parseDecimal(const std::string& text, int32_t& out);

struct Utils {
    static constexpr const char* REMEMBER_ME = "REMEMBER_ME";
    static constexpr const char* LOGGED = "LOGGED";
    static constexpr int NONE = 0;
    static constexpr int EM = 1;
    static constexpr int GG = 2;
    static constexpr int FB = 3;
    static constexpr int TW = 4;
    static constexpr int AM = 5;
    static constexpr int PH = 6;
    static constexpr int CHANGE_PASS = 1;
    static constexpr int RESET_PASS = 2;
};

// Database paths: the two top-level nodes, and the record-holder entry under the second.
namespace db {
constexpr const char* kPlayers = "OyunVerileri";
constexpr const char* kRecordParent = "CurrentSuppley";
constexpr const char* kRecord = "Record";
}  // namespace db

// Member names of the records, for the single-field writes (a record's child set to a text).
// The crate counters are named by their card ids ("crateOne" … "crateTwelve").
namespace field {
constexpr const char* KullaniciIsim = "KullaniciIsim";
constexpr const char* eposta = "eposta";
constexpr const char* Name = "Name";
constexpr const char* Surname = "Surname";
constexpr const char* Country = "Country";
constexpr const char* City = "City";
constexpr const char* PhoneNumber = "PhoneNumber";
constexpr const char* Twitter = "Twitter";
constexpr const char* Instagram = "Instagram";
constexpr const char* Telegram = "Telegram";
constexpr const char* OpenSea = "OpenSea";
constexpr const char* exp = "exp";
constexpr const char* ticket = "ticket";
constexpr const char* level = "level";
constexpr const char* Age = "Age";
// The record holder's best score.
constexpr const char* Record = "Record";
}  // namespace field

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
// Reads with the key's own default.
int prefInt(const std::string& key);
std::string prefText(const std::string& key);
void setPrefInt(const std::string& key, int value);
void setPrefText(const std::string& key, const std::string& value);

}  // namespace quillo::accounts
