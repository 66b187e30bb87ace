#pragma once
// IP geolocation: the 15-text-field reply the game reads. Public addresses are looked up in
// Debian's GeoIP country database (when libGeoIP is built in); loopback and private callers get
// the configured answer.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/store/JsonTree.h"

namespace quillo::server {

class GeoLocator {
  public:
    GeoLocator(std::string dbV4, std::string dbV6, std::map<std::string, std::string> local);
    ~GeoLocator();
    Json lookup(const std::string& address);

    static bool isLocal(const std::string& address);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::map<std::string, std::string> local_;
    std::mutex mutex_;  // libGeoIP handles are not shared between threads
};

}  // namespace quillo::server
