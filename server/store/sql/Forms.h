/*
 * Stores submitted form rows and keeps a running total of the bytes they take up. Adding a row
 * raises the total in forms_usage and deleting rows lowers it within the same write, so the quota
 * check reads a single number instead of summing the table. Both sides must measure a row alike:
 * the form name plus the serialised fields, in bytes. Reads turn that text back into pairs, either
 * by form or by an exact field value.
 */
#pragma once
// Rows of the web forms.
#include <algorithm>

#include "server/store/sql/Pairs.h"
#include "server/store/sql/SqlStore.h"

namespace quillo::server {

namespace sql {
// The rows one of whose values is one of `values` exactly, each with the bytes it counts for.
// The text search only narrows them down (LIKE ignores case in SQLite); the values decide.
template <class C>
std::vector<std::pair<FormRow, int64_t>> formRowsNamingOn(C& c,
                                                          const std::vector<std::string>& wanted) {
    std::vector<std::pair<FormRow, int64_t>> out;
    std::vector<int64_t> seen;
    std::vector<std::string> values;
    for (auto& v : wanted)
        if (!v.empty()) values.push_back(v);
    for (auto& v : values) {
        // As the value stands in the row's text: a JSON string.
        std::string quoted =
            nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The percent signs at both ends match the value anywhere in the text, while wildcards
        // inside it are escaped to stand for themselves: the value 50% is searched as %"50\%"%.
        std::string pattern = "%";
        for (char ch : quoted) {
            if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
            pattern += ch;
        }
        pattern += '%';
        auto q =
            c.q("SELECT id, form, created_at, fields FROM forms WHERE fields LIKE ? ESCAPE '\\' "
                "ORDER BY id");
        q.bind(pattern);
        while (q.step()) {
            FormRow r;
            r.id = q.integer(0);
            // A row holding two of the wanted values is found by both searches; the ids already
            // taken keep it from being returned, and its bytes counted, twice.
            if (std::find(seen.begin(), seen.end(), r.id) != seen.end()) continue;
            r.form = q.text(1);
            r.createdAt = q.integer(2);
            std::string text = q.text(3);
            pairsFrom(text, r.fields);
            // Only values are compared, not keys, and against the whole list rather than just the
            // one being searched for.
            bool names = false;
            for (auto& [key, value] : r.fields)
                names = names || std::find(values.begin(), values.end(), value) != values.end();
            if (!names) continue;
            seen.push_back(r.id);
            int64_t bytes = int64_t(r.form.size() + text.size());
            out.emplace_back(std::move(r), bytes);
        }
    }
    return out;
}
}  // namespace sql

template <class D>
bool SqlStore<D>::addFormRow(const FormRow& row, int64_t quotaBytes) {
    std::string text = sql::pairsText(row.fields);
    int64_t bytes = int64_t(row.form.size() + text.size());
    bool added = false;
    db_.write([&](Connection& c) {
        added = false;
        // A total equal to the quota still fits: with a quota of 100 and 90 bytes stored, a row of
        // 10 is added and one of 11 is refused. A quota of zero or less skips the check.
        if (quotaBytes > 0) {
            auto q = c.q("SELECT bytes FROM forms_usage");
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

template <class D>
int64_t SqlStore<D>::formBytes() {
    return db_.read([&](Connection& c) {
        auto q = c.q("SELECT bytes FROM forms_usage");
        return q.step() ? q.integer(0) : int64_t(0);
    });
}

template <class D>
int64_t SqlStore<D>::deleteFormRows(std::string_view form) {
    // An empty form selects every row here and in the DELETE below, which must use the same
    // condition or the bytes taken off would not match the rows removed.
    static const std::string count = "SELECT COUNT(*), COALESCE(SUM(" + D::octets("form") + " + " +
                                     D::octets("fields") +
                                     "), 0) FROM forms WHERE ? = '' OR form = ?";
    static const std::string shrink =
        std::string("UPDATE forms_usage SET bytes = ") + D::kGreatest + "(bytes - ?, 0)";
    int64_t removed = 0;
    db_.write([&](Connection& c) {
        removed = 0;
        int64_t bytes = 0;
        {
            auto q = c.q(count.c_str());
            q.bind(form).bind(form).step();
            removed = q.integer(0);
            bytes = q.integer(1);
        }
        c.q("DELETE FROM forms WHERE ? = '' OR form = ?").bind(form).bind(form).run();
        // The subtraction stops at 0, so the total cannot go negative.
        c.q(shrink.c_str()).bind(bytes).run();
    });
    return removed;
}

template <class D>
std::vector<FormRow> SqlStore<D>::formRows(std::string_view form) {
    return db_.read([&](Connection& c) {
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
            sql::pairsFrom(q.text(3), r.fields);
            out.push_back(std::move(r));
        }
        return out;
    });
}

template <class D>
std::vector<FormRow> SqlStore<D>::formRowsNaming(const std::vector<std::string>& values) {
    return db_.read([&](Connection& c) {
        std::vector<FormRow> out;
        for (auto& [row, bytes] : sql::formRowsNamingOn(c, values)) out.push_back(std::move(row));
        return out;
    });
}

}  // namespace quillo::server
