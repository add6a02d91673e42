// The statement adapter: an Informix text in, the SQL SQLite runs out.
//
// Passes over dbcore's tokens (double-quoted texts are strings):
//  1. refusals: statements SQLite alone knows, a second statement, and
//     the database statements in prepared text;
//  2. words and names: double-quoted strings become single-quoted ones,
//     a table's owner is checked against the catalog and the table named
//     as SQLite knows it (another owner's table of a name in use in a
//     MODE ANSI database under its stored name, the client's name as
//     its alias), "db:" reaches an attached database,
//     a column PRIMARY is quoted, Today, User, Current, extend and
//     DATETIME and INTERVAL literals become calls of the dialect's
//     functions, CHAR columns compare without trailing blanks; a DELETE
//     or UPDATE whose sub-query reads the table it changes is refused;
//  3. OUTER tables of a FROM list become LEFT JOINs, taking the WHERE
//     terms that name them as their ON conditions; + and - of DATETIME,
//     INTERVAL and DATE values become calls of the dialect's function,
//     and a host variable beside such a value, or compared with a
//     DATETIME or DATE column, is read as a value of the type it meets;
//  4. SELECT ... INTO TEMP t and UPDATE STATISTICS.
// Every literal keeps its content; nothing of the client's text reaches a
// file name or an ATTACH other than a checked database name.
#include "adapt_int.h"
#include "dbsinglerow.h"
#include "dbtokens.h"
#include "dialect.h"
#include "esqlsession.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace esql {

namespace adapt {

bool refuse(int code, std::string_view insertion) {
  sqlcaSet(code, insertion);
  return false;
}

namespace {

// Pass 1.
bool checkStatement(const Scan &s, bool prepared) {
  if (s.size() == 0) return true;
  for (size_t k = 0; k < s.size(); k++)
    if (s.punct(k, ";") && k + 1 < s.size()) return refuse(ErrSyntax, "one statement per text");
  std::string w0 = AsciiUpper(s.text(0)), w1 = AsciiUpper(s.text(1));
  static const char *const SqliteOnly[] = {"ATTACH",    "DETACH",  "PRAGMA",  "VACUUM",
                                           "SAVEPOINT", "RELEASE", "REINDEX", "ANALYZE",
                                           "END",       "REPLACE", "WITH",    "VALUES"};
  for (const char *w : SqliteOnly)
    if (w0 == w) return refuse(ErrSyntax, w0);
  if ((w0 == "BEGIN" || w0 == "COMMIT" || w0 == "ROLLBACK") && w1 != "WORK")
    return refuse(ErrSyntax, w0);
  if (w0 == "CREATE" &&
      (w1 == "VIRTUAL" || (w1 == "TEMP" && s.word(2, "TRIGGER")) || w1 == "TRIGGER"))
    return refuse(ErrSyntax, w0 + " " + w1);
  if (w0 == "INSERT" && s.word(1, "OR")) return refuse(ErrSyntax, "INSERT OR");
  if (prepared &&
      (w0 == "DATABASE" || (w1 == "DATABASE" && (w0 == "CREATE" || w0 == "CLOSE" || w0 == "DROP"))))
    return refuse(ErrSyntax, w1 == "DATABASE" ? w0 + " DATABASE" : w0);
  return true;
}

bool isUnit(const Scan &s, size_t k) {
  for (const char *u : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "FRACTION"})
    if (s.word(k, u)) return true;
  return false;
}

// A qualifier "unit[(n)] TO unit[(n)]" starting at token k: its text and
// the token behind it; false when there is none.
bool readQualifier(const Scan &s, size_t k, bool interval, std::string &q, size_t &next) {
  q.clear();
  size_t j = k;
  for (int part = 0; part < 2; part++) {
    if (!isUnit(s, j)) return false;
    q += AsciiUpper(s.text(j++));
    if (s.punct(j, "(") && s.is(j + 1, Token::Number) && s.punct(j + 2, ")")) {
      q += "(" + std::string(s.text(j + 1)) + ")";
      j += 3;
    }
    if (part == 0) {
      if (!s.word(j, "TO")) return false;
      q += " TO ";
      j++;
    }
  }
  if (parseQualifier(q, interval) < 0) return false;
  next = j;
  return true;
}

// A double-quoted text as the single-quoted literal of the same content.
std::string stringLiteral(std::string_view t) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::string(t);
  std::string body;
  for (size_t i = 1; i + 1 < t.size(); i++) {
    body += t[i];
    if (t[i] == '"' && i + 2 < t.size() && t[i + 1] == '"') i++;
  }
  return dbc::quoteLiteral(body);
}

} // namespace

// A name as SQLite knows it: a quoted one (another owner's object in a
// MODE ANSI database) without its quotes.
std::string storedName(std::string_view t) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::string(t);
  std::string out;
  for (size_t i = 1; i + 1 < t.size(); i++) {
    out += t[i];
    if (t[i] == '"') i++;
  }
  return out;
}

namespace {

// The schema prefix for "db:" (empty for the open database); false with
// sqlca set when the database may not be reached.
bool reachDatabase(std::string_view name, std::string &prefix) {
  if (!Current.online) return refuse(ErrSyntax, std::string(name) + ":");
  if (equalsNoCase(name, Current.dbname)) {
    prefix.clear();
    return true;
  }
  // Checked, then attached (making room when needed) for the session.
  if (int rc = attachOther(name); rc != 0) return refuse(rc, name);
  prefix = std::string(name) + ".";
  return true;
}

// Words after which a name is a table's (or another object's) name.
bool tablePosition(const Scan &s, size_t k, bool inFromList) {
  if (k == 0) return false;
  size_t p = k - 1;
  for (const char *w : {"FROM", "JOIN", "UPDATE", "INTO", "TABLE", "REFERENCES", "OUTER", "INDEX",
                        "VIEW", "SYNONYM"})
    if (s.word(p, w)) return true;
  if (s.punct(p, ",") && inFromList) return true;
  // CREATE INDEX i ON t, CREATE SYNONYM s FOR t.
  if ((s.word(p, "ON") || s.word(p, "FOR")) &&
      (s.word(1, "INDEX") || s.word(2, "INDEX") || s.word(3, "INDEX") || s.word(1, "SYNONYM") ||
       s.word(2, "SYNONYM")))
    return true;
  return false;
}

} // namespace

bool clauseWord(const Scan &s, size_t k) {
  for (const char *w :
       {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTO", "FOR", "ON", "SET", "VALUES"})
    if (s.word(k, w)) return true;
  return false;
}

namespace {

// How the name at token k (in a table position) is used.
enum class NameUse { Index, Defines, Refers, Aliased };

NameUse nameUse(const Scan &s, size_t k) {
  assert(k > 0);
  size_t p = k - 1;
  if (s.word(p, "INDEX")) return NameUse::Index;
  if (s.word(0, "CREATE") && k <= 4 &&
      (s.word(p, "TABLE") || s.word(p, "VIEW") || s.word(p, "SYNONYM")))
    return NameUse::Defines;
  if (s.word(p, "FROM") || s.word(p, "JOIN") || s.word(p, "OUTER") || s.punct(p, ",") ||
      (p == 0 && s.word(p, "UPDATE")))
    return NameUse::Aliased;
  return NameUse::Refers;
}

// Whether token k starts an alias of the table before it.
bool aliasAt(const Scan &s, size_t k) {
  if (s.word(k, "AS")) return true;
  if (!s.isWord(k) || clauseWord(s, k)) return false;
  for (const char *w : {"JOIN", "LEFT", "RIGHT", "INNER", "CROSS", "NATURAL", "OUTER", "FULL",
                        "USING", "INDEXED", "NOT", "EXCEPT", "INTERSECT", "LIMIT", "WITH"})
    if (s.word(k, w)) return false;
  return true;
}

// Words in a table position that name no table (INTO TEMP t, FOR UPDATE
// OF c, ON UPDATE CASCADE, UPDATE STATISTICS, FROM OUTER t).
bool keywordName(const Scan &s, size_t k) {
  for (const char *w : {"TEMP", "OF", "CASCADE", "RESTRICT", "STATISTICS", "OUTER", "SET", "NO"})
    if (s.word(k, w)) return true;
  return false;
}

// The text for the table that tokens first..last name (owner: its text,
// or empty; schema: "" the open database, else an attached one of MODE
// ANSI when ansi): the name SQLite knows, with the client's name as
// alias where a query names it by that. False with sqlca set when the
// owner owns no such table.
bool tableText(const Scan &s, size_t first, size_t last, std::string_view schema, bool ansi,
               std::string_view owner, std::string &out) {
  std::string_view table = s.text(last);
  std::string prefix = schema.empty() ? std::string() : std::string(schema) + ".";
  NameUse use = nameUse(s, first);
  bool temp = s.word(0, "CREATE") && s.word(1, "TEMP");
  std::string stored(table);
  if (use != NameUse::Index && !temp &&
      !storedTableName(schema, ansi, owner, table, use == NameUse::Defines, stored))
    return refuse(ErrNoTable, owner.empty() ? table : s.span(first, last));
  if (stored.size() == table.size() && equalsNoCase(stored, table)) {
    out = prefix + std::string(table);
    return true;
  }
  out = prefix + dbc::quoteIdentifier(stored);
  if (use == NameUse::Aliased && !aliasAt(s, last + 1)) out += " AS " + std::string(table);
  return true;
}

// Pass 2.
bool rewriteWords(const Scan &s, std::string &out) {
  bool ddl = s.word(0, "CREATE") || s.word(0, "ALTER");
  bool tableDdl = ddl && (s.word(1, "TABLE") || s.word(2, "TABLE"));
  // Depths at which a FROM list is being read.
  std::vector<int> fromLists;
  // Replacements at a token: text written in place of tokens k..last.
  std::map<size_t, std::pair<std::string, size_t>> pending;
  size_t copied = 0; // source offset copied so far
  auto emit = [&](size_t k, size_t last, const std::string &text) {
    out.append(s.sql.substr(copied, s.begin(k) - copied));
    out += text;
    copied = s.end(last);
  };
  for (size_t k = 0; k < s.size(); k++) {
    if (auto it = pending.find(k); it != pending.end()) {
      emit(k, it->second.second, it->second.first);
      k = it->second.second;
      pending.erase(it);
      continue;
    }
    const Token &t = s.tok(k);
    std::string_view text = s.text(k);
    int d = s.depth[k];
    while (!fromLists.empty() && fromLists.back() > d) fromLists.pop_back();
    if (!fromLists.empty() && fromLists.back() == d && clauseWord(s, k)) fromLists.pop_back();
    if (s.word(k, "FROM")) fromLists.push_back(d);
    bool inFromList = !fromLists.empty() && fromLists.back() == d;

    if (t.kind == Token::String && text.front() == '"') {
      // "Owner".table keeps the owner's case.
      std::string name;
      if (s.punct(k + 1, ".") && s.isWord(k + 2) && tablePosition(s, k, inFromList)) {
        if (!tableText(s, k, k + 2, {}, Current.ansi, text, name)) return false;
        emit(k, k + 2, name);
        k += 2;
      } else {
        emit(k, k, stringLiteral(text));
      }
      continue;
    }
    if (t.kind != Token::Word) continue;
    bool afterDot = k > 0 && s.punct(k - 1, ".");
    // db:owner.table (the owner may be quoted) and db:table.
    bool quotedOwner = s.is(k + 2, Token::String) && s.text(k + 2).front() == '"' &&
                       s.punct(k + 3, ".") && s.isWord(k + 4);
    if (s.punct(k + 1, ":") && (s.isWord(k + 2) || quotedOwner)) {
      std::string prefix;
      if (!reachDatabase(text, prefix)) return false;
      size_t last = k + 2;
      std::string_view owner;
      if (s.punct(k + 3, ".") && s.isWord(k + 4)) {
        owner = s.text(k + 2);
        last = k + 4;
      }
      // The owner as the other database folds it.
      bool ansi = Current.ansi, logging = false;
      std::string path = prefix.empty() ? std::string() : databasePath(text);
      if (!path.empty() && !readDatabaseFlags(path.substr(0, path.rfind('/')), logging, ansi))
        ansi = false;
      std::string name;
      if (tablePosition(s, k, inFromList)) {
        std::string schema = prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
        if (!tableText(s, k, last, schema, ansi, owner, name)) return false;
      } else {
        name = prefix + std::string(s.text(last));
      }
      emit(k, last, name);
      k = last;
      continue;
    }
    // owner.table.column, and owner.table where a table is named.
    if (!afterDot && s.punct(k + 1, ".") && s.isWord(k + 2)) {
      if (s.punct(k + 3, ".") && s.isWord(k + 4)) {
        emit(k, k + 1, "");
        continue;
      }
      if (tablePosition(s, k, inFromList)) {
        std::string name;
        if (!tableText(s, k, k + 2, {}, Current.ansi, text, name)) return false;
        emit(k, k + 2, name);
        k += 2;
        continue;
      }
    }
    // An unqualified table name: in a MODE ANSI database the user's own.
    if (!afterDot && !s.punct(k + 1, ".") && Current.ansi && Current.db.isOpen() &&
        !keywordName(s, k) && tablePosition(s, k, inFromList)) {
      std::string name;
      if (!tableText(s, k, k, {}, true, {}, name)) return false;
      if (name != text) emit(k, k, name);
      continue;
    }
    if (s.word(k, "PRIMARY") && !s.word(k + 1, "KEY")) {
      emit(k, k, "\"PRIMARY\"");
      continue;
    }
    if (afterDot) continue;
    bool call = s.punct(k + 1, "(");
    // A column default takes the call in parentheses.
    bool byDefault = k > 0 && s.word(k - 1, "DEFAULT");
    auto value = [&](const std::string &c) { return byDefault ? "(" + c + ")" : c; };
    if (s.word(k, "TODAY") && !call && !s.punct(k + 1, ".")) {
      emit(k, k, value("esql_today()"));
      continue;
    }
    if (s.word(k, "USER") && !call && !s.punct(k + 1, ".") && (!ddl || byDefault)) {
      emit(k, k, value("esql_user()"));
      continue;
    }
    if (s.word(k, "CURRENT") && !s.word(k + 1, "OF")) {
      std::string q;
      size_t next = k + 1;
      if (!readQualifier(s, k + 1, false, q, next)) q = "YEAR TO FRACTION(3)";
      emit(k, next - 1, value("esql_current('" + q + "')"));
      k = next - 1;
      continue;
    }
    if (s.word(k, "EXTEND") && call) {
      size_t close = s.closing(k + 1), comma = s.size();
      for (size_t j = k + 2; j < close; j++)
        if (s.punct(j, ",") && s.depth[j] == s.depth[k + 1] + 1) comma = j;
      std::string q;
      size_t next;
      if (close < s.size() && comma < close && readQualifier(s, comma + 1, false, q, next) &&
          next == close) {
        emit(k, k + 1, "esql_extend(");
        pending[comma] = {", '" + q + "')", close};
      }
      continue;
    }
    if ((s.word(k, "DATETIME") || s.word(k, "INTERVAL")) && call) {
      bool interval = s.word(k, "INTERVAL");
      size_t close = s.closing(k + 1);
      std::string q;
      size_t next;
      if (close < s.size() && readQualifier(s, close + 1, interval, q, next)) {
        std::string_view body = s.sql.substr(s.end(k + 1), s.begin(close) - s.end(k + 1));
        emit(k, next - 1,
             std::string(interval ? "esql_interval(" : "esql_datetime(") + dbc::quoteLiteral(body) +
                 ", '" + q + "')");
        k = next - 1;
      }
      continue;
    }
    if (tableDdl && (s.word(k, "CHAR") || s.word(k, "CHARACTER") || s.word(k, "NCHAR") ||
                     s.word(k, "VARCHAR") || s.word(k, "NVARCHAR"))) {
      // Character values compare as if the shorter were padded with
      // blanks: without their trailing blanks.
      size_t last = k;
      if (s.word(k + 1, "VARYING")) last = k + 1;
      if (s.punct(last + 1, "(") && s.closing(last + 1) < s.size()) last = s.closing(last + 1);
      emit(k, last, std::string(s.span(k, last)) + " COLLATE RTRIM");
      k = last;
      continue;
    }
    if (tableDdl && (s.word(k, "BYTE") || s.word(k, "TEXT")) && s.word(k + 1, "IN") &&
        s.isWord(k + 2)) {
      emit(k, k + 2, std::string(text));
      k += 2;
      continue;
    }
    if (ddl && k <= 2 && (s.word(k, "CLUSTER") || s.word(k, "DISTINCT")) &&
        (s.word(k + 1, "INDEX") || s.word(k + 2, "INDEX"))) {
      emit(k, k, s.word(k, "DISTINCT") ? "UNIQUE" : "");
      continue;
    }
  }
  out.append(s.sql.substr(copied));
  return true;
}

// The definition of a view (schema empty: the open database), or "".
std::string viewDefinition(std::string_view schema, std::string_view name) {
  std::string sql = "SELECT sql FROM \"" + std::string(schema.empty() ? "main" : schema) +
                    "\".sqlite_schema WHERE type = 'view' AND name = ?1 COLLATE NOCASE";
  if (schema.find('"') != std::string_view::npos) return {};
  dbc::Statement st;
  Current.internal = true;
  dbc::Error e = st.prepare(Current.db.handle(), sql);
  Current.internal = false;
  if (!e.ok()) return {};
  st.bindText(1, name);
  return st.step() == SQLITE_ROW ? std::string(st.text(0)) : std::string();
}

// Whether a view reads one table only (through views that do too), so
// that its rows have the rowids of that table's.
bool viewOverOneTable(const std::string &definition, int level) {
  Scan v(definition);
  size_t from = 0;
  while (from < v.size() && !(v.word(from, "FROM") && v.depth[from] == 0)) from++;
  if (from == v.size() || level > 8) return false;
  size_t k = from + 1;
  for (; !endOfClause(v, k, 0); k++)
    if ((v.punct(k, ",") && v.depth[k] == 0) || v.word(k, "JOIN") || v.punct(k, "(")) return false;
  for (size_t j = 0; j < v.size(); j++)
    if (v.word(j, "UNION") || v.word(j, "GROUP") || v.word(j, "DISTINCT")) return false;
  std::string inner = viewDefinition({}, storedName(v.text(from + 1)));
  return inner.empty() || viewOverOneTable(inner, level + 1);
}

// The rowid of a view is refused unless the view reads one table.
bool checkRowid(const std::string &sql) {
  Scan s(sql);
  bool rowid = false;
  for (size_t k = 0; k < s.size(); k++) rowid = rowid || s.word(k, "ROWID");
  if (!rowid || !Current.db.isOpen()) return true;
  for (size_t k = 1; k < s.size(); k++) {
    // (another owner's view by its stored, quoted name)
    bool stored = s.is(k, Token::String) && s.text(k).front() == '"';
    if (!(s.isWord(k) || stored) ||
        !(s.word(k - 1, "FROM") || s.punct(k - 1, ",") || s.punct(k - 1, ".")))
      continue;
    std::string_view schema = s.punct(k - 1, ".") && k >= 2 && s.isWord(k - 2) ? s.text(k - 2) : "";
    if (s.punct(k - 1, ".") && schema.empty()) continue;
    std::string def = viewDefinition(schema, storedName(s.text(k)));
    if (!def.empty() && !viewOverOneTable(def, 0)) return refuse(ErrNoColumn, "rowid");
  }
  return true;
}

// The table (lower case, with its database's prefix) whose name starts at
// token k, and the token past it.
std::string tableAt(const Scan &s, size_t k, size_t &next) {
  next = k + 1;
  std::string name = AsciiLower(storedName(s.text(k)));
  if (s.punct(k + 1, ".") && (s.isWord(k + 2) || s.is(k + 2, Token::String))) {
    name += "." + AsciiLower(storedName(s.text(k + 2)));
    next = k + 3;
  }
  return name;
}

// A DELETE or UPDATE whose sub-query reads the table it changes is
// refused (-360), as the engine refuses it.
bool checkSubqueryTarget(const std::string &sql) {
  Scan s(sql);
  size_t at = s.word(0, "DELETE") && s.word(1, "FROM")          ? 2
              : s.word(0, "UPDATE") && !s.word(1, "STATISTICS") ? 1
                                                                : 0;
  if (at == 0 || at >= s.size()) return true;
  size_t next;
  std::string target = tableAt(s, at, next);
  for (size_t k = next; k < s.size(); k++) {
    if (!s.word(k, "SELECT")) continue;
    // The FROM lists of this SELECT (those of SELECTs within it are read
    // at their own SELECT).
    int d = s.depth[k];
    bool inFrom = false;
    for (size_t j = k + 1; j < s.size() && s.depth[j] >= d; j++) {
      if (s.depth[j] != d) continue;
      if (s.word(j, "FROM") || s.word(j, "JOIN")) {
        inFrom = true;
        continue;
      }
      if (clauseWord(s, j) || s.word(j, "SELECT")) inFrom = false;
      bool named = s.word(j - 1, "FROM") || s.word(j - 1, "JOIN") ||
                   (inFrom && (s.punct(j - 1, ",") || s.word(j - 1, "OUTER")));
      if (named && (s.isWord(j) || s.is(j, Token::String)) && tableAt(s, j, next) == target)
        return refuse(ErrSubqueryTarget, storedName(s.text(at)));
    }
  }
  return true;
}

// Pass 4.
void rewriteStatements(std::string &sql) {
  Scan s(sql);
  if (s.word(0, "SELECT")) {
    for (size_t k = 1; k + 2 < s.size(); k++) {
      if (s.depth[k] == 0 && s.word(k, "INTO") && s.word(k + 1, "TEMP") && s.isWord(k + 2)) {
        size_t last = k + 2;
        if (s.word(last + 1, "WITH") && s.word(last + 2, "NO") && s.word(last + 3, "LOG"))
          last += 3;
        sql = "CREATE TEMP TABLE " + std::string(s.text(k + 2)) + " AS " +
              sql.substr(0, s.begin(k)) + sql.substr(s.end(last));
        return;
      }
    }
    return;
  }
  if (s.word(0, "UPDATE") && s.word(1, "STATISTICS")) {
    // Statistics are the catalog's; the table must exist.
    for (size_t k = 2; k + 1 < s.size(); k++)
      // (another owner's table by its stored, quoted name)
      if (s.word(k, "TABLE") && (s.isWord(k + 1) || s.is(k + 1, Token::String))) {
        sql = "SELECT 1 FROM " + std::string(s.text(k + 1)) + " WHERE 0";
        return;
      }
    sql = "SELECT 1 WHERE 0";
  }
}

} // namespace

} // namespace adapt

using namespace adapt;

bool checkInternalCalls(std::string_view text) {
  std::string name = dbc::internalCall(text, Options, InternalPrefix);
  return name.empty() || refuse(ErrRoutine, name);
}

bool adaptStatement(std::string_view text, bool prepared, std::string &out) {
  Current.reached.clear();
  if (!checkInternalCalls(text)) return false;
  Scan s(text);
  if (!checkStatement(s, prepared)) return false;
  // Procedure texts hold statements of their own, read where they run.
  if ((s.word(0, "CREATE") &&
       (s.word(1, "PROCEDURE") || (s.word(1, "DBA") && s.word(2, "PROCEDURE")))) ||
      kindOf(text, nullptr) != StmtKind::Sql) {
    out.assign(text);
    return true;
  }
  out.clear();
  std::string formed;
  if (rewriteForms(s, formed)) {
    Scan f(formed);
    if (!rewriteWords(f, out)) return false;
  } else if (!rewriteWords(s, out)) {
    return false;
  }
  if (!checkRowid(out) || !checkSubqueryTarget(out)) return false;
  if (Current.db.isOpen() && (!typeInsertValues(out) || !fillSerial(out) || !checkGrouping(out)))
    return false;
  for (int i = 0; i < 64 && rewriteOuter(out); i++) {
  }
  size_t from = 0;
  for (int i = 0; i < 64 && Current.db.isOpen() && rewriteArithmetic(out, from); i++) {
  }
  if (sqlca.sqlcode < 0) return false;
  if (Current.db.isOpen() && !typeHostComparisons(out)) return false;
  if (Current.db.isOpen()) compareIntervals(out);
  if (Current.db.isOpen() && !rewriteOperands(out)) return false;
  if (Current.db.isOpen() && !rewriteDecimals(out)) return false;
  padTextComparisons(out);
  if (!rewriteDdl(out)) return false;
  for (int i = 0; i < 256 && moveConstraintName(out); i++) {
  }
  rewriteStatements(out);
  out = dbc::singleRowChecked(out, SingleRowFunction);
  return true;
}

bool columnTypeOf(std::string_view decl, int &coltype, int &collength) {
  IfxType t = typeOfDecl(decl);
  dbc::DeclType d = dbc::parseDeclType(decl);
  coltype = t.type;
  collength = t.len;
  if (t.type == SQLVCHAR && d.nargs == 2)
    collength = static_cast<int>(std::clamp(d.arg2, 0L, 255L) * 256 + std::clamp(d.arg1, 1L, 255L));
  if (t.type == SQLMONEY && (collength & 255) == 255) collength &= ~255;
  return t.type == SQLDTIME || t.type == SQLINTERVAL || declaredTypeName(d.name);
}

} // namespace esql
