// Drives the real `quillomar --headless --automation` binary through its JSON-lines protocol.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "common/GameProcess.h"

using quillo_test::GameProcess;
using Json = GameProcess::Json;

TEST(DriverEndToEnd, DrivesTheSandboxAndQuitsCleanly) {
    GameProcess g({"--scene", "sandbox"});
    Json r = g.send({{"cmd", "scene"}});
    ASSERT_TRUE(r["ok"]);
    EXPECT_EQ(r["scene"], "sandbox");

    // A tap kicks the ball upward.
    double y0 = g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"];
    EXPECT_EQ(y0, 0);
    EXPECT_TRUE(g.send({{"cmd", "tap"}, {"x", 0.2}, {"y", 0.9}})["ok"]);
    r = g.send({{"cmd", "advance"}, {"seconds", 0.5}});
    ASSERT_TRUE(r["ok"]);
    EXPECT_NEAR(r["time"].get<double>(), 0.5, 1e-6);
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"], 1);

    // Inspect shows fields, object references with their text, and operations.
    r = g.send({{"cmd", "inspect"}, {"component", "SandboxBall"}});
    ASSERT_TRUE(r["ok"]);
    EXPECT_EQ(r["fields"]["label"]["text"], "taps 1");
    EXPECT_EQ(r["operations"], Json::array({"reset"}));

    // Click presses the visible button bound to the operation.
    EXPECT_TRUE(g.send({{"cmd", "click"}, {"binding", "SandboxBall.reset"}})["ok"]);
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"], 0);
    r = g.request({{"cmd", "click"}, {"binding", "SandboxBall.nothing"}});
    EXPECT_FALSE(r["ok"]);

    // Typing into a text input and switching a toggle fire their events.
    EXPECT_TRUE(
        g.send({{"cmd", "type"}, {"field", "SandboxBall.nameInput"}, {"text", "Ayşe Işık"}})["ok"]);
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.typed"}})["value"], "Ayşe Işık");
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.nameInput"}})["value"]["text"],
              "Ayşe Işık");
    EXPECT_TRUE(
        g.send({{"cmd", "toggle"}, {"field", "SandboxBall.soundToggle"}, {"on", false}})["ok"]);
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.sound"}})["value"], false);

    // The tree lists objects with bindings.
    r = g.send({{"cmd", "tree"}});
    bool sawButton = false;
    for (auto& o : r["objects"])
        if (o["name"] == "resetButton") sawButton = o["bindings"][0] == "SandboxBall.reset";
    EXPECT_TRUE(sawButton);

    // Refusals are replies, never crashes.
    for (const char* bad :
         {"not json", "[1,2]", R"({"cmd":"fly"})", R"({"cmd":"advance"})",
          R"({"cmd":"type","field":"SandboxBall.label","text":"x"})",
          R"({"cmd":"get","field":"Nobody.x"})", R"({"cmd":"key","key":"hyper"})"}) {
        Json bad_reply = g.requestRaw(bad);
        EXPECT_FALSE(bad_reply["ok"]) << bad;
        EXPECT_TRUE(bad_reply["error"].is_string()) << bad;
    }

    // A screenshot is either served or refused with a reason.
    auto shot = (g.dataDir() / "shot.png").string();
    r = g.request({{"cmd", "screenshot"}, {"path", shot}});
    if (r["ok"])
        EXPECT_TRUE(std::filesystem::exists(shot));
    else
        EXPECT_TRUE(r["error"].is_string());

    // Preferences through the driver, kept across a restart of the game.
    EXPECT_TRUE(g.send({{"cmd", "setpref"}, {"key", "credit"}, {"int", 12}})["ok"]);
    EXPECT_TRUE(g.send({{"cmd", "setpref"}, {"key", "Name"}, {"text", "Ada"}})["ok"]);
    EXPECT_FALSE(g.request({{"cmd", "setpref"}, {"key", "credit"}})["ok"]);
    EXPECT_TRUE(
        g.send({{"cmd", "setpref"}, {"key", "Token_Messaging"}, {"text", "push-abc"}})["ok"]);
    r = g.send({{"cmd", "prefs"}});
    EXPECT_EQ(r["prefs"]["Token_Messaging"], "***");
    EXPECT_EQ(r["prefs"]["credit"], 12);
    EXPECT_EQ(r["prefs"]["Name"], "Ada");

    r = g.send({{"cmd", "log"}});
    EXPECT_TRUE(r["ok"]);
    EXPECT_TRUE(r["lines"].is_array());

    EXPECT_EQ(g.quit(), 0);
}

TEST(DriverEndToEnd, BadCommandLineIsAClearError) {
    int rc = std::system(QUILLO_BIN_DIR "/quillomar --lang xx >/dev/null 2>&1");
    EXPECT_EQ(WEXITSTATUS(rc), 2);
}

TEST(DriverEndToEnd, SetsFieldsAndMovesObjects) {
    GameProcess g({"--scene", "sandbox"});
    Json r = g.send({{"cmd", "set"}, {"field", "SandboxBall.taps"}, {"value", 5}});
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_EQ(r["value"], 5);
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"], 5);
    EXPECT_TRUE(g.send({{"cmd", "set"}, {"field", "SandboxBall.typed"}, {"value", "hi"}})["ok"]);
    for (const Json& bad : {Json{{"field", "SandboxBall.taps"}, {"value", "five"}},
                            Json{{"field", "SandboxBall.taps"}, {"value", 1.5}},
                            Json{{"field", "SandboxBall.label"}, {"value", "x"}},
                            Json{{"field", "SandboxBall.nothing"}, {"value", 1}},
                            Json{{"field", "SandboxBall.taps"}}}) {
        Json req = bad;
        req["cmd"] = "set";
        EXPECT_FALSE(g.request(req)["ok"]) << bad.dump();
    }
    EXPECT_EQ(g.send({{"cmd", "get"}, {"field", "SandboxBall.taps"}})["value"], 5);

    r = g.send({{"cmd", "move"}, {"object", "ball"}, {"y", 4}});
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_EQ(r["position"], Json::array({0, 4, 0}));
    EXPECT_FALSE(g.request({{"cmd", "move"}, {"object", "nobody"}, {"x", 1}})["ok"]);
    EXPECT_FALSE(g.request({{"cmd", "move"}, {"object", "ball"}, {"x", "left"}})["ok"]);

    // Settling frames run like any others.
    r = g.send({{"cmd", "advance"}, {"seconds", 0.5}, {"settle", true}});
    EXPECT_TRUE(r["ok"]);
    EXPECT_EQ(r["frames"], 30);
    EXPECT_EQ(g.quit(), 0);
}
