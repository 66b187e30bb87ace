/*
 * Turns "Backend.*" settings into the fields of ServerConfig and works out the sizes that are left
 * at automatic. apply() walks the settings once, parses each by the type of its field, then checks
 * rules that join several fields; it stops at the first problem and returns it as text. The sizing
 * methods compute from the fields and the CPU count at each call and store nothing, so their
 * answers hold only once apply() has run. Handler, reader and connection counts are capped by the
 * worker count, except that an explicit StoreReaders is taken as it is.
 */
#include "server/core/Config.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>

#include "server/util/Cpus.h"

namespace quillo::server {

// An explicit Threads wins. Otherwise there are 32 threads per usable CPU within 32 to 256: two
// CPUs give 64, and from eight CPUs on the answer stays at 256.
int ServerConfig::workerThreads() const {
    // Only a few handlers run at once (runningHandlers, WorkerPool); the other threads stand
    // by for handlers that wait on something else (a sign-in's write, another service, a
    // reader connection). A record write does not hold one: the store's writer answers it once
    // its group commit is on disk. A thread standing by costs no CPU, so keep many.
    return threads > 0 ? threads : std::clamp(32 * usableCpus(), 32, 256);
}

// With four CPUs and automatic sizes there are four network threads, so 4 - 4 / 2 = 2 handlers run
// at once; two CPUs give 2 - 2 / 2 = 1. The inner max keeps one handler even when many network
// threads are configured (16 on four CPUs would give -4), and the outer min keeps the limit from
// exceeding the threads that exist.
int ServerConfig::runningHandlers() const {
    // The network threads need CPUs too: under load a read's socket calls cost them about as much
    // as its handler costs a worker. Handlers get the CPUs that half of them leave, at least one.
    // On two CPUs one handler at a time answers more reads (and as many writes) than two: the
    // two would mostly take turns on the CPUs and on the store's locks.
    return std::min(workerThreads(), std::max(1, usableCpus() - networkThreadCount() / 2));
}

// A positive StoreReaders is returned without the worker cap. The automatic count is two per CPU
// but at least four, so one CPU gives 4 and eight give 16, and a small Threads setting lowers it
// further.
int ServerConfig::readerCount() const {
    // Each reading connection keeps its own page cache: a few per CPU, not one per worker.
    return storeReaders > 0 ? storeReaders
                            : std::min(workerThreads(), std::max(4, 2 * usableCpus()));
}

int ServerConfig::storeConnections(const std::string& storeUrl) const {
    // The URL's prefix picks the rule: SQLite is sized by its readers alone. An explicit
    // StoreReaders goes the same way for every kind of store, so for PostgreSQL it sets the whole
    // pool.
    if (storeUrl.rfind("sqlite:", 0) == 0 || storeReaders > 0) return readerCount();
    // A PostgreSQL connection mostly waits on the network and on the server's commits: the
    // more transactions in flight, the more commits share one sync.
    return std::min(workerThreads(), std::clamp(16 * usableCpus(), 16, 64));
}

// One network thread per usable CPU, up to eight, unless NetworkThreads is positive.
// runningHandlers() subtracts half of this number, so changing the rule here also changes how many
// handlers run at once.
int ServerConfig::networkThreadCount() const {
    return networkThreads > 0 ? networkThreads : std::clamp(usableCpus(), 1, 8);
}

int64_t ServerConfig::now() const {
    if (clock) return clock();
    using namespace std::chrono;
    // This is wall-clock time cut to whole seconds, so it can step when the system clock is
    // adjusted. It is not a monotonic timer.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
// T is deduced from the field being set, so the field's type sets the accepted range: a value too
// large for an int field fails, and so does a minus sign for a size_t field.
template <class T>
bool parseNumber(const std::string& text, T& out) {
    T v{};
    // Parsing goes into a local, so `out` keeps its old value when the text is bad. from_chars
    // skips no leading blanks and takes no plus sign.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both tests are needed: "64k" parses as 64 without an error, and only the end pointer shows
    // that the "k" was left over.
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    out = v;
    return true;
}
// Splits at commas, trims spaces (not tabs) around each item and drops items that are then empty:
// "a, b,," gives "a" and "b". An empty text gives an empty list, which still replaces a field's
// default entries and makes an optional list count as set.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop also runs with start equal to the size, as after a trailing comma; substr allows
    // that position and the empty item is dropped. Setting comma to the size for the last item
    // pushes start past the end, which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
        if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
        start = comma + 1;
    }
    return out;
}
// The password of a file that no one but its owner may read; empty when fine, else why not.
std::string readSecretFile(const std::string& path, std::string& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "cannot read " + path;
    // Any group or other bit refuses the file, write and execute bits included: modes 0600 and
    // 0400 pass, 0640 does not. stat follows symbolic links, so the mode tested is the target's.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) return path + " may be read by others (chmod 600 it)";
    std::ifstream in(path);
    // Only the first line is the password. A file with no bytes at all makes getline fail and is
    // reported as unreadable, while an empty first line is accepted as an empty password.
    if (!in || !std::getline(in, out)) return "cannot read " + path;
    // getline removes the newline but leaves the carriage return of a file with Windows line ends,
    // which would otherwise become part of the password.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return {};
}

// smtp:// or smtps:// with a host, the account kept apart (a URL is easily logged or shown).
std::string smtpUrlProblem(const std::string& url) {
    // No URL is a valid choice: mails then stay in the outbox.
    if (url.empty()) return {};
    size_t scheme = url.find("://");
    // A URL without "://" gets an empty scheme and is refused by the next test, so the substr at
    // scheme + 3 is reached only when the separator was found. The comparison is case-sensitive.
    std::string s = scheme == std::string::npos ? "" : url.substr(0, scheme);
    if (s != "smtp" && s != "smtps") return "use smtp://HOST:PORT or smtps://HOST:PORT";
    std::string rest = url.substr(scheme + 3);
    std::string authority = rest.substr(0, rest.find('/'));
    if (authority.find('@') != std::string::npos)
        return "put the account in Backend.SmtpUser and Backend.SmtpPasswordFile, not in the URL";
    if (authority.empty() || authority[0] == ':') return "the URL names no host";
    return {};
}

// Accepts exactly these four spellings; "True" or "yes" fails and leaves `out` as it was. The
// comma operator does the assignment and then yields true as the result.
bool parseBool(const std::string& text, bool& out) {
    if (text == "true" || text == "1") return out = true, true;
    if (text == "false" || text == "0") return out = false, true;
    return false;
}
}  // namespace

// Fields are written as the loop goes, and a range test such as `threads >= 0` reads the field
// after it was set. When an error text is returned, earlier settings and possibly the refused
// value are therefore already in place, so the object should not be used as a working
// configuration.
std::string ServerConfig::apply(const std::map<std::string, std::string>& settings,
                                std::vector<std::string>* unknown) {
    const std::string prefix = "Backend.";
    for (auto& [fullKey, value] : settings) {
        // Keys without the prefix belong to someone else: they are skipped and not listed in
        // `unknown` either.
        if (fullKey.rfind(prefix, 0) != 0) continue;
        std::string key = fullKey.substr(prefix.size());
        // Stays true for settings stored as plain text and for unknown keys, so neither can cause
        // the error after the chain.
        bool ok = true;
        // The first matching branch takes the key. A new setting needs a branch here, with its
        // range test after parseNumber, or it ends up in `unknown`. LocalGeo is matched by prefix
        // instead, and substr(9) drops "LocalGeo.": "LocalGeo.city" sets the entry "city" and
        // leaves the other defaults alone.
        if (key == "PasswordOpsLimit")
            ok = parseNumber(value, passwordOpsLimit);
        else if (key == "PasswordMemLimit")
            ok = parseNumber(value, passwordMemLimit);
        else if (key == "PasswordHashesAtOnce")
            ok = parseNumber(value, passwordHashesAtOnce);
        else if (key == "IdTokenSeconds")
            ok = parseNumber(value, idTokenSeconds);
        else if (key == "RefreshTokenSeconds")
            ok = parseNumber(value, refreshTokenSeconds);
        else if (key == "RecentSignInSeconds")
            ok = parseNumber(value, recentSignInSeconds);
        else if (key == "ActionCodeSeconds")
            ok = parseNumber(value, actionCodeSeconds);
        else if (key == "RefreshGraceSeconds")
            ok = parseNumber(value, refreshGraceSeconds);
        else if (key == "SignInFreeFailures")
            ok = parseNumber(value, signInFreeFailures);
        else if (key == "SignInFirstDelaySeconds")
            ok = parseNumber(value, signInFirstDelaySeconds);
        else if (key == "SignInMaxDelaySeconds")
            ok = parseNumber(value, signInMaxDelaySeconds);
        else if (key == "SignInMaxFailuresPerAccount")
            ok = parseNumber(value, signInMaxFailuresPerAccount);
        else if (key == "SignInMaxFailuresPerAddress")
            ok = parseNumber(value, signInMaxFailuresPerAddress);
        else if (key == "SignInFailureWindowSeconds")
            ok = parseNumber(value, signInFailureWindowSeconds);
        else if (key == "SignUpsPerAddressPerHour")
            ok = parseNumber(value, signUpsPerAddressPerHour) && signUpsPerAddressPerHour >= 0;
        else if (key == "MailsPerAccountPerHour")
            ok = parseNumber(value, mailsPerAccountPerHour);
        else if (key == "MailsPerAddressPerHour")
            ok = parseNumber(value, mailsPerAddressPerHour);
        else if (key == "FormMaxRowBytes")
            ok = parseNumber(value, formMaxRowBytes);
        else if (key == "FormPostsPerAddressPerMinute")
            ok = parseNumber(value, formPostsPerAddressPerMinute);
        else if (key == "FormQuotaBytes")
            ok = parseNumber(value, formQuotaBytes);
        else if (key == "ConfigFetchesPerDevice")
            ok = parseNumber(value, configFetchesPerDevice);
        else if (key == "ConfigFetchWindowSeconds")
            ok = parseNumber(value, configFetchWindowSeconds) && configFetchWindowSeconds > 0;
        else if (key == "MessagingPollMillis")
            ok = parseNumber(value, messagingPollMillis) && messagingPollMillis > 0;
        else if (key == "MessagingHeartbeatSeconds")
            ok = parseNumber(value, messagingHeartbeatSeconds) && messagingHeartbeatSeconds > 0;
        else if (key == "MessageKeepSeconds")
            ok = parseNumber(value, messageKeepSeconds) && messageKeepSeconds > 0;
        else if (key == "MessagingRegistrationsPerAddressPerHour")
            ok = parseNumber(value, messagingRegistrationsPerAddressPerHour);
        else if (key == "GamesPlayersPerAddressPerHour")
            ok = parseNumber(value, gamesPlayersPerAddressPerHour);
        else if (key == "GamesWritesPerAddressPerMinute")
            ok = parseNumber(value, gamesWritesPerAddressPerMinute);
        else if (key == "AdRequestsPerAddressPerMinute")
            ok = parseNumber(value, adRequestsPerAddressPerMinute);
        else if (key == "AdEventsPerAddressPerMinute")
            ok = parseNumber(value, adEventsPerAddressPerMinute);
        else if (key == "MessagingTopicChangesPerAddressPerMinute")
            ok = parseNumber(value, messagingTopicChangesPerAddressPerMinute);
        else if (key == "AdRecordsKeepSeconds")
            ok = parseNumber(value, adRecordsKeepSeconds) && adRecordsKeepSeconds > 0;
        else if (key == "MessagingTopicsPerDevice")
            ok = parseNumber(value, messagingTopicsPerDevice) && messagingTopicsPerDevice > 0;
        else if (key == "HousekeepingSeconds")
            ok = parseNumber(value, housekeepingSeconds);
        else if (key == "OutboxKeepSeconds")
            ok = parseNumber(value, outboxKeepSeconds);
        else if (key == "OutboxTextSeconds")
            ok = parseNumber(value, outboxTextSeconds) && outboxTextSeconds > 0;
        else if (key == "MaxBodyBytes")
            ok = parseNumber(value, maxBodyBytes);
        else if (key == "MaxJsonDepth")
            ok = parseNumber(value, maxJsonDepth);
        else if (key == "MaxNodeBytes")
            ok = parseNumber(value, maxNodeBytes);
        else if (key == "MaxDocumentNodes")
            ok = parseNumber(value, maxDocumentNodes);
        else if (key == "MaxSegmentBytes")
            ok = parseNumber(value, maxSegmentBytes);
        else if (key == "MaxPathSegments")
            ok = parseNumber(value, maxPathSegments);
        else if (key == "ConfigFetchesPerMinute")
            ok = parseNumber(value, configFetchesPerMinute);
        else if (key == "GeoDatabase")
            geoDatabase = value;
        else if (key == "GeoDatabaseV6")
            geoDatabaseV6 = value;
        else if (key.rfind("LocalGeo.", 0) == 0)
            localGeo[key.substr(9)] = value;
        else if (key == "TrustForwardedFor")
            ok = parseBool(value, trustForwardedFor);
        else if (key == "TokenKey")
            tokenKey = value;
        else if (key == "FullSync")
            ok = parseBool(value, fullSync);
        else if (key == "SmtpUrl")
            smtpUrl = value;
        else if (key == "SmtpFrom")
            smtpFrom = value;
        else if (key == "SmtpUser")
            smtpUser = value;
        else if (key == "SmtpPassword")
            smtpPassword = value;
        else if (key == "SmtpPasswordFile") {
            // The map is sorted, so SmtpPassword is handled before SmtpPasswordFile and the file's
            // password wins when both are given. The return is made here to pass on the precise
            // reason instead of the general text below.
            std::string why = readSecretFile(value, smtpPassword);
            if (!why.empty()) return "setting " + fullKey + ": " + why;
        } else if (key == "SmtpCaFile")
            smtpCaFile = value;
        else if (key == "SmtpRetrySeconds")
            ok = parseNumber(value, smtpRetrySeconds) && smtpRetrySeconds > 0;
        else if (key == "SmtpMaxRetrySeconds")
            ok = parseNumber(value, smtpMaxRetrySeconds) && smtpMaxRetrySeconds > 0;
        else if (key == "SmtpGiveUpSeconds")
            ok = parseNumber(value, smtpGiveUpSeconds) && smtpGiveUpSeconds > 0;
        else if (key == "OutboxPollMillis")
            ok = parseNumber(value, outboxPollMillis) && outboxPollMillis > 0;
        else if (key == "PublicUrl")
            publicUrl = value;
        else if (key == "GoogleIssuer")
            googleIssuer = value;
        else if (key == "GoogleClientIds")
            googleClientIds = splitList(value);
        else if (key == "GoogleTrustedAudiences")
            googleTrustedAudiences = splitList(value);
        else if (key == "GoogleJwksUrl")
            googleJwksUrl = value;
        else if (key == "JwksMinRefreshSeconds")
            ok = parseNumber(value, jwksMinRefreshSeconds) && jwksMinRefreshSeconds >= 0;
        else if (key == "DevIdentityProvider") {
            // The field is an optional, and parseBool needs a plain bool to write to. It is
            // assigned only on success, which keeps "unset" distinct from an explicit false.
            bool on = false;
            ok = parseBool(value, on);
            if (ok) devIdentityProvider = on;
        } else if (key == "DevIdpClients")
            devIdpClients = splitList(value);
        else if (key == "DevIdpCodeSeconds")
            ok = parseNumber(value, devIdpCodeSeconds) && devIdpCodeSeconds > 0;
        else if (key == "DevIdpRefreshSeconds")
            ok = parseNumber(value, devIdpRefreshSeconds) && devIdpRefreshSeconds > 0;
        else if (key == "PhoneCodeSeconds")
            ok = parseNumber(value, phoneCodeSeconds) && phoneCodeSeconds > 0;
        else if (key == "PhoneCodeTries")
            ok = parseNumber(value, phoneCodeTries) && phoneCodeTries > 0;
        else if (key == "SmsPerNumberPerHour")
            ok = parseNumber(value, smsPerNumberPerHour) && smsPerNumberPerHour > 0;
        else if (key == "SmsPerAddressPerHour")
            ok = parseNumber(value, smsPerAddressPerHour) && smsPerAddressPerHour > 0;
        else if (key == "SmsGatewayUrl")
            smsGatewayUrl = value;
        else if (key == "SmsGatewaySecret")
            smsGatewaySecret = value;
        else if (key == "Threads")
            ok = parseNumber(value, threads) && threads >= 0;
        else if (key == "NetworkThreads")
            ok = parseNumber(value, networkThreads) && networkThreads >= 0;
        else if (key == "KeepAliveSeconds")
            ok = parseNumber(value, keepAliveSeconds) && keepAliveSeconds > 0;
        else if (key == "HeadSeconds")
            ok = parseNumber(value, headSeconds) && headSeconds > 0;
        else if (key == "BodySeconds")
            ok = parseNumber(value, bodySeconds) && bodySeconds > 0;
        else if (key == "WriteSeconds")
            ok = parseNumber(value, writeSeconds) && writeSeconds > 0;
        else if (key == "MaxHeaderCount")
            ok = parseNumber(value, maxHeaderCount) && maxHeaderCount > 0;
        else if (key == "MaxHeaderBytes")
            ok = parseNumber(value, maxHeaderBytes) && maxHeaderBytes >= 256;
        else if (key == "MaxUriBytes")
            ok = parseNumber(value, maxUriBytes) && maxUriBytes >= 16;
        else if (key == "MaxConnectionsPerAddress")
            ok = parseNumber(value, maxConnectionsPerAddress) && maxConnectionsPerAddress > 0;
        else if (key == "MaxConnections")
            ok = parseNumber(value, maxConnections) && maxConnections > 0;
        else if (key == "UnlimitedAddresses")
            unlimitedAddresses = splitList(value);
        else if (key == "TrustedProxies")
            trustedProxies = splitList(value);
        else if (key == "TlsCertificate")
            tlsCertificate = value;
        else if (key == "TlsKey")
            tlsKey = value;
        else if (key == "AdFill")
            adFill = value;
        else if (key == "AdWatchSeconds")
            ok = parseNumber(value, adWatchSeconds) && adWatchSeconds >= 1 && adWatchSeconds <= 600;
        else if (key == "AdCreativesDir")
            adCreativesDir = value;
        else if (key == "WebRoot")
            webRoot = value;
        else if (key == "ConfigSeed")
            configSeedFile = value;
        else if (key == "MetricsAddresses")
            metricsAddresses = splitList(value);
        else if (key == "MetricsToken")
            metricsToken = value;
        else if (key == "AccessLog")
            accessLog = value;
        else if (key == "StoreReaders")
            ok = parseNumber(value, storeReaders);
        else if (unknown)
            unknown->push_back(fullKey);
        // Covers both text that does not parse and numbers out of range: Threads=-1 parses as an
        // int, fails its range test and gives "setting Backend.Threads: not a valid value".
        if (!ok) return "setting " + fullKey + ": not a valid value";
    }
    // Rules over several fields wait until the loop is done, since the keys arrive one at a time
    // in sorted order. The two comparisons differ exactly when one of the pair is set without the
    // other.
    if (tlsCertificate.empty() != tlsKey.empty())
        return "settings Backend.TlsCertificate and Backend.TlsKey go together";
    // Tests the field and not the setting, so a URL that was put into the struct before apply() is
    // checked too.
    if (std::string why = smtpUrlProblem(smtpUrl); !why.empty())
        return "setting Backend.SmtpUrl: " + why;
    // In mail headers and SMTP commands a line break ends the line and angle brackets enclose an
    // address, so any of these characters in the values could change the meaning of what is sent.
    for (const std::string* header : {&smtpFrom, &smtpUser})
        if (header->find_first_of("\r\n<>") != std::string::npos)
            return "settings Backend.SmtpFrom and Backend.SmtpUser are one line without < or >";
    // A depth of zero or less is raised to 1 silently, where other settings with a lower bound
    // return an error.
    if (maxJsonDepth < 1) maxJsonDepth = 1;
    return {};
}

}  // namespace quillo::server
