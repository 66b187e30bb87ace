// Rows of the web forms.
#include <nlohmann/json.hpp>

#include "server/sqlite/SqliteStore.h"

namespace quillo::server {

namespace sqlite {
void createFormTables(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS forms(
  id INTEGER PRIMARY KEY AUTOINCREMENT, form TEXT NOT NULL, created_at INTEGER NOT NULL,
  fields TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS forms_form ON forms(form, id);
CREATE TABLE IF NOT EXISTS forms_usage(bytes INTEGER NOT NULL);
INSERT INTO forms_usage(bytes)
  SELECT COALESCE(SUM(length(CAST(form AS BLOB)) + length(CAST(fields AS BLOB))), 0) FROM forms
  WHERE NOT EXISTS (SELECT 1 FROM forms_usage);
)sql");
}
}  // namespace sqlite

bool SqliteStore::addFormRow(const FormRow& row, int64_t quotaBytes) {
    // Pairs in an array, not an object, keep the order of the fields and repeated names. Starting
    // from an array stores a row without fields as [] instead of null.
    nlohmann::json fields = nlohmann::json::array();
    for (auto& [k, v] : row.fields) fields.push_back({k, v});
    // Bytes that are not UTF-8 become replacement characters; by default dump would throw on them.
    std::string text = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // What the quota counts: form name and JSON text, not id or time. Form "contact" with the one
    // field a=b gives 7 for the name and 11 for [["a","b"]], so 18.
    int64_t bytes = int64_t(row.form.size() + text.size());
    bool added = false;
    db_.write([&](sqlite::Connection& c) {
        added = false;
        if (quotaBytes > 0) {
            auto q = c.q("SELECT bytes FROM forms_usage");
            // Checked inside the write, so no other insert comes between check and insert. An
            // exact fit is accepted: with 90 used and a quota of 100, 10 more bytes go in and 11
            // are refused.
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

int64_t SqliteStore::formBytes() {
    return db_.read([&](sqlite::Connection& c) {
        auto q = c.q("SELECT bytes FROM forms_usage");
        return q.step() ? q.integer(0) : int64_t(0);
    });
}

int64_t SqliteStore::deleteFormRows(std::string_view form) {
    int64_t removed = 0;
    db_.write([&](sqlite::Connection& c) {
        int64_t bytes = 0;
        {
            // Measured before the delete, in the same transaction, so the sum is that of the rows
            // removed. The casts make length count bytes, as addFormRow does, not characters. An
            // empty form name selects the rows of all forms.
            auto q =
                c.q("SELECT COUNT(*), COALESCE(SUM(length(CAST(form AS BLOB)) + "
                    "length(CAST(fields AS BLOB))), 0) FROM forms WHERE ? = '' OR form = ?");
            q.bind(form).bind(form).step();
            removed = q.integer(0);
            bytes = q.integer(1);
        }
        c.q("DELETE FROM forms WHERE ? = '' OR form = ?").bind(form).bind(form).run();
        c.q("UPDATE forms_usage SET bytes = MAX(bytes - ?, 0)").bind(bytes).run();
    });
    return removed;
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
            // With exceptions off, broken JSON gives a value that is no array, and the row is
            // returned without fields.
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
