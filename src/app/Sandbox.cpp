#include "app/Sandbox.h"

#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/RigidBody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/Shape.h"
#include "platform/ui/Widget.h"

namespace quillo::app {
namespace {

class SandboxBall : public qe::ComponentT<SandboxBall> {
  public:
    static constexpr const char* kTypeName = "SandboxBall";
    int taps = 0;
    int bounces = 0;
    std::string typed;
    bool sound = true;
    qe::Ref<qe::Label> label;
    qe::Ref<qe::TextInput> nameInput;
    qe::Ref<qe::Toggle> soundToggle;

    void describe(qe::Fields& f) override {
        f.field("taps", taps);
        f.field("bounces", bounces);
        f.field("typed", typed);
        f.field("sound", sound);
        f.field("label", label);
        f.field("nameInput", nameInput);
        f.field("soundToggle", soundToggle);
        f.op("reset", [this] { reset(); });
    }
    void update() override {
        if (qe::Input::getMouseButtonDown(0) || qe::Input::getKeyDown(qe::Key::Space)) {
            auto* rb = getComponent<qe::RigidBody2D>();
            rb->setVelocity({0, 0});
            rb->addImpulse({taps % 2 == 0 ? 2.f : -2.f, 6});
            ++taps;
        }
        if (label) label->text = "taps " + std::to_string(taps);
    }
    void onCollisionEnter(const qe::Contact&) override { ++bounces; }
    void reset() {
        taps = 0;
        object().setPosition({0, 2, 0});
        getComponent<qe::RigidBody2D>()->setVelocity({0, 0});
    }
};

qe::Object& wall(qe::Scene& s, const char* name, qe::Vec3 at, qe::Vec2 size) {
    qe::Object& o = s.create(name);
    o.setPosition(at);
    o.addComponent<qe::BoxCollider2D>().size = size;
    auto& r = o.addComponent<qe::ShapeRenderer>();
    r.kind = qe::ShapeKind::Rect;
    r.size = size;
    r.color = qe::Color::rgb(90, 110, 200);
    return o;
}

}  // namespace

void buildSandbox(qe::Scene& s) {
    qe::Object& cam = s.create("Main Camera");
    cam.setPosition({0, 0, -10});
    cam.addComponent<qe::Camera>().orthographicSize = 6;

    wall(s, "floor", {0, -5, 0}, {6, 0.4f});
    wall(s, "left", {-3.2f, 0, 0}, {0.4f, 10});
    wall(s, "right", {3.2f, 0, 0}, {0.4f, 10});

    qe::Object& ballObj = s.create("ball");
    ballObj.tag = "ball";
    ballObj.setPosition({0, 2, 0});
    ballObj.addComponent<qe::RigidBody2D>();
    auto& col = ballObj.addComponent<qe::CircleCollider2D>();
    col.radius = 0.35f;
    col.bounciness = 0.4f;
    auto& look = ballObj.addComponent<qe::ShapeRenderer>();
    look.kind = qe::ShapeKind::Circle;
    look.radius = 0.35f;
    look.color = qe::Color::rgb(255, 160, 40);
    auto& ball = ballObj.addComponent<SandboxBall>();

    qe::Object& labelObj = s.create("tapsLabel");
    auto& label = labelObj.addComponent<qe::Label>();
    label.rect.anchor = {0.5f, 1};
    label.rect.pivot = {0.5f, 1};
    label.rect.pos = {0, -40};
    label.rect.size = {600, 80};
    label.text = "taps 0";
    ball.label = qe::Ref<qe::Label>(&label);

    qe::Object& buttonObj = s.create("resetButton");
    auto& button = buttonObj.addComponent<qe::Button>();
    button.rect.anchor = {0.5f, 0};
    button.rect.pivot = {0.5f, 0};
    button.rect.pos = {0, 60};
    button.rect.size = {320, 100};
    button.caption = "RESET";
    button.bind(ball, "reset");

    qe::Object& inputObj = s.create("nameInput");
    auto& input = inputObj.addComponent<qe::TextInput>();
    input.rect.anchor = {0.5f, 1};
    input.rect.pivot = {0.5f, 1};
    input.rect.pos = {0, -140};
    input.rect.size = {460, 80};
    input.placeholder = "your name";
    auto* b = &ball;
    input.onEndEdit = [b](const std::string& t) { b->typed = t; };
    ball.nameInput = qe::Ref<qe::TextInput>(&input);

    qe::Object& toggleObj = s.create("soundToggle");
    auto& toggle = toggleObj.addComponent<qe::Toggle>();
    toggle.rect.anchor = {0.5f, 1};
    toggle.rect.pivot = {0.5f, 1};
    toggle.rect.pos = {0, -240};
    toggle.rect.size = {80, 80};
    toggle.setIsOnWithoutNotify(true);
    toggle.onValueChanged = [b](bool on) { b->sound = on; };
    ball.soundToggle = qe::Ref<qe::Toggle>(&toggle);
}

}  // namespace quillo::app
