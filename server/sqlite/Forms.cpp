// Rows of the web forms.
#include <nlohmann/json.hpp>

#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
const char* const kFormTables = R"sql(
CREATE TABLE IF NOT EXISTS forms(
  id INTEGER PRIMARY KEY AUTOINCREMENT, form TEXT NOT NULL, created_at INTEGER NOT NULL,
  fields TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS forms_form ON forms(form, id);
)sql";
}  // namespace sqlite

void SqliteStore::addFormRow(const FormRow& row) {
    nlohmann::json fields = nlohmann::json::array();
    for (auto& [k, v] : row.fields) fields.push_back({k, v});
    std::string text = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    db_.write([&](sqlite::Connection& c) {
        c.q("INSERT INTO forms(form, created_at, fields) VALUES(?,?,?)")
            .bind(row.form)
            .bind(row.createdAt)
            .bind(text)
            .run();
    });
}

std::vector<FormRow> SqliteStore::formRows(std::string_view form) {
    return db_.read([&](sqlite::Connection& c) {
        std::vector<FormRow> out;
        auto q =
            c.q("SELECT id, form, created_at, fields FROM forms WHERE ? = '' OR form = ? "
                "ORDER BY id");
        q.bind(form).bind(form);
        while (q.step()) {
            FormRow r;
            r.id = q.integer(0);
            r.form = q.text(1);
            r.createdAt = q.integer(2);
            auto fields = nlohmann::json::parse(q.text(3), nullptr, false);
            if (fields.is_array())
                for (auto& p : fields)
                    if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string())
                        r.fields.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
            out.push_back(std::move(r));
        }
        return out;
    });
}

}  // namespace quillo::server
