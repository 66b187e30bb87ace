#include "server/Admin.h"

#include <cmath>
#include <ctime>
#include <map>
#include <stdexcept>

#include "server/Games.h"
#include "server/JsonTree.h"
#include "server/Store.h"

namespace quillo::server {

namespace {
const char* kUsage =
    "usage: quillomar-backend admin --store URL COMMAND\n"
    "  config list\n"
    "  config set KEY number|text|boolean VALUE\n"
    "  config delete KEY\n"
    "  forms list [FORM]\n"
    "  forms export [FORM]          CSV on standard output\n"
    "  outbox list\n"
    "  outbox show ID\n"
    "  users list\n"
    "  users show EMAIL|UID\n";

std::string isoTime(int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string csvCell(const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (char c : v) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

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
            d = std::stod(value, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == value.size() && used > 0 && std::isfinite(d)) return true;
        why = "'" + value + "' is not a number";
        return false;
    }
    why = "the type is number, text or boolean";
    return false;
}
}  // namespace

int runAdmin(const std::vector<std::string>& argsIn, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    std::string storeUrl;
    for (size_t i = 0; i < argsIn.size(); ++i) {
        if (argsIn[i] == "--store" && i + 1 < argsIn.size())
            storeUrl = argsIn[++i];
        else
            args.push_back(argsIn[i]);
    }
    if (storeUrl.empty() || args.size() < 2) {
        err << kUsage << games::kAdminUsage;
        return 2;
    }
    try {
        auto store = openStore(storeUrl);
        const std::string& what = args[0];
        const std::string& verb = args[1];
        if (what == "leaderboards" || what == "achievements") {
            games::addDefaultAchievements(*store);
            return games::runAdmin(*store, args, out, err);
        }
        if (what == "config" && verb == "list") {
            ConfigSnapshot s = store->config();
            out << "version " << s.version << "\n";
            for (auto& e : s.entries) out << e.key << "\t" << e.type << "\t" << e.value << "\n";
            return 0;
        }
        if (what == "config" && verb == "set" && args.size() == 5) {
            std::string why;
            if (!validSegment(args[2], 256)) {
                err << "invalid key\n";
                return 2;
            }
            if (!validConfigValue(args[3], args[4], why)) {
                err << why << "\n";
                return 2;
            }
            store->setConfig({args[2], args[3], args[4]});
            out << "set " << args[2] << " (version " << store->config().version << ")\n";
            return 0;
        }
        if (what == "config" && verb == "delete" && args.size() == 3) {
            if (!store->deleteConfig(args[2])) {
                err << "no value named " << args[2] << "\n";
                return 1;
            }
            out << "deleted " << args[2] << "\n";
            return 0;
        }
        if (what == "forms" && (verb == "list" || verb == "export") && args.size() <= 3) {
            auto rows = store->formRows(args.size() == 3 ? args[2] : "");
            if (verb == "list") {
                for (auto& r : rows) {
                    out << r.id << "\t" << isoTime(r.createdAt) << "\t" << r.form;
                    for (auto& [k, v] : r.fields) out << "\t" << k << "=" << v;
                    out << "\n";
                }
                return 0;
            }
            // Columns: the field names in the order they first appear.
            std::vector<std::string> columns;
            std::map<std::string, size_t> index;
            for (auto& r : rows)
                for (auto& [k, v] : r.fields)
                    if (index.emplace(k, columns.size()).second) columns.push_back(k);
            out << "id,time,form";
            for (auto& c : columns) out << "," << csvCell(c);
            out << "\r\n";
            for (auto& r : rows) {
                std::vector<std::string> cells(columns.size());
                for (auto& [k, v] : r.fields) cells[index[k]] = v;
                out << r.id << "," << isoTime(r.createdAt) << "," << csvCell(r.form);
                for (auto& c : cells) out << "," << csvCell(c);
                out << "\r\n";
            }
            return 0;
        }
        if (what == "outbox" && verb == "list") {
            for (auto& m : store->mails())
                out << m.id << "\t" << isoTime(m.createdAt) << "\t" << m.kind << "\t" << m.recipient
                    << "\t" << m.language << "\t" << (m.sentAt ? "sent" : "queued") << "\t"
                    << m.subject << "\n";
            return 0;
        }
        if (what == "outbox" && verb == "show" && args.size() == 3) {
            for (auto& m : store->mails())
                if (std::to_string(m.id) == args[2]) {
                    out << "To: " << m.recipient << "\nSubject: " << m.subject << "\n\n" << m.body;
                    return 0;
                }
            err << "no mail " << args[2] << "\n";
            return 1;
        }
        if (what == "users" && verb == "list") {
            for (auto& u : store->users())
                out << u.uid << "\t" << u.email << "\t" << u.displayName << "\t"
                    << isoTime(u.createdAt) << "\n";
            return 0;
        }
        if (what == "users" && verb == "show" && args.size() == 3) {
            auto u = store->userById(args[2]);
            if (!u) u = store->userByEmail(args[2]);
            if (!u) {
                err << "no such user\n";
                return 1;
            }
            out << "uid: " << u->uid << "\nemail: " << u->email
                << "\nemailVerified: " << (u->emailVerified ? "yes" : "no")
                << "\ndisplayName: " << u->displayName << "\nphotoUrl: " << u->photoUrl
                << "\nphoneNumber: " << u->phoneNumber << "\nproviderId: " << u->providerId
                << "\ncreated: " << isoTime(u->createdAt) << "\n";
            return 0;
        }
        err << kUsage << games::kAdminUsage;
        return 2;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

}  // namespace quillo::server
