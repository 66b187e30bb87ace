#pragma once
// The menus' pictures, composed once and registered as textures by name: the title ball and the
// icons of the round buttons. Safe to call more than once.
namespace quillo::scenes::art {

inline constexpr const char* kBall = "art.ball";               // the classic ball, 256 × 256
inline constexpr const char* kSoundOn = "icon.sound.on";       // a speaker with waves
inline constexpr const char* kSoundOff = "icon.sound.off";     // a speaker crossed out
inline constexpr const char* kTrophy = "icon.trophy";          // leaderboard
inline constexpr const char* kStar = "icon.star";              // achievements
inline constexpr const char* kShield = "icon.shield";          // ad settings (privacy)
inline constexpr const char* kInfo = "icon.info";              // how to play
inline constexpr const char* kController = "icon.controller";  // games-service sign-in
inline constexpr const char* kCoin = "icon.coin";              // credits
inline constexpr const char* kArrowLeft = "icon.arrow.left";
inline constexpr const char* kArrowRight = "icon.arrow.right";

void registerMenuArt();

}  // namespace quillo::scenes::art
