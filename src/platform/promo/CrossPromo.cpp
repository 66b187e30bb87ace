/*
 * Fetches the backend's current campaign, downloads its picture and shows it as a pop-up over the
 * active scene. The work runs as a routine of the asking component and ends quietly at the first
 * step that fails. Once shown, both buttons lead to finish(), which removes the pop-up and reports
 * the outcome once.
 */
#include "platform/promo/CrossPromo.h"

#include <algorithm>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Settings.h"
#include "engine/render/Textures.h"
#include "engine/ui/Build.h"
#include "platform/backend/Reply.h"
#include "platform/system/Application.h"
#include "platform/web/Web.h"

namespace quillo::promo {

namespace {

constexpr const char* kPopupName = "CrossPromoPopup";
constexpr float kMaxW = 620, kMaxH = 900;

std::string backendUrl() {
    // Trailing slashes are dropped so that appending a path such as "/v1/promo" does not double
    // them.
    std::string url = qe::Settings::text("BackendUrl");
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// A campaign's picture address: absolute, or a path on the backend.
std::string pictureUrl(const std::string& image) {
    // Absolute addresses pass unchanged. Otherwise exactly one slash is supplied if needed:
    // "a.png" and "/a.png" both end up as the backend address plus "/a.png".
    if (image.rfind("http://", 0) == 0 || image.rfind("https://", 0) == 0) return image;
    return backendUrl() + (image.empty() || image[0] != '/' ? "/" : "") + image;
}

void show(const std::string& name, const std::string& link, const std::string& texture,
          CrossPromo::Closed closed, int order) {
    if (!qe::SceneManager::hasActive()) return;
    qe::Scene& scene = qe::SceneManager::active();
    // Removes a pop-up that is still up, so two do not stack. It is destroyed directly, so its
    // closed callback is not called.
    for (auto& root : scene.roots())
        if (root->name == kPopupName && !root->pendingDestroy()) qe::destroy(root.get());

    // The picture keeps its shape, as large as fits.
    float w = kMaxW, h = kMaxH;
    // The smaller ratio makes both sides fit, and small pictures are enlarged: 1240×900 gives 0.5
    // and 620×450, 310×300 gives 2 and 620×600. Without usable dimensions the full 620×900 is
    // used.
    if (auto data = qe::render::textureData(texture); data && data->w > 0 && data->h > 0) {
        float s = std::min(kMaxW / float(data->w), kMaxH / float(data->h));
        w = float(data->w) * s;
        h = float(data->h) * s;
    }
    auto& backdrop = qe::ui::panel(scene, kPopupName, qe::ui::fill(),
                                   {.color = qe::Color::rgb(6, 8, 26, 200), .order = order});
    qe::Object& o = backdrop.object();
    // The buttons below name their operations as text, so "Open" and "Close" must match the names
    // registered in describe().
    auto& popup = o.addComponent<CrossPromoPopup>();
    popup.imageName = name;
    popup.link = link;
    popup.texture = texture;
    popup.closed = std::move(closed);

    auto& picture =
        qe::ui::button(o, "Picture", qe::ui::centre(0, 0, w, h), popup, "Open",
                       {.style = qe::theme::ButtonTheme{
                            qe::Color::rgb(0, 0, 0, 0), qe::Color::rgb(0, 0, 0, 40),
                            qe::Color::rgb(0, 0, 0, 0), qe::Color::rgb(0, 0, 0, 0), 0, 24, 0}});
    picture.clickSound = false;
    qe::ui::icon(picture, "Image", qe::ui::fill(), {.corner = 24, .texture = texture});
    // The close button sits on the picture's corner.
    qe::ui::button(o, "CloseButton", qe::ui::centre(w / 2 - 20, h / 2 - 20, 84, 84), popup, "Close",
                   {.caption = "✕", .style = qe::theme::kRound});
}

// Parameters are taken by value because the routine outlives the call that started it; references
// could dangle after the first wait.
qe::Routine fetchAndShow(std::weak_ptr<const void> owner, CrossPromo::Closed closed, int order) {
    qe::WebResult r = co_await qe::Web::get(backendUrl() + "/v1/promo", owner);
    if (!r.ok()) co_return;
    qe::Json j = qe::Json::parse(r.body, nullptr, false);
    if (!j.is_object() || !j.contains("campaign") || !j["campaign"].is_object()) co_return;
    // Refers into j, which must therefore stay alive as long as c is used.
    const qe::Json& c = j["campaign"];
    std::string name = backend::replyText(c, "name");
    std::string link = backend::replyText(c, "link");
    std::string image = backend::replyText(c, "image");
    int64_t version = backend::replyInteger(c, "version");
    if (image.empty()) co_return;

    // The version names the texture, so a campaign already registered is shown without another
    // download, and a changed picture is fetched only under a new version.
    std::string texture = "promo:" + std::to_string(version);
    if (!qe::render::hasTexture(texture)) {
        qe::WebResult pic = co_await qe::Web::downloadImage(pictureUrl(image), owner);
        if (!pic.ok()) co_return;
        std::vector<uint8_t> bytes(pic.body.begin(), pic.body.end());
        if (std::string err = qe::render::registerTextureImage(texture, bytes); !err.empty()) {
            qe::Log::warning("cross-promotion: the campaign's picture is unreadable: " + err);
            co_return;
        }
    }
    show(name, link, texture, std::move(closed), order);
}

}  // namespace

void CrossPromo::showPopupOnceReady(qe::Component& owner, Closed closed, int order) {
    // The owner's routine: leaving its scene ends the wait, and nothing shows.
    owner.startRoutine(fetchAndShow(owner.weak_from_this(), std::move(closed), order));
}

void CrossPromoPopup::describe(qe::Fields& f) {
    f.field("imageName", imageName);
    f.field("link", link);
    f.field("texture", texture);
    f.op("Open", [this] { Open(); });
    f.op("Close", [this] { Close(); });
}

void CrossPromoPopup::Open() {
    // Checked before the link is opened, so a second press cannot open the browser again. A
    // campaign without a link still reports a click.
    if (done_) return;
    if (!link.empty()) qe::Application::openURL(link);
    finish(true);
}

void CrossPromoPopup::Close() {
    finish(false);
}

void CrossPromoPopup::finish(bool clicked) {
    if (done_) return;
    // Set before the callback runs, so a further press or a call from inside it does nothing.
    done_ = true;
    qe::destroy(&object());
    if (closed) closed(clicked, imageName);
}

}  // namespace quillo::promo
