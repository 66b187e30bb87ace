/*
 * Gives each name one lasting value: the first candidate stored wins, and later callers get that
 * value back instead of their own. Callers must therefore use the returned key, not the candidate
 * they passed.
 */
#pragma once
// Keys shared by the instances on the store.
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

template <class D>
std::string SqlStore<D>::sharedKey(std::string_view name, std::string_view candidate) {
    std::string key;
    db_.write([&](Connection& c) {
        key.clear();
        {
            auto q = c.q("SELECT value FROM shared_keys WHERE name = ?");
            if (q.bind(name).step()) {
                key = q.blob(0);
                return;
            }
        }
        c.q("INSERT INTO shared_keys(name, value) VALUES(?, ?)")
            .bind(name)
            .bindBlob(candidate)
            .run();
        key = std::string(candidate);
    });
    return key;
}

}  // namespace quillo::server
