/*
 * Puts a player's face on one picture widget in one of three states: a figure for nobody, initials
 * on a coloured disc, or a photo. Each state method sets the picture, the initials and the figure
 * together, so nothing of an earlier state stays visible and the states may follow one another in
 * any order. Widgets that are not set are skipped.
 */
#include "accounts/AvatarFace.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Theme.h"

namespace quillo::accounts {

namespace {
// Deep enough for white letters, apart from the sky behind the console.
constexpr qe::Color kFaces[] = {
    qe::Color::rgb(230, 81, 0),  qe::Color::rgb(0, 137, 123), qe::Color::rgb(94, 53, 177),
    qe::Color::rgb(216, 27, 96), qe::Color::rgb(3, 155, 229), qe::Color::rgb(124, 179, 66),
};
constexpr qe::Color kNobody = qe::Color::rgb(255, 255, 255, 46);

// The first character of s (a whole UTF-8 sequence), upper case for the letters that have a
// plain upper case here: ASCII and the Turkish ones.
std::string firstLetter(const std::string& s) {
    if (s.empty()) return {};
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return std::string(1, char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    // The lead byte takes its continuation bytes (10xxxxxx) along: "ç" is C3 A7, so n goes from 1
    // to 2 and the letter is not cut in half.
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    std::string letter = s.substr(0, n);
    static const std::pair<const char*, const char*> kUpper[] = {
        {"ç", "Ç"}, {"ğ", "Ğ"}, {"ı", "I"}, {"ö", "Ö"}, {"ş", "Ş"}, {"ü", "Ü"}};
    for (auto& [lower, upper] : kUpper)
        if (letter == lower) return upper;
    return letter;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            // Empty runs are dropped, so leading or doubled blanks make no words: " Ada  King"
            // gives "Ada" and "King".
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}
}  // namespace

void AvatarFace::describe(qe::Fields& f) {
    f.field("picture", picture);
    f.field("initials", initials);
    f.field("figure", figure);
}

std::string AvatarFace::initialsOf(const std::string& name) {
    // Without an '@', find() gives npos and substr() keeps the whole name. A name that begins with
    // '@' leaves no text, and person() then falls back to nobody().
    std::string text = name.substr(0, name.find('@'));
    std::vector<std::string> w = words(text);
    if (w.empty()) return {};
    std::string out = firstLetter(w.front());
    if (w.size() > 1) out += firstLetter(w.back());
    return out;
}

void AvatarFace::nobody() {
    if (picture) {
        picture->texture.clear();
        picture->color = kNobody;
    }
    if (initials) initials->object().setActive(false);
    if (figure) figure->setActive(true);
}

void AvatarFace::person(const std::string& name, const std::string& key) {
    std::string letters = initialsOf(name);
    if (letters.empty()) return nobody();
    if (picture) {
        picture->texture.clear();
        // FNV-1a: the same account has the same colour on every platform.
        uint32_t h = 2166136261u;
        // Bytes are taken unsigned, so one above 0x7F hashes alike whether char is signed or not;
        // the product wraps at 32 bits. An empty key keeps the start value, and 2166136261 % 6 = 1
        // picks the second colour. Adding or reordering colours in kFaces changes the colours
        // accounts already have.
        for (unsigned char c : key) h = (h ^ c) * 16777619u;
        picture->color = kFaces[h % std::size(kFaces)];
    }
    if (initials) {
        initials->text = letters;
        initials->object().setActive(true);
    }
    if (figure) figure->setActive(false);
}

void AvatarFace::photo(const std::string& texture) {
    if (picture) {
        picture->texture = texture;
        // Replaces the disc colour that person() or nobody() left on the same widget.
        picture->color = qe::theme::kText;
    }
    if (initials) initials->object().setActive(false);
    if (figure) figure->setActive(false);
}

}  // namespace quillo::accounts
