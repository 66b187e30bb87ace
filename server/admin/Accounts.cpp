// The operator's view of the accounts: users, the mail and SMS outbox, and the development
// provider's test accounts.
#include <ctime>
#include <iostream>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/core/AccountData.h"
#include "server/core/Config.h"
#include "server/core/IdentityProvider.h"
#include "server/core/Mailer.h"
#include "server/store/Store.h"

namespace quillo::server {

namespace {
using admin::isoTime;
using admin::printable;
using Args = std::vector<std::string>;

// One tab-separated row per mail. A sentAt of 0 means the mail is still in the outbox and shows as
// queued; the body is left out, so no code appears here.
int outboxList(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& m : store.mails())
        out << m.id << "\t" << isoTime(m.createdAt) << "\t" << m.kind << "\t"
            << printable(m.recipient) << "\t" << m.language << "\t"
            << (m.sentAt ? "sent" : "queued") << "\t" << printable(m.subject) << "\n";
    return 0;
}

// "--reveal-codes" as the last word shows a message's live code: for a developer and a test,
// and said so on the error stream. Otherwise codes are masked.
bool revealAsked(const Args& a, size_t at) {
    // The size is tested first, so a missing word simply means no.
    return a.size() > at && a[at] == "--reveal-codes";
}

// Both outcomes are reported on the error stream, which keeps the normal output free for the
// message itself. A missing key is not a failure: the caller gets nullopt and goes on with masked
// text.
std::optional<std::string> revealKey(const std::string& dataDir, std::ostream& err) {
    auto key = Mailer::outboxKey(dataDir);
    if (!key)
        err << "no outbox key in " << printable(dataDir)
            << " (give the service's --data-dir): codes stay masked\n";
    else
        err << "showing live codes: whoever sees them can use them\n";
    return key;
}

// Picks the most that may be shown. An empty body has nothing to mask, so it is answered first,
// worded by whether the mail went out. A key that yields no revealed text falls through to the
// masked form, as does having no key.
std::string textOf(const Mail& m, const std::optional<std::string>& key) {
    if (m.body.empty())
        return m.sentAt ? "(delivered; its text is not kept)" : "(its text is no longer kept)";
    if (key)
        if (auto text = Mailer::revealedText(m, *key)) return *text;
    return Mailer::maskedText(m);
}

int outboxShow(Store& store, const std::string& dataDir, const Args& a, std::ostream& out,
               std::ostream& err) {
    // A second word other than the flag is refused instead of ignored, so a mistyped flag does not
    // quietly give masked output.
    if (a.size() == 2 && !revealAsked(a, 1)) {
        err << "usage: outbox show ID [--reveal-codes]\n";
        return 2;
    }
    // The ids are compared as text, so input that is not a number needs no parsing and just finds
    // nothing; 07 does not match mail 7.
    for (auto& m : store.mails())
        if (std::to_string(m.id) == a[0]) {
            // The key is read only once the mail is found, so an unknown id prints no notice about
            // live codes.
            auto key = revealAsked(a, 1) ? revealKey(dataDir, err) : std::nullopt;
            out << "To: " << printable(m.recipient) << "\nSubject: " << printable(m.subject)
                << "\n\n"
                << printable(textOf(m, key), true);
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

int usersShow(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    // The argument is tried as a uid first and as an e-mail only when that finds nothing.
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
    // An account can have several outside identities, or none, so each gets its own line after the
    // fixed fields.
    for (auto& [provider, subject] : store.identitiesOf(u->uid))
        out << "identity: " << printable(provider) << " " << printable(subject) << "\n";
    return 0;
}

int usersDelete(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    auto u = accounts::findUser(store, a[0]);
    // An empty result covers both a user that was not found and a deletion that found nothing to
    // remove, for instance because the account went away between the two calls. Both end in the
    // same message.
    auto gone = u ? store.deleteUser(u->uid, int64_t(std::time(nullptr))) : std::nullopt;
    if (!gone) {
        err << "no such user\n";
        return 1;
    }
    // The summary is built from what the deletion returned, since the rows can no longer be
    // counted in the store.
    out << "deleted " << gone->user.uid << " (" << printable(gone->user.email)
        << "): " << gone->sessions << " sessions, " << gone->identities << " identities, "
        << gone->codes << " codes, " << gone->mails << " mails, " << gone->gamesPlayers
        << " games players, " << gone->devices << " devices, " << gone->formRows << " form rows"
        << (gone->record ? ", the record" : "")
        << (gone->holderEntry ? ", the name in the record holder's entry" : "") << "\n";
    return 0;
}

int usersExport(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    auto u = accounts::findUser(store, a[0]);
    if (!u) {
        err << "no such user\n";
        return 1;
    }
    // Only the JSON goes to the output stream, so it can be redirected to a file as it is.
    out << accounts::exportOf(store, *u, int64_t(std::time(nullptr))).dump(2) << "\n";
    return 0;
}

int smsList(Store& store, const std::string& dataDir, const Args& a, std::ostream& out,
            std::ostream& err) {
    // The flag is the only word accepted here, so it is looked for at index 0, not at 1 as in
    // outbox show.
    if (!a.empty() && !revealAsked(a, 0)) {
        err << "usage: sms list [--reveal-codes]\n";
        return 2;
    }
    // Read once before the loop, so the notice appears a single time however many messages follow.
    auto key = revealAsked(a, 0) ? revealKey(dataDir, err) : std::nullopt;
    for (auto& m : store.mails())
        if (m.kind == "sms")
            out << m.id << "\t" << isoTime(m.createdAt) << "\t" << printable(m.recipient) << "\t"
                << (m.sentAt ? "sent" : "queued") << "\t" << printable(textOf(m, key)) << "\n";
    return 0;
}

int devidpAdd(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    // If no line can be read for "-", the password is cleared; otherwise the dash itself could be
    // taken as the password.
    std::string password = a[1];
    // "-" keeps the password off the command line (and out of the process list).
    if (password == "-" && !std::getline(std::cin, password)) password.clear();
    std::string name;
    // The shell has split the name into words, so they are joined again with single spaces: Ada
    // and Lovelace at indexes 2 and 3 give "Ada Lovelace". With no such words the name stays
    // empty.
    for (size_t i = 2; i < a.size(); ++i) name += (i > 2 ? " " : "") + a[i];
    // The hashing limits come from a default-constructed config; a running service's own settings
    // are not consulted.
    ServerConfig defaults;
    auto added = idp::addTestAccount(store, a[0], password, name,
                                     {defaults.passwordOpsLimit, defaults.passwordMemLimit},
                                     int64_t(std::time(nullptr)));
    if (!added.why.empty()) {
        err << added.why << "\n";
        // Exit code 1 means the request was well formed but could not be met, here because the
        // account is taken; 2 means the input was refused. The other commands split their codes
        // the same way.
        return added.taken ? 1 : 2;
    }
    out << "added " << printable(added.account.email) << " (subject " << added.account.subject
        << ")\n";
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

// Each row gives the command's words, its arguments, a help text, the least and most arguments,
// and the handler. Handlers index their required arguments without checking, so the minimum must
// cover them: devidp add reads a[0] and a[1] and so asks for 2. Commands that need the data
// directory for the outbox key leave the first handler null and fill the second.
const AdminCommand kCommands[] = {
    {"outbox list", "", "the account mails, queued and sent", 0, 0, outboxList},
    {"outbox show", "ID [--reveal-codes]",
     "one mail with its text, its code masked (--reveal-codes shows it)", 1, 2, nullptr,
     outboxShow},
    {"sms list", "[--reveal-codes]", "the SMS sent, their codes masked (--reveal-codes shows them)",
     0, 1, nullptr, smsList},
    {"users list", "", "every user", 0, 0, usersList},
    {"users show", "EMAIL|UID", "one user's profile (never the password hash)", 1, 1, usersShow},
    {"users delete", "EMAIL|UID",
     "deletes the account with its record, sign-ins, games players, devices and mails", 1, 1,
     usersDelete},
    {"users export", "EMAIL|UID", "everything kept about the account, as JSON", 1, 1, usersExport},
    {"devidp add", "EMAIL PASSWORD|- [NAME...]",
     "a test account of the development identity provider (- reads the password from stdin)", 2, 32,
     devidpAdd},
    {"devidp list", "", "the development identity provider's test accounts", 0, 0, devidpList},
    {"devidp remove", "EMAIL", "removes a test account", 1, 1, devidpRemove},
};
}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const AdminCommand> admin::accountsCommands() {
    return kCommands;
}

}  // namespace quillo::server
