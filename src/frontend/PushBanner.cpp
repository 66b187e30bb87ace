#include "frontend/PushBanner.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "frontend/RemoteConfigHost.h"
#include "platform/backend/Messaging.h"
#include "platform/system/Application.h"

namespace quillo::frontend {

void logPushMessage(const backend::PushMessage& m) {
    qe::Log::info("Received a new message");
    qe::Log::info("from: " + m.from);
    if (!m.link.empty()) qe::Log::info("link: " + m.link);
    qe::Log::info("title: " + m.notification.title);
    qe::Log::info("body: " + m.notification.body);
    if (!m.notification.channelId.empty())
        qe::Log::info("notification channel: " + m.notification.channelId);
    for (auto& [k, v] : m.data) qe::Log::info("data: " + k + ": " + v);
}

void PushBanner::describe(qe::Fields& f) {
    f.field("banner", banner);
    f.field("title", title);
    f.field("body", body);
    f.field("showSeconds", showSeconds);
    f.field("link", link);
    f.field("waiting", waiting);
    f.op("Open", [this] { Open(); });
    f.op("Close", [this] { Close(); });
}

void PushBanner::awake() {
    if (banner) banner->setActive(false);
}

void PushBanner::start() {
    // The host hears the messages of its scene and hands them on; elsewhere the banner hears them.
    if (objectPtr() && object().scene() && object().scene()->findComponent<RemoteConfigHost>())
        return;
    handler_ = backend::Messaging::defaultInstance().addMessageReceived(
        [this, alive = weak_from_this()](const backend::PushMessage& m) {
            if (alive.expired()) return;
            logPushMessage(m);
            present(m);
        });
}

void PushBanner::onDestroy() {
    if (handler_) backend::Messaging::defaultInstance().removeMessageReceived(handler_);
    handler_ = 0;
}

void PushBanner::present(const backend::PushMessage& m) {
    // A message with nothing to read (data only) is for the game, not the player.
    if (m.notification.title.empty() && m.notification.body.empty()) return;
    queue_.push_back({m.notification.title, m.notification.body, m.link});
    waiting = int(queue_.size());
    if (!banner || !banner->activeSelf()) next();
}

void PushBanner::next() {
    if (queue_.empty()) {
        link.clear();
        if (banner) banner->setActive(false);
        return;
    }
    Shown s = std::move(queue_.front());
    queue_.pop_front();
    waiting = int(queue_.size());
    if (title) {
        title->text = s.title;
        title->object().setActive(!s.title.empty());
    }
    if (body) body->text = s.body;
    link = s.link;
    if (banner) banner->setActive(true);
    startRoutine(showFor(++turn_));
}

qe::Routine PushBanner::showFor(int turn) {
    co_await qe::WaitRealtime(showSeconds);
    if (turn == turn_) next();
}

void PushBanner::Open() {
    // Only web links open (Application refuses other schemes): the link is the sender's.
    if (!link.empty()) qe::Application::openURL(link);
    Close();
}

void PushBanner::Close() {
    ++turn_;  // the running wait no longer moves the queue on
    next();
}

}  // namespace quillo::frontend
