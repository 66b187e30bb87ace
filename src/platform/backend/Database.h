#pragma once
// The JSON tree database client: references built from the root by child names, read once,
// replace with raw JSON, set a text value. Requests carry the signed-in user's token.
#include <string>
#include <vector>

#include "platform/backend/BackendResult.h"

namespace quillo::backend {

class Auth;

class DataSnapshot {
  public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, std::string rawJson);
    bool exists() const { return exists_; }
    // The node's JSON text as stored (members in their order); empty when absent.
    const std::string& rawJson() const { return raw_; }
    const std::string& key() const { return key_; }

  private:
    std::string key_;
    std::string raw_;
    bool exists_ = false;
};

class DbRef {
  public:
    // "a/b" is two levels.
    DbRef child(const std::string& path) const;
    std::string key() const { return path_.empty() ? std::string() : path_.back(); }
    std::string path() const;

    Task<DataSnapshot> getValueAsync() const;
    Task<Unit> setRawJsonValueAsync(const std::string& json) const;
    // Stores the text as a JSON string, numbers too ("12").
    Task<Unit> setValueAsync(const std::string& text) const;

  private:
    friend class Database;
    DbRef(Auth* auth, std::vector<std::string> path) : auth_(auth), path_(std::move(path)) {}
    std::string url() const;
    Task<Unit> put(std::string body) const;

    Auth* auth_ = nullptr;
    std::vector<std::string> path_;
};

class Database {
  public:
    // Uses Auth::defaultInstance().
    static Database& defaultInstance();
    explicit Database(Auth& auth) : auth_(&auth) {}
    DbRef rootReference() const { return DbRef(auth_, {}); }

  private:
    Auth* auth_;
};

}  // namespace quillo::backend
