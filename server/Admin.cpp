/*
 * Runs one operator command per call and returns its process exit code. runAdmin pulls the store
 * URL out of the words, matches the leading one or two against this file's table and those of the
 * games, ads, messaging and promo modules, checks the argument count, and only then opens the
 * store and calls the row's function. Handlers share no state beyond that store: they write
 * results to out and complaints to err. Stored free text passes through printable on its way to a
 * terminal, or csvCell on its way to a CSV file.
 */
#include "server/Admin.h"

#include <cmath>
#include <ctime>
#include <iostream>
#include <map>
#include <span>
#include <stdexcept>

#include "server/Ads.h"
#include "server/Config.h"
#include "server/Crypto.h"
#include "server/Games.h"
#include "server/JsonTree.h"
#include "server/Messaging.h"
#include "server/Promo.h"
#include "server/Store.h"
#include "server/Text.h"

namespace quillo::server {

namespace admin {

// Walks the text by byte, but copies a valid multi-byte character whole. An ESC byte 0x1b followed
// by "[2J" comes out as the visible text \x1b[2J, which a terminal no longer obeys.
std::string printable(std::string_view s, bool keepNewlines) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    // Takes an unsigned char because a negative char would shift to a negative index into hex. For
    // 0x9b the digits are hex[9] and hex[11], giving \x9b.
    auto escapeByte = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Has to come before the general newline case below, which would write the break as a
        // backslash and an n.
        if (c == '\n' && keepNewlines) {
            out += '\n';
            ++i;
        } else if (c == '\\') {
            // Doubling the backslash keeps the output unambiguous: a typed backslash and n shows
            // as \\n, a real line break as \n.
            out += "\\\\";
            ++i;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            escapeByte(c);
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else {
            size_t len = utf8Length(s.substr(i));
            // C1 controls (U+0080..U+009F) act on terminals too.
            if (len == 0 ||
                (len == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0)) {
                // Only one byte is escaped and decoding starts again at the next, so a broken byte
                // does not swallow the valid text after it. For a C1 control this writes the 0xc2
                // and leaves the second byte to the next pass.
                escapeByte(c);
                ++i;
            } else {
                out.append(s.substr(i, len));
                i += len;
            }
        }
    }
    return out;
}

// The apostrophe goes in first and the quoting second, so the apostrophe ends up inside the
// quotes: =A1,2 becomes "'=A1,2". A plain word is returned unchanged.
std::string csvCell(std::string_view v) {
    std::string cell(v);
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos)
        cell.insert(cell.begin(), '\'');
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        // A quote inside a quoted cell is written twice: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Takes seconds since 1970 and writes UTC, so the result does not depend on the machine's time
// zone. Zero gives 1970-01-01T00:00:00Z, so a caller for whom zero means unset has to test for it
// first, as configList does.
std::string isoTime(int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Matching is exact, so True is no boolean, while text takes anything, even nothing. why is
// written only when the answer is false.
bool validConfigValue(const std::string& type, const std::string& value, std::string& why) {
    if (type == "text") return true;
    if (type == "boolean") {
        if (value == "true" || value == "false") return true;
        why = "a boolean is true or false";
        return false;
    }
    if (type == "number") {
        size_t used = 0;
        double d = 0;
        try {
            // stod stops at the first character it cannot use and reports how far it got: for 12px
            // used is 2 against a size of 4, so the value is refused below. It throws on text with
            // no number and on one out of double's range.
            d = std::stod(value, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // used > 0 refuses the empty value, where both sizes would be 0. isfinite is needed
        // because stod reads inf and nan as numbers.
        if (used == value.size() && used > 0 && std::isfinite(d)) return true;
        why = "'" + value + "' is not a number";
        return false;
    }
    why = "the type is number, text or boolean";
    return false;
}

}  // namespace admin

namespace {
using admin::csvCell;
using admin::isoTime;
using admin::printable;
using admin::validConfigValue;
using Args = std::vector<std::string>;

int configList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    ConfigSnapshot s = store.config();
    out << "version " << s.version << "\n";
    for (auto& e : s.entries)
        out << printable(e.key) << "\t" << e.type << "\t" << printable(e.value) << "\tv"
            << e.version << "\t" << (e.updatedAt ? isoTime(e.updatedAt) : "-") << "\n";
    return 0;
}

// The words are key, type and value; runAdmin has already made sure there are exactly three.
// Nothing is written until both the key and the value have passed.
int configSet(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    std::string why;
    if (!validSegment(a[0], 256)) {
        err << "invalid key\n";
        return 2;
    }
    if (!validConfigValue(a[1], a[2], why)) {
        err << why << "\n";
        return 2;
    }
    store.setConfig({a[0], a[1], a[2], 0, int64_t(std::time(nullptr))});
    // The version shown is read back after the write and is that of the whole configuration, not
    // of this one entry.
    out << "set " << a[0] << " (version " << store.config().version << ")\n";
    return 0;
}

int configDelete(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    if (!store.deleteConfig(a[0])) {
        err << "no value named " << printable(a[0]) << "\n";
        return 1;
    }
    out << "deleted " << a[0] << "\n";
    return 0;
}

// Each row carries its own field names as key=value after the first three columns, so rows of
// different forms can differ in length.
int formsList(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    for (auto& r : store.formRows(a.empty() ? "" : a[0])) {
        out << r.id << "\t" << isoTime(r.createdAt) << "\t" << printable(r.form);
        for (auto& [k, v] : r.fields) out << "\t" << printable(k) << "=" << printable(v);
        out << "\n";
    }
    return 0;
}

// Works in two passes, as the header needs every column before the first row is written. Rows with
// fields a,b and then b,c give the columns a,b,c, and the second row has an empty cell under a.
int formsExport(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    auto rows = store.formRows(a.empty() ? "" : a[0]);
    // Columns: the field names in the order they first appear.
    std::vector<std::string> columns;
    std::map<std::string, size_t> index;
    // columns.size() is the position the new name is about to take. For a name already seen
    // emplace inserts nothing and returns false, so the first position stands.
    for (auto& r : rows)
        for (auto& [k, v] : r.fields)
            if (index.emplace(k, columns.size()).second) columns.push_back(k);
    out << "id,time,form";
    for (auto& c : columns) out << "," << csvCell(c);
    out << "\r\n";
    for (auto& r : rows) {
        std::vector<std::string> cells(columns.size());
        // Every key went into index in the first pass, so this lookup finds a position and never
        // adds one.
        for (auto& [k, v] : r.fields) cells[index[k]] = v;
        out << r.id << "," << isoTime(r.createdAt) << "," << csvCell(r.form);
        for (auto& c : cells) out << "," << csvCell(c);
        out << "\r\n";
    }
    return 0;
}

// Without FORM this removes the rows of all forms, with no question asked. Finding nothing to
// delete still counts as success, unlike in configDelete.
int formsDelete(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    int64_t n = store.deleteFormRows(a.empty() ? "" : a[0]);
    out << "deleted " << n << " rows\n";
    return 0;
}

// There is no filter on kind, so SMS messages, kept among the mails with the kind sms, are listed
// here too. A sentAt of zero means still queued.
int outboxList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& m : store.mails())
        out << m.id << "\t" << isoTime(m.createdAt) << "\t" << m.kind << "\t"
            << printable(m.recipient) << "\t" << m.language << "\t"
            << (m.sentAt ? "sent" : "queued") << "\t" << printable(m.subject) << "\n";
    return 0;
}

// The id is compared as text, so 007 does not find mail 7, and a word that is no number is simply
// not found.
int outboxShow(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    for (auto& m : store.mails())
        if (std::to_string(m.id) == a[0]) {
            // Line breaks stay escaped in the recipient and subject, so neither can fake another
            // header line; the body alone keeps its own.
            out << "To: " << printable(m.recipient) << "\nSubject: " << printable(m.subject)
                << "\n\n"
                << printable(m.body, true);
            return 0;
        }
    err << "no mail " << printable(a[0]) << "\n";
    return 1;
}

int usersList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& u : store.users())
        out << u.uid << "\t" << printable(u.email) << "\t" << printable(u.displayName) << "\t"
            << isoTime(u.createdAt) << "\n";
    return 0;
}

// Tries the word as a uid first and as an e-mail only if that finds nobody. Fields are written out
// one by one, which is what keeps the password hash out: a new profile field shows up only when
// added here.
int usersShow(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    auto u = store.userById(a[0]);
    if (!u) u = store.userByEmail(a[0]);
    if (!u) {
        err << "no such user\n";
        return 1;
    }
    out << "uid: " << u->uid << "\nemail: " << printable(u->email)
        << "\nemailVerified: " << (u->emailVerified ? "yes" : "no")
        << "\ndisplayName: " << printable(u->displayName)
        << "\nphotoUrl: " << printable(u->photoUrl)
        << "\nphoneNumber: " << printable(u->phoneNumber)
        << "\nproviderId: " << printable(u->providerId) << "\ncreated: " << isoTime(u->createdAt)
        << "\n";
    for (auto& [provider, subject] : store.identitiesOf(u->uid))
        out << "identity: " << printable(provider) << " " << printable(subject) << "\n";
    return 0;
}

// SMS messages share the mail records, so this is the outbox narrowed to one kind, with the body
// in place of the subject. Breaks in the body are escaped to keep one message per line.
int smsList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& m : store.mails())
        if (m.kind == "sms")
            out << m.id << "\t" << isoTime(m.createdAt) << "\t" << printable(m.recipient) << "\t"
                << (m.sentAt ? "sent" : "queued") << "\t" << printable(m.body) << "\n";
    return 0;
}

// All input checks come before the crypto work and the write, so a refused account leaves nothing
// behind.
int devidpAdd(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    IdpAccount acc;
    acc.email = a[0];
    // Lower-cases ASCII letters only; bytes of multi-byte characters lie outside A to Z and stay
    // intact for the UTF-8 check below.
    for (auto& c : acc.email)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (acc.email.find('@') == std::string::npos || !validUtf8(acc.email) ||
        acc.email.size() > 254) {
        err << "not an e-mail address\n";
        return 2;
    }
    std::string password = a[1];
    // "-" keeps the password off the command line (and out of the process list).
    if (password == "-" && !std::getline(std::cin, password)) password.clear();
    // Counts characters, not bytes, so six two-byte letters are enough. It also catches standard
    // input that ended before a line was read, since the password is then empty.
    if (codePoints(password) < 6) {
        err << "the password must be 6 characters long or more\n";
        return 2;
    }
    // The shell has split the name into words; they are joined again with single spaces, so Ann
    // and Lee give "Ann Lee". With no words the name stays empty, which is accepted.
    for (size_t i = 2; i < a.size(); ++i) acc.displayName += (i > 2 ? " " : "") + a[i];
    if (!validUtf8(acc.displayName) || codePoints(acc.displayName) > 256) {
        err << "the name is not valid\n";
        return 2;
    }
    crypto::init();
    acc.subject = crypto::randomDigits(21);
    // The hashing cost comes from the built-in defaults, as this command reads no server settings
    // of its own.
    ServerConfig defaults;
    acc.passwordHash =
        crypto::hashPassword(password, {defaults.passwordOpsLimit, defaults.passwordMemLimit});
    acc.createdAt = std::time(nullptr);
    if (!store.createIdpAccount(acc)) {
        err << "a test account with this e-mail exists\n";
        return 1;
    }
    out << "added " << printable(acc.email) << " (subject " << acc.subject << ")\n";
    return 0;
}

int devidpList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& acc : store.idpAccounts())
        out << acc.subject << "\t" << printable(acc.email) << "\t" << printable(acc.displayName)
            << "\t" << isoTime(acc.createdAt) << "\n";
    return 0;
}

int devidpRemove(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    if (!store.deleteIdpAccount(a[0])) {
        err << "no test account " << printable(a[0]) << "\n";
        return 1;
    }
    out << "removed " << printable(a[0]) << "\n";
    return 0;
}

// The two numbers are the fewest and most words after the name. runAdmin enforces them, so a
// handler may index up to its minimum unchecked but must test for optional words. The 32 for
// devidp add leaves room for 30 name words.
const AdminCommand kCommands[] = {
    {"config list", "", "the remote-configuration values and their version", 0, 0, configList},
    {"config set", "KEY number|text|boolean VALUE", "sets a value (raises the version)", 3, 3,
     configSet},
    {"config delete", "KEY", "removes a value", 1, 1, configDelete},
    {"forms list", "[FORM]", "the rows of one form or of all", 0, 1, formsList},
    {"forms export", "[FORM]", "the rows as CSV on standard output", 0, 1, formsExport},
    {"forms delete", "[FORM]", "removes the rows of one form or of all (frees the quota)", 0, 1,
     formsDelete},
    {"outbox list", "", "the account mails, queued and sent", 0, 0, outboxList},
    {"outbox show", "ID", "one mail with its text", 1, 1, outboxShow},
    {"sms list", "", "the SMS codes sent, with their texts", 0, 0, smsList},
    {"users list", "", "every user", 0, 0, usersList},
    {"users show", "EMAIL|UID", "one user's profile (never the password hash)", 1, 1, usersShow},
    {"devidp add", "EMAIL PASSWORD|- [NAME...]",
     "a test account of the development identity provider (- reads the password from stdin)", 2, 32,
     devidpAdd},
    {"devidp list", "", "the development identity provider's test accounts", 0, 0, devidpList},
    {"devidp remove", "EMAIL", "removes a test account", 1, 1, devidpRemove},
};

// Keeps pointers into the modules' tables, so each adminCommands() must hand out rows that outlive
// this call. The order here is the order of the help and, should two names be equal, decides which
// one runs.
std::vector<const AdminCommand*> allCommands() {
    std::vector<const AdminCommand*> all;
    for (auto& c : kCommands) all.push_back(&c);
    for (auto& c : games::adminCommands()) all.push_back(&c);
    for (auto& c : ads::adminCommands()) all.push_back(&c);
    for (auto& c : messaging::adminCommands()) all.push_back(&c);
    for (auto& c : promo::adminCommands()) all.push_back(&c);
    return all;
}

std::string words(const AdminCommand& c) {
    return std::string(c.name) + (*c.args ? " " : "") + c.args;
}

// Finds the widest command first, then pads each to that width plus two. With a width of 10, a
// command of 4 characters gets 8 spaces; the count cannot go below 2.
void usage(std::ostream& o) {
    o << "usage: quillomar-backend admin --store URL COMMAND\ncommands:\n";
    auto all = allCommands();
    size_t width = 0;
    for (auto* c : all) width = std::max(width, words(*c).size());
    for (auto* c : all) {
        std::string w = words(*c);
        o << "  " << w << std::string(width + 2 - w.size(), ' ') << c->help << "\n";
    }
}

// Tells one word from more than one, no further: a name of three words would count as two and
// never match in runAdmin.
size_t nameWords(const AdminCommand& c) {
    return std::string_view(c.name).find(' ') == std::string_view::npos ? 1 : 2;
}
}  // namespace

int runAdmin(const std::vector<std::string>& argsIn, std::ostream& out, std::ostream& err) {
    Args args;
    std::string storeUrl;
    for (size_t i = 0; i < argsIn.size(); ++i) {
        // A help word anywhere on the line wins over all else and needs neither a command nor a
        // store.
        if (argsIn[i] == "--help" || argsIn[i] == "-h" || argsIn[i] == "help") {
            usage(out);
            return 0;
        }
        // The option may stand before or after the command, and the last one given counts. With
        // nothing after it, --store is kept as an ordinary word and fails the checks below.
        if (argsIn[i] == "--store" && i + 1 < argsIn.size())
            storeUrl = argsIn[++i];
        else
            args.push_back(argsIn[i]);
    }
    const AdminCommand* command = nullptr;
    for (auto* c : allCommands()) {
        size_t n = nameWords(*c);
        // Guards args[0] and args[1] in the next line; a two-word name cannot match a single word
        // anyway.
        if (args.size() < n) continue;
        std::string name = args[0] + (n == 2 ? " " + args[1] : "");
        if (name == c->name) {
            command = c;
            break;
        }
    }
    if (!command) {
        // An empty command line gets the usage alone, as there is no unknown word to name.
        if (!args.empty()) {
            std::string given = args[0] + (args.size() > 1 ? " " + args[1] : "");
            err << "unknown command '" << printable(given) << "'\n";
        }
        usage(err);
        return 2;
    }
    Args rest(args.begin() + long(nameWords(*command)), args.end());
    if (rest.size() < command->minArgs || rest.size() > command->maxArgs) {
        err << "usage: quillomar-backend admin --store URL " << words(*command) << "\n";
        return 2;
    }
    // Asked for only after the command and its words are known to be right, so those mistakes are
    // reported without a store.
    if (storeUrl.empty()) {
        err << "admin needs --store URL (sqlite:PATH or postgresql://…)\n";
        return 2;
    }
    // Covers both opening the store and running the command: an exception from either becomes one
    // line on err and exit code 1. Output written before it stays written.
    try {
        auto store = openStore(storeUrl, true, 1);
        return command->run(*store, rest, out, err);
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

}  // namespace quillo::server
