/*
 * Gathers what the store holds about one account into a single JSON document, turns the counts of
 * a deletion into JSON, and looks a user up by uid or e-mail address. The export asks the store
 * for one kind of data after another; the phone numbers and leaderboards found on the way feed
 * later steps. The store is only read here. A missing document shows as null and an empty list as
 * [], so the top-level keys are the same for each account.
 */
#include "server/core/AccountData.h"

#include <algorithm>

#include "server/util/Text.h"

namespace quillo::server::accounts {

namespace {
// Splits the name at its first slash, so "A/b" is read as "A" and "b". Gives null when the store
// has no text for it. Parsing runs without exceptions: text that is not JSON comes back as a plain
// JSON string, so one broken document doesn't stop the whole export.
Json treeJson(Store& store, const std::string& doc) {
    size_t slash = doc.find('/');
    auto text = store.readTree(doc, {doc.substr(0, slash), doc.substr(slash + 1)}, 2);
    if (!text) return nullptr;
    Json j = Json::parse(*text, nullptr, false);
    return j.is_discarded() ? Json(*text) : j;
}

// `boards` comes from the caller, so all players of an account share one fetch of the list. A
// board without a score of this player is left out.
Json gamesJson(Store& store, const GamesPlayer& p, const std::vector<LeaderboardInfo>& boards) {
    Json scores = Json::array();
    for (auto& b : boards)
        if (auto e = store.playerScore(b.id, p.playerId))
            scores.push_back({{"leaderboard", b.id},
                              {"score", e->score},
                              {"rank", e->rank},
                              {"achievedAt", e->achievedAt}});
    Json achievements = Json::array();
    for (auto& a : store.playerAchievements(p.playerId))
        if (a.progress > 0 || a.unlockedAt > 0)
            achievements.push_back({{"id", a.def.id},
                                    {"title", a.def.title},
                                    {"progress", a.progress},
                                    {"target", a.def.target},
                                    {"unlocked", a.unlockedAt > 0},
                                    {"unlockedAt", a.unlockedAt}});
    return {{"playerId", p.playerId},
            {"displayName", p.displayName},
            {"createdAt", p.createdAt},
            {"scores", scores},
            {"achievements", achievements}};
}
}  // namespace

Json exportOf(Store& store, const UserRecord& u, int64_t now) {
    Json identities = Json::array();
    std::vector<std::string> numbers;
    for (auto& [provider, subject] : store.identitiesOf(u.uid)) {
        identities.push_back({{"provider", provider}, {"subject", subject}});
        // Kept aside because text messages are matched by these numbers further down, not by the
        // profile's phoneNumber.
        if (provider == "phone") numbers.push_back(subject);
    }
    Json account = {{"uid", u.uid},
                    {"email", u.email},
                    {"emailVerified", u.emailVerified},
                    {"displayName", u.displayName},
                    {"photoUrl", u.photoUrl},
                    {"phoneNumber", u.phoneNumber},
                    {"providerId", u.providerId},
                    {"createdAt", u.createdAt},
                    {"identities", identities}};

    Json sessions = Json::array();
    // Every session still kept, ended or not: the copy shows what is held, not what works.
    for (auto& s : store.sessionsOf(u.uid))
        sessions.push_back({{"createdAt", s.createdAt},
                            {"lastSignInAt", s.authTime},
                            {"expiresAt", s.expiresAt},
                            {"revoked", s.revoked}});

    // The holder's entry is the shared document this account wrote last.
    Json holder = nullptr;
    const std::string holderDoc = "CurrentSuppley/Record";
    if (store.treeWriter(holderDoc) == u.uid) holder = treeJson(store, holderDoc);

    auto boards = store.leaderboards();
    Json games = Json::array();
    for (auto& p : store.gamesPlayersOf(u.uid)) games.push_back(gamesJson(store, p, boards));

    Json devices = Json::array();
    std::vector<std::string> topics;
    for (auto& d : store.devicesOf(u.uid)) {
        auto own = store.topics(d.id);
        devices.push_back({{"id", d.id}, {"createdAt", d.createdAt}, {"topics", own}});
        topics.insert(topics.end(), own.begin(), own.end());
    }
    // unique drops only equal neighbours, so the sort has to come first: devices with a, b and a
    // give a, b, a, sorted a, a, b, and finally a, b.
    std::sort(topics.begin(), topics.end());
    topics.erase(std::unique(topics.begin(), topics.end()), topics.end());

    // Their texts may hold live codes: only what they were.
    Json mails = Json::array();
    for (auto& m : store.mails()) {
        // Without the test for an empty address, an account that has none would claim mails whose
        // recipient is empty.
        bool ours = m.kind == "sms"
                        ? std::find(numbers.begin(), numbers.end(), m.recipient) != numbers.end()
                        : !u.email.empty() && m.recipient == u.email;
        if (ours)
            mails.push_back({{"kind", m.kind},
                             {"recipient", m.recipient},
                             {"subject", m.subject},
                             {"createdAt", m.createdAt},
                             {"sentAt", m.sentAt}});
    }

    Json reports = Json::array();
    for (auto& r : store.formRowsNaming({u.uid, u.email})) {
        Json fields = Json::array();
        // Each field becomes an array [k, v], so repeated names survive; an object would merge
        // them.
        for (auto& [k, v] : r.fields) fields.push_back({k, v});
        reports.push_back({{"form", r.form}, {"createdAt", r.createdAt}, {"fields", fields}});
    }

    return {{"exportedAt", now},
            {"account", account},
            {"sessions", sessions},
            {"record", treeJson(store, "OyunVerileri/" + u.uid)},
            {"recordHolder", holder},
            {"gamesPlayers", games},
            {"devices", devices},
            {"mails", mails},
            {"formRows", reports},
            {"settings", {{"mailLanguage", u.language}, {"messageTopics", topics}}}};
}

Json deletedJson(const DeletedAccount& d) {
    return {{"uid", d.user.uid},
            {"email", d.user.email},
            {"sessions", d.sessions},
            {"identities", d.identities},
            {"codes", d.codes},
            {"mails", d.mails},
            {"record", d.record},
            {"recordHolder", d.holderEntry},
            {"gamesPlayers", d.gamesPlayers},
            {"devices", d.devices},
            {"formRows", d.formRows}};
}

// The uid is tried first, exactly as given. Text without an @ can't be an address and ends there;
// the rest is lowered because sign-up stores addresses in lower case.
std::optional<UserRecord> findUser(Store& store, const std::string& uidOrEmail) {
    if (auto u = store.userById(uidOrEmail)) return u;
    if (uidOrEmail.find('@') == std::string::npos) return std::nullopt;
    return store.userByEmail(lower(uidOrEmail));
}

}  // namespace quillo::server::accounts
