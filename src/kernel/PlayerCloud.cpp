/*
 * Reads the signed-in player's record from the database and turns each reply into a RecordRead.
 * readRecord() finds the node through the current user, and recordReadOf() sorts the reply into an
 * outcome.
 */
#include "kernel/PlayerCloud.h"

#include "engine/core/Log.h"

namespace quillo::kernel {

RecordRead recordReadOf(const backend::BackendResult<backend::DataSnapshot>& r, std::string uid,
                        FaultLog log) {
    RecordRead read;
    read.uid = std::move(uid);
    if (r.isFaulted()) {
        if (log == FaultLog::Logged) qe::Log::error("Database Hata");
        return read;
    }
    using O = RecordRead::Outcome;
    // Faults and cancellation are dealt with before the value is looked at. Text that fromJson()
    // rejects is still kept in `json`.
    if (r.isCanceled()) {
        read.outcome = O::Canceled;
    } else if (!r.value.exists()) {
        read.outcome = O::Absent;
    } else {
        read.json = r.value.rawJson();
        read.outcome = fromJson(read.json, read.record) ? O::Delivered : O::Unparsable;
    }
    return read;
}

backend::DbRef PlayerCloud::root() const {
    return reference ? *reference : backend::Database::defaultInstance().rootReference();
}

const backend::User* PlayerCloud::signedInUser() const {
    return auth ? auth->currentUser() : nullptr;
}

std::optional<backend::DbRef> PlayerCloud::playerNode() const {
    const backend::User* user = signedInUser();
    if (!user) return std::nullopt;
    return root().child(db::kPlayers).child(user->uid);
}

// False means nobody is signed in and `done` will not be called. True means only that the read was
// sent: `done` is dropped if `owner` has gone by then. The uid is taken at sending, so a later
// account change cannot relabel the reply.
bool PlayerCloud::readRecord(std::weak_ptr<const void> owner,
                             std::function<void(const RecordRead&)> done, FaultLog log) const {
    std::optional<backend::DbRef> node = playerNode();
    if (!node) return false;
    node->getValueAsync().then(
        [owner = std::move(owner), done = std::move(done), log,
         uid = node->key()](const backend::BackendResult<backend::DataSnapshot>& r) {
            if (owner.expired()) return;  // the screen is gone
            done(recordReadOf(r, uid, log));
        });
    return true;
}

}  // namespace quillo::kernel
