#pragma once
// The game's look in one place: palette, text sizes and button styles. Every scene takes its
// colours and sizes from here.
#include "engine/core/Math.h"

namespace qe {
class Button;
class Label;
class Panel;
class TextInput;
class Toggle;
}  // namespace qe

namespace qe::theme {

// Palette: a deep navy-to-indigo night sky, warm orange and yellow accents, white text.
inline constexpr Color kSkyBottom = Color::rgb(14, 16, 46);
inline constexpr Color kSkyTop = Color::rgb(62, 40, 130);
inline constexpr Color kAccent = Color::rgb(255, 184, 0);       // primary buttons, highlights
inline constexpr Color kAccentDeep = Color::rgb(255, 122, 26);  // orange, combo texts
inline constexpr Color kHoopRim = Color::rgb(255, 112, 67);
inline constexpr Color kHoopRimBack = Color::rgb(191, 54, 12);
inline constexpr Color kHoopNet = Color::rgb(255, 255, 255, 170);
inline constexpr Color kWall = Color::rgb(92, 107, 220);
inline constexpr Color kMover = Color::rgb(149, 117, 205);
inline constexpr Color kText = Color::rgb(255, 255, 255);
inline constexpr Color kTextSoft = Color::rgb(200, 206, 240);
inline constexpr Color kTextDark = Color::rgb(42, 26, 0);
inline constexpr Color kPanel = Color::rgb(34, 30, 86, 245);
inline constexpr Color kPanelTop = Color::rgb(56, 46, 130, 245);
inline constexpr Color kPanelBorder = Color::rgb(130, 118, 240);
inline constexpr Color kOverlay = Color::rgb(6, 8, 26, 190);
inline constexpr Color kField = Color::rgb(248, 248, 255);
inline constexpr Color kFieldText = Color::rgb(30, 30, 60);
inline constexpr Color kFieldHint = Color::rgb(140, 140, 170);
inline constexpr Color kFieldBorder = Color::rgb(170, 170, 210);
inline constexpr Color kSuccess = Color::rgb(46, 204, 113);
inline constexpr Color kDanger = Color::rgb(255, 82, 82);
inline constexpr Color kInfo = Color::rgb(64, 156, 255);
inline constexpr Color kGold = Color::rgb(255, 215, 64);
inline constexpr Color kToggleOff = Color::rgb(90, 92, 140);
inline constexpr Color kShadow = Color::rgb(0, 0, 20, 110);

// Text sizes in reference pixels (the canvas is 720 wide).
inline constexpr float kSizeScore = 110;
inline constexpr float kSizeTitle = 72;
inline constexpr float kSizeHeading = 50;
inline constexpr float kSizeButton = 36;
inline constexpr float kSizeBody = 32;
inline constexpr float kSizeSmall = 26;
inline constexpr float kSizeTiny = 20;

// Font files (Debian's fonts-dejavu-core).
inline constexpr const char* kFontRegular = "DejaVuSans.ttf";
inline constexpr const char* kFontBold = "DejaVuSans-Bold.ttf";

// Common widget sizes.
inline constexpr float kButtonHeight = 100;
inline constexpr float kButtonWidth = 420;
inline constexpr float kFieldHeight = 84;
inline constexpr float kCorner = 28;
inline constexpr float kMargin = 40;

struct ButtonTheme {
    Color normal, pressed, disabled, text;
    float fontSize = kSizeButton;
    float cornerRadius = kCorner;
    float lip = 8;
};
inline constexpr ButtonTheme kPrimary{kAccent, Color::rgb(230, 150, 0), Color::rgb(120, 120, 140),
                                      kTextDark};
inline constexpr ButtonTheme kSecondary{Color::rgb(88, 101, 242), Color::rgb(66, 78, 210),
                                        Color::rgb(110, 110, 130), kText};
inline constexpr ButtonTheme kPositive{kSuccess, Color::rgb(30, 170, 90), Color::rgb(110, 120, 120),
                                       kText};
inline constexpr ButtonTheme kNegative{kDanger, Color::rgb(220, 60, 60), Color::rgb(120, 110, 110),
                                       kText};
inline constexpr ButtonTheme kQuiet{Color::rgb(255, 255, 255, 36),
                                    Color::rgb(255, 255, 255, 70),
                                    Color::rgb(255, 255, 255, 20),
                                    kText,
                                    kSizeBody,
                                    kCorner,
                                    0};
// A round icon-sized button (pause, sound, close).
inline constexpr ButtonTheme kRound{Color::rgb(255, 255, 255, 48),
                                    Color::rgb(255, 255, 255, 90),
                                    Color::rgb(255, 255, 255, 20),
                                    kText,
                                    kSizeHeading,
                                    48,
                                    0};

void style(Button& b, const ButtonTheme& s = kPrimary);
// A dialog card: gradient indigo with a light border and rounded corners.
void styleDialog(Panel& p);
// A full-screen dimming backdrop behind dialogs.
void styleOverlay(Panel& p);
void styleTitle(Label& l);
void styleBody(Label& l);
void style(TextInput& t);
void style(Toggle& t);

}  // namespace qe::theme
