#pragma once
// What a collision callback receives: the other object and the first contact point.
#include "engine/core/Math.h"
#include "engine/core/Refs.h"

namespace qe {

class Collider2D;

struct Contact {
    ObjRef other;                         // the object whose collider we touched
    Collider2D* collider = nullptr;       // ours (valid during the callback)
    Collider2D* otherCollider = nullptr;  // theirs (valid during the callback)
    Vec2 point;                           // world point of contact
    Vec2 normal;                          // from us towards the other
    float relativeSpeed = 0;
};

}  // namespace qe
