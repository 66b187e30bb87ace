#pragma once
// A world-space picture: a texture made at run time (Textures.h), drawn at its object's
// transform in the same layer-then-z order as shapes.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qe {

class SpriteRenderer : public ComponentT<SpriteRenderer> {
  public:
    static constexpr const char* kTypeName = "SpriteRenderer";
    std::string texture;
    Vec2 size{1, 1};  // world units; a zero height follows the texture's aspect
    Color color = Color::rgb(255, 255, 255);
    Vec2 offset;
    bool flipX = false, flipY = false;
    int sortingLayer = 0;
    float z = 0;
    void describe(Fields& f) override;
};

}  // namespace qe
