#pragma once
// Lists of name-value pairs (form fields, ad request extras, message data) kept in one text
// column as a JSON array of pairs.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace quillo::server::sql {

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline std::string pairsText(const Pairs& pairs) {
    nlohmann::json j = nlohmann::json::array();
    for (auto& [k, v] : pairs) j.push_back({k, v});
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Whatever is not a pair of texts is left out.
inline void pairsFrom(const std::string& text, Pairs& out) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_array())
        for (auto& p : j)
            if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string())
                out.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
}

}  // namespace quillo::server::sql
