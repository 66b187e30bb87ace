/*
 * Turns pages by hiding the panel at `page`, moving the index and showing its neighbour, then
 * redoing arrows and title. start() collects the pages and sets the first title but switches no
 * page on or off, so the scene must start with the one at `page` active and the others hidden.
 */
#include "frontend/CtrPanel.h"

#include "engine/core/Input.h"
#include "engine/core/Object.h"

namespace quillo::frontend {

namespace {
void show(const qe::ObjRef& o, bool on) {
    if (o) o->setActive(on);
}
}  // namespace

void CtrPanel::describe(qe::Fields& f) {
    f.field("page", page);
    f.field("panels", panels);
    f.field("textTitle", textTitle);
    f.field("panelTransform", panelTransform);
    f.field("isReady", isReady);
    f.field("arrowBack", arrowBack);
    f.field("arrowNext", arrowNext);
    f.op("Click_Prev", [this] { Click_Prev(); });
    f.op("Click_Next", [this] { Click_Next(); });
    f.op("SetTitle", [this] { SetTitle(); });
}

void CtrPanel::start() {
    // The first text on the panel itself, else among its shown descendants, whatever was set.
    textTitle = object().getComponentInChildren<qe::Label>(false);
    panels.clear();
    if (panelTransform)
        for (auto& child : panelTransform->children()) panels.emplace_back(child);
    isReady = true;
    SetTitle();
}

void CtrPanel::update() {
    if (panels.empty() || !isReady) return;
    // With both keys pressed in one frame, only the step back is taken.
    if (qe::Input::getKeyDown(qe::Key::Left))
        Click_Prev();
    else if (qe::Input::getKeyDown(qe::Key::Right))
        Click_Next();
}

void CtrPanel::Click_Prev() {
    // `page` is public and may lie outside the list, so both ends are checked before indexing.
    if (page < 1 || !isReady || page >= int(panels.size())) return;
    show(panels[size_t(page)], false);
    --page;
    show(panels[size_t(page)], true);
    setTitleText();
    SetTitle();
}

void CtrPanel::Click_Next() {
    // The cast comes before the subtraction: an empty list gives -1 and returns here, where an
    // unsigned size would wrap round.
    if (page >= int(panels.size()) - 1) return;
    show(panels[size_t(page)], false);
    ++page;
    show(panels[size_t(page)], true);
    SetTitle();
}

void CtrPanel::SetTitle() {
    if (page >= int(panels.size()) - 1) {
        show(arrowBack, true);
        show(arrowNext, false);
    } else {
        show(arrowBack, page > 0);
        show(arrowNext, true);
    }
    setTitleText();
}

void CtrPanel::setTitleText() {
    if (!textTitle || page < 0 || page >= int(panels.size()) || !panels[size_t(page)]) return;
    textTitle->text = panels[size_t(page)]->name;
}

}  // namespace quillo::frontend
