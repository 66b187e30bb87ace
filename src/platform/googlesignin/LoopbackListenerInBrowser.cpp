// The browser's redirect receiver: the provider sends the player back to signin.html beside the
// game's page (in the pop-up the sign-in opened), which hands its query to the game's page.
#include <emscripten.h>

#include <cstdlib>
#include <functional>

#include "platform/googlesignin/LoopbackListener.h"

namespace quillo::googlesignin {

namespace {
// The listener of the sign-in under way (one at a time).
std::function<LoopbackListener::Page(const LoopbackListener::Query&)>* gHandler = nullptr;
}  // namespace

struct LoopbackListener::Impl {
    std::string path;
    std::function<Page(const Query&)> handler;
};

LoopbackListener::LoopbackListener(std::string path, std::function<Page(const Query&)> handler)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->handler = std::move(handler);
    gHandler = &impl_->handler;
}

LoopbackListener::~LoopbackListener() {
    if (gHandler == &impl_->handler) gHandler = nullptr;
}

int LoopbackListener::port() const {
    return EM_ASM_INT(
        { return Number(location.port) || (location.protocol == 'https:' ? 443 : 80); });
}

std::string LoopbackListener::redirectUri() const {
    char* url = reinterpret_cast<char*>(EM_ASM_INT({
        var here = new URL('signin.html', location.href);
        return allocateUTF8(here.origin + here.pathname);
    }));
    std::string out = url;
    free(url);
    return out;
}

}  // namespace quillo::googlesignin

// The pop-up's query (without '?'), from the page's message handler.
extern "C" EMSCRIPTEN_KEEPALIVE void quillo_signin_redirected(const char* query) {
    using namespace quillo::googlesignin;
    if (gHandler) (*gHandler)(parseQuery(query));
}
