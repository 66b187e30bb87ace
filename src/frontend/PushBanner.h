#pragma once
// A push message received while the game runs, shown as a banner at the top of the screen: its
// title and body for a few seconds, a tap on it opens the message's link, its cross closes it.
// Messages that come while one shows wait their turn. In the scene of the RemoteConfigHost the
// host hears the messages (and logs them) and hands them to the banner; in the other scenes the
// banner hears and logs them itself, so no message goes unseen or unlogged.
#include <deque>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"

namespace quillo::backend {
struct PushMessage;
}

namespace quillo::frontend {

// The log lines of a received message: "Received a new message", then its fields.
void logPushMessage(const backend::PushMessage& m);

class PushBanner : public qe::ComponentT<PushBanner> {
  public:
    static constexpr const char* kTypeName = "PushBanner";

    qe::ObjRef banner;
    qe::Ref<qe::Label> title, body;
    float showSeconds = 6;  // unscaled: a paused round still sees it go
    std::string link;       // of the message on show
    int waiting = 0;        // messages after it

    void describe(qe::Fields& f) override;
    void awake() override;
    void start() override;
    void onDestroy() override;

    void present(const backend::PushMessage& m);
    // A tap on the banner: its link in the browser, and the banner goes.
    void Open();
    void Close();

  private:
    struct Shown {
        std::string title, body, link;
    };
    void next();
    qe::Routine showFor(int turn);
    std::deque<Shown> queue_;
    int turn_ = 0;
    int handler_ = 0;
};

}  // namespace quillo::frontend
