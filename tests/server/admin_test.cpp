// The operator's command: its command table, and what it prints of players' text.
#include "server/Admin.h"

#include <gtest/gtest.h>

#include <sstream>

#include "server/admin/Print.h"
#include "tests/server/Fixture.h"

namespace quillo::server::test {
namespace {

// The score post and the `leaderboards show` listing both use this id, so they must keep naming
// one board.
constexpr const char* kLeaderboard = "leaderboard_champions_league";

// The two streams are kept apart so a test can tell a command's listing from its complaint.
struct AdminRun {
    int rc;
    std::string out, err;
};

// An empty dir leaves out `--store`, which is how the help and no-store cases run. Otherwise the
// flag and its value go in front of the command words. args is taken by value, so a caller's own
// list, such as a row of the listings table, stays as it was.
AdminRun admin(const std::string& dir, std::vector<std::string> args) {
    std::ostringstream o, e;
    if (!dir.empty()) args.insert(args.begin(), {"--store", storeUrl(dir)});
    int rc = runAdmin(args, o, e);
    return {rc, o.str(), e.str()};
}

TEST(Admin, HelpAndUnknownCommandsListTheCommands) {
    // Help has to work before any store is named, and it goes to out with exit code 0.
    AdminRun help = admin("", {"--help"});
    EXPECT_EQ(help.rc, 0);
    for (const char* c : {"config set KEY", "forms export", "outbox show ID", "users show",
                          "leaderboards show ID", "achievements target ID TARGET"})
        EXPECT_NE(help.out.find(c), std::string::npos) << c;

    Backend backend;
    // Misuse exits with 2 and writes to err. The message repeats all the words given, not just the
    // first.
    AdminRun unknown = admin(backend.dir(), {"nonsense", "x"});
    EXPECT_EQ(unknown.rc, 2);
    EXPECT_NE(unknown.err.find("unknown command 'nonsense x'"), std::string::npos);
    EXPECT_NE(unknown.err.find("config list"), std::string::npos) << "lists the commands";
    // The command is known, but its type and value are absent, so the answer is the usage line of
    // that one command.
    AdminRun shortOfArgs = admin(backend.dir(), {"config", "set", "Key"});
    EXPECT_EQ(shortOfArgs.rc, 2);
    EXPECT_NE(shortOfArgs.err.find("config set KEY number|text|boolean VALUE"), std::string::npos);
    EXPECT_EQ(admin("", {"users", "list"}).rc, 2) << "no store given";
}

TEST(Admin, PrintableEscapesWhatATerminalWouldActOn) {
    // The C1 literal is written in two pieces because a hex escape takes in every hex digit after
    // it: joined up, \x9b would also swallow the 3 and the 1 of "31m". In the "cut" row, e2 opens
    // a three-byte sequence of which only two bytes are there, so both are shown as bytes.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Ada Lütfi şğ 🎉", "Ada Lütfi şğ 🎉"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},  // C1 control sequence introducer
        {"bad\xff\xfe", "bad\\xff\\xfe"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {"back\\slash", "back\\\\slash"},
        // Bidirectional controls reorder what a terminal shows after them.
        {"gpj.\u202eexe", "gpj.\\u202eexe"},
        {"\u2066x\u2069\u200f\u061c", "\\u2066x\\u2069\\u200f\\u061c"},
        {"\u2028", "\\u2028"},
    };
    for (auto& c : cases) EXPECT_EQ(admin::printable(c.in), c.out) << c.in;
    // With true as second argument line feeds survive, for text of several lines, but ESC is still
    // escaped.
    EXPECT_EQ(admin::printable("line\nnext\x1b", true), "line\nnext\\x1b");
}

// Bytes a terminal acts on beyond our own tabs and line ends: C0 and C1 controls and the
// bidirectional ones (U+061C, U+200E/F, U+202A-E, U+2066-9).
std::string firstControl(const std::string& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
        // and every "ü" would pass for a control below 0x20.
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A carriage return is ours only as part of the CRLF that ends a CSV row. Alone it would
        // send the cursor back to overwrite the line.
        bool ours =
            c == '\n' || c == '\t' || (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n');
        if ((c < 0x20 && !ours) || c == 0x7f) return std::string("byte ").append(std::to_string(c));
        // These are matched as whole sequences, since their single bytes also occur inside
        // ordinary letters: "ş" is c5 9f. Near the end of the text substr gives a shorter piece,
        // which simply doesn't match.
        for (std::string_view bidi :
             {"\u061c", "\u200e", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
              "\u2066", "\u2067", "\u2068", "\u2069", "\xc2\x9b"})
            if (std::string_view(out).substr(i, bidi.size()) == bidi)
                return std::string("code point at ").append(std::to_string(i));
    }
    return {};
}

TEST(Admin, ListingsCannotBeForgedByPlayersText) {
    Backend backend;
    // A display name that clears the screen and fakes a second row.
    ASSERT_EQ(
        backend
            .post("/v1/auth/signUp", {{"email", "eve@example.com"},
                                      {"password", "secret1"},
                                      {"displayName", "\x1b[2JEve\u202e\nroot\troot@example.com"}})
            .status,
        200);
    // Decoded, name is ESC, "[31mred", a line feed, "fake", a tab, "row" and U+202E, while n holds
    // U+009B and U+2066. The field thus tries colour, a forged row, a forged column and reordering
    // at once.
    ASSERT_EQ(backend
                  .send("POST", "/v1/forms/ticket",
                        "name=%1B%5B31mred%0Afake%09row%E2%80%AE&n=%C2%9B1%E2%81%A6", {}, {},
                        "application/x-www-form-urlencoded")
                  .status,
              200);
    // The extras carry the sequence that sets a terminal's window title, ended by BEL.
    ASSERT_EQ(backend
                  .post("/v1/ads/request", {{"unitId", "u1"},
                                            {"format", "rewarded"},
                                            {"extras", {{"npa", "\x1b]0;title\x07\u202e1"}}}})
                  .status,
              200);
    Json player = backend.post("/v1/games/players", {{"displayName", "\u202eevE"}}).json();
    ASSERT_EQ(backend
                  .post("/v1/games/leaderboards/" + std::string(kLeaderboard) + "/scores",
                        {{"score", 5}}, player["idToken"])
                  .status,
              200);
    // `forms export` prints two lines for one submission because its header comes first.
    struct Listing {
        std::vector<std::string> args;
        int rows;  // lines it prints, when every text stays on its own row
    } listings[] = {
        {{"users", "list"}, 1},   {{"users", "show", "eve@example.com"}, 8},
        {{"forms", "list"}, 1},   {{"forms", "export"}, 2},
        {{"ads", "requests"}, 1}, {{"leaderboards", "show", kLeaderboard}, 1},
    };
    for (auto& l : listings) {
        AdminRun r = admin(backend.dir(), l.args);
        ASSERT_EQ(r.rc, 0) << l.args[0] << " " << l.args[1] << r.err;
        EXPECT_EQ(firstControl(r.out), "") << l.args[0] << " " << l.args[1] << ":\n" << r.out;
        // Counting line ends catches what firstControl lets through, as it accepts line feeds: a
        // raw one in Eve's name would make `users list` print two lines instead of one.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), l.rows)
            << l.args[0] << " " << l.args[1] << ":\n"
            << r.out;
    }
    // Escaped rather than dropped, so the operator can still see what was sent.
    EXPECT_NE(admin(backend.dir(), {"forms", "list"}).out.find("name=\\x1b[31mred\\nfake\\trow"),
              std::string::npos);
}

TEST(Admin, CsvExportDefusesFormulaCells) {
    Backend backend;
    ASSERT_EQ(
        backend
            .send("POST", "/v1/forms/ticket",
                  "a=%3DHYPERLINK(%22http%3A%2F%2Fx%22)&b=%2B1&c=-2&d=%40SUM(A1)&e=plain&f=1-2", {},
                  {}, "application/x-www-form-urlencoded")
            .status,
        200);
    AdminRun r = admin(backend.dir(), {"forms", "export"});
    ASSERT_EQ(r.rc, 0);
    // The header ends at the first CRLF, and the two characters skipped are that line end.
    std::string row = r.out.substr(r.out.find("\r\n") + 2);
    // A cell that starts with =, +, - or @ gets an apostrophe in front, so a spreadsheet takes it
    // as text. Only the first character counts: 1-2 stays as it is. The HYPERLINK cell contains
    // quotes, so it is also wrapped in quotes with the inner ones doubled.
    EXPECT_NE(row.find(",\"'=HYPERLINK(\"\"http://x\"\")\",'+1,'-2,'@SUM(A1),plain,1-2\r\n"),
              std::string::npos)
        << row;
}

TEST(Admin, CsvExportNamesTheColumnsAFormDeclares) {
    Backend backend;
    auto post = [&](const std::string& form, const std::string& body) {
        return backend
            .send("POST", "/v1/forms/" + form, body, {}, {}, "application/x-www-form-urlencoded")
            .status;
    };
    // In this form entry.917741617 is the userId. In the email form below the same key is the
    // countryCode, so a key can be named only together with its form.
    ASSERT_EQ(post("ticket",
                   "entry.917741617=u1&entry.2130493231=3&entry.2110269063=9&"
                   "entry.107911515=a%40b.c"),
              200);
    // The same key is another field in the other form; an undeclared field keeps its key.
    ASSERT_EQ(post("email", "entry.107911515=a%40b.c&entry.917741617=TR&entry.1641024183=t&x=1"),
              200);
    AdminRun r = admin(backend.dir(), {"forms", "export"});
    ASSERT_EQ(r.rc, 0);
    // getline takes off the line feed but leaves the carriage return, hence the \r in the expected
    // texts.
    std::istringstream lines(r.out);
    std::string header, ticket, email;
    std::getline(lines, header);
    std::getline(lines, ticket);
    std::getline(lines, email);
    // The header joins the columns of both forms. One that both declare, such as email, appears
    // once, and the undeclared x comes last.
    EXPECT_EQ(header,
              "id,time,form,userId,ticketsEarned,ticketBalance,email,countryCode,messagingToken,"
              "x\r");
    // Columns a form lacks stay as empty cells to keep the rows aligned: here countryCode,
    // messagingToken and x.
    EXPECT_NE(ticket.find(",ticket,u1,3,9,a@b.c,,,\r"), std::string::npos) << ticket;
    EXPECT_NE(email.find(",email,,,,a@b.c,TR,t,1\r"), std::string::npos) << email;
}

TEST(Admin, ConfigSeedSetsOnlyWhatIsMissing) {
    Backend backend;
    // Set before seeding, so that the seed meets one key that already has a value.
    ASSERT_EQ(admin(backend.dir(), {"config", "set", "HomeNews", "text", "mine"}).rc, 0);
    AdminRun seeded = admin(backend.dir(), {"config", "seed"});
    ASSERT_EQ(seeded.rc, 0) << seeded.err;
    EXPECT_NE(seeded.out.find("set giveaway_is_active"), std::string::npos) << seeded.out;
    EXPECT_NE(seeded.out.find("kept HomeNews"), std::string::npos) << seeded.out;
    AdminRun list = admin(backend.dir(), {"config", "list"});
    EXPECT_NE(list.out.find("giveaway_is_active\tboolean\ttrue"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("HomeNews\ttext\tmine"), std::string::npos) << list.out;
    // Seeding again changes nothing.
    AdminRun again = admin(backend.dir(), {"config", "seed"});
    EXPECT_NE(again.out.find("0 set"), std::string::npos) << again.out;
    // A seed file that can't be found exits with 1, unlike the 2 for a mistyped command.
    EXPECT_EQ(admin(backend.dir(), {"config", "seed", backend.dir() + "/missing.json"}).rc, 1);
}

}  // namespace
}  // namespace quillo::server::test
