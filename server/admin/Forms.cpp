// The operator's view of the form rows: list, export as CSV, delete.
#include "server/core/Forms.h"

#include <map>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/store/Store.h"

namespace quillo::server {

namespace {
using admin::csvCell;
using admin::isoTime;
using admin::printable;
using Args = std::vector<std::string>;

// Rows have no fixed set of columns here: after id, time and form, each field is its own KEY=VALUE
// cell, so forms with different fields can share one listing.
int formsList(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    for (auto& r : store.formRows(a.empty() ? "" : a[0])) {
        out << r.id << "\t" << isoTime(r.createdAt) << "\t" << printable(r.form);
        for (auto& [k, v] : r.fields) out << "\t" << printable(k) << "=" << printable(v);
        out << "\n";
    }
    return 0;
}

// Works in two passes over the same rows: the first collects the columns, the second fills them.
// The header has to name every column before the first row is written, so the rows are held in
// memory.
int formsExport(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    auto rows = store.formRows(a.empty() ? "" : a[0]);
    // Columns: a field's name where its form declares one, else its key, in the order they
    // first appear (one form's key may be another's other field).
    auto declared = forms::declaredFields(forms::kGameFormsFile);
    // Falls back to the raw key when the form is not declared or does not declare that key, so
    // fields of old or unknown forms are still exported.
    auto column = [&](const std::string& form, const std::string& key) {
        auto f = declared.find(form);
        if (f == declared.end()) return key;
        auto n = f->second.find(key);
        return n == f->second.end() ? key : n->second;
    };
    std::vector<std::string> columns;
    // Maps a column title to its position in columns. emplace succeeds only for a title not seen
    // before, and columns.size() is then the position it is about to take: the first title gets 0,
    // the next new one 1.
    std::map<std::string, size_t> index;
    for (auto& r : rows)
        for (auto& [k, v] : r.fields)
            if (std::string c = column(r.form, k); index.emplace(c, columns.size()).second)
                columns.push_back(c);
    out << "id,time,form";
    for (auto& c : columns) out << "," << csvCell(c);
    out << "\r\n";
    for (auto& r : rows) {
        // Starts with one empty cell per column, so a row lacking a field still lines up with the
        // header.
        std::vector<std::string> cells(columns.size());
        for (auto& [k, v] : r.fields) cells[index[column(r.form, k)]] = v;
        out << r.id << "," << isoTime(r.createdAt) << "," << csvCell(r.form);
        for (auto& c : cells) out << "," << csvCell(c);
        out << "\r\n";
    }
    return 0;
}

// Leaving FORM out widens the deletion from one form to the rows of all of them.
int formsDelete(Store& store, const Args& a, std::ostream& out, std::ostream&) {
    int64_t n = store.deleteFormRows(a.empty() ? "" : a[0]);
    out << "deleted " << n << " rows\n";
    return 0;
}

const AdminCommand kCommands[] = {
    {"forms list", "[FORM]", "the rows of one form or of all", 0, 1, formsList},
    {"forms export", "[FORM]", "the rows as CSV on standard output", 0, 1, formsExport},
    {"forms delete", "[FORM]", "removes the rows of one form or of all (frees the quota)", 0, 1,
     formsDelete},
};
}  // namespace

std::span<const AdminCommand> admin::formsCommands() {
    return kCommands;
}

}  // namespace quillo::server
