// Connections and prepared statements over SQLite, as RAII objects.
//
// Every connection gets the same settings: a busy timeout so that agent
// processes wait for each other's short write transactions, defensive mode
// (no writable schema, no raw page writes) and untrusted schema (no
// application functions reached from schema objects).
#include "dbcore.h"

#include <utility>

namespace dbc {

Database::~Database() { close(); }

Database::Database(Database &&other) noexcept : db_(other.db_) { other.db_ = nullptr; }

Database &Database::operator=(Database &&other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void Database::close() {
    if (db_) {
        // close_v2 defers the close while statements remain, so a statement
        // object that outlives us never touches freed memory.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Error Database::lastError() const {
    Error e;
    if (!db_) {
        e.code = SQLITE_MISUSE;
        e.message = "no database";
        return e;
    }
    e.code = sqlite3_extended_errcode(db_);
    e.message = sqlite3_errmsg(db_);
    return e;
}

Error Database::open(const std::string &path, bool create, bool readOnly) {
    close();
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error e{rc, db ? sqlite3_errmsg(db) : "cannot open database"};
        sqlite3_close_v2(db);
        return e;
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    Error e;
    if (create && !readOnly)
        e = exec("PRAGMA journal_mode=WAL");
    else
        e = exec("PRAGMA schema_version");  // fails at once on a file that is not a database
    if (!e.ok())
        close();
    return e;
}

Error Database::exec(const char *sql) {
    char *msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    Error e;
    if (rc != SQLITE_OK) {
        e.code = sqlite3_extended_errcode(db_);
        e.message = msg ? msg : sqlite3_errstr(rc);
    }
    sqlite3_free(msg);
    return e;
}

Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        finalize();
        st_ = std::exchange(other.st_, nullptr);
    }
    return *this;
}

void Statement::finalize() {
    if (st_) {
        sqlite3_finalize(st_);
        st_ = nullptr;
    }
}

Error Statement::prepare(sqlite3 *db, std::string_view sql, size_t *tail) {
    finalize();
    const char *end = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, &end);
    Error e;
    if (rc != SQLITE_OK) {
        e.code = sqlite3_extended_errcode(db);
        e.message = sqlite3_errmsg(db);
        finalize();
        return e;
    }
    if (tail)
        *tail = end ? static_cast<size_t>(end - sql.data()) : sql.size();
    return e;
}

}  // namespace dbc
