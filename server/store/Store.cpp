/*
 * Supplies the default behaviour a store inherits unless it overrides it: backup and restore
 * refuse by throwing, and the callback form of a tree write runs the blocking writeTree on the
 * calling thread.
 */
#include "server/store/Store.h"

namespace quillo::server {

std::string Store::backupTo(const std::string&) {
    throw std::runtime_error(
        "this store has tools of its own for copies: pg_dump and pg_restore (see the README)");
}

void Store::restoreFrom(const std::string&) {
    throw std::runtime_error(
        "this store has tools of its own for copies: pg_dump and pg_restore (see the README)");
}

void TreeStore::writeTreeThen(std::string doc, std::vector<std::string> path, size_t from,
                              Json value, tree::Limits limits, std::string writer, TreeDone done) {
    std::string refusal;
    std::exception_ptr failure;
    try {
        refusal = writeTree(doc, path, from, value, limits, writer);
    } catch (...) {
        // Handed to done instead of leaving this method; refusal is still empty then, as its
        // assignment never happened.
        failure = std::current_exception();
    }
    // Spent on this thread: the caller's own time.
    done(std::move(refusal), failure, {});
}

}  // namespace quillo::server
