// Presses on anchored, stacked, hidden and transformed widgets.
#include "UiFixture.h"

using namespace qe;
using uitest::PressCounter;

namespace {

// A game-view size in screen pixels, not canvas units; it is the parameter the anchored test runs
// with.
struct View {
    int w, h;
};

class AnchoredHit : public uitest::UiTest, public ::testing::WithParamInterface<View> {};

TEST_P(AnchoredHit, ButtonsStayOnTheirEdgesAndKeepTheirPressesFromTheGame) {
    Screen::set(GetParam().w, GetParam().h);
    PressCounter* game = nullptr;
    build([&](Scene& s) {
        game = &s.create("game").addComponent<PressCounter>();
        // With anchor and pivot both at the top-right, the box runs from 220 to 20 units left of
        // the canvas edge and from 120 to 20 below its top, so its centre is 120 in and 70 down.
        widget<Button>(s, "topRight", {1, 1}, {-20, -20}, {200, 100}).bind(*game, "poke");
        // Adding 100 here, against 1 for each poke, lets the single clicks total tell which button
        // ran: 102 is two pokes and one press of this one.
        widget<Button>(s, "bottomLeft", {0, 0}, {20, 20}, {200, 100}).onClick = [&] {
            game->clicks += 100;
        };
    });
    // Read after the view is set, because the canvas grows with the view's shape; the taps below
    // are measured from its far edges.
    Vec2 canvas = Canvas::size();
    EXPECT_GE(canvas.x, 720 - 0.01f);
    EXPECT_GE(canvas.y, 1280 - 0.01f);
    // Near the actual top-right corner of the view, whatever its size.
    tap({float(Screen::width()) - Canvas::scale() * 30,
         float(Screen::height()) - Canvas::scale() * 30});
    EXPECT_EQ(game->clicks, 1);
    tapCanvas({canvas.x - 120, canvas.y - 70});  // the centre
    EXPECT_EQ(game->clicks, 2);
    // The left edge is 220 from the canvas edge, so 225 misses by 5 units and the press goes to
    // the game.
    tapCanvas({canvas.x - 225, canvas.y - 70});  // just left of it
    EXPECT_EQ(game->clicks, 2);
    tapCanvas({120, 70});
    EXPECT_EQ(game->clicks, 102);
    tapCanvas({120, 125});  // just above it
    EXPECT_EQ(game->clicks, 102);
    // Only the two presses beside the buttons reached the game.
    EXPECT_EQ(game->presses, 2);
}

// The views cover the reference size, a taller one, a wider one and a half-size one. The 30-unit
// inset of the first tap is 45 pixels at 1080x2340 and 15 at 360x640.
INSTANTIATE_TEST_SUITE_P(Views, AnchoredHit,
                         ::testing::Values(View{720, 1280}, View{1080, 2340}, View{960, 1280},
                                           View{360, 640}));

using HitTest = uitest::UiTest;

TEST_F(HitTest, TopmostTakesThePressAndBackdropsShieldWhatIsBelow) {
    int under = 0, over = 0;
    Panel* shield = nullptr;
    build([&](Scene& s) {
        widget<Button>(s, "under", {0.5f, 0.5f}, {0, 0}, {300, 100}).onClick = [&] { ++under; };
        auto& top = widget<Button>(s, "over", {0.5f, 0.5f}, {100, 0}, {300, 100});
        top.onClick = [&] { ++over; };
        // Rests on the bottom edge and reaches up to 500, below the centre of a canvas at least
        // 1280 high, so the first taps miss it until it is resized.
        shield = &widget<Panel>(s, "shield", {0.5f, 0}, {0, 0}, {720, 500});
    });
    Vec2 c = Canvas::size() / 2;
    tapCanvas(c);  // both buttons are here; the later one is on top
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 0);
    // The lower button covers 150 either side of the centre, while the upper one starts 50 left of
    // it; 120 left is on the lower one alone.
    tapCanvas({c.x - 120, c.y});  // only the lower one
    EXPECT_EQ(under, 1);

    // A clear panel lets presses through; a visible backdrop does not.
    find("shield")->getComponent<Panel>()->rect.size = {720, 1280};
    tapCanvas(c);
    EXPECT_EQ(over, 2);
    // Only the colour changes between this tap and the last, so the alpha alone decides whether
    // the panel stops the press.
    shield->color = Color::rgb(0, 0, 0, 150);
    tapCanvas(c);
    EXPECT_EQ(over, 2);
    // Order lifts a widget above later siblings.
    find("over")->getComponent<Button>()->order = 10;
    tapCanvas(c);
    EXPECT_EQ(over, 3);
}

// What the game's pointer queries see of one press, frame by frame.
struct GameView : qe::ComponentT<GameView> {
    static constexpr const char* kTypeName = "GameView";
    int down = 0, held = 0, up = 0;
    void update() override {
        // The queries add 0 or 1, so each field is the number of updates in which that query was
        // true.
        down += Input::getMouseButtonDown(0);
        held += Input::getMouseButton(0);
        up += Input::getMouseButtonUp(0);
    }
};

TEST_F(HitTest, APressOnAWidgetNeverReachesTheGameBeneath) {
    GameView* game = nullptr;
    Button* closer = nullptr;
    build([&](Scene& s) {
        game = &s.create("game").addComponent<GameView>();
        widget<Button>(s, "button", {0.5f, 0.5f}, {0, 300}, {300, 100});
        widget<Panel>(s, "backdrop", {0.5f, 0.5f}, {0, 0}, {300, 100}).color =
            Color::rgb(0, 0, 0, 150);
        widget<Panel>(s, "clear", {0.5f, 0.5f}, {0, -300}, {300, 100});
        widget<Button>(s, "hiddenButton", {0.5f, 0.5f}, {0, -500}, {300, 100})
            .object()
            .setActive(false);
        // An overlay's close button: it goes with the tap that presses it.
        auto& overlay = widget<Panel>(s, "overlay", {0.5f, 0.5f}, {300, 500}, {100, 100});
        overlay.color = Color::rgb(0, 0, 0, 255);
        closer = &widget<Button>(s, "close", {0.5f, 0.5f}, {0, 0}, {60, 60}, &overlay.object());
        // Runs within the tap's own frame, so the widget that took the press is hidden by the time
        // the frame ends; the game must still see neither the down nor the up.
        closer->onClick = [&] { overlay.object().setActive(false); };
    });
    Vec2 c = Canvas::size() / 2;
    struct Case {
        const char* what;
        Vec2 at;
        bool reachesGame;
        bool goesWithTheTap = false;
    } cases[] = {
        {"a button", {c.x, c.y + 300}, false},
        {"a visible backdrop", c, false},
        {"a clear panel", {c.x, c.y - 300}, true},
        {"a hidden button", {c.x, c.y - 500}, true},
        {"nothing", {60, 60}, true},
        {"an overlay's close button, which hides the overlay", {c.x + 300, c.y + 500}, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cases share one scene and one GameView, so the counts start again from zero for each
        // part.
        game->down = game->held = game->up = 0;
        // A quick tap, down and up in one frame…
        tapCanvas(k.at);
        EXPECT_EQ(game->down, k.reachesGame);
        EXPECT_EQ(game->up, k.reachesGame);
        // The overlay is now hidden, so a second press at the same place would find no widget and
        // rightly reach the game.
        if (k.goesWithTheTap) continue;
        // …and a press held over a few frames.
        game->down = game->held = game->up = 0;
        // Down is queued before the first frame and up before the third, so a press that reaches
        // the game is held for two updates. The fourth frame shows that neither edge is reported
        // twice.
        Input::queuePointerDown(px(k.at));
        engine.frame();
        engine.frame();
        Input::queuePointerUp(px(k.at));
        engine.frame();
        engine.frame();
        EXPECT_EQ(game->down, k.reachesGame);
        EXPECT_EQ(game->held, k.reachesGame ? 2 : 0);
        EXPECT_EQ(game->up, k.reachesGame);
    }
    // Only the parent was deactivated, so this checks both that the click ran and that hiding the
    // overlay hides its child.
    EXPECT_FALSE(closer->object().activeInHierarchy());
}

TEST_F(HitTest, ActsOnlyWhenPressAndReleaseLandOnTheSameButton) {
    int clicks = 0;
    Button* b = nullptr;
    build([&](Scene& s) {
        b = &widget<Button>(s, "b", {0.5f, 0.5f}, {0, 0}, {300, 100});
        b->onClick = [&] { ++clicks; };
    });
    Vec2 c = Canvas::size() / 2;
    Input::queuePointerDown(px(c));
    engine.frame();
    EXPECT_TRUE(b->pressed);
    // The button reaches 50 above the centre, so 300 above is well off it.
    Input::queuePointerMove(px({c.x, c.y + 300}));
    engine.frame();
    EXPECT_FALSE(b->pressed);  // dragged off: the button pops up
    Input::queuePointerUp(px({c.x, c.y + 300}));
    engine.frame();
    EXPECT_EQ(clicks, 0);

    Input::queuePointerDown(px(c));
    engine.frame();
    // The release need not be at the press point: 100 to the side is within the half width of 150.
    Input::queuePointerUp(px({c.x + 100, c.y}));  // still on it
    engine.frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->pressed);
}

TEST_F(HitTest, HiddenOrDisabledButtonsTakeNoPressesAndCannotBeFound) {
    PressCounter* game = nullptr;
    build([&](Scene& s) {
        game = &s.create("game").addComponent<PressCounter>();
        Object& group = s.create("group");
        widget<Button>(s, "b", {0.5f, 0.5f}, {0, 0}, {300, 100}, &group).bind(*game, "poke");
    });
    Vec2 c = Canvas::size() / 2;
    Button* b = find("b")->getComponent<Button>();
    // The lookup key is the component's kTypeName, a dot and the operation's name, as formed by
    // bind.
    EXPECT_EQ(ui::findButtonByBinding("PressCounter.poke"), b);
    EXPECT_EQ(ui::findButtonByBinding("PressCounter.other"), nullptr);

    // Three ways to switch the button off are tried in turn: not interactable, inactive parent,
    // disabled component. Each is undone before the next, so none can hide a failure of another.
    b->interactable = false;
    tapCanvas(c);
    EXPECT_EQ(ui::findButtonByBinding("PressCounter.poke"), nullptr);
    b->interactable = true;
    Object* group = find("group");
    group->setActive(false);
    tapCanvas(c);
    EXPECT_EQ(ui::findButtonByBinding("PressCounter.poke"), nullptr);
    group->setActive(true);
    b->setEnabled(false);
    tapCanvas(c);
    EXPECT_EQ(game->clicks, 0);
    b->setEnabled(true);
    // Shows that the same tap does work once everything is restored, so the zero above was not
    // just a miss.
    tapCanvas(c);
    EXPECT_EQ(game->clicks, 1);
}

TEST_F(HitTest, PicturesOnAButtonPassThePressToIt) {
    int clicks = 0;
    build([&](Scene& s) {
        auto& b = widget<Button>(s, "b", {0.5f, 0.5f}, {0, 0}, {300, 100});
        b.onClick = [&] { ++clicks; };
        // Both children lie over the tap point, and the caption covers the whole button, so the
        // press has to get past them.
        widget<Image>(s, "icon", {0.5f, 0.5f}, {0, 0}, {80, 80}, &b.object());
        widget<Label>(s, "caption", {0.5f, 0.5f}, {0, 0}, {300, 100}, &b.object()).text = "OK";
    });
    tapCanvas(Canvas::size() / 2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(HitTest, ScaledAndMovedGroupsAreHitWhereTheyAreDrawn) {
    int clicks = 0;
    build([&](Scene& s) {
        auto& panel = widget<Panel>(s, "panel", {0.5f, 0.5f}, {0, 0}, {600, 600});
        // Anchored to the panel's corner, 300 from the centre, the button spans 200 to 300 on both
        // axes.
        auto& b = widget<Button>(s, "b", {1, 1}, {0, 0}, {100, 100}, &panel.object());
        b.onClick = [&] { ++clicks; };
    });
    Vec2 c = Canvas::size() / 2;
    // Unscaled, the button fills the panel's top-right corner: 250..300 from the centre.
    tapCanvas({c.x + 270, c.y + 270});
    EXPECT_EQ(clicks, 1);
    // Half size about the panel's centre: the corner is now 125..150 from it.
    find("panel")->setLocalScale({0.5f, 0.5f});
    // The panel now ends 150 from the centre, so the old spot hits nothing.
    tapCanvas({c.x + 270, c.y + 270});
    EXPECT_EQ(clicks, 1);
    tapCanvas({c.x + 135, c.y + 135});
    EXPECT_EQ(clicks, 2);
    // The object's local position moves the group in reference pixels.
    find("panel")->setLocalPosition({-100, 0, 0});
    // The button moved left by the full 100, from 135 to 35. Were the move halved by the scale, it
    // would span 50 to 100 across and this tap would miss.
    tapCanvas({c.x + 35, c.y + 135});
    EXPECT_EQ(clicks, 3);
}

TEST_F(HitTest, TogglesFlipOnATap) {
    std::vector<bool> seen;
    Toggle* t = nullptr;
    build([&](Scene& s) {
        t = &widget<Toggle>(s, "t", {0.5f, 0.5f}, {0, 0}, {300, 80});
        t->onValueChanged = [&](bool on) { seen.push_back(on); };
    });
    tapCanvas(Canvas::size() / 2);
    tapCanvas(Canvas::size() / 2);
    // The first value is true because the toggle starts off, and the callback gets the new state.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    t->interactable = false;
    tapCanvas(Canvas::size() / 2);
    EXPECT_EQ(seen.size(), 2u);
}

using CanvasSize = uitest::UiTest;

TEST_F(CanvasSize, GrowsInTheDirectionTheViewIsLonger) {
    // The expected scale is the smaller of w/720 and h/1280, and the size is the view divided by
    // it. For 1080x2340 that is min(1.5, 1.83) = 1.5, giving 720x1560.
    struct Case {
        int w, h;
        Vec2 size;
        float scale;
    } cases[] = {
        {720, 1280, {720, 1280}, 1},   {1080, 2340, {720, 1560}, 1.5f}, {960, 1280, {960, 1280}, 1},
        {1440, 1280, {1440, 1280}, 1}, {360, 640, {720, 1280}, 0.5f},
    };
    for (const Case& c : cases) {
        // No scene is built and no frame runs: the canvas must follow the screen size at once.
        Screen::set(c.w, c.h);
        EXPECT_NEAR(Canvas::scale(), c.scale, 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(Canvas::size().x, c.size.x, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(Canvas::size().y, c.size.y, 0.01f) << c.w << "x" << c.h;
    }
}

}  // namespace
