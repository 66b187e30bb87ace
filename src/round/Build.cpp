#include "round/Build.h"

#include <cctype>
#include <cstdlib>

#include "platform/engine/Template.h"

namespace quillo::round {

qe::Object& templateChild(qe::Object& parent, const std::string& name, qe::Vec2 at) {
    qe::Object& o = qe::Templates::create(name);
    o.setParent(&parent, false);
    o.setLocalPosition({at.x, at.y, 0});
    return o;
}

qe::Color parseColor(const std::string& text, qe::Color fallback) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return fallback;
    for (size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return fallback;
    auto byte = [&](size_t at) {
        return int(std::strtol(text.substr(at, 2).c_str(), nullptr, 16));
    };
    return qe::Color::rgb(byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : 255);
}

}  // namespace quillo::round
