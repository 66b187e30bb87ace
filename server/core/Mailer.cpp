/*
 * Composes mails and text messages that carry one-time codes, stores them in an outbox and
 * delivers them with libcurl, over SMTP or to an HTTP gateway. send and sendSms build a text with
 * a mark where the code belongs, and post seals the code beside it, so the stored text alone does
 * not reveal it. A background thread claims due messages in batches, puts the code back in, and
 * records them as sent, failed or due again later. The mutex guards only the stop and wake flags;
 * everything else passes through the store.
 */
#include "server/core/Mailer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "server/auth/Crypto.h"
#include "server/util/Url.h"

namespace quillo::server {

namespace {
// Both point at string literals, so a Text can be copied and returned freely.
struct Text {
    const char* subject;
    const char* body;  // {email}, {code}, {link}
};

// Any kind but "resetPassword" gets the verification text, and any language but "tr" gets English.
// The verification text has no {code}: there the code travels only inside the link.
Text textFor(const std::string& kind, const std::string& lang) {
    bool tr = lang == "tr";
    if (kind == "resetPassword")
        return tr ? Text{"Quillomar şifrenizi sıfırlayın",
                         "Merhaba,\n\nQuillomar hesabınızın ({email}) şifresinin sıfırlanması "
                         "istendi. Yeni bir şifre belirlemek için şu bağlantıyı açın:\n\n{link}\n\n"
                         "ya da oyunda şu kodu girin: {code}\n\nBunu siz istemediyseniz bu "
                         "e-postayı dikkate almayın.\n"}
                  : Text{"Reset your Quillomar password",
                         "Hello,\n\nSomeone asked to reset the password of your Quillomar account "
                         "({email}). To choose a new password, open this link:\n\n{link}\n\n"
                         "or enter this code in the game: {code}\n\nIf you did not ask for this, "
                         "you can ignore this mail.\n"};
    return tr ? Text{"Quillomar için e-posta adresinizi doğrulayın",
                     "Merhaba,\n\n{email} adresinin size ait olduğunu doğrulamak için şu "
                     "bağlantıyı açın:\n\n{link}\n\nBunu siz istemediyseniz bu e-postayı dikkate "
                     "almayın.\n"}
              : Text{"Verify your e-mail for Quillomar",
                     "Hello,\n\nTo confirm that {email} is yours, open this link:\n\n{link}\n\n"
                     "If you did not ask for this, you can ignore this mail.\n"};
}

// Mails taken from the outbox at a time, and how long another instance leaves them alone (more
// than an attempt may take: 30 s each for the connection and the transfer).
constexpr int kBatch = 20;
constexpr int64_t kLeaseSeconds = 120;

// A header's text: as it is when ASCII, else an RFC 2047 encoded word.
std::string headerText(const std::string& text) {
    // One byte above ASCII encodes the whole text, as with the Turkish subjects.
    for (unsigned char c : text)
        if (c >= 0x80) return "=?UTF-8?B?" + crypto::base64(text) + "?=";
    return text;
}

// Base64 in lines of 76, as MIME wants: the text stays 7-bit whatever the server takes.
std::string mimeBase64(const std::string& text) {
    std::string b = crypto::base64(text), out;
    // A text of 100 bytes becomes 136 characters, so one line of 76 and one of 60, both ended by
    // CRLF.
    for (size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
    return out;
}

// The fixed +0000 holds because gmtime_r gives UTC: 0 becomes "Thu, 01 Jan 1970 00:00:00 +0000".
std::string rfc5322Date(int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// Claims every byte as handled; curl takes a smaller count for a write error and would fail the
// transfer.
size_t discard(char*, size_t s, size_t n, void*) {
    return s * n;
}

// The search resumes behind the inserted text, so replacing "\n" with "\r\n" does not find its own
// output and loop forever. `what` must not be empty.
void replaceAll(std::string& s, const std::string& what, const std::string& with) {
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
        s.replace(p, what.size(), with);
}
}  // namespace

namespace {
// Where a stored text's code stands: a mark no composed text holds otherwise (addresses and
// numbers carry no control characters).
constexpr std::string_view kCodeMark =
    "\x1f"
    "code"
    "\x1f";
constexpr const char* kKeyFile = "/outbox.key";
}  // namespace

// The thread starts only when there is a transport to deliver with, and in the body, after the key
// it reads has been set. Without it, messages are still stored.
Mailer::Mailer(const ServerConfig& config, Store& store, bool deliverInBackground)
    : config_(config), store_(store), key_(crypto::loadOrCreateKey(config.dataDir + kKeyFile)) {
    if (deliverInBackground && (!config_.smtpUrl.empty() || !config_.smsGatewayUrl.empty()))
        thread_ = std::thread([this] { deliverLoop(); });
}

// send passes the mark as `code`, so a stored link holds no code until revealedText fills it in.
std::string Mailer::actionLink(const std::string& base, const std::string& kind,
                               const std::string& code, const std::string& language) {
    return base + "/v1/auth/action?mode=" + kind + "&lang=" + language + "&oobCode=" + code;
}

Mailer::~Mailer() {
    {
        // Set under the lock, so the flag cannot change between the loop's check of it and its
        // going to sleep, which would lose the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // Waits for a batch in progress to finish, since the thread uses this object's members.
    if (thread_.joinable()) thread_.join();
}

// Reads just the first two letters: "tr-TR,en;q=0.8" gives "tr", while "en-US,tr" and an empty
// text give "en".
std::string Mailer::pickLanguage(const std::string& acceptLanguage) {
    std::string l = acceptLanguage.substr(0, 2);
    for (auto& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
    return l == "tr" ? "tr" : "en";
}

// A header that is present wins even if it names neither language: "de" with a Turkish account
// gives "en".
std::string Mailer::languageFor(const std::string& acceptLanguage,
                                const std::string& accountLanguage) {
    if (!acceptLanguage.empty()) return pickLanguage(acceptLanguage);
    return accountLanguage == "tr" ? "tr" : "en";
}

std::optional<std::string> Mailer::outboxKey(const std::string& dataDir) {
    std::string path = dataDir + kKeyFile;
    // Checked first because loadOrCreateKey would make a new key, and a new key opens nothing
    // sealed before.
    if (::access(path.c_str(), R_OK) != 0) return std::nullopt;
    return crypto::loadOrCreateKey(path);
}

// Needs no key. The mark is replaced wherever it stands, so the code in a link is masked as well.
std::string Mailer::maskedText(const Mail& m) {
    std::string text = m.body;
    replaceAll(text, std::string(kCodeMark), "••••••");
    return text;
}

// Empty when the key does not open the secret, which deliverDue reports as another instance's
// message.
std::optional<std::string> Mailer::revealedText(const Mail& m, const std::string& key) {
    auto code = crypto::unseal(key, m.secret);
    if (!code) return std::nullopt;
    std::string text = m.body;
    replaceAll(text, std::string(kCodeMark), *code);
    return text;
}

// `delivered` says that a transport is configured for this message, not that it has gone out.
void Mailer::post(Mail m, const std::string& code, bool delivered) {
    m.secret = crypto::seal(key_, code);
    // Kept for a developer to read when nothing delivers it; else until it is delivered.
    m.textUntil = delivered ? 0 : m.createdAt + config_.outboxTextSeconds;
    store_.addMail(m);
    // Woken after the row is stored, so the loop finds it on this pass instead of a poll later.
    if (delivered) wake();
}

void Mailer::send(const std::string& kind, const std::string& language,
                  const std::string& recipient, const std::string& code,
                  const std::string& baseUrl) {
    Text t = textFor(kind, language);
    const std::string mark(kCodeMark);
    // The configured public address wins over the one the caller passes in.
    std::string link =
        actionLink(config_.publicUrl.empty() ? baseUrl : config_.publicUrl, kind, mark, language);
    std::string body = t.body;
    replaceAll(body, "{email}", recipient);
    replaceAll(body, "{code}", mark);
    replaceAll(body, "{link}", link);
    Mail m;
    m.createdAt = config_.now();
    m.kind = kind;
    m.recipient = recipient;
    m.language = language;
    m.subject = t.subject;
    m.body = body;
    post(std::move(m), code, !config_.smtpUrl.empty());
}

void Mailer::sendSms(const std::string& language, const std::string& number,
                     const std::string& code) {
    // Rounded up to whole minutes: 300 s gives 5, 90 s gives 2.
    std::string minutes = std::to_string((config_.phoneCodeSeconds + 59) / 60);
    const std::string mark(kCodeMark);
    Mail m;
    m.createdAt = config_.now();
    m.kind = "sms";
    m.recipient = number;
    m.language = language;
    m.body = language == "tr" ? "Quillomar doğrulama kodunuz: " + mark + ". " + minutes +
                                    " dakika geçerlidir; kimseyle paylaşmayın."
                              : "Your Quillomar verification code is " + mark +
                                    ". It is valid for " + minutes + " minutes; do not share it.";
    post(std::move(m), code, !config_.smsGatewayUrl.empty());
}

// Does nothing when no delivery thread was started.
void Mailer::wake() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_one();
}

void Mailer::deliverLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Cleared before the outbox is read: a message added during delivery sets it again, and
        // the wait below then returns at once.
        woken_ = false;
        // Delivery can take minutes, so the lock is released for it; otherwise wake and the
        // destructor would block that long.
        lock.unlock();
        try {
            // A full batch may have more behind it.
            while (deliverDue() == kBatch) {
                std::lock_guard l(mutex_);
                // Leaves only the inner loop; the wait below then sees stopping_ and ends the
                // outer one.
                if (stopping_) break;
            }
        } catch (const std::exception& e) {
            std::cerr << "backend: outbox: " << e.what() << "\n";
        }
        lock.lock();
        // The timeout is what finds retries that have fallen due and messages other instances
        // stored, as neither sets woken_ here.
        cv_.wait_for(lock, std::chrono::milliseconds(config_.outboxPollMillis),
                     [&] { return stopping_ || woken_; });
    }
}

// Doubles per attempt up to the maximum. With 60 s and a maximum of 200 s, attempts 1 to 3 wait
// 60, 120 and 200 s. Stopping at the maximum also keeps a high count from overflowing.
int64_t Mailer::retryDelay(const ServerConfig& c, int attempts) {
    int64_t wait = c.smtpRetrySeconds;
    for (int i = 1; i < attempts && wait < c.smtpMaxRetrySeconds; ++i) wait *= 2;
    return std::min(wait, c.smtpMaxRetrySeconds);
}

// Makes one pass over the due messages and returns how many it claimed, whatever became of them; a
// full kBatch tells deliverLoop to ask again.
int Mailer::deliverDue() {
    bool mail = !config_.smtpUrl.empty(), sms = !config_.smsGatewayUrl.empty();
    if (!mail && !sms) return 0;
    // The two flags restrict the claim to kinds that have a transport, so the others stay
    // unclaimed.
    auto batch = store_.claimMails(config_.now(), kLeaseSeconds, mail, sms, kBatch);
    for (auto& m : batch) {
        // Past this its code has expired: the mail would only mislead.
        int64_t giveUpAt = m.createdAt + (m.kind == "sms" ? std::min(config_.smtpGiveUpSeconds,
                                                                     config_.phoneCodeSeconds)
                                                          : config_.smtpGiveUpSeconds);
        std::string why;
        if (config_.now() >= giveUpAt) {
            why = "too old";
        } else if (auto text = revealedText(m, key_)) {
            m.body = std::move(*text);
            why = m.kind == "sms" ? deliverSms(m) : deliver(m);
        } else {
            // Another instance sealed it with its own outbox.key: that one may take it later.
            why = "sealed with another outbox key";
        }
        // Read again because the attempt itself may have taken a while.
        int64_t now = config_.now();
        const char* what = m.kind == "sms" ? "sms " : "mail ";
        if (why.empty()) {
            store_.markMailSent(m.id, now);
        } else if (now + retryDelay(config_, m.attempts) >= giveUpAt) {
            store_.markMailFailed(m.id, now);
            std::cerr << "backend: " << what << m.id << " not delivered (" << why
                      << "); given up after " << m.attempts << " attempts\n";
        } else {
            int64_t wait = retryDelay(config_, m.attempts);
            store_.retryMail(m.id, now + wait);
            std::cerr << "backend: " << what << m.id << " not delivered (" << why
                      << "); next attempt in " << wait << " s\n";
        }
    }
    return int(batch.size());
}

// Returns an empty text on success, else the reason for the log.
std::string Mailer::deliver(const Mail& mail) {
    // Without an '@', npos + 1 wraps to 0 and the whole sender text serves as the domain.
    std::string domain = config_.smtpFrom.substr(config_.smtpFrom.find('@') + 1);
    std::string message = "From: " + config_.smtpFrom + "\r\nTo: " + mail.recipient +
                          "\r\nSubject: " + headerText(mail.subject) +
                          "\r\nDate: " + rfc5322Date(config_.now()) + "\r\nMessage-ID: <" +
                          std::to_string(mail.id) + "." + crypto::randomToken(12) + "@" + domain +
                          ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8"
                          "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    std::string body = mail.body;
    // Mail lines end in CRLF, and this has to happen before the encoding hides the line ends.
    replaceAll(body, "\n", "\r\n");
    message += mimeBase64(body);
    // curl asks for the message in pieces; `pos` remembers how far it has read.
    struct Reader {
        const std::string* text;
        size_t pos = 0;
    } reader{&message};
    CURL* curl = curl_easy_init();
    if (!curl) return "no curl handle";
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.recipient + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, config_.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + config_.smtpFrom + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    if (!config_.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, config_.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config_.smtpPassword.c_str());
        // The password never crosses the network in the clear: smtp:// must upgrade first.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    }
    if (!config_.smtpCaFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, config_.smtpCaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
    // needs. A length of 0 tells curl that the message is complete.
    curl_easy_setopt(
        curl, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* p) -> size_t {
            auto* r = static_cast<Reader*>(p);
            size_t len = std::min(size * n, r->text->size() - r->pos);
            std::memcpy(buf, r->text->data() + r->pos, len);
            r->pos += len;
            return len;
        });
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The list is not copied by curl, so it may be freed only after the transfer.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return {};
    std::string why = curl_easy_strerror(rc);
    // The status stays 0 when the server did not answer at all.
    if (status > 0) why += ", server said " + std::to_string(status);
    return why;
}

std::string Mailer::deliverSms(const Mail& sms) {
    std::string url = config_.smsGatewayUrl;
    // The number and text are offered both in the URL and as JSON, so a gateway can read either; a
    // URL without placeholders stays as it is.
    replaceAll(url, "{to}", encodeUrl(sms.recipient));
    replaceAll(url, "{text}", encodeUrl(sms.body));
    std::string body = nlohmann::json{{"to", sms.recipient}, {"text", sms.body}}.dump();
    CURL* curl = curl_easy_init();
    if (!curl) return "no curl handle";
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string auth = "Authorization: Bearer " + config_.smsGatewaySecret;
    if (!config_.smsGatewaySecret.empty()) headers = curl_slist_append(headers, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps only the pointer, so `body` must live until the transfer is done.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    // Without a write function curl would print the gateway's reply to standard output.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The URL and the body hold the code: only the message's number in the outbox is named.
    if (rc != CURLE_OK) return curl_easy_strerror(rc);
    // curl counts any HTTP answer as a success, so the status is checked here. Redirects are not
    // followed, so a 3xx is a failure too.
    if (status < 200 || status >= 300) return "HTTP " + std::to_string(status);
    return {};
}

}  // namespace quillo::server
