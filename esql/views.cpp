// Views that outlive their tables: dropping a table drops the views and
// synonyms (views to SQLite) over it, and those over them in turn, as
// the engine does. A view whose text names a table or view that no
// longer exists no longer compiles; such views are dropped until every
// view left compiles.
#include "esqlint.h"

#include <string>
#include <vector>

namespace esql {

namespace {

std::string quotedName(const std::string &name) {
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"')
            q += '"';
    }
    return q + "\"";
}

}  // namespace

dbc::Error dropOrphanViews() {
    sqlite3 *db = Current.db.handle();
    struct Internal {
        bool was = Current.internal;
        Internal() { Current.internal = true; }
        ~Internal() { Current.internal = was; }
    } internal;
    // Each pass drops at least one view or ends, so the loop is bounded
    // by the number of views.
    for (;;) {
        std::vector<std::pair<std::string, std::string>> views;  // schema, name
        {
            dbc::Statement st;
            dbc::Error e = st.prepare(db,
                                      "SELECT 'main', name FROM sqlite_schema WHERE type = 'view' UNION ALL "
                                      "SELECT 'temp', name FROM sqlite_temp_schema WHERE type = 'view'");
            if (!e.ok())
                return e;
            while (st.step() == SQLITE_ROW)
                views.emplace_back(std::string(st.text(0)), std::string(st.text(1)));
        }
        std::vector<std::string> orphans;
        for (const auto &[schema, name] : views) {
            std::string target = schema + "." + quotedName(name);
            dbc::Statement probe;
            dbc::Error e = probe.prepare(db, ("SELECT * FROM " + target).c_str());
            if (!e.ok() && e.message.find("no such table") != std::string::npos)
                orphans.push_back(target);
        }
        if (orphans.empty())
            return {};
        for (const std::string &v : orphans)
            if (dbc::Error e = Current.db.exec(("DROP VIEW IF EXISTS " + v).c_str()); !e.ok())
                return e;
    }
}

}  // namespace esql
