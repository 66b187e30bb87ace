/*
 * Copies the theme's constants into the fields of widgets. Each call is a one-time copy that
 * overwrites what was set before, so a caller's own values must be set afterwards, as ui::button
 * does with its caption size.
 */
#include "engine/ui/Theme.h"

#include "engine/ui/Widget.h"

namespace qe::theme {

void style(Button& b, const ButtonTheme& s) {
    b.normal = s.normal;
    b.pressedColor = s.pressed;
    b.disabledColor = s.disabled;
    b.textColor = s.text;
    b.fontSize = s.fontSize;
    b.cornerRadius = s.cornerRadius;
    b.lip = s.lip;
}

void styleDialog(Panel& p) {
    p.color = kPanel;
    p.color2 = kPanelTop;
    p.gradient = true;
    p.cornerRadius = 36;
    p.borderColor = kPanelBorder;
    p.borderWidth = 3;
}

void styleOverlay(Panel& p) {
    p.color = kOverlay;
    p.gradient = false;
    p.cornerRadius = 0;
    // Only stretching is switched on; an inset already in the rectangle stays.
    p.rect.stretch = true;
}

void styleTitle(Label& l) {
    l.fontSize = kSizeTitle;
    l.bold = true;
    l.color = kText;
    l.shadow = true;
}

void styleBody(Label& l) {
    l.fontSize = kSizeBody;
    l.bold = false;
    l.color = kTextSoft;
}

void style(TextInput& t) {
    t.fontSize = kSizeBody;
    // The width is left to the caller.
    t.rect.size.y = kFieldHeight;
}

void style(Toggle& t) {
    t.fontSize = kSizeBody;
}

}  // namespace qe::theme
