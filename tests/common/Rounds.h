#pragma once
// A round of the real game played to its loss through the automation driver, and the home
// card's e-mail sign-in that comes before it.
#include "common/GameProcess.h"
#include "common/Service.h"

namespace quillo_test {

// Through the home scene's sign-in card, with the password every Service account has.
inline void signInOnTheDevice(GameProcess& g, const std::string& email) {
    g.send({{"cmd", "type"}, {"field", "UyeIslemleri.girisEmail"}, {"text", email}});
    g.send({{"cmd", "type"}, {"field", "UyeIslemleri.girisSifre"}, {"text", Service::kPassword}});
    EXPECT_EQ(g.get("UyeIslemleri.girisSifre")["text"], "***");
    g.send({{"cmd", "click"}, {"binding", "UyeIslemleri.UyeGirisi"}});
    g.frames(3);
    ASSERT_TRUE(g.get("UyeIslemleri.UserInformation")["active"]);
    ASSERT_FALSE(g.get("UyeIslemleri.LoginPopup")["active"]);
}

// Loads the round, sets its score and drops the ball into the out zone.
inline void playAndLose(GameProcess& g, int score, bool load = true) {
    if (load) g.send({{"cmd", "load"}, {"scene", "main"}});
    g.frames(2);
    g.send({{"cmd", "tap"}});
    g.frames(20);
    g.send({{"cmd", "set"}, {"field", "gameManager.score"}, {"value", score}});
    g.send({{"cmd", "move"}, {"object", "ball"}, {"x", 3.4}});
    for (int i = 0; i < 10 && g.get("gameManager.ball")["active"]; ++i) g.frames(1);
    ASSERT_FALSE(g.get("gameManager.ball")["active"]);
}

}  // namespace quillo_test
