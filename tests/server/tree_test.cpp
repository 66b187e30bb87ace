// The tree's rows against the whole-document rules they replace, concurrent writers, files of
// the version that kept one text per document, and stores from before the text beside the rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <thread>

#include "server/Server.h"
#include "server/store/Open.h"
#include "server/store/TreeRows.h"
#include "server/store/TreeText.h"
#include "tests/server/Fixture.h"
#include "tests/server/StoreOnDisk.h"

namespace quillo::server::test {
namespace {

Store& storeOf(Backend& b) {
    return b.server().server().store();
}

// "m" + std::to_string(n) without GCC 12's false -Wrestrict at -O3.
std::string named(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

std::vector<std::string> docPath(const std::string& doc, std::vector<std::string> below = {}) {
    std::vector<std::string> p{doc.substr(0, doc.find('/')), doc.substr(doc.find('/') + 1)};
    p.insert(p.end(), below.begin(), below.end());
    return p;
}

// Random values and paths over a few names, some of which share a prefix with another ("a",
// "a-b", "a.b", "a/…") so that ranges of rows that only look alike are told apart.
struct Generator {
    std::mt19937 rnd{20261224};
    const char* names[8] = {"a", "a-b", "a.b", "b", "\xc3\xa7", "a0", "q\"", "{,}\\"};
    int pick(int n) { return int(rnd() % unsigned(n)); }
    std::vector<std::string> path() {
        std::vector<std::string> p;
        for (int depth = pick(4); depth > 0; --depth) p.push_back(names[pick(8)]);
        return p;
    }
    Json value(int depth = 0) {
        switch (pick(depth > 2 ? 6 : 9)) {
            case 0:
                return nullptr;
            case 1:
                return pick(100);
            case 2:
                return 0.0;
            case 3:
                return std::string(size_t(pick(30)), 'x') + "\"\\\n{}[],:\\\"";
            case 4:
                return Json::array({1, Json::object({{"k", nullptr}}), "s"});
            case 5:
                return true;
            case 6:
                return Json::object();
            default: {
                Json o = Json::object();
                for (int n = pick(4); n > 0; --n) o[names[pick(8)]] = value(depth + 1);
                return o;
            }
        }
    }
};

// Every write and read of the rows gives what replacing inside the whole document gives: in a
// small document, whose nodes are read from its text, and in one larger than that, whose nodes
// are read from its rows (a large member written again whenever it is gone keeps it large).
// Whole reads take the text, which every write keeps in step.
TEST(TreeRows, AgreeWithTheWholeDocumentRules) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        Backend backend;
        Store& store = storeOf(backend);
        const std::string doc = "OyunVerileri/u";
        const size_t kMax = large ? 4 * size_t(tree::kNodeFromTextBytes) : 400;
        const Json pad = std::string(size_t(tree::kNodeFromTextBytes), 'p');
        SessionRecord session;
        session.sid = "s";
        session.uid = "u";
        session.refreshHash = "h";
        session.expiresAt = 1LL << 40;
        store.createSession(session);
        Json expected;
        Generator g;
        for (int step = 0; step < 400; ++step) {
            if (large && !nodeAt(expected, docPath(doc, {"pad"}), 2)) {
                ASSERT_EQ(store.writeTree(doc, docPath(doc, {"pad"}), 2, pad, kMax), "");
                replaceAt(expected, docPath(doc, {"pad"}), 2, pad);
            }
            std::vector<std::string> at = g.path();
            Json value = g.value();
            Json next = expected;
            replaceAt(next, docPath(doc, at), 2, value);
            std::string text = next.dump(-1, ' ', false, Json::error_handler_t::replace);
            bool fits = next.is_null() || text.size() <= kMax;
            std::string error = store.writeTree(doc, docPath(doc, at), 2, value, kMax);
            ASSERT_EQ(error.empty(), fits) << "step " << step << ": " << error;
            if (fits) expected = next;

            std::string wholeText = expected.is_null() ? "null" : expected.dump();
            ASSERT_EQ(store.readTree(doc, docPath(doc), 2).value_or("null"), wholeText)
                << "step " << step;
            // As a signed-in player reads it: with the session.
            auto mine = store.readTreeAs("s", "u", doc, docPath(doc), 2);
            ASSERT_TRUE(mine.session);
            ASSERT_EQ(mine.node.value_or("null"), wholeText) << "step " << step;
            for (int probe = 0; probe < 3; ++probe) {
                std::vector<std::string> p = g.path();
                const Json* node = nodeAt(expected, docPath(doc, p), 2);
                ASSERT_EQ(store.readTree(doc, docPath(doc, p), 2).value_or("null"),
                          node && !node->is_null() ? node->dump() : "null")
                    << "step " << step;
            }
        }
    }
}

// A document's text spliced in place, and a node found in it, give what editing and reading the
// parsed document give.
TEST(TreeText, AgreesWithTheParsedDocument) {
    Generator g;
    Json doc = Json::object();
    int spliced = 0;
    for (int step = 0; step < 3000; ++step) {
        std::vector<std::string> at = g.path();
        Json value = g.value();
        prune(value);
        std::string text = doc.is_null() ? "" : doc.dump();
        for (int probe = 0; probe < 2; ++probe) {
            std::vector<std::string> p = probe ? at : g.path();
            auto found = tree::findNode(text, p, 0);
            ASSERT_TRUE(found) << text;
            const Json* node = doc.is_null() ? nullptr : nodeAt(doc, p, 0);
            ASSERT_EQ(found->present, node != nullptr) << text;
            if (node) {
                EXPECT_EQ(text.substr(found->begin, found->end - found->begin), node->dump());
            }
        }
        Json next = doc;
        replaceAt(next, at, 0, value);
        // The store splices only what its rows say exists; the rest it does itself.
        bool removal = value.is_null();
        if (removal && (doc.is_null() || !nodeAt(doc, at, 0))) continue;
        auto out =
            tree::spliceText(text, at, 0, removal ? std::nullopt : std::optional(value.dump()));
        if (next.is_null()) {
            EXPECT_FALSE(out) << "no document is left";
        } else {
            ASSERT_TRUE(out) << text;
            ASSERT_EQ(*out, next.dump()) << "step " << step << " in " << text;
            ++spliced;
        }
        doc = next;
    }
    EXPECT_GT(spliced, 1000);
}

// Member names read back quoted as JSON quotes them, those that need escapes too.
TEST(TreeRows, MemberNamesReadBackAsJsonQuotesThem) {
    Backend backend;
    Store& store = storeOf(backend);
    const std::string doc = "OyunVerileri/u";
    Json value = Json::object();
    for (const char* key :
         {"plain", "quote\"d", "back\\slash", "tab\tbed", "del\x7f", "\xc3\xa7", "sp ace", "{}:,"})
        value[key] = Json::object({{key, 1}});
    ASSERT_EQ(store.writeTree(doc, docPath(doc), 2, value, 1 << 20), "");
    EXPECT_EQ(store.readTree(doc, docPath(doc), 2).value_or("null"),
              value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Writers of many members of one document, from every instance of the store at once, each
// land whole; writers of other documents go on beside them.
TEST(TreeRows, ConcurrentWritersOfOneDocumentAllLand) {
    Backend backend;
    std::vector<std::unique_ptr<Store>> extra;
    std::vector<Store*> stores{&storeOf(backend)};
    if (!testCluster().empty()) {  // a second instance's own connections to the same database
        extra.push_back(openStore(backend.storeUrl(), false, 4));
        stores.push_back(extra.back().get());
    }
    constexpr int kThreads = 8, kWrites = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Store& s = *stores[size_t(t) % stores.size()];
            for (int i = 0; i < kWrites; ++i) {
                std::string member = named("m", t), own = named("OyunVerileri/t", t);
                EXPECT_EQ(
                    s.writeTree("CurrentSuppley/Record",
                                docPath("CurrentSuppley/Record", {member, "n"}), 2, i, 1 << 20),
                    "");
                EXPECT_EQ(s.writeTree(own, docPath(own, {"n"}), 2, i, 1 << 20), "");
            }
        });
    for (auto& t : threads) t.join();
    Json shared = Json::parse(
        stores[0]->readTree("CurrentSuppley/Record", docPath("CurrentSuppley/Record"), 2).value());
    ASSERT_EQ(shared.size(), size_t(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(shared[named("m", t)]["n"], kWrites - 1);
        std::string own = named("OyunVerileri/t", t);
        EXPECT_EQ(stores.back()->readTree(own, docPath(own), 2).value_or(""), R"({"n":24})");
    }
    // The size kept beside the rows matches the text: a write that just fits still fits.
    std::string text = shared.dump();
    std::string more = R"("x")";
    size_t grown = text.size() + std::string(R"(,"y":)").size() + more.size();
    EXPECT_NE(stores[0]->writeTree("CurrentSuppley/Record", docPath("CurrentSuppley/Record", {"y"}),
                                   2, Json::parse(more), grown - 1),
              "");
    EXPECT_EQ(stores[0]->writeTree("CurrentSuppley/Record", docPath("CurrentSuppley/Record", {"y"}),
                                   2, Json::parse(more), grown),
              "");
}

// A file of the version that kept each document as one text opens and reads the same, and is
// written as rows from then on.
TEST(TreeRows, AFileOfTheTextVersionReadsTheSame) {
    if (!testCluster().empty()) GTEST_SKIP() << "a SQLite file's history";
    std::string dir = tempDir("oldtree");
    const std::string record =
        R"({"KullaniciIsim":"","eposta":"a@example.com","exp":0.0,"ticket":"7",)"
        R"("nested":{"z":1,"a":[1,{"b":null}]},"crateTwelve":0})";
    const std::string holder = R"({"Record":"58","Name":"Ada"})";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir + "/backend.sqlite").c_str(), &db), SQLITE_OK);
        std::string sql =
            "CREATE TABLE nodes(key TEXT PRIMARY KEY, json TEXT NOT NULL);"
            "INSERT INTO nodes VALUES('OyunVerileri/u1', '" +
            record + "'), ('CurrentSuppley/Record', '" + holder + "');";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    {
        auto store = openStore("sqlite:" + dir + "/backend.sqlite", false, 2);
        EXPECT_EQ(store->readTree("OyunVerileri/u1", docPath("OyunVerileri/u1"), 2), record);
        EXPECT_EQ(store->readTree("OyunVerileri/u1", docPath("OyunVerileri/u1", {"nested"}), 2),
                  R"({"z":1,"a":[1,{"b":null}]})");
        EXPECT_EQ(store->readTree("CurrentSuppley/Record", docPath("CurrentSuppley/Record"), 2),
                  holder);
        EXPECT_EQ(store->writeTree("OyunVerileri/u1", docPath("OyunVerileri/u1", {"ticket"}), 2, 8,
                                   1 << 20),
                  "");
    }
    auto again = openStore("sqlite:" + dir + "/backend.sqlite", false, 2);
    Json j = Json::parse(again->readTree("OyunVerileri/u1", docPath("OyunVerileri/u1"), 2).value());
    EXPECT_EQ(j["ticket"], 8);
    EXPECT_EQ(std::next(j.begin(), 3).key(), "ticket") << "kept its place";
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/backend.sqlite").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT MAX(version) FROM schema_version", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GE(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
}

// Forgets the store's steps from the one that counted nodes (or, without texts, the one that kept
// them) on; the steps after it run again, as they may.
std::string forgetStepsFrom(bool withTexts) {
    return std::string(
               "DELETE FROM schema_version WHERE version >= (SELECT MIN(version) FROM "
               "schema_version WHERE what IN (") +
           (withTexts ? "" : "'a tree document''s text beside its rows', ") +
           "'tree documents count their nodes', "
           "'tree documents in a table with rowids, with their count of nodes'));";
}

// The documents' table as it was before documents counted their nodes (SQLite's without rowids),
// with or without the texts beside the rows; the steps after it undone too.
void documentsAsBefore(const StoreOnDisk& s, bool withTexts) {
    const char* later = "ALTER TABLE ad_creatives DROP COLUMN revision;";
    if (s.sqlite())
        s.sql(std::string(later) +
              "CREATE TABLE tree_docs_old(doc TEXT PRIMARY KEY, bytes INTEGER NOT NULL, "
              "next_ord INTEGER NOT NULL" +
              (withTexts ? ", text TEXT" : "") +
              ") WITHOUT ROWID;"
              "INSERT INTO tree_docs_old SELECT doc, bytes, next_ord" +
              (withTexts ? ", text" : "") +
              " FROM tree_docs;"
              "DROP TABLE tree_docs; ALTER TABLE tree_docs_old RENAME TO tree_docs;" +
              forgetStepsFrom(withTexts));
    else
        s.sql(std::string(later) + "ALTER TABLE tree_docs DROP COLUMN nodes;" +
              (withTexts ? "" : "ALTER TABLE tree_docs DROP COLUMN text;") +
              forgetStepsFrom(withTexts));
}

// A store from before each document kept its text beside its rows opens and reads the same; the
// texts are made when it opens, and kept in step by writes from then on.
TEST(TreeRows, AStoreWithoutDocumentTextsReadsTheSame) {
    StoreOnDisk disk;
    const std::string& url = disk.url;
    auto sqlOn = [&](const char* sql) { return disk.sql(sql); };
    const std::string a = "OyunVerileri/a", b = "OyunVerileri/b";
    std::string before;
    {
        auto store = openStore(url, false, 2);
        ASSERT_EQ(
            store->writeTree(a, docPath(a), 2,
                             Json::parse(R"({"n":1,"o":{"x":"y","q\"":[1,2]},"t":"7"})"), 1 << 20),
            "");
        ASSERT_EQ(store->writeTree(a, docPath(a, {"o", "z"}), 2, 3, 1 << 20), "");
        ASSERT_EQ(store->writeTree(b, docPath(b, {"k"}), 2, "v", 1 << 20), "");
        before = store->readTree(a, docPath(a), 2).value();
    }
    // Back to the tables as they were.
    documentsAsBefore(disk, false);
    {
        auto store = openStore(url, false, 2);
        EXPECT_EQ(store->readTree(a, docPath(a), 2).value_or(""), before);
        EXPECT_EQ(store->readTree(b, docPath(b), 2).value_or(""), R"({"k":"v"})");
        EXPECT_EQ(store->readTree(a, docPath(a, {"o"}), 2).value_or(""),
                  R"({"x":"y","q\"":[1,2],"z":3})");
    }
    // Each document has its text now, so a read of the whole reads no rows.
    EXPECT_EQ(sqlOn("SELECT COUNT(*) FROM tree_docs WHERE text IS NOT NULL"), 2);
    EXPECT_EQ(sqlOn("SELECT COUNT(*) FROM tree_docs WHERE text IS NULL"), 0);
    // Writes inside a document keep its text in step with its rows.
    auto store = openStore(url, false, 2);
    ASSERT_EQ(store->writeTree(b, docPath(b, {"m"}), 2, 2, 1 << 20), "");
    EXPECT_EQ(store->readTree(b, docPath(b), 2).value_or(""), R"({"k":"v","m":2})");
    ASSERT_EQ(store->writeTree(a, docPath(a, {"o"}), 2, nullptr, 1 << 20), "");
    EXPECT_EQ(store->readTree(a, docPath(a), 2).value_or(""), R"({"n":1,"t":"7"})");
}

// A store from before documents counted their nodes opens and reads the same: each document gets
// its count, a large one whose text a leaf write of that version dropped gets its text back, and
// on SQLite a player's 1 KB record sits in its row, with no page of its own.
TEST(TreeRows, AStoreFromBeforeNodeCountsReadsTheSame) {
    StoreOnDisk disk;
    const std::string small = "OyunVerileri/s", large = "OyunVerileri/l";
    Json record = Json::object();
    for (int i = 0; i < 27; ++i) record[named("f", i)] = std::string(32, 'r');
    Json big = Json::object();
    for (int i = 0; i < 300; ++i) big[named("m", i)] = {{"v", std::string(40, 'x')}};
    std::string smallText, largeText;
    {
        auto store = openStore(disk.url, false, 2);
        ASSERT_EQ(store->writeTree(small, docPath(small), 2, record, 1 << 20), "");
        ASSERT_EQ(store->writeTree(large, docPath(large), 2, big, 1 << 20), "");
        ASSERT_EQ(store->writeTree(large, docPath(large, {"m7", "v"}), 2, "y", 1 << 20), "");
        smallText = store->readTree(small, docPath(small), 2).value();
        largeText = store->readTree(large, docPath(large), 2).value();
    }
    documentsAsBefore(disk, true);
    disk.sql("UPDATE tree_docs SET text = NULL WHERE doc = '" + large + "'");
    {
        auto store = openStore(disk.url, false, 2);
        EXPECT_EQ(store->readTree(small, docPath(small), 2).value_or(""), smallText);
        EXPECT_EQ(store->readTree(large, docPath(large), 2).value_or(""), largeText);
        EXPECT_EQ(store->readTree(large, docPath(large, {"m7"}), 2).value_or(""), R"({"v":"y"})");
    }
    EXPECT_EQ(disk.sql("SELECT COUNT(*) FROM tree_docs WHERE text IS NULL"), 0);
    EXPECT_EQ(disk.sql("SELECT nodes FROM tree_docs WHERE doc = '" + small + "'"), 28);
    EXPECT_EQ(disk.sql("SELECT nodes FROM tree_docs WHERE doc = '" + large + "'"), 601);
    if (disk.sqlite()) {
        EXPECT_EQ(disk.sql("SELECT wr FROM pragma_table_list WHERE name = 'tree_docs'"), 0)
            << "a table with rowids";
    }
    {
        // The counts hold the bound from here on.
        auto store = openStore(disk.url, false, 2);
        EXPECT_NE(store->writeTree(small, docPath(small, {"more"}), 2, 1, {1 << 20, 28}), "");
        EXPECT_EQ(store->writeTree(small, docPath(small, {"f0"}), 2, 1, {1 << 20, 28}), "");
        ASSERT_EQ(store->writeTree(large, docPath(large), 2, nullptr, 1 << 20), "");
    }
    if (disk.sqlite()) {
        EXPECT_EQ(disk.sql("SELECT COUNT(*) FROM dbstat WHERE name = 'tree_docs' AND pagetype = "
                           "'overflow'"),
                  0)
            << "the record's text in a page of its own";
    }
}

}  // namespace
}  // namespace quillo::server::test
