#pragma once
// Configured values (addresses, identifiers, ad behaviour, costs): read from a TOML file and
// `--set key=value`, each with a default registered by the code that owns it. Nothing configured
// is built into logic: code asks Settings for the value by key.
//
// The code that reads a key also declares it, once per process, so a misspelt key in a
// configuration is caught at start:
//   [[maybe_unused]] const bool kKeys = qe::Settings::declare({"ProbeUrl"});
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

    // Keys some code reads; returns true so it can initialise a namespace-scope constant.
    // Declarations live for the process (clear() keeps them).
    static bool declare(std::initializer_list<const char*> keys);
    // Every key starting with `prefix` is read by one owner, which checks them itself.
    static bool declarePrefix(const char* prefix);
    static bool isDeclared(const std::string& key);
    // Configured keys (file or --set) that nothing declared, in key order.
    static std::vector<std::string> undeclared();
};

}  // namespace qe
