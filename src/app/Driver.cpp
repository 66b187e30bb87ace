#include "app/Driver.h"

#include <chrono>
#include <iostream>
#include <map>
#include <variant>

#include "app/FieldReader.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "platform/googlesignin/FormBrowser.h"
#include "platform/prefs/Prefs.h"
#include "platform/system/Application.h"
#include "platform/web/Network.h"

namespace quillo::app {

using qe::Json;

namespace {

// Handlers return this for a bad request instead of throwing, so a caller can test "ok" first and
// then read "error" for the reason.
Json refuse(const std::string& why) {
    return {{"ok", false}, {"error", why}};
}

// A missing key and a value of another type both give an empty text, so {"key": 5} reads like no
// key at all. Handlers that must tell these from an empty text look the key up themselves, as
// onType does.
std::string text(const Json& req, const char* key) {
    auto it = req.find(key);
    return it != req.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "Component.field" → the component and the field name.
std::pair<qe::Component*, std::string> resolveField(const std::string& path, std::string& err) {
    // Splits at the first dot and wants something on both sides: "Hud.score" gives "Hud" and
    // "score", while "Hud", ".score" and "Hud." are refused. "Hud.a.b" gives the field name "a.b".
    auto dot = path.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == path.size()) {
        err = "field must be Component.field";
        return {nullptr, {}};
    }
    std::string type = path.substr(0, dot);
    // Only the component is looked up here. Whether it has the field is found out later, by
    // inspectField, assignField or widgetInField. A null component tells the caller to read err.
    qe::Component* c = findComponent(qe::SceneManager::active(), type);
    if (!c) err = "no component " + type + " in scene " + qe::SceneManager::active().name();
    return {c, path.substr(dot + 1)};
}

// Finds a component reference field and hands its target to `use`.
class RefFinder : public qe::Fields {
  public:
    explicit RefFinder(const std::string& n) : name(n) {}
    void field(const char* n, qe::RefBase& r) override {
        if (name == n) found = r.lockBase();
    }
    void field(const char* n, qe::ObjRef& r) override {
        if (name == n) obj = r.lock();
    }
    // Refers to the caller's string, which must outlive the finder.
    const std::string& name;
    // The kind of the field decides which of these two is filled. Both stay null when no reference
    // field has the name.
    std::shared_ptr<qe::Component> found;
    std::shared_ptr<qe::Object> obj;
};

// Accepts a reference to the widget itself, to another component on the widget's object, or to the
// object. Null covers both an unknown field and a target without a W. The finder's hold on the
// target ends on return, so the raw pointer is for immediate use.
template <class W>
W* widgetInField(qe::Component& c, const std::string& field) {
    RefFinder f(field);
    c.describe(f);
    if (auto* w = dynamic_cast<W*>(f.found.get())) return w;
    if (f.found && f.found->objectPtr()) return f.found->object().getComponent<W>();
    if (f.obj) return f.obj->getComponent<W>();
    return nullptr;
}

// On a 720 by 1280 screen, x 0.25 and y 0.1 give 180 and 1152. A missing coordinate means 0.5, the
// middle, and values outside 0 to 1 are not clamped. A coordinate that is not a number makes
// value() throw, which handle turns into an error reply.
qe::Vec2 screenPoint(const Json& req) {
    double fx = req.value("x", 0.5), fy = req.value("y", 0.5);
    // Fractions read like a screenshot: from the top-left corner; input is y-up.
    return {float(fx * qe::Screen::width()), float((1.0 - fy) * qe::Screen::height())};
}

using Context = Driver::Context;

Json ok() {
    return {{"ok", true}};
}

// The active object of that name (or path), or an error that says why there is none.
qe::Object* activeObject(const std::string& name, std::string& err) {
    // Tries find, then the path, then a walk comparing plain names. What the last two turn up must
    // still pass the activeInHierarchy test below, so the error can tell an inactive object from a
    // missing one.
    auto& scene = qe::SceneManager::active();
    if (qe::Object* o = scene.find(name)) return o;
    qe::Object* o = scene.findByPath(name);
    if (!o)
        scene.walk([&](qe::Object& each) {
            // When several objects share the name, the first in walk order is kept.
            if (!o && each.name == name) o = &each;
        });
    if (!o) {
        err = "no object " + name + " in scene " + scene.name();
        return nullptr;
    }
    if (!o->activeInHierarchy()) {
        err = "object " + name + " is inactive";
        return nullptr;
    }
    return o;
}

// Only raises the flag, so this request still gets its reply before run leaves its loop.
Json onQuit(Context& c, const Json&) {
    c.quit = true;
    return ok();
}

Json onScene(Context&, const Json&) {
    auto& s = qe::SceneManager::active();
    return {{"ok", true}, {"scene", s.name()}, {"index", s.buildIndex()}};
}

Json onLoad(Context&, const Json& req) {
    auto it = req.find("scene");
    if (it == req.end()) return refuse("load needs \"scene\" (name or index)");
    // A value that is neither a whole number nor a text becomes -1 and fails the range check
    // below.
    int index = it->is_number_integer() ? it->get<int>()
                : it->is_string()       ? qe::SceneManager::sceneIndex(*it)
                                        : -1;
    if (index < 0 || index >= qe::SceneManager::sceneCount())
        return refuse("no such scene: " + it->dump());
    // The reply names the scene that was asked for, which is not active yet. Send an advance
    // before asking about its objects.
    qe::SceneManager::load(index);
    return {{"ok", true}, {"scene", qe::SceneManager::sceneName(index)}, {"index", index}};
}

Json onAdvance(Context& c, const Json& req) {
    auto it = req.find("seconds");
    if (it == req.end() || !it->is_number() || it->get<double>() < 0 || it->get<double>() > 3600)
        return refuse("advance needs \"seconds\" between 0 and 3600");
    Driver::Advance a;
    a.frames = int(it->get<double>() / qe::Engine::kHeadlessFrame + 0.5);
    a.settle = req.value("settle", false);
    c.advance = a;
    return nullptr;  // the frames run in resume()
}

// The addresses the game opened in the browser since the previous request.
Json onOpened(Context&, const Json&) {
    // These come from Application's own list, separate from the pages that pageOpened stores for
    // "browser".
    Json urls = Json::array();
    for (auto& u : qe::Application::takeOpened()) urls.push_back(u);
    return {{"ok", true}, {"urls", urls}};
}

Json onTap(Context&, const Json& req) {
    qe::Vec2 p = screenPoint(req);
    // Press and release are queued together at the same point, so one request is a whole tap.
    qe::Input::queuePointerDown(p);
    qe::Input::queuePointerUp(p);
    return ok();
}

Json onKey(Context&, const Json& req) {
    std::string name = text(req, "key");
    qe::Key k = qe::keyFromName(name);
    if (k == qe::Key::Other) return refuse("unknown key: " + name);
    qe::Input::queueKeyDown(k);
    qe::Input::queueKeyUp(k);
    // As from a keyboard: the focused text input gets the edit too.
    if (qe::ui::focusedInput()) {
        // Other known keys reach the game as key events only and leave the focused input's text
        // alone.
        static const std::pair<qe::Key, qe::ui::Edit> edits[] = {
            {qe::Key::Enter, qe::ui::Edit::Enter},
            {qe::Key::Tab, qe::ui::Edit::Tab},
            {qe::Key::Backspace, qe::ui::Edit::Backspace},
            {qe::Key::Left, qe::ui::Edit::Left},
            {qe::Key::Right, qe::ui::Edit::Right}};
        for (auto [key, e] : edits)
            if (key == k) qe::ui::queueEdit(e);
    }
    return ok();
}

Json onClick(Context&, const Json& req) {
    std::string binding = text(req, "binding");
    auto* c = findBoundButton(qe::SceneManager::active(), binding);
    if (!c) return refuse("no visible button bound to " + binding);
    // findBoundButton returns only Buttons, typed as Component, so the cast needs no check. The
    // click is called directly and does not pass through the input queue.
    static_cast<qe::Button*>(c)->click();
    return ok();
}

Json onType(Context&, const Json& req) {
    std::string err;
    auto [c, field] = resolveField(text(req, "field"), err);
    if (!c) return refuse(err);
    auto it = req.find("text");
    if (it == req.end() || !it->is_string()) return refuse("type needs \"text\"");
    auto* input = widgetInField<qe::TextInput>(*c, field);
    if (!input) return refuse("no text input in " + text(req, "field"));
    input->setText(*it);
    // No focus change happens here, so the end of editing is signalled by hand. The callback gets
    // the text read back from the input, not the one in the request.
    if (input->onEndEdit) input->onEndEdit(input->text());
    return ok();
}

Json onToggle(Context&, const Json& req) {
    std::string err;
    auto [c, field] = resolveField(text(req, "field"), err);
    if (!c) return refuse(err);
    auto it = req.find("on");
    // Only a JSON boolean will do: 1 or "true" is refused, not converted.
    if (it == req.end() || !it->is_boolean()) return refuse("toggle needs \"on\": true or false");
    auto* t = widgetInField<qe::Toggle>(*c, field);
    if (!t) return refuse("no toggle in " + text(req, "field"));
    t->setIsOn(*it);
    return ok();
}

// The component is named alone, without a field. Values pass through inspectFields, so texts with
// secret names come out masked.
Json onInspect(Context&, const Json& req) {
    std::string type = text(req, "component");
    auto* c = findComponent(qe::SceneManager::active(), type);
    if (!c) return refuse("no component " + type + " in scene");
    return {{"ok", true},
            {"component", type},
            {"object", c->object().name},
            {"fields", inspectFields(*c)},
            {"operations", operations(*c)}};
}

Json onGet(Context&, const Json& req) {
    std::string err;
    auto [c, field] = resolveField(text(req, "field"), err);
    if (!c) return refuse(err);
    // An empty optional means the component describes no field of that name. A reference without a
    // target is still a value and is returned as null.
    auto v = inspectField(*c, field);
    if (!v) return refuse("no field " + text(req, "field"));
    return {{"ok", true}, {"value", *v}};
}

Json onSet(Context&, const Json& req) {
    std::string err;
    auto [c, field] = resolveField(text(req, "field"), err);
    if (!c) return refuse(err);
    auto it = req.find("value");
    if (it == req.end()) return refuse("set needs \"value\"");
    // An empty text means the value was written. It also proves that the field exists, which the
    // dereference below relies on.
    err = assignField(*c, field, *it);
    if (!err.empty()) return refuse(err);
    // The value is read back from the component, so a secret text is answered with "***".
    return {{"ok", true}, {"value", *inspectField(*c, field)}};
}

Json onMove(Context&, const Json& req) {
    std::string err;
    qe::Object* o = activeObject(text(req, "object"), err);
    if (!o) return refuse(err);
    // Starting from the present position keeps any axis the request leaves out: an object at (1,
    // 2, 0) moved with only x 5 goes to (5, 2, 0). z is never taken from the request.
    qe::Vec3 p = o->position();
    for (auto [k, into] : {std::pair{"x", &p.x}, {"y", &p.y}}) {
        auto it = req.find(k);
        if (it == req.end()) continue;
        if (!it->is_number()) return refuse(std::string("move needs a number for ") + k);
        *into = it->get<float>();
    }
    // The position is written only after both axes are checked, so a bad y leaves the object in
    // place even when x was good.
    o->setPosition(p);
    return {{"ok", true}, {"position", Json::array({p.x, p.y, p.z})}};
}

Json onTree(Context&, const Json&) {
    return {{"ok", true},
            {"scene", qe::SceneManager::active().name()},
            {"objects", sceneTree(qe::SceneManager::active())}};
}

Json onLog(Context&, const Json&) {
    Json lines = Json::array();
    for (auto& l : qe::Log::take())
        lines.push_back({{"level", qe::logLevelName(l.level)}, {"text", l.text}});
    return {{"ok", true}, {"lines", lines}};
}

Json onScreenshot(Context& c, const Json& req) {
    std::string path = text(req, "path");
    if (path.empty()) return refuse("screenshot needs \"path\"");
    // The length test must come first: on a shorter path size() - 4 would wrap round and substr
    // would throw.
    if (path.size() < 4 || path.substr(path.size() - 4) != ".png")
        return refuse("screenshot path must end in .png");
    // The hook is optional, and calling an empty std::function would throw.
    if (!c.hooks.screenshot) return refuse("screenshots are not available in this build");
    // Tested here and not through needsScene, so a bad path is reported first even with no scene
    // loaded.
    if (!qe::SceneManager::hasActive()) return refuse("no scene is loaded");
    // Another screen's size, as a phone of that size shows the game.
    int w = req.value("width", 720), h = req.value("height", 1280);
    if (w < 16 || h < 16 || w > 4096 || h > 4096)
        return refuse("screenshot size must be 16 to 4096 pixels each way");
    std::string e = c.hooks.screenshot(path, w, h);
    if (!e.empty()) return refuse(e);
    return {{"ok", true}, {"path", path}};
}

// The stored values are variants, and visiting them keeps each one's own JSON type. A secret is
// masked whatever its type, even when it is empty.
Json onPrefs(Context&, const Json&) {
    Json all = Json::object();
    for (auto& e : qe::Prefs::entries()) {
        if (isSecretName(e.key))
            all[e.key] = "***";  // the push token, for one
        else
            std::visit([&](auto& v) { all[e.key] = v; }, e.value);
    }
    return {{"ok", true}, {"prefs", all}};
}

Json onSetpref(Context&, const Json& req) {
    std::string key = text(req, "key");
    if (key.empty()) return refuse("setpref needs \"key\"");
    // The keys are tried in the order int, float, text, and one of the wrong type is passed over.
    // {"int": 1.5} alone is refused, while {"int": 1.5, "float": 2} stores 2 as a float.
    if (auto it = req.find("int"); it != req.end() && it->is_number_integer())
        qe::Prefs::setInt(key, it->get<int>());
    else if (auto f = req.find("float"); f != req.end() && f->is_number())
        qe::Prefs::setFloat(key, f->get<float>());
    else if (auto t = req.find("text"); t != req.end() && t->is_string())
        qe::Prefs::setString(key, t->get<std::string>());
    else
        return refuse("setpref needs one of \"int\", \"float\" or \"text\"");
    return ok();
}

Json onBrowser(Context& c, const Json& req) {
    // The pages the game opened in "the browser" (the sign-in page), and filling one in.
    if (!req.contains("fill")) {
        // Reading the pages empties the list but leaves lastPage, so the form can still be filled
        // in afterwards.
        Json pages = c.opened;
        c.opened.clear();
        return {{"ok", true}, {"pages", pages}};
    }
    if (c.lastPage.empty()) return refuse("the game has opened no page");
    if (!req["fill"].is_object()) return refuse("\"fill\" must be an object of field texts");
    // Every value is checked while this map is built, so nothing is submitted if one of them is
    // not a text.
    std::map<std::string, std::string> fields;
    for (auto& [k, v] : req["fill"].items()) {
        if (!v.is_string()) return refuse("\"fill\" values must be texts");
        fields[k] = v.get<std::string>();
    }
    std::string press = text(req, "press").empty() ? "login" : text(req, "press");
    auto outcome = googlesignin::submitForm(c.lastPage, fields, press);
    // Built by hand because a failed submission reports its status as well as its error.
    Json reply = {{"ok", outcome.ok}, {"status", outcome.status}};
    if (!outcome.ok) reply["error"] = outcome.error;
    return reply;
}

struct Command {
    const char* name;
    bool needsScene;  // refused while no scene is loaded
    // The request is already known to be an object with a "cmd" text. Checking the rest is up to
    // the handler.
    Json (*handle)(Context&, const Json& req);
};

// Names must be unique, since dispatch stops at the first match. Handlers that call
// SceneManager::active() without a check of their own rely on the second column. It is false for
// load, which must work before there is any scene.
const Command kCommands[] = {
    {"quit", false, onQuit},        // ends the process with exit code 0
    {"scene", true, onScene},       // the current scene and its build index
    {"load", false, onLoad},        // loads a scene by name or index at the end of the next frame
    {"advance", false, onAdvance},  // runs frames of 1/60 s, settling requests if asked
    {"tap", false, onTap},          // a pointer press and release in the next frame
    {"key", false, onKey},          // a key press in the next frame
    {"click", true, onClick},       // presses the visible button bound to an operation
    {"type", true, onType},         // sets a text input held in a field
    {"toggle", true, onToggle},     // sets a toggle held in a field
    {"inspect", true, onInspect},   // every registered field and operation of a component
    {"get", true, onGet},           // one field
    {"set", true, onSet},           // sets one field
    {"move", true, onMove},         // sets an active object's world position
    {"tree", true, onTree},         // every object of the scene
    {"log", false, onLog},          // log lines since the previous log request
    {"screenshot", false, onScreenshot},  // renders the current frame to a PNG
    {"prefs", false, onPrefs},            // the preference store
    {"setpref", false, onSetpref},        // sets one preference
    {"browser", false, onBrowser},        // pages the game opened; fills the last one's form
    {"opened", false, onOpened},          // addresses opened in the browser since last asked
};

}  // namespace

// The engine is held by reference and must outlive the driver.
Driver::Driver(qe::Engine& engine, Hooks hooks) : engine_(engine), hooks_(std::move(hooks)) {}

std::vector<std::string> Driver::commands() {
    std::vector<std::string> out;
    for (const auto& c : kCommands) out.push_back(c.name);
    return out;
}

std::string Driver::handle(const std::string& line) {
    std::string reply = begin(line);
    while (advancing()) {
        // Where a thread may wait: until the calls made so far have completed (resume() goes
        // on without them once they have taken its limit).
        qe::Network::settle();
        reply = resume();
    }
    return reply;
}

std::string Driver::resume(double waitLimit) {
    if (!advance_) return {};
    Advance& a = *advance_;
    using Clock = std::chrono::steady_clock;
    auto now = [] {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    };
    // Calls made by requests since the last frame (a click) land in the first frame too.
    auto settled = [&] {
        if (!a.settle || a.frames == 0 || qe::Network::inFlight() == 0) return true;
        if (a.waitingSince < 0) a.waitingSince = now();
        return now() - a.waitingSince >= waitLimit;
    };
    // The game may quit itself (the back key): no frame runs after that.
    while (a.ran < a.frames && !qe::Application::quitRequested()) {
        if (!settled()) return {};
        a.waitingSince = -1;
        engine_.frame(qe::Engine::kHeadlessFrame);
        if (hooks_.afterFrame) hooks_.afterFrame();
        ++a.ran;
    }
    if (a.settle && a.ran > 0 && !settled()) return {};
    Json reply = {{"ok", true}, {"time", qe::Time::timeExact()}, {"frames", a.ran}};
    if (qe::Application::quitRequested()) {
        reply["quit"] = true;
        quit_ = true;
    }
    advance_.reset();
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Driver::begin(const std::string& line) {
    Json reply;
    try {
        Json req = Json::parse(line);
        if (!req.is_object() || !req.contains("cmd") || !req["cmd"].is_string())
            reply = refuse("request must be an object with a \"cmd\" text");
        else
            reply = dispatch(req);
    } catch (const Json::parse_error&) {
        reply = refuse("request is not valid JSON");
    } catch (const std::exception& e) {
        reply = refuse(e.what());
    }
    if (advance_) return resume();
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Driver::dispatch(const Json& req) {
    const std::string cmd = req["cmd"];
    for (const auto& c : kCommands) {
        if (cmd != c.name) continue;
        if (c.needsScene && !qe::SceneManager::hasActive()) return refuse("no scene is loaded");
        Context context{engine_, hooks_, quit_, opened_, lastPage_, advance_};
        return c.handle(context, req);
    }
    return refuse("unknown cmd: " + cmd);
}

// Kept twice because "browser" empties the list, while the last address must remain for a later
// fill.
void Driver::pageOpened(const std::string& url) {
    opened_.push_back(url);
    lastPage_ = url;
}

int Driver::run(std::istream& in, std::ostream& out) {
    std::string line;
    // The flag is tested before getline, so after a quit the loop does not wait for another line.
    while (!quit_ && std::getline(in, line)) {
        // Blank lines get no reply, which matters to a caller that pairs replies with lines.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << handle(line) << '\n';
        // A caller may wait for this reply before it sends more, so a reply left in the buffer
        // would stall both sides.
        out.flush();
    }
    return 0;
}

}  // namespace quillo::app
