/*
 * Lists the texture and size as the sprite's described fields.
 */
#include "engine/render/Sprite.h"

namespace qe {

void SpriteRenderer::describe(Fields& f) {
    f.field("texture", texture);
    f.field("size", size);
}

}  // namespace qe
