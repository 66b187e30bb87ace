#include "app/Driver.h"

#include <iostream>
#include <variant>

#include "app/FieldReader.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Widget.h"
#include "platform/web/Network.h"

namespace quillo::app {

using Json = nlohmann::ordered_json;

namespace {

Json refuse(const std::string& why) {
    return {{"ok", false}, {"error", why}};
}

std::string text(const Json& req, const char* key) {
    auto it = req.find(key);
    return it != req.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "Component.field" → the component and the field name.
std::pair<qe::Component*, std::string> resolveField(const std::string& path, std::string& err) {
    auto dot = path.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == path.size()) {
        err = "field must be Component.field";
        return {nullptr, {}};
    }
    std::string type = path.substr(0, dot);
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
    const std::string& name;
    std::shared_ptr<qe::Component> found;
    std::shared_ptr<qe::Object> obj;
};

template <class W>
W* widgetInField(qe::Component& c, const std::string& field) {
    RefFinder f(field);
    c.describe(f);
    if (auto* w = dynamic_cast<W*>(f.found.get())) return w;
    if (f.found && f.found->objectPtr()) return f.found->object().getComponent<W>();
    if (f.obj) return f.obj->getComponent<W>();
    return nullptr;
}

qe::Vec2 screenPoint(const Json& req) {
    double fx = req.value("x", 0.5), fy = req.value("y", 0.5);
    // Fractions read like a screenshot: from the top-left corner; input is y-up.
    return {float(fx * qe::Screen::width()), float((1.0 - fy) * qe::Screen::height())};
}

}  // namespace

Driver::Driver(qe::Engine& engine, Hooks hooks) : engine_(engine), hooks_(std::move(hooks)) {}

std::string Driver::handle(const std::string& line) {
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
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Driver::dispatch(const Json& req) {
    const std::string cmd = req["cmd"];
    bool hasScene = qe::SceneManager::hasActive();
    auto needScene = [&]() { return hasScene ? Json() : refuse("no scene is loaded"); };

    if (cmd == "quit") {
        quit_ = true;
        return {{"ok", true}};
    }
    if (cmd == "scene") {
        if (!hasScene) return needScene();
        auto& s = qe::SceneManager::active();
        return {{"ok", true}, {"scene", s.name()}, {"index", s.buildIndex()}};
    }
    if (cmd == "load") {
        auto it = req.find("scene");
        if (it == req.end()) return refuse("load needs \"scene\" (name or index)");
        int index = it->is_number_integer() ? it->get<int>()
                    : it->is_string()       ? qe::SceneManager::sceneIndex(*it)
                                            : -1;
        if (index < 0 || index >= qe::SceneManager::sceneCount())
            return refuse("no such scene: " + it->dump());
        qe::SceneManager::load(index);
        return {{"ok", true}, {"scene", qe::SceneManager::sceneName(index)}, {"index", index}};
    }
    if (cmd == "advance") {
        auto it = req.find("seconds");
        if (it == req.end() || !it->is_number() || it->get<double>() < 0 ||
            it->get<double>() > 3600)
            return refuse("advance needs \"seconds\" between 0 and 3600");
        int frames = int(it->get<double>() / qe::Engine::kHeadlessFrame + 0.5);
        bool settle = req.value("settle", false);
        for (int i = 0; i < frames; ++i) {
            engine_.frame(qe::Engine::kHeadlessFrame);
            if (hooks_.afterFrame) hooks_.afterFrame();
            if (settle) qe::Network::settle();
        }
        return {{"ok", true}, {"time", qe::Time::timeExact()}, {"frames", frames}};
    }
    if (cmd == "tap") {
        qe::Vec2 p = screenPoint(req);
        qe::Input::queuePointerDown(p);
        qe::Input::queuePointerUp(p);
        return {{"ok", true}};
    }
    if (cmd == "key") {
        std::string name = text(req, "key");
        qe::Key k = qe::keyFromName(name);
        if (k == qe::Key::Other) return refuse("unknown key: " + name);
        qe::Input::queueKeyDown(k);
        qe::Input::queueKeyUp(k);
        return {{"ok", true}};
    }
    if (cmd == "click") {
        if (!hasScene) return needScene();
        std::string binding = text(req, "binding");
        auto* c = findBoundButton(qe::SceneManager::active(), binding);
        if (!c) return refuse("no visible button bound to " + binding);
        static_cast<qe::Button*>(c)->click();
        return {{"ok", true}};
    }
    if (cmd == "type" || cmd == "toggle") {
        if (!hasScene) return needScene();
        std::string err;
        auto [c, field] = resolveField(text(req, "field"), err);
        if (!c) return refuse(err);
        if (cmd == "type") {
            auto it = req.find("text");
            if (it == req.end() || !it->is_string()) return refuse("type needs \"text\"");
            auto* input = widgetInField<qe::TextInput>(*c, field);
            if (!input) return refuse("no text input in " + text(req, "field"));
            input->setText(*it);
            if (input->onEndEdit) input->onEndEdit(input->text());
            return {{"ok", true}};
        }
        auto it = req.find("on");
        if (it == req.end() || !it->is_boolean())
            return refuse("toggle needs \"on\": true or false");
        auto* toggle = widgetInField<qe::Toggle>(*c, field);
        if (!toggle) return refuse("no toggle in " + text(req, "field"));
        toggle->setIsOn(*it);
        return {{"ok", true}};
    }
    if (cmd == "inspect") {
        if (!hasScene) return needScene();
        std::string type = text(req, "component");
        auto* c = findComponent(qe::SceneManager::active(), type);
        if (!c) return refuse("no component " + type + " in scene");
        return {{"ok", true},
                {"component", type},
                {"object", c->object().name},
                {"fields", inspectFields(*c)},
                {"operations", operations(*c)}};
    }
    if (cmd == "get") {
        if (!hasScene) return needScene();
        std::string err;
        auto [c, field] = resolveField(text(req, "field"), err);
        if (!c) return refuse(err);
        auto v = inspectField(*c, field);
        if (!v) return refuse("no field " + text(req, "field"));
        return {{"ok", true}, {"value", *v}};
    }
    if (cmd == "set") {
        if (!hasScene) return needScene();
        std::string err;
        auto [c, field] = resolveField(text(req, "field"), err);
        if (!c) return refuse(err);
        auto it = req.find("value");
        if (it == req.end()) return refuse("set needs \"value\"");
        err = assignField(*c, field, *it);
        if (!err.empty()) return refuse(err);
        return {{"ok", true}, {"value", *inspectField(*c, field)}};
    }
    if (cmd == "move") {
        if (!hasScene) return needScene();
        std::string name = text(req, "object");
        qe::Object* o = qe::SceneManager::active().find(name);
        if (!o) o = qe::SceneManager::active().findByPath(name);
        if (!o) return refuse("no active object " + name);
        qe::Vec3 p = o->position();
        for (auto [key, into] : {std::pair{"x", &p.x}, {"y", &p.y}}) {
            auto it = req.find(key);
            if (it == req.end()) continue;
            if (!it->is_number()) return refuse(std::string("move needs a number for ") + key);
            *into = it->get<float>();
        }
        o->setPosition(p);
        return {{"ok", true}, {"position", Json::array({p.x, p.y, p.z})}};
    }
    if (cmd == "tree") {
        if (!hasScene) return needScene();
        return {{"ok", true},
                {"scene", qe::SceneManager::active().name()},
                {"objects", sceneTree(qe::SceneManager::active())}};
    }
    if (cmd == "log") {
        Json lines = Json::array();
        for (auto& l : qe::Log::take())
            lines.push_back({{"level", qe::logLevelName(l.level)}, {"text", l.text}});
        return {{"ok", true}, {"lines", lines}};
    }
    if (cmd == "screenshot") {
        std::string path = text(req, "path");
        if (path.empty()) return refuse("screenshot needs \"path\"");
        if (path.size() < 4 || path.substr(path.size() - 4) != ".png")
            return refuse("screenshot path must end in .png");
        if (!hooks_.screenshot) return refuse("screenshots are not available in this build");
        if (!hasScene) return needScene();
        std::string e = hooks_.screenshot(path);
        if (!e.empty()) return refuse(e);
        return {{"ok", true}, {"path", path}};
    }
    if (cmd == "prefs") {
        Json all = Json::object();
        for (auto& e : qe::Prefs::entries()) {
            if (isSecretName(e.key))
                all[e.key] = "***";  // the push token, for one
            else
                std::visit([&](auto& v) { all[e.key] = v; }, e.value);
        }
        return {{"ok", true}, {"prefs", all}};
    }
    if (cmd == "setpref") {
        std::string key = text(req, "key");
        if (key.empty()) return refuse("setpref needs \"key\"");
        if (auto it = req.find("int"); it != req.end() && it->is_number_integer())
            qe::Prefs::setInt(key, it->get<int>());
        else if (auto f = req.find("float"); f != req.end() && f->is_number())
            qe::Prefs::setFloat(key, f->get<float>());
        else if (auto t = req.find("text"); t != req.end() && t->is_string())
            qe::Prefs::setString(key, t->get<std::string>());
        else
            return refuse("setpref needs one of \"int\", \"float\" or \"text\"");
        return {{"ok", true}};
    }
    return refuse("unknown cmd: " + cmd);
}

int Driver::run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!quit_ && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << handle(line) << '\n';
        out.flush();
    }
    return 0;
}

}  // namespace quillo::app
