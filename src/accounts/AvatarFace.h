#pragma once
// The account's face where it has no photo: a coloured disc with the player's initials, the
// colour chosen by the account so two players look apart; nobody signed in shows a figure.
// With a photo the picture is the photo alone.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Widget.h"

namespace quillo::accounts {

class AvatarFace : public qe::ComponentT<AvatarFace> {
  public:
    static constexpr const char* kTypeName = "AvatarFace";
    qe::Ref<qe::Image> picture;  // the disc, or the photo
    qe::Ref<qe::Label> initials;
    qe::ObjRef figure;  // the signed-out figure

    void describe(qe::Fields& f) override;

    void nobody();
    // `name` gives the initials (a display name, else an e-mail); `key` the colour (the uid).
    void person(const std::string& name, const std::string& key);
    void photo(const std::string& texture);

    // Up to two letters: the first of the first and of the last word ("Ada King" → "AK"), or
    // of an e-mail's name ("ada@…" → "A"); upper case where the letter has one.
    static std::string initialsOf(const std::string& name);
};

}  // namespace quillo::accounts
