#pragma once
// A plain way home: neither the score nor the time scale is touched.
#include "engine/core/Component.h"

namespace quillo::round {

class Homebutton : public qe::ComponentT<Homebutton> {
  public:
    static constexpr const char* kTypeName = "Homebutton";
    void describe(qe::Fields& f) override;
    void home();
};

}  // namespace quillo::round
