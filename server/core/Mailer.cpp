#include "server/core/Mailer.h"

#include <curl/curl.h>

#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "server/util/Url.h"

namespace quillo::server {

namespace {
struct Text {
    const char* subject;
    const char* body;  // {email}, {code}, {link}
};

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

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
        s.replace(p, what.size(), with);
}
}  // namespace

Mailer::Mailer(const ServerConfig& config, Store& store) : config_(config), store_(store) {
    if (!config_.smtpUrl.empty() || !config_.smsGatewayUrl.empty())
        thread_ = std::thread([this] { deliverLoop(); });
}

std::string Mailer::actionLink(const std::string& base, const std::string& kind,
                               const std::string& code, const std::string& language) {
    return base + "/v1/auth/action?mode=" + kind + "&lang=" + language + "&oobCode=" + code;
}

Mailer::~Mailer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string Mailer::pickLanguage(const std::string& acceptLanguage) {
    std::string l = acceptLanguage.substr(0, 2);
    for (auto& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
    return l == "tr" ? "tr" : "en";
}

std::string Mailer::languageFor(const std::string& acceptLanguage,
                                const std::string& accountLanguage) {
    if (!acceptLanguage.empty()) return pickLanguage(acceptLanguage);
    return accountLanguage == "tr" ? "tr" : "en";
}

void Mailer::send(const std::string& kind, const std::string& language,
                  const std::string& recipient, const std::string& code,
                  const std::string& baseUrl) {
    Text t = textFor(kind, language);
    std::string link =
        actionLink(config_.publicUrl.empty() ? baseUrl : config_.publicUrl, kind, code, language);
    std::string body = t.body;
    replaceAll(body, "{email}", recipient);
    replaceAll(body, "{code}", code);
    replaceAll(body, "{link}", link);
    Mail m;
    m.createdAt = config_.now();
    m.kind = kind;
    m.recipient = recipient;
    m.language = language;
    m.subject = t.subject;
    m.body = body;
    m.id = store_.addMail(m);
    if (!config_.smtpUrl.empty()) queue(std::move(m));
}

void Mailer::sendSms(const std::string& language, const std::string& number,
                     const std::string& code) {
    std::string minutes = std::to_string((config_.phoneCodeSeconds + 59) / 60);
    Mail m;
    m.createdAt = config_.now();
    m.kind = "sms";
    m.recipient = number;
    m.language = language;
    m.body = language == "tr" ? "Quillomar doğrulama kodunuz: " + code + ". " + minutes +
                                    " dakika geçerlidir; kimseyle paylaşmayın."
                              : "Your Quillomar verification code is " + code +
                                    ". It is valid for " + minutes + " minutes; do not share it.";
    m.id = store_.addMail(m);
    if (!config_.smsGatewayUrl.empty()) queue(std::move(m));
}

void Mailer::queue(Mail m) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(m));
    }
    cv_.notify_one();
}

void Mailer::deliverLoop() {
    for (;;) {
        Mail m;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            m = std::move(queue_.front());
            queue_.pop_front();
        }
        if (m.kind == "sms" ? deliverSms(m) : deliver(m)) {
            try {
                store_.markMailSent(m.id, config_.now());
            } catch (const std::exception& e) {
                std::cerr << "backend: " << e.what() << "\n";
            }
        }
    }
}

bool Mailer::deliver(const Mail& mail) {
    std::string message = "From: " + config_.smtpFrom + "\r\nTo: " + mail.recipient +
                          "\r\nSubject: " + mail.subject +
                          "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "\r\n";
    std::string body = mail.body;
    replaceAll(body, "\n", "\r\n");
    message += body;
    struct Reader {
        const std::string* text;
        size_t pos = 0;
    } reader{&message};
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.recipient + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, config_.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + config_.smtpFrom + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    if (!config_.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, config_.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config_.smtpPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    }
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    curl_easy_setopt(
        curl, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* p) -> size_t {
            auto* r = static_cast<Reader*>(p);
            size_t len = std::min(size * n, r->text->size() - r->pos);
            std::memcpy(buf, r->text->data() + r->pos, len);
            r->pos += len;
            return len;
        });
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        std::cerr << "backend: mail " << mail.id << " not delivered: " << curl_easy_strerror(rc)
                  << "\n";
    return rc == CURLE_OK;
}

bool Mailer::deliverSms(const Mail& sms) {
    std::string url = config_.smsGatewayUrl;
    replaceAll(url, "{to}", encodeUrl(sms.recipient));
    replaceAll(url, "{text}", encodeUrl(sms.body));
    std::string body = nlohmann::json{{"to", sms.recipient}, {"text", sms.body}}.dump();
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string auth = "Authorization: Bearer " + config_.smsGatewaySecret;
    if (!config_.smsGatewaySecret.empty()) headers = curl_slist_append(headers, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char*, size_t s, size_t n, void*) -> size_t { return s * n; });
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The URL and the body hold the code: only the message's number in the outbox is named.
    if (rc != CURLE_OK || status < 200 || status >= 300) {
        std::cerr << "backend: sms " << sms.id << " not delivered: "
                  << (rc != CURLE_OK ? curl_easy_strerror(rc)
                                     : ("HTTP " + std::to_string(status)).c_str())
                  << "\n";
        return false;
    }
    return true;
}

}  // namespace quillo::server
