/*
 * Lets a caller read, list and set component fields by name, and turns scene objects into JSON. A
 * component's describe() passes its fields to a visitor: Dump copies them out as JSON and Assign
 * writes one of them. Object references go through describeObject, which takes its text from
 * objectText, so masking applies there too. The scene functions walk the objects to find a
 * component or a button, or to list the whole tree. No state outlives a call.
 */
#include "app/FieldReader.h"

#include <cctype>
#include <cstdint>

#include "engine/ui/Widget.h"

namespace quillo::app {
namespace {

Json vec(qe::Vec2 v) {
    return Json::array({v.x, v.y});
}
Json vec(qe::Vec3 v) {
    return Json::array({v.x, v.y, v.z});
}

// Visitor behind inspectFields, inspectField and operations. With `only` unset it collects every
// field it is shown; with `only` set it keeps just that name, and `found` tells a missing field
// from one whose value is null.
class Dump : public qe::Fields {
  public:
    Json out = Json::object();
    std::vector<std::string> ops;
    const std::string* only = nullptr;  // one field wanted
    bool found = false;

    bool want(const char* n) {
        if (only && *only != n) return false;
        found = true;
        return true;
    }
    void field(const char* n, int& v) override {
        if (want(n)) out[n] = v;
    }
    void field(const char* n, float& v) override {
        if (want(n)) out[n] = v;
    }
    void field(const char* n, bool& v) override {
        if (want(n)) out[n] = v;
    }
    void field(const char* n, std::string& v) override {
        // A secret that is set reads as "***", while an empty one stays empty, so a reader can
        // still tell whether it was filled in.
        if (want(n)) out[n] = isSecretName(n) && !v.empty() ? std::string("***") : v;
    }
    void field(const char* n, qe::Vec2& v) override {
        if (want(n)) out[n] = vec(v);
    }
    void field(const char* n, qe::Vec3& v) override {
        if (want(n)) out[n] = vec(v);
    }
    void field(const char* n, qe::ObjRef& r) override {
        if (want(n)) out[n] = describeObject(r.get());
    }
    void field(const char* n, qe::RefBase& r) override {
        if (!want(n)) return;
        auto c = r.lockBase();
        // A reference whose lock comes back empty is written as JSON null, the same as an object
        // reference that points at nothing.
        out[n] = describeObject(c ? c->objectPtr() : nullptr);
    }
    void field(const char* n, std::vector<qe::ObjRef>& list) override {
        if (!want(n)) return;
        Json a = Json::array();
        for (auto& r : list) a.push_back(describeObject(r.get()));
        out[n] = a;
    }
    // Only the name is recorded and the callback is not run, so listing operations does not
    // trigger them.
    void op(const char* n, const std::function<void()>&) override { ops.push_back(n); }
};

// Writes one field whose kind matches the value.
class Assign : public qe::Fields {
  public:
    Assign(const std::string& n, const Json& v) : name(n), value(v) {}
    void field(const char* n, int& v) override {
        if (!match(n)) return;
        // The range is checked on the wide value before narrowing to int: 3000000000 is refused
        // instead of wrapping, and 2.5 fails the integer test. On refusal the field keeps its old
        // value.
        if (value.is_number_integer() && value.get<long long>() >= INT32_MIN &&
            value.get<long long>() <= INT32_MAX)
            v = value.get<int>();
        else
            error = "field " + name + " takes a whole number";
    }
    void field(const char* n, float& v) override {
        if (!match(n)) return;
        if (value.is_number())
            v = value.get<float>();
        else
            error = "field " + name + " takes a number";
    }
    void field(const char* n, bool& v) override {
        if (!match(n)) return;
        if (value.is_boolean())
            v = value.get<bool>();
        else
            error = "field " + name + " takes true or false";
    }
    void field(const char* n, std::string& v) override {
        if (!match(n)) return;
        if (value.is_string())
            v = value.get<std::string>();
        else
            error = "field " + name + " takes a text";
    }
    void field(const char* n, qe::Vec2& v) override {
        if (!match(n)) return;
        if (numbers(2))
            v = {value[0].get<float>(), value[1].get<float>()};
        else
            error = "field " + name + " takes [x, y]";
    }
    void field(const char* n, qe::Vec3& v) override {
        if (!match(n)) return;
        if (numbers(3))
            v = {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
        else
            error = "field " + name + " takes [x, y, z]";
    }
    void field(const char* n, qe::ObjRef&) override { refuse(n); }
    void field(const char* n, qe::RefBase&) override { refuse(n); }
    void field(const char* n, std::vector<qe::ObjRef>&) override { refuse(n); }

    // Both are references to the caller's arguments, so an Assign must not outlive the call that
    // made it.
    const std::string& name;
    const Json& value;
    bool found = false;
    std::string error;

  private:
    // Checks the shape and every element before the vector overloads index into the value, so [1,
    // "a"] or a list of the wrong length gives an error text and leaves the vector untouched.
    bool numbers(size_t n) const {
        if (!value.is_array() || value.size() != n) return false;
        for (auto& e : value)
            if (!e.is_number()) return false;
        return true;
    }
    bool match(const char* n) {
        // The first field with the name takes the value; once `found` is set, later ones are
        // skipped.
        if (found || name != n) return false;
        found = true;
        return true;
    }
    void refuse(const char* n) {
        // Matching comes first, so a reference field reports an error only when it is the one
        // asked for.
        if (match(n)) error = "field " + name + " cannot be set";
    }
};

}  // namespace

std::string assignField(qe::Component& c, const std::string& field, const Json& value) {
    Assign a(field, value);
    // describe() offers every field, and the overload chosen by the field's own type decides
    // whether the value fits. A wrong kind therefore still counts as found and returns its own
    // error, not "no field".
    c.describe(a);
    if (!a.found) return "no field " + field;
    return a.error;
}

// Secrets never leave the process through the driver either.
bool isSecretName(std::string n) {
    // The cast matters because tolower is undefined for negative char values. Lowercasing makes
    // the search below ignore case: "AccessToken" becomes "accesstoken", which contains "token".
    for (auto& ch : n) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* word : {"password", "token", "verificationid", "secret"})
        if (n.find(word) != std::string::npos) return true;
    return false;
}

// The order decides when an object has several of these: a label wins over an input, and an input
// over a button. A password input gives "***" or an empty text, never its content. A button
// without a caption gives nullopt, so callers leave the "text" key out.
std::optional<std::string> objectText(const qe::Object& o) {
    if (auto* l = o.getComponent<qe::Label>()) return l->text;
    if (auto* t = o.getComponent<qe::TextInput>())
        return t->password ? (t->text().empty() ? std::string() : std::string("***")) : t->text();
    if (auto* b = o.getComponent<qe::Button>(); b && !b->caption.empty()) return b->caption;
    return std::nullopt;
}

Json describeObject(const qe::Object* o) {
    if (!o) return nullptr;
    Json j = {{"name", o->name}, {"active", o->activeInHierarchy()}};
    if (auto t = objectText(*o)) j["text"] = *t;
    if (auto* i = o->getComponent<qe::Image>(); i && !i->texture.empty()) j["picture"] = i->texture;
    return j;
}

Json inspectFields(qe::Component& c) {
    Dump d;
    c.describe(d);
    return d.out;
}

std::optional<Json> inspectField(qe::Component& c, const std::string& field) {
    Dump d;
    d.only = &field;
    c.describe(d);
    if (!d.found) return std::nullopt;
    // The lookup is reached only when the field was found, so it reads the stored entry and does
    // not create a null one.
    return d.out[field];
}

std::vector<std::string> operations(qe::Component& c) {
    Dump d;
    c.describe(d);
    return d.ops;
}

qe::Component* findComponent(const qe::Scene& scene, const std::string& typeName) {
    qe::Component* active = nullptr;
    qe::Component* any = nullptr;
    scene.walk([&](qe::Object& o) {
        if (auto* c = o.getComponentByName(typeName)) {
            if (!any) any = c;
            // An inactive match is kept only as a fallback, so the walk goes on until an active
            // one turns up; among equals the first visited wins.
            if (!active && o.activeInHierarchy()) active = c;
        }
    });
    return active ? active : any;
}

qe::Component* findBoundButton(const qe::Scene& scene, const std::string& binding) {
    qe::Component* found = nullptr;
    scene.walk([&](qe::Object& o) {
        // The visitor has no way to end the walk, so once a button is found the remaining objects
        // are passed over here.
        if (found || !o.activeInHierarchy()) return;
        for (auto* b : o.getComponents<qe::Button>())
            if (b->enabled() && b->interactable && b->binding() == binding) {
                found = b;
                return;
            }
    });
    return found;
}

Json sceneTree(const qe::Scene& scene) {
    Json list = Json::array();
    scene.walk([&](qe::Object& o) {
        Json j = {{"path", o.path()},
                  {"name", o.name},
                  {"tag", o.tag},
                  {"active", o.activeInHierarchy()},
                  {"activeSelf", o.activeSelf()},
                  {"position", Json::array({o.position().x, o.position().y, o.position().z})}};
        Json comps = Json::array();
        Json bindings = Json::array();
        Json disabled = Json::array();
        for (auto& c : o.components()) {
            comps.push_back(c->typeName());
            // Lists components that are themselves off, which "active" does not show because that
            // describes the object.
            if (!c->enabled()) disabled.push_back(c->typeName());
            if (auto* b = dynamic_cast<qe::Button*>(c.get()); b && !b->binding().empty())
                bindings.push_back(b->binding());
        }
        j["components"] = comps;
        if (auto t = objectText(o)) j["text"] = *t;
        if (!bindings.empty()) j["bindings"] = bindings;
        if (!disabled.empty()) j["disabled"] = disabled;  // switched off, their object kept
        list.push_back(j);
    });
    return list;
}

}  // namespace quillo::app
