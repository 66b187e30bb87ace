/*
 * Lists the editable fields of shapes, particle systems and glows, and tracks whether particles
 * are playing.
 */
#include "platform/render/Effects.h"

#include "platform/render/Shape.h"

namespace qe {

void ShapeRenderer::describe(Fields& f) {
    f.field("radius", radius);
    f.field("size", size);
    f.field("z", z);
}

void ParticleSystem::describe(Fields& f) {
    f.field("count", count);
    f.field("lifetime", lifetime);
}

void ParticleSystem::onEnable() {
    if (playOnEnable) play();
}

void ParticleSystem::play() {
    playing_ = true;
    // Counts every call, including one made while already playing.
    ++plays_;
}

void ParticleSystem::stop() {
    playing_ = false;
}

void Glow::describe(Fields& f) {
    f.field("radius", radius);
}

}  // namespace qe
