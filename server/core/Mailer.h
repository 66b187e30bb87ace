#pragma once
// Account mails and SMS codes: composed in the user's language, kept in the store's outbox, and
// handed to an SMTP server or an HTTP SMS gateway when one is configured. Delivery works from
// the outbox, so a mail queued before a restart, or by another instance on the store, goes too;
// a failed attempt is tried again later, each wait twice the one before. Their contents (and
// the SMTP password) never go to the log. The outbox never holds a usable code: a message's text
// keeps a mark where its code stands and the code goes sealed with the outbox key, a file of the
// data folder that the store (and its backups) do not hold; instances delivering from one store
// share it. The text and the code go once the message is delivered or given up, or, with nothing
// to deliver it, after outboxTextSeconds.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/core/Config.h"
#include "server/store/Store.h"

namespace quillo::server {

class Mailer {
  public:
    // With deliverInBackground off no thread delivers; the owner calls deliverDue().
    Mailer(const ServerConfig& config, Store& store, bool deliverInBackground = true);
    ~Mailer();

    // Tries each mail that is due now, once; returns how many it tried.
    int deliverDue();
    // The wait after a mail's attempts-th failed attempt.
    static int64_t retryDelay(const ServerConfig& config, int attempts);

    // kind: "resetPassword" or "verifyEmail"; language "tr" or anything else for English.
    void send(const std::string& kind, const std::string& language, const std::string& recipient,
              const std::string& code, const std::string& baseUrl);

    // A phone verification code to `number` (E.164).
    void sendSms(const std::string& language, const std::string& number, const std::string& code);

    static std::string pickLanguage(const std::string& acceptLanguage);
    // A mail's language: the request's Accept-Language when it names one, else the one the
    // account keeps, else English.
    static std::string languageFor(const std::string& acceptLanguage,
                                   const std::string& accountLanguage);
    // The mail link's page for the code, in the mail's language.
    static std::string actionLink(const std::string& base, const std::string& kind,
                                  const std::string& code, const std::string& language);

    // The outbox key of a data folder; nullopt when it has none (nothing was sent from there).
    static std::optional<std::string> outboxKey(const std::string& dataDir);
    // A stored message's text with its code masked, or shown when `key` opens it.
    static std::string maskedText(const Mail& stored);
    static std::optional<std::string> revealedText(const Mail& stored, const std::string& key);

  private:
    void deliverLoop();
    void wake();
    // Stores the message with its code sealed; wakes delivery when something will deliver it.
    void post(Mail m, const std::string& code, bool delivered);
    // Empty when delivered, else why not (never the message or a secret).
    std::string deliver(const Mail& mail);
    std::string deliverSms(const Mail& sms);

    const ServerConfig& config_;
    Store& store_;
    std::string key_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quillo::server
