/*
 * Holds the process-wide application state: the installed browser opener, a capped list of
 * addresses and the quit flag. openURL() filters by scheme, records the address and then hands it
 * to the opener if there is one. Quitting only sets a flag for others to poll.
 */
#include "platform/system/Application.h"

#include <cctype>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Settings.h"
#include "engine/core/Version.h"
#include "platform/web/Web.h"

namespace qe {
namespace {

struct State {
    std::function<bool(const std::string&)> opener;
    std::vector<std::string> opened;
    bool quit = false;
};

State& state() {
    static State s;
    return s;
}

bool webAddress(const std::string& url) {
    auto starts = [&](const char* scheme) {
        std::string s = scheme;
        if (url.size() <= s.size()) return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// A reset replaces the whole state, so the opener is dropped too and has to be installed again.
[[maybe_unused]] const bool kReset =
    ProcessState::onReset(ResetStage::Services, "application", [] { state() = State{}; });
[[maybe_unused]] const bool kKeys = Settings::declare({"AppVersion"});

}  // namespace

std::string Application::version() {
    return Settings::text("AppVersion", kVersion);
}

bool Application::openURL(const std::string& url) {
    if (!webAddress(url)) {
        Log::warning("not opened: only http and https addresses are opened (" +
                     Web::redactUrl(url) + ")");
        return false;
    }
    auto& s = state();
    // Recorded before the opener runs, so an address it fails to open is still listed. Past 64
    // entries the oldest is dropped.
    s.opened.push_back(url);
    if (s.opened.size() > 64) s.opened.erase(s.opened.begin());
    if (s.opener && !s.opener(url)) {
        Log::warning("the system browser did not open " + Web::redactUrl(url));
        return false;
    }
    return true;
}

void Application::setOpener(std::function<bool(const std::string&)> opener) {
    state().opener = std::move(opener);
}

std::vector<std::string> Application::takeOpened() {
    return std::exchange(state().opened, {});
}

void Application::quit() {
    state().quit = true;
}

bool Application::quitRequested() {
    return state().quit;
}

}  // namespace qe
