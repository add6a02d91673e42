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
//     functions, CHAR columns compare without trailing blanks;
//  3. OUTER tables of a FROM list become LEFT JOINs, taking the WHERE
//     terms that name them as their ON conditions; + and - of DATETIME,
//     INTERVAL and DATE values become calls of the dialect's function,
//     and a host variable beside such a value, or compared with a
//     DATETIME or DATE column, is read as a value of the type it meets;
//  4. SELECT ... INTO TEMP t and UPDATE STATISTICS.
// Every literal keeps its content; nothing of the client's text reaches a
// file name or an ATTACH other than a checked database name.
#include "dbtokens.h"
#include "dialect.h"
#include "esqlint.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace esql {

namespace {

using dbc::Token;

const dbc::TokenOptions Options = {true, false, false};

std::string upper(std::string_view s) {
  std::string u(s);
  for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A tokenized text with the indices of its significant tokens (neither
// blanks nor comments).
struct Scan {
  std::string_view sql;
  std::vector<Token> toks;
  std::vector<size_t> sig;
  std::vector<int> depth; // parenthesis depth before each significant token

  explicit Scan(std::string_view s) : sql(s), toks(dbc::tokenize(s, Options)) {
    int d = 0;
    for (size_t i = 0; i < toks.size(); i++) {
      if (toks[i].kind == Token::Blank || toks[i].kind == Token::Comment) continue;
      std::string_view t = toks[i].text(sql);
      if (t == ")") d = std::max(0, d - 1);
      sig.push_back(i);
      depth.push_back(d);
      if (t == "(") d++;
    }
  }
  size_t size() const { return sig.size(); }
  const Token &tok(size_t k) const {
    assert(k < sig.size());
    return toks[sig[k]];
  }
  std::string_view text(size_t k) const {
    return k < sig.size() ? tok(k).text(sql) : std::string_view();
  }
  bool word(size_t k, std::string_view w) const {
    return k < sig.size() && dbc::isWord(sql, tok(k), w);
  }
  bool punct(size_t k, std::string_view p) const {
    return k < sig.size() && tok(k).kind == Token::Punct && text(k) == p;
  }
  bool isWord(size_t k) const { return is(k, Token::Word); }
  bool is(size_t k, Token::Kind kind) const { return k < sig.size() && tok(k).kind == kind; }
  // Source offsets of significant token k.
  size_t begin(size_t k) const { return k < sig.size() ? tok(k).pos : sql.size(); }
  size_t end(size_t k) const { return k < sig.size() ? tok(k).pos + tok(k).len : sql.size(); }
  // The text from token a to token b, both included.
  std::string_view span(size_t a, size_t b) const {
    return sql.substr(begin(a), end(b) - begin(a));
  }
  // The token closing the parenthesis opened at k, or size().
  size_t closing(size_t k) const {
    for (size_t j = k + 1; j < sig.size(); j++)
      if (punct(j, ")") && depth[j] == depth[k]) return j;
    return sig.size();
  }
};

bool refuse(int code, std::string_view insertion) {
  sqlcaSet(code, insertion);
  return false;
}

// Pass 1.
bool checkStatement(const Scan &s, bool prepared) {
  if (s.size() == 0) return true;
  for (size_t k = 0; k < s.size(); k++)
    if (s.punct(k, ";") && k + 1 < s.size()) return refuse(ErrSyntax, "one statement per text");
  std::string w0 = upper(s.text(0)), w1 = upper(s.text(1));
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
    q += upper(s.text(j++));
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

bool clauseWord(const Scan &s, size_t k) {
  for (const char *w :
       {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTO", "FOR", "ON", "SET", "VALUES"})
    if (s.word(k, w)) return true;
  return false;
}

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
    if (tableDdl && (s.word(k, "CHAR") || s.word(k, "CHARACTER") || s.word(k, "NCHAR")) &&
        !s.word(k + 1, "VARYING")) {
      // CHAR values compare without their trailing blanks.
      size_t last = k;
      if (s.punct(k + 1, "(") && s.closing(k + 1) < s.size()) last = s.closing(k + 1);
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

bool endOfClause(const Scan &s, size_t k, int d) {
  if (k >= s.size()) return true;
  // A closing parenthesis of the enclosing group stands one level up.
  if (s.depth[k] < d || s.punct(k, ";")) return true;
  if (s.depth[k] != d) return false;
  for (const char *w : {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTO", "FOR"})
    if (s.word(k, w)) return true;
  return false;
}

// The kind of an operand of + or -: 'D' DATETIME, 'I' INTERVAL, 'A' DATE
// (0 for anything else) with its qualifier's text.
struct Operand {
  size_t first, last; // its tokens
  char kind = 0;
  std::string qual;
};

// The declared type of a column of one of the statement's tables.
IfxType columnType(const std::vector<std::string> &tables, std::string_view table,
                   std::string_view column) {
  std::string c(column);
  // Another owner's table, stored as "owner.name", is named by its name;
  // a name that is none of the tables is an alias, which any may be.
  auto names = [&](const std::string &t) {
    return equalsNoCase(t, table) ||
           equalsNoCase(std::string_view(t).substr(t.rfind('.') + 1), table);
  };
  bool named = false;
  for (const std::string &t : tables) named = named || names(t);
  for (const std::string &t : tables) {
    if (named && !names(t)) continue;
    const char *decl = nullptr;
    if (sqlite3_table_column_metadata(Current.db.handle(), nullptr, t.c_str(), c.c_str(), &decl,
                                      nullptr, nullptr, nullptr, nullptr) == SQLITE_OK &&
        decl)
      return typeOfDecl(decl);
  }
  return {SQLNULL, 0};
}

// The last string argument of the call that spans tokens first..last.
std::string lastStringArgument(const Scan &s, size_t last) {
  if (last >= 1 && s.is(last - 1, Token::String)) {
    std::string_view t = s.text(last - 1);
    return std::string(t.substr(1, t.size() - 2));
  }
  return {};
}

void classify(const Scan &s, const std::vector<std::string> &tables, Operand &o) {
  // A host variable: its role follows from the other operand.
  if (o.first == o.last && s.punct(o.first, "?")) {
    o.kind = 'P';
    return;
  }
  if (s.isWord(o.first) && s.punct(o.first + 1, "(")) {
    std::string_view fn = s.text(o.first);
    std::string q = lastStringArgument(s, o.last);
    if (equalsNoCase(fn, "esql_datetime") || equalsNoCase(fn, "esql_current") ||
        equalsNoCase(fn, "esql_extend")) {
      o.kind = 'D';
      o.qual = q;
    } else if (equalsNoCase(fn, "esql_interval")) {
      o.kind = 'I';
      o.qual = q;
    } else if (equalsNoCase(fn, "esql_dtarith") && q.size() >= 2) {
      o.kind = q[0];
      o.qual = q.substr(2);
    } else if (equalsNoCase(fn, "mdy") || equalsNoCase(fn, "esql_today") ||
               equalsNoCase(fn, "date")) {
      o.kind = 'A';
    }
    return;
  }
  if (!s.isWord(o.last) || (o.first != o.last && o.first + 2 != o.last)) return;
  IfxType t =
      columnType(tables, o.first == o.last ? std::string_view() : s.text(o.first), s.text(o.last));
  if ((t.type & 0xff) == SQLDTIME || (t.type & 0xff) == SQLINTERVAL) {
    bool interval = (t.type & 0xff) == SQLINTERVAL;
    o.kind = interval ? 'I' : 'D';
    o.qual = qualifierText(t.len, interval);
  } else if ((t.type & 0xff) == SQLDATE) {
    o.kind = 'A';
  }
}

bool operandEnd(const Scan &s, size_t k) {
  return s.isWord(k) || s.is(k, Token::Number) || s.is(k, Token::String) || s.punct(k, ")") ||
         s.punct(k, "?");
}

// The tables a statement names (and words that may be tables).
std::vector<std::string> statementTables(const Scan &s) {
  std::vector<std::string> tables;
  for (size_t k = 1; k < s.size(); k++)
    if ((s.isWord(k) || (s.is(k, Token::String) && s.text(k).front() == '"')) &&
        (s.word(k - 1, "FROM") || s.word(k - 1, "JOIN") || s.word(k - 1, "UPDATE") ||
         s.word(k - 1, "INTO") || (s.punct(k - 1, ",") && !s.punct(k + 1, "("))))
      tables.push_back(storedName(s.text(k)));
  return tables;
}

// A host variable's parameter, named so that a DATETIME or INTERVAL value
// bound to it keeps its qualifier (see bindValue); numbered after those
// the text holds already, it keeps its place among the parameters.
std::string typedParameter(const std::string &sql, size_t more) {
  size_t n = more;
  for (size_t at = sql.find(TypedParameter); at != std::string::npos;
       at = sql.find(TypedParameter, at + 1))
    n++;
  return TypedParameter + std::to_string(n);
}

// The DATETIME and INTERVAL arithmetic of one + or -; false when there is
// none left to rewrite.
bool rewriteArithmetic(std::string &sql, size_t &from) {
  Scan s(sql);
  std::vector<std::string> tables = statementTables(s);
  for (size_t k = std::max<size_t>(from, 1); k + 1 < s.size(); k++) {
    if (!(s.punct(k, "+") || s.punct(k, "-")) || !operandEnd(s, k - 1)) continue;
    // Keywords are no operands (a minus after SELECT is a sign).
    if (s.isWord(k - 1) && (clauseWord(s, k - 1) || s.word(k - 1, "SELECT") ||
                            s.word(k - 1, "AND") || s.word(k - 1, "OR") || s.word(k - 1, "NOT")))
      continue;
    Operand l, r;
    l.last = k - 1;
    l.first = l.last;
    if (s.punct(l.last, ")")) {
      size_t j = l.last;
      while (j > 0 && !(s.punct(j, "(") && s.depth[j] == s.depth[l.last])) j--;
      l.first = j > 0 && s.isWord(j - 1) ? j - 1 : j;
    } else if (l.first >= 2 && s.punct(l.first - 1, ".") && s.isWord(l.first - 2)) {
      l.first -= 2;
    }
    r.first = k + 1;
    r.last = r.first;
    if (s.isWord(r.first) && s.punct(r.first + 1, "(")) {
      r.last = s.closing(r.first + 1);
    } else if (s.punct(r.first, "(")) {
      r.last = s.closing(r.first);
    } else if (s.isWord(r.first) && s.punct(r.first + 1, ".") && s.isWord(r.first + 2)) {
      r.last = r.first + 2;
    }
    if (r.last >= s.size()) continue;
    // Operands bound tighter elsewhere stay as they are.
    if ((l.first > 0 && (s.punct(l.first - 1, "*") || s.punct(l.first - 1, "/"))) ||
        s.punct(r.last + 1, "*") || s.punct(r.last + 1, "/"))
      continue;
    classify(s, tables, l);
    classify(s, tables, r);
    bool minus = s.punct(k, "-");
    // A host variable added to a DATETIME or DATE is an INTERVAL (or a
    // number of days); one beside an INTERVAL, or subtracted from or
    // subtracting a DATETIME, is a DATETIME (with the other DATETIME's
    // units, else YEAR TO FRACTION(5)). A DATE minus one stays SQLite's
    // subtraction of day numbers (a DATE or a number of days).
    char role[2] = {0, 0};
    if (r.kind == 'P' && l.kind != 'P') {
      if (l.kind == 'D')
        role[1] = minus ? 'D' : 'I';
      else if (!minus && (l.kind == 'A' || l.kind == 'I'))
        role[1] = l.kind == 'A' ? 'I' : 'D';
      if (!role[1]) continue;
      r.kind = role[1];
      r.qual = role[1] == 'I' ? "" : l.kind == 'D' ? l.qual : "YEAR TO FRACTION(5)";
    } else if (l.kind == 'P' && r.kind != 'P') {
      if (r.kind == 'I' || (r.kind == 'D' && minus)) role[0] = 'D';
      if (!role[0]) continue;
      l.kind = 'D';
      l.qual = r.kind == 'D' ? r.qual : "YEAR TO FRACTION(5)";
    }
    // The finest unit of each side (a date's is DAY).
    auto lastUnit = [](const Operand &o) {
      int q = o.kind == 'A' ? 0x804 : parseQualifier(o.qual, o.kind == 'I');
      return q < 0 ? int(TU_DAY) : q & 15;
    };
    std::string result;
    bool moment[2] = {l.kind == 'D' || l.kind == 'A', r.kind == 'D' || r.kind == 'A'};
    if (moment[0] && r.kind == 'I')
      result = l.kind == 'D'
                   ? "D:" + l.qual
                   : std::string("D:YEAR TO ") + unitText(std::max(lastUnit(r), int(TU_DAY)));
    else if (l.kind == 'I' && moment[1] && !minus)
      result = r.kind == 'D'
                   ? "D:" + r.qual
                   : std::string("D:YEAR TO ") + unitText(std::max(lastUnit(l), int(TU_DAY)));
    else if (l.kind == 'I' && r.kind == 'I')
      result = "I:" + l.qual;
    else if (moment[0] && moment[1] && minus && (l.kind == 'D' || r.kind == 'D')) {
      int last = std::max(lastUnit(l), lastUnit(r));
      result = last <= TU_MONTH ? std::string("I:YEAR(9) TO MONTH")
                                : std::string("I:DAY(9) TO ") + unitText(last);
    } else
      continue;
    // A DATE and a number of days or an INTERVAL host variable: a DATE.
    if (l.kind == 'A' && role[1] == 'I') result = "A:";
    std::string lk = l.kind == 'A' ? "A:" : std::string(1, l.kind) + ":" + l.qual;
    std::string rk = r.kind == 'A' ? "A:" : std::string(1, r.kind) + ":" + r.qual;
    std::string left(s.span(l.first, l.last)), right(s.span(r.first, r.last));
    if (role[0]) {
      lk = std::string("P:") + role[0];
      left = typedParameter(sql, 0);
    }
    if (role[1]) {
      rk = std::string("P:") + role[1];
      right = typedParameter(sql, 0);
    }
    std::string call = "esql_dtarith(" + left + ", " + right + ", '" + (minus ? "-" : "+") +
                       "', '" + lk + "', '" + rk + "', '" + result + "')";
    sql = sql.substr(0, s.begin(l.first)) + call + sql.substr(s.end(r.last));
    from = l.first;
    return true;
  }
  return false;
}

// A host variable compared with a DATETIME or DATE column (col op ?,
// ? op col, col BETWEEN ? AND ?) is read as a value of the column's type:
// a DATETIME in the column's qualifier, a DATE.
void typeHostComparisons(std::string &sql) {
  Scan s(sql);
  std::vector<std::string> tables = statementTables(s);
  auto comparison = [&](size_t k) {
    for (const char *op : {"=", "<>", "!=", "<", ">", "<=", ">="})
      if (s.punct(k, op)) return true;
    return false;
  };
  // The column named by the tokens ending (or starting) at k.
  auto columnAt = [&](size_t k, bool ending, IfxType &t) {
    if (k >= s.size() || !s.isWord(k)) return false;
    size_t first = k, last = k;
    if (ending && k >= 2 && s.punct(k - 1, ".") && s.isWord(k - 2)) first = k - 2;
    if (!ending && s.punct(k + 1, ".") && s.isWord(k + 2)) last = k + 2;
    if (ending ? first > 0 && s.punct(first - 1, ".")
               : s.punct(last + 1, ".") || s.punct(last + 1, "("))
      return false;
    t = columnType(tables, first == last ? std::string_view() : s.text(first), s.text(last));
    return true;
  };
  std::map<size_t, std::string> replace;
  // An operand of arithmetic on its other side is no value compared.
  auto arithmetic = [&](size_t k) {
    for (const char *op : {"+", "-", "*", "/", "|"})
      if (s.punct(k, op)) return true;
    return false;
  };
  for (size_t k = 1; k < s.size(); k++) {
    if (!s.punct(k, "?") || arithmetic(k - 1) || arithmetic(k + 1)) continue;
    IfxType t{SQLNULL, 0};
    bool found =
        (comparison(k - 1) && k >= 2 && columnAt(k - 2, true, t)) ||
        (comparison(k + 1) && columnAt(k + 2, false, t)) ||
        (s.word(k - 1, "BETWEEN") && k >= 2 && columnAt(k - 2, true, t)) ||
        (s.word(k - 1, "AND") && k >= 4 && s.word(k - 3, "BETWEEN") && columnAt(k - 4, true, t));
    if (!found) continue;
    std::string p = typedParameter(sql, replace.size());
    if ((t.type & 0xff) == SQLDTIME)
      replace[k] = "esql_datetime(" + p + ", '" + qualifierText(t.len, false) + "')";
    else if ((t.type & 0xff) == SQLDATE)
      replace[k] = "date(" + p + ")";
  }
  if (replace.empty()) return;
  std::string out;
  size_t copied = 0;
  for (const auto &[k, text] : replace) {
    out.append(sql, copied, s.begin(k) - copied);
    out += text;
    copied = s.end(k);
  }
  out.append(sql, copied, std::string::npos);
  sql = std::move(out);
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

// Pass 3, one FROM list with OUTER tables; false when there is none left
// (or its form is not one the adapter takes).
bool rewriteOuter(std::string &sql) {
  Scan s(sql);
  size_t outer = s.size();
  for (size_t k = 1; k < s.size(); k++)
    if (s.word(k, "OUTER") && (s.word(k - 1, "FROM") || s.punct(k - 1, ",")) &&
        !s.word(k + 1, "JOIN")) {
      outer = k;
      break;
    }
  if (outer == s.size()) return false;
  int d = s.depth[outer];
  size_t from = outer;
  while (from > 0 && !(s.word(from, "FROM") && s.depth[from] == d)) from--;
  if (!s.word(from, "FROM")) return false;
  size_t listEnd = from + 1;
  while (!endOfClause(s, listEnd, d)) listEnd++;
  struct Item {
    std::string text, alias;
    bool optional = false;
  };
  std::vector<Item> items;
  size_t b = from + 1;
  for (size_t k = from + 1; k <= listEnd; k++) {
    if (k < listEnd && !(s.punct(k, ",") && s.depth[k] == d)) continue;
    if (b >= k) return false;
    Item it;
    size_t first = b;
    if (s.word(first, "OUTER")) {
      it.optional = true;
      first++;
    }
    if (first >= k || s.punct(first, "(")) return false;
    it.text = std::string(s.span(first, k - 1));
    for (size_t j = first; j < k; j++)
      if (s.isWord(j)) it.alias = std::string(s.text(j));
    items.push_back(std::move(it));
    b = k + 1;
  }
  // The WHERE terms, split at AND outside parentheses (never the AND of
  // BETWEEN); a WHERE holding OR at its level is one term.
  struct Term {
    size_t first, last;
    int target = -1; // the optional item it joins
  };
  std::vector<Term> terms;
  size_t whereEnd = listEnd;
  if (s.word(listEnd, "WHERE")) {
    whereEnd = listEnd + 1;
    while (!endOfClause(s, whereEnd, d) || s.word(whereEnd, "WHERE")) whereEnd++;
    bool hasOr = false;
    for (size_t k = listEnd + 1; k < whereEnd; k++)
      if (s.word(k, "OR") && s.depth[k] == d) hasOr = true;
    size_t tb = listEnd + 1;
    bool between = false;
    for (size_t k = listEnd + 1; k <= whereEnd; k++) {
      if (k < whereEnd && s.depth[k] == d && s.word(k, "BETWEEN")) between = true;
      bool split = k == whereEnd || (!hasOr && s.depth[k] == d && s.word(k, "AND") && !between);
      if (k < whereEnd && s.depth[k] == d && s.word(k, "AND") && between) {
        between = false;
        continue;
      }
      if (!split) continue;
      if (tb < k) terms.push_back({tb, k - 1});
      tb = k + 1;
    }
  }
  for (Term &t : terms)
    for (size_t k = t.first; k <= t.last; k++)
      if (s.isWord(k) && s.punct(k + 1, ".") && (k == 0 || !s.punct(k - 1, ".")))
        for (size_t i = 0; i < items.size(); i++)
          if (items[i].optional && equalsNoCase(items[i].alias, s.text(k)))
            t.target = std::max(t.target, static_cast<int>(i));
  std::string list;
  for (const Item &it : items)
    if (!it.optional) list += (list.empty() ? "" : ", ") + it.text;
  if (list.empty()) return false;
  for (size_t i = 0; i < items.size(); i++) {
    if (!items[i].optional) continue;
    std::string on;
    for (const Term &t : terms)
      if (t.target == static_cast<int>(i))
        on += (on.empty() ? "" : " AND ") + std::string(s.span(t.first, t.last));
    list += " LEFT JOIN " + items[i].text + " ON " + (on.empty() ? "1" : on);
  }
  std::string where;
  for (const Term &t : terms)
    if (t.target < 0)
      where += (where.empty() ? "WHERE " : " AND ") + std::string(s.span(t.first, t.last));
  std::string out = sql.substr(0, s.end(from)) + " " + list + " ";
  if (!where.empty()) out += where + " ";
  out += sql.substr(s.begin(whereEnd));
  sql = std::move(out);
  return true;
}

// DDL names a constraint behind it ("UNIQUE (a) CONSTRAINT u1"); SQLite
// takes the name before it. One such name moved; false when none is left.
bool moveConstraintName(std::string &sql) {
  Scan s(sql);
  if (!((s.word(0, "CREATE") && (s.word(1, "TABLE") || s.word(2, "TABLE"))) || s.word(0, "ALTER")))
    return false;
  for (size_t k = 1; k + 1 < s.size(); k++) {
    if (!s.word(k, "CONSTRAINT") || !(s.isWord(k + 1) || s.is(k + 1, Token::Name))) continue;
    int d = s.depth[k];
    // The element the name ends.
    if (!(k + 2 >= s.size() || (s.punct(k + 2, ",") && s.depth[k + 2] == d) || s.depth[k + 2] < d))
      continue;
    size_t start = k;
    while (start > 0 && !(s.punct(start - 1, ",") && s.depth[start - 1] == d) &&
           !(s.punct(start - 1, "(") && s.depth[start - 1] == d - 1))
      start--;
    size_t at = s.size(), foreign = s.size();
    for (size_t j = start; j < k; j++) {
      if (s.depth[j] != d) continue;
      if (s.word(j, "FOREIGN")) foreign = j;
      if ((s.word(j, "PRIMARY") && s.word(j + 1, "KEY")) || s.word(j, "UNIQUE") ||
          s.word(j, "DISTINCT") || (s.word(j, "NOT") && s.word(j + 1, "NULL")) ||
          s.word(j, "CHECK") || s.word(j, "FOREIGN") || s.word(j, "REFERENCES"))
        at = j;
    }
    if (at == s.size() || at == k) continue;
    if (s.word(at, "REFERENCES") && foreign < at) at = foreign;
    std::string name(s.span(k, k + 1));
    sql = sql.substr(0, s.begin(at)) + name + " " +
          sql.substr(s.begin(at), s.begin(k) - s.begin(at)) + sql.substr(s.end(k + 1));
    return true;
  }
  return false;
}

// Informix DDL clauses SQLite has no use for or writes otherwise: the
// storage clauses behind CREATE TABLE's columns (IN, EXTENT SIZE, NEXT
// SIZE, LOCK MODE, WITH NO LOG), and ALTER TABLE's parenthesized ADD or
// DROP of one column and its BEFORE placement. False with sqlca set
// for a form SQLite cannot run.
bool rewriteDdl(std::string &sql) {
  Scan s(sql);
  std::vector<std::pair<size_t, size_t>> drop; // token ranges, in order
  if (s.word(0, "CREATE") && (s.word(1, "TABLE") || (s.word(1, "TEMP") && s.word(2, "TABLE")))) {
    size_t open = 0;
    while (open < s.size() && !s.punct(open, "(")) open++;
    size_t close = open < s.size() ? s.closing(open) : s.size();
    for (size_t k = close + 1; k < s.size();) {
      if (s.word(k, "IN") && s.isWord(k + 1)) {
        drop.push_back({k, k + 1});
        k += 2;
      } else if ((s.word(k, "EXTENT") || s.word(k, "NEXT")) && s.word(k + 1, "SIZE") &&
                 s.is(k + 2, Token::Number)) {
        drop.push_back({k, k + 2});
        k += 3;
      } else if (s.word(k, "LOCK") && s.word(k + 1, "MODE") && s.isWord(k + 2)) {
        drop.push_back({k, k + 2});
        k += 3;
      } else if (s.word(k, "WITH") && s.word(k + 1, "NO") && s.word(k + 2, "LOG")) {
        drop.push_back({k, k + 2});
        k += 3;
      } else {
        k++;
      }
    }
  } else if (s.word(0, "ALTER") && s.word(1, "TABLE")) {
    for (size_t k = 3; k < s.size(); k++) {
      if ((s.word(k, "ADD") || s.word(k, "DROP")) && s.punct(k + 1, "(") && s.depth[k] == 0) {
        size_t close = s.closing(k + 1);
        for (size_t j = k + 2; j < close; j++)
          if (s.punct(j, ",") && s.depth[j] == 1)
            return refuse(ErrSyntax, "one column per ALTER TABLE");
        drop.push_back({k + 1, k + 1});
        if (close < s.size()) drop.push_back({close, close});
      }
      if (s.word(k, "BEFORE") && s.isWord(k + 1) && s.depth[k] <= 1) {
        drop.push_back({k, k + 1});
        k++;
      }
    }
    std::sort(drop.begin(), drop.end());
  }
  if (drop.empty()) return true;
  std::string out;
  size_t copied = 0;
  for (const auto &[a, b] : drop) {
    out.append(sql, copied, s.begin(a) - copied);
    copied = s.end(b);
  }
  out.append(sql, copied, std::string::npos);
  sql = std::move(out);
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

bool adaptStatement(std::string_view text, bool prepared, std::string &out) {
  Current.reached.clear();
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
  if (!rewriteWords(s, out)) return false;
  if (!checkRowid(out)) return false;
  for (int i = 0; i < 64 && rewriteOuter(out); i++) {
  }
  size_t from = 0;
  for (int i = 0; i < 64 && Current.db.isOpen() && rewriteArithmetic(out, from); i++) {
  }
  if (Current.db.isOpen()) typeHostComparisons(out);
  if (!rewriteDdl(out)) return false;
  for (int i = 0; i < 256 && moveConstraintName(out); i++) {
  }
  rewriteStatements(out);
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
  static const char *const Known[] = {"CHAR",
                                      "CHARACTER",
                                      "NCHAR",
                                      "VARCHAR",
                                      "NVARCHAR",
                                      "SMALLINT",
                                      "INTEGER",
                                      "INT",
                                      "SERIAL",
                                      "FLOAT",
                                      "DOUBLE PRECISION",
                                      "SMALLFLOAT",
                                      "REAL",
                                      "DECIMAL",
                                      "DEC",
                                      "NUMERIC",
                                      "MONEY",
                                      "DATE",
                                      "BYTE",
                                      "TEXT"};
  if (t.type == SQLDTIME || t.type == SQLINTERVAL) return true;
  for (const char *k : Known)
    if (d.name == k) return true;
  return false;
}

} // namespace esql
