#pragma once
// The application as the game sees it: its version, opening an address in the system browser,
// and quitting. Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace qe {

class Application {
  public:
    // The app's version text: the setting AppVersion when configured, else the build's project
    // version.
    static std::string version();

    // Opens an http or https address in the system browser. Other schemes are refused (the
    // address may come from remote configuration or a campaign). Returns whether it was handed
    // on. Without an opener installed (headless runs) it is only recorded.
    static bool openURL(const std::string& url);
    // The system's opener; the app installs one when it has a window.
    static void setOpener(std::function<bool(const std::string&)> opener);
    // Addresses handed on since the last call (the automation driver's view).
    static std::vector<std::string> takeOpened();

    // Asks the app to end after the current frame.
    static void quit();
    static bool quitRequested();
};

}  // namespace qe
