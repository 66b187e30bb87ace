#pragma once
// The statements and logic of the store's concerns, written once for both databases. D is a
// database's Dialect (server/sqlite/Dialect.h, server/pg/Dialect.h): its plumbing types, the few
// pieces of SQL it spells its own way, and the calls whose shape differs. Each concern's
// definitions are in a header beside this one, instantiated once per store
// (server/sqlite/Statements.cpp, server/pg/Statements.cpp).
//
// A template rather than an abstract SQL interface: each store binds, steps and reads through
// its own plumbing directly, with no virtual call per column, and statements stay cached by the
// address of their text. The tables and their history stay per database (Schema.cpp in each
// store's folder): they differ in types, and stored data must keep opening.
#include <string>
#include <string_view>
#include <utility>

#include "server/Store.h"

namespace quillo::server {

template <class D>
class SqlStore : public Store {
  public:
    using Database = typename D::Database;
    using Connection = typename D::Connection;
    using Query = typename D::Query;

    // Passes its arguments unchanged to the dialect's Database, so each database can be opened
    // with parameters of its own.
    template <class... Args>
    explicit SqlStore(Args&&... args) : db_(std::forward<Args>(args)...) {}

    // Idp.h
    bool createIdpAccount(const IdpAccount& account) override;
    std::optional<IdpAccount> idpAccountByEmail(std::string_view email) override;
    std::optional<IdpAccount> idpAccountBySubject(std::string_view subject) override;
    std::vector<IdpAccount> idpAccounts() override;
    bool deleteIdpAccount(std::string_view email) override;

    // Keys.h
    std::string sharedKey(std::string_view name, std::string_view candidate) override;

    // RemoteConfig.h
    void setConfig(const ConfigEntry& entry) override;
    // True only if the key existed, and only then does the configuration version change.
    bool deleteConfig(std::string_view key) override;
    // Entries come in key order, read in the same snapshot as the version, so a caller can keep
    // the result under that version number.
    ConfigSnapshot config() override;

    // Forms.h
    bool addFormRow(const FormRow& row, int64_t quotaBytes) override;
    std::vector<FormRow> formRows(std::string_view form) override;
    int64_t formBytes() override;
    int64_t deleteFormRows(std::string_view form) override;

    // Outbox.h
    int64_t addMail(const Mail& mail) override;
    void markMailSent(int64_t id, int64_t when) override;
    // Returns sent and unsent mails alike, in id order and without a limit.
    std::vector<Mail> mails() override;
    int64_t purgeOutbox(int64_t sentBefore, int limit) override;

    // Ads.h
    void putCreative(const AdCreative& creative) override;
    bool deleteCreative(std::string_view id) override;
    std::vector<AdCreative> creatives(bool withData) override;
    std::optional<AdCreative> creative(std::string_view id) override;
    std::optional<std::string> adSetting(std::string_view key) override;
    void setAdSetting(std::string_view key, std::string_view value) override;
    void deleteAdSetting(std::string_view key) override;
    void addAdRequest(const AdRequestRecord& request) override;
    std::optional<AdRequestRecord> adRequestByAdId(std::string_view adId) override;
    std::vector<AdRequestRecord> adRequests(int limit) override;
    bool addAdEventOnce(const AdEvent& event) override;
    std::vector<AdEvent> adEvents(int limit) override;

    // Promo.h
    void setCampaign(const PromoCampaign& campaign) override;
    // False when there was no campaign to remove.
    bool clearCampaign() override;
    std::optional<PromoCampaign> campaign() override;

    // The reference points into this store and must not outlive it.
    Database& database() { return db_; }

  protected:
    // The store's only data member here. Protected rather than private, so that a class derived
    // for one database can use its plumbing directly.
    Database db_;
};

}  // namespace quillo::server
