#pragma once
// The records kept in the cloud database: the player record `OyunData`, the record-holder entry
// `GameRecord`, and the sign-in constants `Utils`. Whole records are written as JSON objects with
// every member in declaration order; single fields are written as text, and readers accept a
// number or a decimal text for every integer field.
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::kernel {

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
    const int32_t* crateCounter(const std::string& cardId) const;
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

}  // namespace quillo::kernel
