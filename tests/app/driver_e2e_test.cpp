// Drives the real `quillomar --headless --automation` binary through its JSON-lines protocol.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "common/GameProcess.h"
#include "common/Run.h"

using quillo_test::GameProcess;
using Json = GameProcess::Json;

namespace {

// An object's world position from the driver's tree.
Json positionOf(GameProcess& g, const std::string& name) {
    // Asks for a new tree on every call, so the position is the current one. With several objects
    // of one name, the first listed wins.
    Json tree = g.send({{"cmd", "tree"}});
    for (auto& o : tree["objects"])
        if (o["name"] == name) return o["position"];
    // A non-fatal failure, as gtest's fatal assertions cannot be used in a function that returns a
    // value. The zeros let the caller's indexing go on.
    ADD_FAILURE() << "no object " << name;
    return Json::array({0, 0, 0});
}

// Width and height from a PNG's header; {0, 0} when the file is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    // 24 bytes reach just past the size: 8 of signature, 4 of chunk length, 4 of "IHDR", then
    // width at 16 and height at 20. A shorter file fails the read and gives {0, 0}.
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || !std::equal(sig, sig + 8, h) || std::string(h + 12, h + 16) != "IHDR") return {0, 0};
    // PNG numbers are big-endian: 00 00 02 D0 is 2 * 256 + 208 = 720. Each byte is widened to
    // unsigned before the shift, since shifting a high byte by 24 could overflow a signed int.
    auto be = [&](int at) {
        return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 |
               uint32_t(h[at + 3]);
    };
    return {be(16), be(20)};
}

}  // namespace

// One long session in which later steps lean on earlier ones: the tap count, the label's text and
// the emptied log all carry over. In this file, commands expected to succeed go through send, and
// those expected to be refused through request or requestRaw.
TEST(DriverEndToEnd, DrivesTheSandboxAndQuitsCleanly) {
    GameProcess g({"--scene", "sandbox"});
    Json r = g.send({{"cmd", "scene"}});
    ASSERT_TRUE(r["ok"]);
    EXPECT_EQ(r["scene"], "sandbox");

    // The log holds what happened so far; each log request gives only the lines since the last.
    r = g.send({{"cmd", "log"}});
    bool loaded = false;
    for (auto& l : r["lines"])
        loaded |= l["level"] == "info" && l["text"] == "scene loaded: sandbox";
    EXPECT_TRUE(loaded) << r.dump();
    // With nothing done in between, a second request is empty, which shows that the first one took
    // the lines away.
    EXPECT_EQ(g.send({{"cmd", "log"}})["lines"], Json::array());

    // A tap kicks the ball upward: left alone it lies on the floor, the tap lifts it.
    EXPECT_EQ(g.get("SandboxBall.taps"), 0);
    r = g.send({{"cmd", "advance"}, {"seconds", 3}});
    // Time stands at 3 after the first advance, so the real time spent on the requests before it
    // did not move the game's clock.
    EXPECT_NEAR(r["time"].get<double>(), 3, 1e-6);
    // Index 1 is the height. Three seconds have given the ball time to settle, and the next check
    // confirms it before the tap is blamed for any movement.
    double resting = positionOf(g, "ball")[1];
    g.send({{"cmd", "advance"}, {"seconds", 0.25}});
    EXPECT_NEAR(positionOf(g, "ball")[1].get<double>(), resting, 0.05) << "the ball is at rest";
    EXPECT_TRUE(g.send({{"cmd", "tap"}, {"x", 0.2}, {"y", 0.9}})["ok"]);
    g.send({{"cmd", "advance"}, {"seconds", 0.25}});
    // The same quarter second as in the untouched check above, so the rise comes from the tap and
    // not from the ball still moving.
    EXPECT_GT(positionOf(g, "ball")[1].get<double>(), resting + 0.5);
    EXPECT_EQ(g.get("SandboxBall.taps"), 1);

    // Inspect shows fields, object references with their text, and operations.
    r = g.send({{"cmd", "inspect"}, {"component", "SandboxBall"}});
    ASSERT_TRUE(r["ok"]);
    // The label is a reference to another object; its text shows that the tap also reached the
    // screen, not just the counter.
    EXPECT_EQ(r["fields"]["label"]["text"], "taps 1");
    EXPECT_EQ(r["operations"], Json::array({"reset"}));

    // Click presses the visible button bound to the operation.
    EXPECT_TRUE(g.send({{"cmd", "click"}, {"binding", "SandboxBall.reset"}})["ok"]);
    // The count was 1 after the tap, so 0 proves that the click ran the operation.
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"], 0);
    r = g.request({{"cmd", "click"}, {"binding", "SandboxBall.nothing"}});
    EXPECT_FALSE(r["ok"]);

    // Typing into a text input and switching a toggle fire their events.
    EXPECT_TRUE(
        g.send({{"cmd", "type"}, {"field", "SandboxBall.nameInput"}, {"text", "Ayşe Işık"}})["ok"]);
    // Letters outside ASCII have to survive the JSON both ways and the input field itself.
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.typed"}})["value"], "Ayşe Işık");
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.nameInput"}})["value"]["text"],
              "Ayşe Işık");
    EXPECT_TRUE(
        g.send({{"cmd", "toggle"}, {"field", "SandboxBall.soundToggle"}, {"on", false}})["ok"]);
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.sound"}})["value"], false);

    // The tree lists objects with bindings.
    r = g.send({{"cmd", "tree"}});
    bool sawButton = false;
    // The first binding is compared only for the object of that name; if no such object is listed,
    // sawButton stays false and the check fails.
    for (auto& o : r["objects"])
        if (o["name"] == "resetButton") sawButton = o["bindings"][0] == "SandboxBall.reset";
    EXPECT_TRUE(sawButton);

    // Refusals are replies, never crashes.
    for (const char* bad :
         {"not json", "[1,2]", R"({"cmd":"fly"})", R"({"cmd":"advance"})",
          R"({"cmd":"type","field":"SandboxBall.label","text":"x"})",
          R"({"cmd":"get","field":"Nobody.x"})", R"({"cmd":"key","key":"hyper"})"}) {
        // Sent as raw text because the first line is not JSON at all. The others are an array, an
        // unknown command, a missing argument, a field that takes no typing, an unknown component
        // and an unknown key. Each must get a reply, or the next request would have nobody to
        // answer it.
        Json bad_reply = g.requestRaw(bad);
        EXPECT_FALSE(bad_reply["ok"]) << bad;
        EXPECT_TRUE(bad_reply["error"].is_string()) << bad;
    }

    // A screenshot is served headless: a PNG of the reference size.
    auto shot = (g.dataDir() / "shot.png").string();
    r = g.send({{"cmd", "screenshot"}, {"path", shot}});
    EXPECT_EQ(r["path"], shot);
    // No size was asked for, so this is the default, 720 by 1280.
    EXPECT_EQ(pngSize(shot), (std::pair<uint32_t, uint32_t>{720, 1280}));
    EXPECT_FALSE(g.request({{"cmd", "screenshot"}, {"path", shot + ".jpg"}})["ok"]);
    // As a screen of another size shows the game; sizes no screen has are refused.
    auto tall = (g.dataDir() / "tall.png").string();
    g.send({{"cmd", "screenshot"}, {"path", tall}, {"width", 1080}, {"height", 2400}});
    EXPECT_EQ(pngSize(tall), (std::pair<uint32_t, uint32_t>{1080, 2400}));
    // One width of zero and one height far too large; both must be refused rather than drawn.
    for (auto [w, h] : {std::pair{0, 2400}, std::pair{1080, 100000}})
        EXPECT_FALSE(
            g.request({{"cmd", "screenshot"}, {"path", tall}, {"width", w}, {"height", h}})["ok"]);

    // A scene loaded again shows in the next log request, once.
    g.send({{"cmd", "load"}, {"scene", "sandbox"}});
    g.send({{"cmd", "advance"}, {"seconds", 0.1}});
    // The first load's line was taken by the log request at the start, so just the reload's line
    // can be left. Two would mean it was logged twice or handed out again.
    int loads = 0;
    Json log = g.send({{"cmd", "log"}});
    for (auto& l : log["lines"]) loads += l["text"] == "scene loaded: sandbox";
    EXPECT_EQ(loads, 1);

    EXPECT_EQ(g.quit(), 0);
}

// Two processes run one after the other on one data directory; whatever the second one reads must
// have come from disk.
TEST(DriverEndToEnd, PreferencesAreKeptAcrossARestart) {
    // Declared outside the block so that the directory outlives both processes.
    quillo_test::TempDir dir("prefs-restart");
    {
        GameProcess g({"--scene", "sandbox"}, dir.str());
        EXPECT_TRUE(g.send({{"cmd", "setpref"}, {"key", "credit"}, {"int", 12}})["ok"]);
        EXPECT_TRUE(g.send({{"cmd", "setpref"}, {"key", "Name"}, {"text", "Ada"}})["ok"]);
        EXPECT_TRUE(g.send({{"cmd", "setpref"}, {"key", "speed"}, {"float", 1.5}})["ok"]);
        // A key without a value is refused, and must not disturb the 12 stored above, which the
        // second process checks.
        EXPECT_FALSE(g.request({{"cmd", "setpref"}, {"key", "credit"}})["ok"]);
        EXPECT_TRUE(
            g.send({{"cmd", "setpref"}, {"key", "Token_Messaging"}, {"text", "push-abc"}})["ok"]);
        // The first process has to be gone before the second opens the same directory.
        EXPECT_EQ(g.quit(), 0);
    }
    GameProcess again({"--scene", "sandbox"}, dir.str());
    Json prefs = again.send({{"cmd", "prefs"}})["prefs"];
    EXPECT_EQ(prefs["credit"], 12);
    EXPECT_EQ(prefs["Name"], "Ada");
    EXPECT_EQ(prefs["speed"], 1.5);
    // The listing masks this value: "push-abc" went in and stars come out. The check shows that
    // the key survived, not that its text did.
    EXPECT_EQ(prefs["Token_Messaging"], "***");
    EXPECT_EQ(again.quit(), 0);
}

TEST(DriverEndToEnd, SetsFieldsAndMovesObjects) {
    GameProcess g({"--scene", "sandbox"});
    Json r = g.send({{"cmd", "set"}, {"field", "SandboxBall.taps"}, {"value", 5}});
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_EQ(r["value"], 5);
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"], 5);
    EXPECT_TRUE(g.send({{"cmd", "set"}, {"field", "SandboxBall.typed"}, {"value", "hi"}})["ok"]);
    // In order: text for a whole number, a fraction for a whole number, a value for a field that
    // refers to an object, an unknown field, and no value at all.
    for (const Json& bad : {Json{{"field", "SandboxBall.taps"}, {"value", "five"}},
                            Json{{"field", "SandboxBall.taps"}, {"value", 1.5}},
                            Json{{"field", "SandboxBall.label"}, {"value", "x"}},
                            Json{{"field", "SandboxBall.nothing"}, {"value", 1}},
                            Json{{"field", "SandboxBall.taps"}}}) {
        Json req = bad;
        req["cmd"] = "set";
        EXPECT_FALSE(g.request(req)["ok"]) << bad.dump();
    }
    // Still 5, so no refused request wrote part of its value; 1.5, for one, was not cut down to 1.
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"], 5);

    r = g.send({{"cmd", "move"}, {"object", "ball"}, {"y", 4}});
    ASSERT_TRUE(r["ok"]) << r.dump();
    // Only y was given, so x and z keep their 0. No advance comes between the move and the tree
    // request, so the ball has had no time to fall.
    EXPECT_EQ(r["position"], Json::array({0, 4, 0}));
    EXPECT_EQ(positionOf(g, "ball"), Json::array({0, 4, 0}));
    struct Refused {
        Json req;
        std::string error;
    } refused[] = {
        {{{"object", "nobody"}, {"x", 1}}, "no object nobody in scene sandbox"},
        {{{"object", "ball"}, {"x", "left"}}, "move needs a number for x"},
        {{{"object", "spareBall"}, {"x", 1}}, "object spareBall is inactive"},
    };
    for (auto& c : refused) {
        Json req = c.req;
        req["cmd"] = "move";
        Json reply = g.request(req);
        EXPECT_FALSE(reply["ok"]) << req.dump();
        EXPECT_EQ(reply["error"], c.error) << req.dump();
    }
    // The tree lists inactive objects too, which is how the spare ball's unchanged position can be
    // read.
    EXPECT_EQ(positionOf(g, "spareBall"), Json::array({2, 2, 0})) << "an inactive object stays";

    // Settling frames run like any others.
    r = g.send({{"cmd", "advance"}, {"seconds", 0.5}, {"settle", true}});
    EXPECT_TRUE(r["ok"]);
    // Half a second at 60 frames a second is 30 frames; settling neither skips nor adds any.
    EXPECT_EQ(r["frames"], 30);
    EXPECT_EQ(g.quit(), 0);
}
