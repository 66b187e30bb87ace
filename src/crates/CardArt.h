#pragma once
// The twelve card pictures, drawn at run time from assets/cards and registered as textures named
// by card id ("crateOne" … "crateTwelve"), for the reel, the won panel and the collection tiles
// (an Image's or a SpriteRenderer's `texture`). The format is in assets/cards/README.md.
//
// A card's rarity tier sets its frame, glow, stars and effects (tiers.json); its own file sets
// the title in each language, the art's background and the elements of its picture. The titles
// are drawn into the pictures, so they are drawn again when the language changes.
#include <string>

namespace quillo::crates {

// Pictures are this size; the card itself is the middle 400×560, the rest is room for its glow.
inline constexpr int kCardPictureWidth = 440, kCardPictureHeight = 616;

// Draws every card of `dir` with its titles in `language` and registers the pictures. Returns how
// many were registered; a card file that cannot be read is logged and left out.
int drawCardPictures(const std::string& dir, const std::string& language);
// The cards of the assets folder in the current language, drawn the first time and again after
// each language change. Returns whether all twelve are registered.
bool ensureCardPictures();
// Forgets the pictures and stops following the language (process-state reset between tests).
void resetCardPictures();
// The texture of a card's picture; empty for an id that is not a card or has no picture.
std::string cardPicture(const std::string& cardId);

}  // namespace quillo::crates
