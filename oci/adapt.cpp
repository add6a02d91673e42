// Statement text as SQLite needs it.
//
// Every text given to oparse passes through adaptStatement before SQLite
// compiles it. This is where Oracle's dialect meets SQLite's: the kind of the
// statement is read from its first word, a trailing FOR UPDATE clause is
// taken off (SQLite locks the whole database on write anyway), a row id
// literal compared with ROWID becomes the integer row id, and a query on one
// table gets a hidden last column with the row id of each row, which fills
// the cursor area's row id of the last row fetched. Further dialect passes
// (functions, outer joins, pseudo-columns, dictionary names) belong here.
#include "ociint.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ora {

namespace {

// A token is the half-open byte range [b, e) of the statement text with its kind; String is a
// single-quoted literal and Quoted a double-quoted name, both with their quotes inside the range.
struct Token {
    enum Type { Word, Quoted, String, Number, Punct } type;
    size_t b, e;
};

// Words start with a letter or '_' and may go on with digits, '$' and '#', so ROWID$ or A#1 are
// each one word.
bool wordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool wordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                i++;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '\'' || c == '"') {
            size_t b = i++;
            while (i < n) {
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    i++;
                    break;
                }
                i++;
            }
            out.push_back({c == '\'' ? Token::String : Token::Quoted, b, i});
        } else if (wordStart(c)) {
            size_t b = i;
            while (i < n && wordChar(s[i]))
                i++;
            out.push_back({Token::Word, b, i});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t b = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                i++;
            out.push_back({Token::Number, b, i});
        } else {
            out.push_back({Token::Punct, i, i + 1});
            i++;
        }
    }
    return out;
}

// Compares case-insensitively by upper-casing only the text, so kw must be written in capitals.
bool isWord(std::string_view s, const Token &t, const char *kw) {
    if (t.type != Token::Word || t.e - t.b != std::strlen(kw))
        return false;
    for (size_t k = 0; k < t.e - t.b; k++)
        if (std::toupper(static_cast<unsigned char>(s[t.b + k])) != kw[k])
            return false;
    return true;
}

bool isPunct(std::string_view s, const Token &t, char c) {
    return t.type == Token::Punct && s[t.b] == c;
}

bool isAnyWord(std::string_view s, const Token &t, std::initializer_list<const char *> kws) {
    for (const char *k : kws)
        if (isWord(s, t, k))
            return true;
    return false;
}

// Decides from the first token alone; a text of nothing but blanks and comments is Empty, and one
// that opens with '(' counts as a query.
Kind kindOf(std::string_view s, const std::vector<Token> &toks) {
    if (toks.empty())
        return Kind::Empty;
    const Token &t = toks[0];
    if (isAnyWord(s, t, {"SELECT", "WITH"}) || isPunct(s, t, '('))
        return Kind::Query;
    if (isWord(s, t, "INSERT"))
        return Kind::Insert;
    if (isWord(s, t, "UPDATE"))
        return Kind::Update;
    if (isWord(s, t, "DELETE"))
        return Kind::Delete;
    if (isAnyWord(s, t, {"CREATE", "DROP", "ALTER", "GRANT", "REVOKE", "TRUNCATE", "RENAME",
                         "COMMENT"}))
        return Kind::Ddl;
    if (isWord(s, t, "COMMIT"))
        return Kind::Commit;
    if (isWord(s, t, "ROLLBACK")) {
        // ROLLBACK TO a savepoint is not offered.
        for (size_t k = 1; k < toks.size(); k++)
            if (isWord(s, toks[k], "TO"))
                return Kind::Refused;
        return Kind::Rollback;
    }
    // Everything else (SQLite's own commands such as ATTACH, PRAGMA or
    // VACUUM, transaction control, blocks) is not a statement of this DBMS.
    return Kind::Refused;
}

// "0000002a.0003.0001" -> row id.
bool parseRowidLiteral(std::string_view lit, int64_t &out) {
    // The literal arrives with its quotes, so its 20 characters are 18 between two quotes: the
    // dots sit at 9 and 14, the block digits at 1 to 8, the row at 10 to 13 and the file at 15 to
    // 18. Example: '0000002a.0003.0001' gives block 42, row 3, file 1, joined into 42 + 3 * 2^32 +
    // 1 * 2^48 = 281487861612586.
    if (lit.size() != 20 || lit[9] != '.' || lit[14] != '.')
        return false;
    auto hex = [&](size_t b, size_t n, uint32_t &v) {
        v = 0;
        for (size_t k = b; k < b + n; k++) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(lit[k])));
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        return true;
    };
    uint32_t block, row, file;
    if (!hex(1, 8, block) || !hex(10, 4, row) || !hex(15, 4, file))
        return false;
    out = rowidJoin(block, static_cast<uint16_t>(row), static_cast<uint16_t>(file));
    return true;
}

// An edit replaces s[b, e) by with; b equal to e inserts without removing anything.
struct Edit {
    size_t b, e;
    std::string with;
};

// The edits must come sorted by b and must not overlap, since the text between two edits is copied
// from the previous e on.
std::string applyEdits(std::string_view s, const std::vector<Edit> &edits) {
    std::string out;
    out.reserve(s.size() + 32);
    size_t at = 0;
    for (const Edit &ed : edits) {
        out.append(s.substr(at, ed.b - at));
        out += ed.with;
        at = ed.e;
    }
    out.append(s.substr(at));
    return out;
}

// For a query on one table, the text to read that table's row id (its
// alias, or its name), else empty.
std::string rowidSource(std::string_view s, const std::vector<Token> &toks, size_t end,
                        size_t &fromTok) {
    // Only a plain SELECT qualifies; with DISTINCT or UNIQUE an added row id column would change
    // which rows count as distinct.
    if (toks.empty() || !isWord(s, toks[0], "SELECT"))
        return {};
    if (toks.size() > 1 && isAnyWord(s, toks[1], {"DISTINCT", "UNIQUE"}))
        return {};
    // Scans the top level up to end (the FOR UPDATE cut, if any): a set operator or GROUP there
    // refuses the query, and the first top-level FROM is kept, while a FROM inside parentheses
    // belongs to a subquery. fromTok 0 can stand for none because token 0 is SELECT.
    int depth = 0;
    fromTok = 0;
    for (size_t k = 0; k < end; k++) {
        const Token &t = toks[k];
        if (isPunct(s, t, '('))
            depth++;
        else if (isPunct(s, t, ')'))
            depth--;
        else if (depth == 0 && isAnyWord(s, t, {"UNION", "INTERSECT", "MINUS", "EXCEPT", "GROUP"}))
            return {};
        else if (depth == 0 && fromTok == 0 && isWord(s, t, "FROM"))
            fromTok = k;
    }
    if (fromTok == 0)
        return {};
    // FROM name [. name] [alias], then a clause keyword or the end.
    size_t k = fromTok + 1;
    auto isName = [&](size_t i) {
        return i < end && (toks[i].type == Token::Quoted || toks[i].type == Token::Word);
    };
    if (!isName(k))
        return {};
    size_t nameB = toks[k].b, nameE = toks[k].e;
    k++;
    // An owner.table name spans both names and the dot, so FROM scott.emp gives the source
    // "scott.emp".
    if (k + 1 < end + 1 && k < end && isPunct(s, toks[k], '.') && isName(k + 1)) {
        nameE = toks[k + 1].e;
        k += 2;
    }
    auto clause = [&](size_t i) {
        return isAnyWord(s, toks[i], {"WHERE", "ORDER", "HAVING", "CONNECT", "START", "LIMIT",
                                      "WINDOW", "FOR"});
    };
    std::string_view source = s.substr(nameB, nameE - nameB);
    // One more name is taken as the alias, unless it is a join word, which means more than one
    // table; after it only a clause keyword or the end may follow. Example: "SELECT a FROM emp e
    // WHERE x = 1" gives "e".
    if (k < end && !clause(k)) {
        if (!isName(k) || isAnyWord(s, toks[k], {"JOIN", "NATURAL", "LEFT", "RIGHT", "INNER",
                                                 "CROSS", "FULL", "OUTER", "ON", "USING", "AS"}))
            return {};
        source = s.substr(toks[k].b, toks[k].e - toks[k].b);
        k++;
    }
    if (k < end && !clause(k))
        return {};
    return std::string(source);
}

}  // namespace

// Inverse of rowidJoin: the block is in the low 32 bits, the row in bits 32 to 47, the file in
// bits 48 to 63.
void rowidSplit(int64_t rowid, uint32_t &block, uint16_t &row, uint16_t &file) {
    uint64_t u = static_cast<uint64_t>(rowid);
    block = static_cast<uint32_t>(u);
    row = static_cast<uint16_t>(u >> 32);
    file = static_cast<uint16_t>(u >> 48);
}

int64_t rowidJoin(uint32_t block, uint16_t row, uint16_t file) {
    uint64_t u = block | static_cast<uint64_t>(row) << 32 | static_cast<uint64_t>(file) << 48;
    return static_cast<int64_t>(u);
}

Adapted adaptStatement(const Session &, std::string_view s) {
    Adapted a;
    std::vector<Token> toks = tokenize(s);
    a.kind = kindOf(s, toks);
    std::vector<Edit> edits;

    // ROWID = 'bbbbbbbb.rrrr.ffff'
    for (size_t k = 0; k + 2 < toks.size(); k++) {
        // A ROWID = 'literal' whose literal parses becomes ROWID = the integer, e.g. ROWID =
        // 281487861612586; a literal of any other shape stays as written.
        int64_t rid;
        if (isWord(s, toks[k], "ROWID") && isPunct(s, toks[k + 1], '=') &&
            toks[k + 2].type == Token::String &&
            parseRowidLiteral(s.substr(toks[k + 2].b, toks[k + 2].e - toks[k + 2].b), rid))
            edits.push_back({toks[k + 2].b, toks[k + 2].e, std::to_string(rid)});
    }

    // end and cutAt cover the whole text unless a top-level FOR UPDATE is found; then that clause
    // and everything after it leave both the text and the row id search, and forUpdate records it.
    size_t end = toks.size();
    size_t cutAt = s.size();
    if (a.kind == Kind::Query) {
        int depth = 0;
        for (size_t k = 0; k + 1 < toks.size(); k++) {
            if (isPunct(s, toks[k], '('))
                depth++;
            else if (isPunct(s, toks[k], ')'))
                depth--;
            else if (depth == 0 && isWord(s, toks[k], "FOR") && isWord(s, toks[k + 1], "UPDATE")) {
                a.forUpdate = true;
                end = k;
                cutAt = toks[k].b;
                break;
            }
        }
    }
    std::string_view body = s.substr(0, cutAt);
    // plain is the text without the added column; sql gets the column only when one table's row id
    // can be read.
    a.plain = applyEdits(body, edits);
    if (a.kind == Kind::Query) {
        size_t fromTok = 0;
        std::string src = rowidSource(s, toks, end, fromTok);
        if (!src.empty()) {
            std::vector<Edit> withRowid;
            bool placed = false;
            for (const Edit &ed : edits) {
                // The insertion at FROM goes before the first edit at or past FROM, so the list
                // stays sorted as applyEdits needs. Example: "SELECT a FROM emp e" becomes "SELECT
                // a , e.ROWID FROM emp e", the row id as the last column.
                if (!placed && ed.b >= toks[fromTok].b) {
                    withRowid.push_back({toks[fromTok].b, toks[fromTok].b, ", " + src + ".ROWID "});
                    placed = true;
                }
                withRowid.push_back(ed);
            }
            if (!placed)
                withRowid.push_back({toks[fromTok].b, toks[fromTok].b, ", " + src + ".ROWID "});
            a.sql = applyEdits(body, withRowid);
            a.rowidColumn = true;
            return a;
        }
    }
    a.sql = a.plain;
    return a;
}

}  // namespace ora
