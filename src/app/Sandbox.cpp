/*
 * Sets up a ball between a floor and two walls, with widgets wired to one component that holds the
 * scene's state. Taps and the space key reach the ball in update(), collisions are counted as they
 * begin, and the name input and toggle write back through callbacks. describe() publishes the
 * state and the reset operation by name.
 */
#include "app/Sandbox.h"

#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/RigidBody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Shape.h"
#include "engine/ui/Widget.h"
#include "scenes/Kit.h"

namespace quillo::app {
namespace {

// Needs a RigidBody2D on the same object; buildSandbox() adds it before this component.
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
        // The reset button passes this same name, so the two have to change together.
        f.op("reset", [this] { reset(); });
    }
    void update() override {
        if (qe::Input::getMouseButtonDown(0) || qe::Input::getKeyDown(qe::Key::Space)) {
            auto* rb = getComponent<qe::RigidBody2D>();
            // Stopping the ball first gives every kick the same strength, however fast it was
            // falling.
            rb->setVelocity({0, 0});
            // Even counts kick right, odd ones left: the first tap (taps is 0) goes right, the
            // second left, which keeps the ball near the middle.
            rb->addImpulse({taps % 2 == 0 ? 2.f : -2.f, 6});
            ++taps;
        }
        if (label) label->text = "taps " + std::to_string(taps);
    }
    void onCollisionEnter(const qe::Contact&) override { ++bounces; }
    // Returns the ball to the place buildSandbox() gives it, at rest. The label needs no change
    // here, as update() rewrites it from taps.
    void reset() {
        taps = 0;
        object().setPosition({0, 2, 0});
        getComponent<qe::RigidBody2D>()->setVelocity({0, 0});
    }
};

// One size feeds both the collider and the drawn rectangle, so the ball bounces off what is seen.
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

    // The side walls are centred at 3.2 and 0.4 wide, so their inner faces lie at 3.0, where the
    // floor, 6 wide, ends.
    wall(s, "floor", {0, -5, 0}, {6, 0.4f});
    wall(s, "left", {-3.2f, 0, 0}, {0.4f, 10});
    wall(s, "right", {3.2f, 0, 0}, {0.4f, 10});

    qe::Object& ballObj = s.create("ball");
    ballObj.tag = "ball";
    ballObj.setPosition({0, 2, 0});
    ballObj.addComponent<qe::RigidBody2D>();
    auto& col = ballObj.addComponent<qe::CircleCollider2D>();
    // Keep equal to look.radius below, or the ball will seem to sink into walls or stop short of
    // them.
    col.radius = 0.35f;
    col.bounciness = 0.4f;
    auto& look = ballObj.addComponent<qe::ShapeRenderer>();
    look.kind = qe::ShapeKind::Circle;
    look.radius = 0.35f;
    look.color = qe::Color::rgb(255, 160, 40);
    auto& ball = ballObj.addComponent<SandboxBall>();

    namespace kit = scenes::kit;
    ball.label = kit::label(s, "tapsLabel", kit::top(0, 40, 600, 80), {.text = "taps 0"});
    kit::button(s, "resetButton", kit::bottom(0, 60, 320, 100), ball, "reset",
                {.caption = "RESET"});
    auto& input = kit::input(s, "nameInput", kit::top(0, 140, 460, 80), {.hint = "your name"});
    // The callbacks below keep this plain pointer, so the component has to live as long as they
    // can be called.
    auto* b = &ball;
    input.onEndEdit = [b](const std::string& t) { b->typed = t; };
    ball.nameInput = input;
    // Starts on to agree with the ball's initial sound = true.
    auto& toggle = kit::toggle(s, "soundToggle", kit::top(0, 240, 80, 80), {.on = true});
    toggle.onValueChanged = [b](bool on) { b->sound = on; };
    ball.soundToggle = toggle;

    // A hidden ball: what the driver finds by name must be active.
    qe::Object& spare = s.create("spareBall");
    spare.setPosition({2, 2, 0});
    spare.setActive(false);
}

}  // namespace quillo::app
