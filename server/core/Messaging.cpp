/*
 * Decides whether a push message may be sent, shapes the JSON a game receives for it, and adds
 * topics to a device up to a limit. checkMessage uses validTopic for a message's topic, while
 * eventJson and subscribe take their input as it comes, so checking has to happen before them.
 */
#include "server/core/Messaging.h"

#include <algorithm>
#include <cctype>

#include "server/util/Text.h"

namespace quillo::server::messaging {

bool validTopic(std::string_view t) {
    if (t.empty() || t.size() > 256) return false;
    for (char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
              c == '~' || c == '%'))
            return false;
    return true;
}

std::string checkMessage(const PushMessage& m) {
    // Two empty fields and two filled ones both compare equal, so this one test refuses a message
    // without a target as well as one with two.
    if (m.topic.empty() == m.deviceId.empty()) return "a message goes to one topic or one device";
    if (!m.topic.empty() && !validTopic(m.topic)) return "the topic is not valid";
    // The limit counts bytes, not characters, and leaves out the topic and device id. Texts of
    // 4000 bytes with a data key of 6 and a value of 90 make 4096 and pass; one byte more is
    // refused.
    size_t bytes = m.title.size() + m.body.size() + m.link.size() + m.channel.size();
    for (auto* t : {&m.title, &m.body, &m.link, &m.channel})
        if (!validUtf8(*t)) return "texts must be UTF-8";
    for (auto& [k, v] : m.data) {
        if (k.empty() || !validUtf8(k) || !validUtf8(v)) return "data keys and values are UTF-8";
        bytes += k.size() + v.size();
    }
    // Data alone is enough for a message, but a link or channel alone is not.
    if (m.title.empty() && m.body.empty() && m.data.empty()) return "the message is empty";
    if (bytes > kMaxMessageBytes) return "the message is larger than 4 KB";
    return {};
}

Json eventJson(const PushMessage& m) {
    Json data = Json::object();
    for (auto& [k, v] : m.data) data[k] = v;
    return {{"type", "message"},
            {"id", m.id},
            {"from", m.topic.empty() ? std::string("quillomar-backend") : "/topics/" + m.topic},
            {"title", m.title},
            {"body", m.body},
            {"link", m.link},
            {"channel", m.channel},
            {"data", data},
            {"sentAt", m.createdAt}};
}

std::optional<Refusal> subscribe(MessagingStore& store, const std::string& deviceId,
                                 const std::string& topic, int maxTopics) {
    auto held = store.topics(deviceId);
    bool has = std::find(held.begin(), held.end(), topic) != held.end();
    // A topic the device already holds succeeds even at the limit and writes nothing: with
    // maxTopics 2 and two held, a third is refused but a repeat passes.
    if (!has && int(held.size()) >= maxTopics)
        return refuse(
            Refusal::Kind::conflict, "TOO_MANY_TOPICS",
            std::string("a device holds at most ").append(std::to_string(maxTopics)) + " topics");
    if (!has) store.subscribe(deviceId, topic);
    return std::nullopt;
}

}  // namespace quillo::server::messaging
