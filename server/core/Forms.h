#pragma once
// Form reports: one row a post, limited in size, in posts per address and in all rows together.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/core/Config.h"
#include "server/store/Store.h"

namespace quillo::server::forms {

bool validName(const ServerConfig& config, const std::string& form);

struct Posted {
    enum Outcome { stored, throttled, tooLarge, full } outcome = stored;
    int64_t retryAt = 0;  // throttled
    std::string why;      // tooLarge, full
};
// The names a form gives its fields ({"form": {"entry.917741617": "userId", …}, …}, in the
// file `file`); a field it does not name keeps its key. Empty when the file has none.
using FieldNames = std::map<std::string, std::map<std::string, std::string>>;
FieldNames declaredFields(const std::string& file);
// The game's own forms.
inline const char* kGameFormsFile = QUILLO_FORM_FIELDS;

Posted post(Store& store, const ServerConfig& config, const std::string& form,
            std::vector<std::pair<std::string, std::string>> fields, const std::string& address);

}  // namespace quillo::server::forms
