#pragma once
// The signed-in player's place in the cloud database, as every screen that reads or writes the
// player record sees it: the database root the screen took (or the default database's), the
// signed-in user, and the one reader of the record `OyunVerileri/<uid>`.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kernel/PlayerRecord.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"

namespace quillo::kernel {

// How a read of the player record ended.
struct RecordRead {
    enum class Outcome { Faulted, Canceled, Absent, Unparsable, Delivered };
    Outcome outcome = Outcome::Faulted;
    std::string uid;   // whose record was asked for
    std::string json;  // the node's text as stored (delivered or unparsable)
    OyunData record;   // filled when delivered
    bool delivered() const { return outcome == Outcome::Delivered; }
};

// Whether a failed read writes "Database Hata" to the log (one read of the game stays quiet).
enum class FaultLog { Logged, Quiet };

// The outcome of a finished read; a fault is logged here.
RecordRead recordReadOf(const backend::BackendResult<backend::DataSnapshot>& result,
                        std::string uid, FaultLog log = FaultLog::Logged);

struct PlayerCloud {
    backend::Auth* auth = nullptr;            // the default instance, not owned
    std::optional<backend::DbRef> reference;  // the database root, once a screen took it

    backend::DbRef root() const;
    const backend::User* signedInUser() const;
    // The signed-in player's record node; nullopt while nobody is signed in.
    std::optional<backend::DbRef> playerNode() const;

    // Reads the signed-in player's record. `done` runs on the main thread with the outcome,
    // unless `owner` went away first. False (and nothing is read) while nobody is signed in.
    bool readRecord(std::weak_ptr<const void> owner, std::function<void(const RecordRead&)> done,
                    FaultLog log = FaultLog::Logged) const;
};

}  // namespace quillo::kernel
