// The operator's push messages: send one, list them, see the devices.
#include "server/core/Messaging.h"

#include <ctime>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/auth/Crypto.h"
#include "server/store/Store.h"

namespace quillo::server {

using messaging::checkMessage;

namespace {

using Args = std::vector<std::string>;

std::string when(int64_t t) {
    return admin::isoTime(t);
}

// Builds the whole message in memory and stores it only after the last check, so a bad word
// anywhere leaves nothing behind. The table row guarantees the four leading words, and its maximum
// of 64 leaves room for 60 extra parts.
int messagingSend(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    PushMessage m;
    if (a[0] == "topic") {
        m.topic = a[1];
    } else if (a[0] == "token") {
        // Devices are looked up by the SHA-256 of the token, so the token itself is not needed
        // past this line. The message carries the device id instead.
        auto device = store.deviceByTokenHash(crypto::sha256Hex(a[1]));
        if (!device) {
            err << "no device has that token\n";
            return 1;
        }
        m.deviceId = device->id;
    } else {
        err << "send to 'topic NAME' or 'token TOKEN'\n";
        return 2;
    }
    m.title = a[2];
    m.body = a[3];
    for (size_t i = 4; i < a.size(); ++i) {
        // Splits at the first '=', so "note=a=b" gives the key "note" and the value "a=b". An
        // empty value is accepted, an empty key is not. The keys link and channel fill their own
        // members and so cannot be sent as data.
        auto eq = a[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            err << "extra parts are KEY=VALUE: " << admin::printable(a[i]) << "\n";
            return 2;
        }
        std::string key = a[i].substr(0, eq), value = a[i].substr(eq + 1);
        if (key == "link")
            m.link = value;
        else if (key == "channel")
            m.channel = value;
        else
            m.data.emplace_back(key, value);
    }
    m.createdAt = int64_t(std::time(nullptr));
    // Runs after every member is filled, createdAt included, so checkMessage sees the message
    // exactly as it would be stored.
    if (std::string why = checkMessage(m); !why.empty()) {
        err << why << "\n";
        return 2;
    }
    int64_t id = store.addMessage(m);
    // topic and deviceId are never both set above, so an empty topic means the message went to a
    // device.
    out << "sent message " << id << " to "
        << (m.topic.empty() ? "device " + m.deviceId : "topic " + m.topic) << "\n";
    return 0;
}

int messagingDevices(Store& store, const Args&, std::ostream& out, std::ostream&) {
    for (auto& d : store.devices()) {
        out << d.id << "\t" << when(d.createdAt) << "\tdelivered " << d.deliveredId << "\t";
        auto topics = store.topics(d.id);
        // The index is tested so that a comma stands only between topics; a device without topics
        // ends its row with an empty last column.
        for (size_t i = 0; i < topics.size(); ++i) out << (i ? "," : "") << topics[i];
        out << "\n";
    }
    return 0;
}

int messagingList(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    long limit = 20;
    if (!a.empty()) {
        try {
            size_t used = 0;
            limit = std::stol(a[0], &used);
            // Trailing characters, as in "20x", and counts below 1 are thrown into the same
            // handler that catches stol's own failures, which gives all of them one message.
            if (used != a[0].size() || limit < 1) throw std::invalid_argument("count");
        } catch (const std::exception&) {
            err << "the count is a whole number above 0\n";
            return 2;
        }
    }
    // Capped at 10000 before the narrowing to int. Link and data parts are added only where
    // present, so rows differ in their number of columns.
    for (auto& m : store.recentMessages(int(std::min(limit, 10000L)))) {
        out << m.id << "\t" << when(m.createdAt) << "\t"
            << (m.topic.empty() ? "device " + m.deviceId : "topic " + m.topic) << "\t"
            << admin::printable(m.title) << "\t" << admin::printable(m.body);
        if (!m.link.empty()) out << "\tlink=" << admin::printable(m.link);
        for (auto& [k, v] : m.data)
            out << "\t" << admin::printable(k) << "=" << admin::printable(v);
        out << "\n";
    }
    return 0;
}

const AdminCommand kCommands[] = {
    {"messaging send", "topic NAME|token TOKEN TITLE BODY [link=URL] [channel=ID] [KEY=VALUE…]",
     "sends a push message to a topic's devices or to one device", 4, 64, messagingSend},
    {"messaging list", "[COUNT]", "the newest messages (20 by default)", 0, 1, messagingList},
    {"messaging devices", "", "every device with its topics (never its token)", 0, 0,
     messagingDevices},
};

}  // namespace

std::span<const AdminCommand> admin::messagingCommands() {
    return kCommands;
}

}  // namespace quillo::server
