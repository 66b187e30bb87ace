#pragma once
// The push-messaging client. The device registers with the backend for a token (kept in the
// protected credential store, so later runs keep it), and holds one long-lived stream on which
// the backend delivers the messages for its token and its topics. A lost stream is opened
// again after a wait that doubles up to a limit; it asks for the messages after the last one
// received, so none is lost or delivered twice.
//
//   auto& m = Messaging::defaultInstance();
//   int t = m.addTokenReceived([](const std::string& token) { ... });
//   int r = m.addMessageReceived([](const PushMessage& msg) { ... });
//   m.subscribeAsync("GENERAL");
//
// Events are raised on the main thread (frame step 3). The first handler starts the client; a
// handler added after the token arrived gets it at once. Messages that arrive while no message
// handler is there wait for the next one. The stream is not a request in flight: settling the
// network never waits for it. The token is a secret: it is never logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/BackendResult.h"

namespace quillo::credentials {
class CredentialStore;
}

namespace quillo::backend {

class Auth;

struct PushNotification {
    std::string title;
    std::string body;
    std::string channelId;  // the notification channel
};

struct PushMessage {
    std::string messageId;
    std::string from;  // "/topics/NAME" for a topic's message
    std::string link;
    PushNotification notification;
    std::vector<std::pair<std::string, std::string>> data;
};

struct MessagingOptions {
    std::string baseUrl;                                        // empty: the setting BackendUrl
    std::shared_ptr<credentials::CredentialStore> credentials;  // null: the default store
    // The first wait before opening a lost stream again, and the longest (settings
    // MessagingRetrySeconds, MessagingMaxRetrySeconds when 0).
    double retrySeconds = 0;
    double maxRetrySeconds = 0;
};

class Messaging {
  public:
    static Messaging& defaultInstance();
    static void resetDefaultInstance();
    // Whether the default instance exists and has registered its device (makes none).
    static bool hasDefaultToken();
    explicit Messaging(MessagingOptions options = {});
    ~Messaging();
    Messaging(const Messaging&) = delete;
    Messaging& operator=(const Messaging&) = delete;

    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const PushMessage& message)>;
    int addTokenReceived(TokenHandler handler);
    void removeTokenReceived(int id);
    int addMessageReceived(MessageHandler handler);
    void removeMessageReceived(int id);

    // Topic subscriptions of this device (sent once the device is registered).
    Task<Unit> subscribeAsync(const std::string& topic);
    Task<Unit> unsubscribeAsync(const std::string& topic);
    // Ties this device to the account signed in on `auth`, so deleting the account removes the
    // device with its topics. Fails while the device has no token yet.
    Task<Unit> tieToAccountAsync(Auth& auth);
    // The desktop has no notification permission to ask for: granted.
    Task<bool> requestPermissionAsync();

    // Whether the stream is open now, and how often it was opened (for tests and the driver).
    bool connected() const;
    int connections() const;

    struct Shared;

  private:
    void start();
    void registered(const std::string& token);
    void deliver();
    void sendTopic(const std::string& method, const std::string& topic, Task<Unit> task);
    std::string baseUrl() const;

    MessagingOptions options_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool started_ = false;
    std::string token_;
    int nextId_ = 1;
    std::vector<std::pair<int, TokenHandler>> tokenHandlers_;
    std::vector<std::pair<int, MessageHandler>> messageHandlers_;
    std::vector<PushMessage> pending_;
    // Topic calls asked for before the token came.
    std::vector<std::pair<std::pair<std::string, std::string>, Task<Unit>>> waiting_;
};

}  // namespace quillo::backend
