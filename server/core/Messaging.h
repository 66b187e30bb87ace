#pragma once
// Push messaging: what a topic and a message may be, and what a game receives for a message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/Result.h"
#include "server/store/Store.h"
#include "server/util/Json.h"

namespace quillo::server::messaging {

// 1 to 256 of A-Z a-z 0-9 - _ . ~ %.
bool validTopic(std::string_view topic);
// Texts are UTF-8; a message's texts and data together hold at most 4 KB.
constexpr size_t kMaxMessageBytes = 4096;
// An empty text when the message may be sent, otherwise why not.
std::string checkMessage(const PushMessage& m);
// What a game receives for a message.
Json eventJson(const PushMessage& m);

// Subscribes the device, unless it holds `maxTopics` topics already (TOO_MANY_TOPICS).
std::optional<Refusal> subscribe(MessagingStore& store, const std::string& deviceId,
                                 const std::string& topic, int maxTopics);

}  // namespace quillo::server::messaging
