#pragma once
// Tests that run on PostgreSQL (QUILLO_TEST_STORE holds the cluster's URL, see
// tools/pg-cluster.sh) give each backend a schema of its own in that database.
#include <cstdint>
#include <cstdlib>
#include <pqxx/pqxx>
#include <random>
#include <string>

namespace quillo::server::test {

// The test cluster's URL, or empty when the tests run on SQLite.
inline std::string testCluster() {
    const char* url = std::getenv("QUILLO_TEST_STORE");
    return url ? url : "";
}

// A new, empty schema of the cluster, as a store URL that works in it.
inline std::string freshSchema(const std::string& cluster) {
    std::string name = "t";
    name += std::to_string(std::random_device{}());
    name += "_";
    name += std::to_string(std::random_device{}());
    pqxx::connection c(cluster);
    pqxx::nontransaction tx(c);
    tx.exec("CREATE SCHEMA " + name);
    return cluster + (cluster.find('?') == std::string::npos ? "?" : "&") +
           "options=-csearch_path%3D" + name;
}

// The first column of the first row of a query on a PostgreSQL store (-1 when none).
inline int64_t pgCount(const std::string& url, const std::string& sql) {
    pqxx::connection c(url);
    pqxx::nontransaction tx(c);
    pqxx::result r = tx.exec(sql);
    return r.empty() || r[0][0].is_null() ? -1 : r[0][0].as<int64_t>();
}

}  // namespace quillo::server::test
