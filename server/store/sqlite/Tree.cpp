// The tree's write answered from the writer thread, so no handler waits for the sync.
#include "server/store/sql/Tree.h"

#include "server/store/sqlite/SqliteStore.h"

namespace quillo::server {

void SqliteStore::writeTreeThen(std::string doc, std::vector<std::string> path, size_t from,
                                Json value, tree::Limits limits, std::string writer,
                                TreeDone done) {
    // Both run on the writer thread, one after the other.
    auto refusal = std::make_shared<std::string>();
    db_.writeThen(
        [doc = std::move(doc), path = std::move(path), from, value = std::move(value), limits,
         writer = std::move(writer), refusal](sqlite::Connection& c) {
            sql::TreeTx<sqlite::Dialect> tx(c, doc);
            *refusal = tree::write(tx, path, from, value, limits);
            if (refusal->empty()) sql::keepTreeWriter(c, doc, writer);
        },
        [refusal, done = std::move(done)](std::exception_ptr failure,
                                          std::chrono::nanoseconds spent) {
            done(failure ? std::string() : std::move(*refusal), failure, spent);
        });
}

}  // namespace quillo::server
