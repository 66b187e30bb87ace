// Rows of the web forms.
#include <nlohmann/json.hpp>

#include "server/pg/PgStore.h"

namespace quillo::server {

namespace pg {
// Stores each submission as one row, with its fields as JSON text, and keeps a running byte total
// in the single row of forms_usage inserted here, so a quota check needn't add up every form. That
// row must exist: the later updates only change it. Adding and deleting adjust the total in the
// same transaction as the rows, so the two move together.
void createFormTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE forms(
  id BIGSERIAL PRIMARY KEY, form TEXT NOT NULL, created_at BIGINT NOT NULL, fields TEXT NOT NULL);
CREATE INDEX forms_form ON forms(form, id);
CREATE TABLE forms_usage(bytes BIGINT NOT NULL);
INSERT INTO forms_usage(bytes) VALUES(0);
)sql");
}
}  // namespace pg

bool PgStore::addFormRow(const FormRow& row, int64_t quotaBytes) {
    nlohmann::json fields = nlohmann::json::array();
    // Pairs go in as two-element arrays, which keeps their order and any repeated name; formRows
    // expects this shape.
    for (auto& [k, v] : row.fields) fields.push_back({k, v});
    // Invalid UTF-8 is replaced, where the default handler would make dump throw.
    std::string text = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Form "abc" with fields [["a","b"]] counts 3 + 11 = 14 bytes. deleteFormRows subtracts by the
    // same measure, so change both together.
    int64_t bytes = int64_t(row.form.size() + text.size());
    bool added = false;
    db_.write([&](pg::Connection& c) {
        added = false;
        if (quotaBytes > 0) {
            auto q = c.q("SELECT bytes FROM forms_usage");
            // Reaching the quota exactly is allowed: with 90 of 100 used, 10 bytes fit and 11
            // return false. A quota of 0 or less turns the check off.
            if (q.step() && q.integer(0) + bytes > quotaBytes) return;
        }
        c.q("INSERT INTO forms(form, created_at, fields) VALUES(?,?,?)")
            .bind(row.form)
            .bind(row.createdAt)
            .bind(text)
            .run();
        c.q("UPDATE forms_usage SET bytes = bytes + ?").bind(bytes).run();
        added = true;
    });
    return added;
}

int64_t PgStore::formBytes() {
    return db_.read([&](pg::Connection& c) {
        auto q = c.q("SELECT bytes FROM forms_usage");
        return q.step() ? q.integer(0) : int64_t(0);
    });
}

int64_t PgStore::deleteFormRows(std::string_view form) {
    int64_t removed = 0;
    db_.write([&](pg::Connection& c) {
        removed = 0;
        int64_t bytes = 0;
        {
            // Measured before the DELETE, while the rows still exist. An empty form matches every
            // row, and COALESCE turns the sum over no rows into 0.
            auto q =
                c.q("SELECT COUNT(*), COALESCE(SUM(octet_length(form) + "
                    "octet_length(fields)), 0) FROM forms WHERE ? = '' OR form = ?");
            q.bind(form).bind(form).step();
            removed = q.integer(0);
            bytes = q.integer(1);
        }
        c.q("DELETE FROM forms WHERE ? = '' OR form = ?").bind(form).bind(form).run();
        c.q("UPDATE forms_usage SET bytes = GREATEST(bytes - ?, 0)").bind(bytes).run();
    });
    return removed;
}

std::vector<FormRow> PgStore::formRows(std::string_view form) {
    return db_.read([&](pg::Connection& c) {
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
            // Parsing without exceptions gives a non-array value for broken text, so such a row is
            // still returned, just without fields.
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
