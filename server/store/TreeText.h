#pragma once
// A tree document's JSON text as the store writes it (compact, members in their order, names
// quoted as quotedKey quotes them), edited and read in place: a write inside a large document
// keeps its text by splicing the part that changed, and a read of a node inside a small one
// takes it from the text. Each returns nullopt for a text not of that form, where the caller
// falls back to the rows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::server::tree {

// A member name as the document's text holds it: a JSON string.
std::string quotedKey(std::string_view key);

struct Found {
    bool present = false;
    size_t begin = 0, end = 0;  // the node's text, when present
};
// The node at path[from..] in the document's text.
std::optional<Found> findNode(std::string_view text, const std::vector<std::string>& path,
                              size_t from);

// The document's text once the node at path[from..] holds valueText (a value's JSON, objects
// made on the way and a leaf on the way becoming one, in place), or is removed (no valueText;
// objects left empty go too). An empty text is no document. nullopt also when the removal
// would leave no document.
std::optional<std::string> spliceText(std::string_view text, const std::vector<std::string>& path,
                                      size_t from, const std::optional<std::string>& valueText);

}  // namespace quillo::server::tree
