// Statement text as SQLite needs it.
//
// Every text given to oparse passes through adaptStatement before SQLite
// compiles it. COMMIT and ROLLBACK are the session's own; everything else
// goes to the dictionary and dialect module, which rewrites Oracle's dialect
// and the dictionary's names for SQLite, adds a hidden row id column to
// queries on one table and says what kind of statement the text is.
#include "ociint.h"

#include <cctype>

namespace ora {

namespace {

std::string firstWord(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        b++;
    std::string w;
    while (b < s.size() && std::isalpha(static_cast<unsigned char>(s[b])))
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(s[b++])));
    return w;
}

}  // namespace

void rowidSplit(int64_t rowid, uint32_t &block, uint16_t &row, uint16_t &file) {
    OraRowidSplit(rowid, &file, &block, &row);
}

Adapted adaptStatement(Session &s, std::string_view text) {
    Adapted a;
    s.internal = true;
    a.error = OraAdapt(s.db.handle(), &s.ora, text, &a.dialect, &a.message);
    s.internal = false;
    if (a.error)
        return a;
    a.sql = a.dialect.sql;
    a.rowidColumn = a.dialect.rowid_column;
    switch (a.dialect.kind) {
    case OraKind::Query:
        a.kind = Kind::Query;
        break;
    case OraKind::Dml: {
        std::string w = firstWord(text);
        a.kind = w == "INSERT" ? Kind::Insert : w == "DELETE" ? Kind::Delete : Kind::Update;
        break;
    }
    case OraKind::Ddl:
        a.kind = Kind::Ddl;
        break;
    case OraKind::Command:
        a.kind = Kind::Command;
        if (a.dialect.command.kind == OraCommandKind::Commit)
            a.kind = Kind::Commit;
        else if (a.dialect.command.kind == OraCommandKind::Rollback)
            a.kind = Kind::Rollback;
        break;
    case OraKind::Plsql:
    case OraKind::Empty:
        a.error = ErrInvalidSql;
        break;
    }
    return a;
}

}  // namespace ora
