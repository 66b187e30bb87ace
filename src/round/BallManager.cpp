#include "round/BallManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"
#include "kernel/PrefKeys.h"
#include "platform/ads/Ads.h"

namespace quillo::round {

void BallManager::describe(qe::Fields& f) {
    f.field("balls", balls);
    f.field("ball", ball);
    f.field("r", r);
    f.field("vpower", vpower);
}

void BallManager::awake() {
    balls = qe::Templates::loadAll("balls");
    for (const auto& b : balls) qe::Log::info(b ? b->name : std::string("(missing skin)"));
    if (balls.empty()) {
        qe::Log::error("no ball skins");
        return;
    }
    int index = kernel::prefInt(kernel::pref::Ball, 0);
    // A stale choice (a skin removed from the game) must not leave the round without a ball.
    if (index < 0 || index >= int(balls.size()) || !balls[size_t(index)]) {
        qe::Log::warning("ball skin " + std::to_string(index) + " not found, using the first");
        index = 0;
    }
    qe::Object& b = qe::instantiate(balls[size_t(index)], {-1, 3.5f, 0});
    b.name = "ball";
    ball = qe::ObjRef(b);
    vpower = {3.5f, 6};
    r = qe::Ref<qe::RigidBody2D>(b.getComponent<qe::RigidBody2D>());
}

void BallManager::update() {
    if (!r) return;
    // Nothing under a full-screen ad kicks the ball, even once a revive has put it back beneath
    // the ad: presses on the ad are the UI's (Input), and the space key is held back here.
    if (quillo::adsdk::MobileAds::showingFullScreenAd()) return;
    if (qe::Input::getKeyDown(qe::Key::Space)) {
        r->setKinematic(false);
        kick();
    }
    if (qe::Input::getMouseButtonDown(0)) {
        r->setBodyType(qe::BodyType::Dynamic);
        kick();
    }
}

void BallManager::kick() {
    r->setVelocity({0, 0});
    r->addImpulse(vpower);
    vpower.x = vpower.x > 0 ? -2.f : 2.f;
    vpower.y = 6;
}

void BallManager::fixedUpdate() {
    if (!r) return;
    qe::Vec2 v = r->velocity();
    float len = v.length();
    if (len > kMaxSpeed) r->setVelocity(v * (kMaxSpeed / len));
}

void ball::describe(qe::Fields& f) {
    f.field("price", price);
    f.field("number", number);
    f.field("owned", owned);
    f.field("ads", ads);
    f.field("numberAds", numberAds);
    f.field("init", init);
    f.field("sound", sound);
}

void ball::start() {
    // Only the round has the bounce sound; elsewhere (the shop) the skin stays silent.
    if (qe::Object* o = qe::find("soundManager2"))
        sound = qe::Ref<qe::AudioSource>(o->getComponent<qe::AudioSource>());
}

void ball::onCollisionEnter(const qe::Contact&) {
    if (sound) sound->play();
}

}  // namespace quillo::round
