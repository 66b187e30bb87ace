#pragma once
// The device preference store: integers, floats and texts by key, kept in one SQLite file.
//
//   Prefs::open(dataDir + "/prefs.sqlite");
//   int best = Prefs::getInt("bscore", 0);
//   Prefs::setInt("bscore", best + 1);     // on disk when this returns
//
// Every set is its own committed transaction in WAL mode with synchronous=FULL, so a value is
// on disk when the call returns and a crash or power cut at any point leaves every earlier
// value readable and the file intact. Preferences are written a handful of times per scene, so
// the fsync per write costs nothing noticeable.
//
// A value keeps the type it was written with: reading it as another type gives the default.
// Until open() succeeds the store lives in memory, so code that never opens a file (tools,
// tests) still reads back what it wrote. Main thread only, like the rest of the engine; a mutex
// still guards the connection so a stray caller cannot corrupt it.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qe {

struct PrefEntry {
    std::string key;
    std::variant<int, float, std::string> value;
};

class Prefs {
  public:
    // Opens (creating if needed) the store file and makes it current. On failure the error is
    // logged, false is returned and the store is left in memory.
    static bool open(const std::string& path);
    // Closes the file; the store goes back to an empty in-memory one.
    static void close();
    // The file in use, empty while in memory.
    static std::string path();

    static int getInt(const std::string& key, int def = 0);
    static float getFloat(const std::string& key, float def = 0.0f);
    static std::string getString(const std::string& key, const std::string& def = {});
    static void setInt(const std::string& key, int value);
    static void setFloat(const std::string& key, float value);
    static void setString(const std::string& key, const std::string& value);

    static bool hasKey(const std::string& key);
    static void deleteKey(const std::string& key);
    static void deleteAll();
    // Every set is already durable; this folds the write-ahead log back into the main file.
    static void save();

    // Every entry in key order (the automation driver's view of the store).
    static std::vector<PrefEntry> entries();
};

// Integer arrays stored as text: Base64 (standard alphabet, padded) of a type tag byte 1
// followed by each element as 32-bit little-endian two's complement.
class PrefsArray {
  public:
    static std::string encode(const std::vector<int32_t>& values);
    // Decodes `text` read from `key`. A bad text (not Base64, wrong length or wrong tag) logs an
    // error naming the key and gives an empty array.
    static std::vector<int32_t> decode(const std::string& text, const std::string& key);

    // The array under `key`; empty when absent or unreadable.
    static std::vector<int32_t> get(const std::string& key);
    static void set(const std::string& key, const std::vector<int32_t>& values);
};

}  // namespace qe
