#pragma once
// What the service keeps about one account, as one JSON document for its owner (a data export)
// or the operator, and finding the account an operator names.
#include <cstdint>
#include <optional>
#include <string>

#include "server/store/Store.h"
#include "server/util/Json.h"

namespace quillo::server::accounts {

// The account without its secrets (no password hash, no token hashes, no live codes), its
// sessions, its record, the record holder's entry when it names the account, the games players
// and push devices of installations signed in to it with their scores, achievements and topics,
// the mails kept for it (without their texts), the round reports naming it, and the settings
// that follow its consent (mail language, message topics).
Json exportOf(Store& store, const UserRecord& user, int64_t now);
// What went with a deleted account, counted.
Json deletedJson(const DeletedAccount& gone);
// By uid, else by e-mail address (any case).
std::optional<UserRecord> findUser(Store& store, const std::string& uidOrEmail);

}  // namespace quillo::server::accounts
