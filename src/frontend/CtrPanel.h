#pragma once
// A paged panel: the children of `panelTransform` are its pages, shown one at a time, with a
// title (each page's object name) and back and next arrows; the left and right arrow keys turn
// the pages too.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Widget.h"

namespace quillo::frontend {

class CtrPanel : public qe::ComponentT<CtrPanel> {
  public:
    static constexpr const char* kTypeName = "CtrPanel";
    int page = 0;
    std::vector<qe::ObjRef> panels;
    qe::Ref<qe::Label> textTitle;
    qe::ObjRef panelTransform;
    bool isReady = false;
    qe::ObjRef arrowBack, arrowNext;

    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
    void Click_Prev();
    void Click_Next();
    void SetTitle();

  private:
    void setTitleText();
};

}  // namespace quillo::frontend
