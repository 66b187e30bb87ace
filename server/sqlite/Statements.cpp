// The statements written once for both databases, for this store.
#include "server/sql/Accounts.h"
#include "server/sql/Ads.h"
#include "server/sql/Forms.h"
#include "server/sql/Games.h"
#include "server/sql/Idp.h"
#include "server/sql/Keys.h"
#include "server/sql/Limits.h"
#include "server/sql/Messaging.h"
#include "server/sql/Outbox.h"
#include "server/sql/Promo.h"
#include "server/sql/RemoteConfig.h"
#include "server/sql/Tree.h"
#include "server/sqlite/Dialect.h"

namespace quillo::server {
template class SqlStore<sqlite::Dialect>;
}  // namespace quillo::server
