#pragma once
// Configured values (addresses, identifiers, ad behaviour, costs): read from a TOML file and
// `--set key=value`, each with a default registered by the code that owns it. Nothing configured
// is built into logic: code asks Settings for the value by key.
#include <map>
#include <optional>
#include <string>

namespace qe {

class Settings {
  public:
    // Loads `key = value` pairs from a TOML file (tables become dotted keys). Returns an error
    // text, empty on success.
    static std::string loadFile(const std::string& path);
    // "key=value" from the command line; returns false when malformed.
    static bool parseAssignment(const std::string& kv);
    static void set(const std::string& key, const std::string& value);
    // A default applies only where nothing was configured.
    static void setDefault(const std::string& key, const std::string& value);

    static std::string text(const std::string& key, const std::string& fallback = {});
    static long long integer(const std::string& key, long long fallback = 0);
    static double number(const std::string& key, double fallback = 0);
    static bool boolean(const std::string& key, bool fallback = false);
    static bool has(const std::string& key);
    static std::map<std::string, std::string> all();
    static void clear();
};

}  // namespace qe
