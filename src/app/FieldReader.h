#pragma once
// Reads components' registered fields for the automation driver and the debug overlay.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Json.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace quillo::app {

using qe::Json;

// Every registered field of the component (statics included) as JSON values: numbers and texts
// as themselves, objects and components as {"name","active","text"?,"picture"?}.
Json inspectFields(qe::Component& c);
// One field by code name; nullopt when the component has no such field.
std::optional<Json> inspectField(qe::Component& c, const std::string& field);
// Sets one number, switch, text or vector field (statics included) from a JSON value of its kind.
// Returns an error text, empty on success.
std::string assignField(qe::Component& c, const std::string& field, const Json& value);
// Operation names registered by the component.
std::vector<std::string> operations(qe::Component& c);
// The first component of that type in the scene (active objects first, then inactive ones).
qe::Component* findComponent(const qe::Scene& scene, const std::string& typeName);
// Whether a field or key name says it holds a secret (password, token, …).
bool isSecretName(std::string name);
// The text an object shows (a label, an input or a button caption), if any.
std::optional<std::string> objectText(const qe::Object& o);
// Visible, interactable button bound to "type.operation", or nullptr.
qe::Component* findBoundButton(const qe::Scene& scene, const std::string& binding);
Json describeObject(const qe::Object* o);
Json sceneTree(const qe::Scene& scene);

}  // namespace quillo::app
