#pragma once
// The cross-promotion package: the backend's current campaign (a picture, a link and a name)
// shown as a pop-up over the current scene. The pop-up appears only once its picture has
// arrived; a press on the picture opens the link in the browser. Either way the closed callback
// gets whether the picture was pressed and the campaign's name. Without a campaign, or when
// the picture cannot be had, nothing shows and the callback is never called.
//
//   CrossPromo::showPopupOnceReady(*this, [this](bool clicked, const std::string& n) {
//       ...
//   });
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace quillo::promo {

class CrossPromo {
  public:
    using Closed = std::function<void(bool imageClicked, const std::string& imageName)>;
    // `owner` is the component asking: when it is gone before the picture arrives, nothing
    // shows. `order` is the pop-up's draw order in the scene.
    static void showPopupOnceReady(qe::Component& owner, Closed closed, int order = 600);
};

// The pop-up on screen: "Open" is bound to the picture, "Close" to the close button.
class CrossPromoPopup : public qe::ComponentT<CrossPromoPopup> {
  public:
    static constexpr const char* kTypeName = "CrossPromo";
    std::string imageName;
    std::string link;
    std::string texture;
    CrossPromo::Closed closed;

    void describe(qe::Fields& f) override;
    void Open();
    void Close();

  private:
    void finish(bool clicked);
    bool done_ = false;
};

}  // namespace quillo::promo
