// The statements written once for both databases, for this store.
#include "server/store/sql/Accounts.h"
#include "server/store/sql/Ads.h"
#include "server/store/sql/Deletion.h"
#include "server/store/sql/Forms.h"
#include "server/store/sql/Games.h"
#include "server/store/sql/Idp.h"
#include "server/store/sql/Keys.h"
#include "server/store/sql/Limits.h"
#include "server/store/sql/Messaging.h"
#include "server/store/sql/Outbox.h"
#include "server/store/sql/Promo.h"
#include "server/store/sql/RemoteConfig.h"
#include "server/store/sql/Tree.h"
#include "server/store/sqlite/Dialect.h"

namespace quillo::server {
// Pairs with the extern template declaration in SqliteStore.h, so code that includes that header
// links against this instantiation. It emits the members whose bodies are visible here, hence the
// headers included above.
template class SqlStore<sqlite::Dialect>;
}  // namespace quillo::server
