/*
 * Stands in for a browser on one HTML form: submitForm gets the page, picks the form's target and
 * hidden inputs out of the markup with regular expressions, posts them with the caller's fields,
 * and then requests the redirect's target. Each request goes through fetch, which reports a
 * redirect instead of following it, so submitForm can check the next address before visiting it.
 * The outcome is filled in step by step, and ok turns true only after a 200 from a loopback
 * address.
 */
#include "platform/googlesignin/FormBrowser.h"

#include <curl/curl.h>

#include <regex>
#include <vector>

#include "platform/web/Web.h"

namespace quillo::googlesignin {

namespace {
struct Reply {
    long status = 0;
    std::string body, location, error;
};

// A null postBody makes this a GET. Redirects are not followed, which is libcurl's default, so a
// 3xx answer comes back as it is with its target in location.
Reply fetch(const std::string& url, const std::string* postBody) {
    Reply r;
    CURL* curl = curl_easy_init();
    if (!curl) return {0, {}, {}, "curl failed to start"};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) -> size_t {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
    if (postBody) {
        // libcurl keeps this pointer without copying the text, so the caller's string must live
        // until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(postBody->size()));
    }
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) r.error = curl_easy_strerror(rc);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    char* loc = nullptr;
    // The string belongs to the handle and is freed by the cleanup below, so it is copied first.
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &loc) == CURLE_OK && loc) r.location = loc;
    curl_easy_cleanup(curl);
    return r;
}

std::string unescape(std::string s) {
    // The ampersand entity comes last so that text is decoded only once: &amp;lt; ends as &lt; and
    // not as a less-than sign.
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (auto& [from, to] : entities)
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1))
            s.replace(p, std::string(from).size(), to);
    return s;
}

std::string attribute(const std::string& tag, const std::string& name) {
    std::smatch m;
    if (std::regex_search(tag, m, std::regex("\\b" + name + "=\"([^\"]*)\"")))
        return unescape(m[1]);
    return {};
}

bool loopback(const std::string& url) {
    // The colon in each prefix demands an explicit port and turns away longer host names that
    // merely begin with localhost.
    return url.rfind("http://127.0.0.1:", 0) == 0 || url.rfind("http://[::1]:", 0) == 0 ||
           url.rfind("http://localhost:", 0) == 0;
}

// The form's action relative to the page.
std::string resolve(const std::string& page, const std::string& action) {
    if (action.find("://") != std::string::npos) return action;
    size_t scheme = page.find("://");
    size_t hostEnd = page.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    // For a page at host/a/b?x=1, the action /c gives host/c, while c gives host/a/c because the
    // query and the last path segment are dropped.
    if (!action.empty() && action[0] == '/') return page.substr(0, hostEnd) + action;
    std::string base = page.substr(0, page.find('?'));
    return base.substr(0, base.rfind('/') + 1) + action;
}
}  // namespace

FormOutcome submitForm(const std::string& pageUrl, const std::map<std::string, std::string>& fields,
                       const std::string& button) {
    FormOutcome out;
    Reply page = fetch(pageUrl, nullptr);
    out.status = int(page.status);
    if (!page.error.empty() || page.status != 200) {
        out.error =
            page.error.empty() ? "the page answered " + std::to_string(page.status) : page.error;
        return out;
    }
    std::smatch form;
    if (!std::regex_search(page.body, form, std::regex("<form[^>]*>")))
        return out.error = "the page has no form", out;
    qe::Web::Fields sent;
    std::string action = resolve(pageUrl, attribute(form.str(), "action"));
    // Named because the iterators keep a pointer to the expression; a temporary would be gone
    // before the loop body ran.
    std::regex input("<input[^>]*>");
    for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), input);
         it != std::sregex_iterator(); ++it) {
        std::string tag = it->str();
        std::string name = attribute(tag, "name");
        // A field the caller fills wins over a hidden input of the same name, so the name is not
        // sent twice.
        if (name.empty() || fields.count(name)) continue;
        if (attribute(tag, "type") == "hidden") sent.emplace_back(name, attribute(tag, "value"));
    }
    for (auto& [k, v] : fields) sent.emplace_back(k, v);
    sent.emplace_back("action", button);
    std::string body = qe::Web::formEncode(sent);
    Reply answer = fetch(action, &body);
    out.status = int(answer.status);
    if (!answer.error.empty()) return out.error = answer.error, out;
    if (answer.location.empty()) {
        out.error =
            "the form was answered " + std::to_string(answer.status) + " without a redirect";
        return out;
    }
    // Set before the loopback check, so the caller can see where the redirect pointed even when it
    // is refused.
    out.location = answer.location;
    // Only as far as the game's own listener: that is where the sign-in goes on.
    if (!loopback(answer.location)) return out.error = "the redirect leaves this machine", out;
    Reply last = fetch(answer.location, nullptr);
    out.status = int(last.status);
    if (!last.error.empty()) return out.error = last.error, out;
    out.ok = last.status == 200;
    if (!out.ok) out.error = "the game's listener answered " + std::to_string(last.status);
    return out;
}

}  // namespace quillo::googlesignin
