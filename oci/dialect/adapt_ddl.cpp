// DDL in the statement adapter: CREATE, DROP and ALTER of tables, views and
// indexes name the stored OWNER.NAME objects in the creator's own schema
// (other schemas for the administrators only); column definitions keep
// Oracle's declared types.  Statements SQLite has no form for (users,
// synonyms, links, comments, views with Oracle column types, several
// columns added at once) become dictionary commands run by OraRunCommand.
#include "adapt_int.h"

#include "dbschema.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

namespace oradict {

// A password as the login store keeps it: as written, without the quotes of
// a quoted one; logons compare it case for case.
static std::string PasswordText(const Node &n) {
  return n.tok.kind == TokKind::QIdent ? IdentName(n) : n.tok.text;
}

static bool MayCreateIn(Ctx &c, const std::string &owner) {
  return owner.empty() || owner == c.ses->user || IsAdmin(c.ses);
}

// Stored name of an object the statement creates or drops (no synonyms).
int OwnName(Ctx &c, const Seq &s, size_t *i, std::string *owner, std::string *name) {
  std::string link;
  if (!ReadObjectName(s, i, owner, name, &link)) return SetErr(c, ora::ErrInvalidTableName);
  if (!link.empty()) return SetErr(c, ora::ErrRemoteDdl);
  if (!MayCreateIn(c, *owner)) return SetErr(c, ora::ErrPrivileges);
  if (owner->empty()) *owner = c.ses->user;
  return 0;
}

// True when every function that the expression s calls is one the session
// allows (a name directly followed by a parenthesised group is a call).
static bool DefaultCallsAllowed(const OraSession *ses, const Seq &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const Node &n = s[i];
    if (n.group) {
      if (!DefaultCallsAllowed(ses, n.kids)) return false;
      continue;
    }
    if (!IsIdent(n) || i + 1 >= s.size() || !s[i + 1].group) continue;
    std::string name = n.tok.kind == TokKind::QIdent ? IdentName(n) : n.tok.text;
    if (!ses || !ses->function_allowed || !ses->function_allowed(name)) return false;
  }
  return true;
}

// Makes the statement the dictionary command command, run by
// OraRunCommand instead of SQLite; 0.
static int AsCommand(Ctx &c, Seq &s, OraCommand command) {
  c.out->kind = OraKind::Command;
  c.out->command = std::move(command);
  s.clear();
  return 0;
}

// True when a column definition says PRIMARY KEY, or NOT NULL, itself.
static bool Declares(const Seq &d, std::string_view first, std::string_view second) {
  for (size_t i = 1; i + 1 < d.size(); ++i)
    if (IsWord(d[i], first) && IsWord(d[i + 1], second)) return true;
  return false;
}

// What a foreign key may reference in a table: its columns, its primary
// key's in key order, and each unique key's.  A unique index made by
// CREATE UNIQUE INDEX is no key a foreign key can reference.
struct TableKeys {
  std::set<std::string> columns;
  std::vector<std::string> primary;
  std::vector<std::set<std::string>> unique;
};

// The keys of a stored table; false when there is no such table.
static bool StoredKeys(Ctx &c, const TableRef &t, TableKeys *k) {
  std::vector<dbc::SchemaColumn> cols;
  if (!dbc::readColumns(c.db, t.schema, t.stored, cols).ok() || cols.empty()) return false;
  for (const dbc::SchemaColumn &col : cols) k->columns.insert(col.name);
  for (int cid : dbc::primaryKey(cols)) k->primary.push_back(cols[static_cast<size_t>(cid)].name);
  std::vector<dbc::SchemaIndex> indexes;
  dbc::readIndexes(c.db, t.schema, t.stored, indexes);
  for (const dbc::SchemaIndex &x : indexes) {
    if (x.origin != "u") continue;
    std::set<std::string> key;
    for (const dbc::SchemaIndex::Part &part : x.parts)
      if (part.cid >= 0 && static_cast<size_t>(part.cid) < cols.size())
        key.insert(cols[static_cast<size_t>(part.cid)].name);
    k->unique.push_back(std::move(key));
  }
  return true;
}

// The names in a column list group (a, b).
static std::vector<std::string> ColumnList(const Node &g) {
  std::vector<std::string> names;
  for (const Node &n : g.kids)
    if (IsIdent(n)) names.push_back(IdentName(n));
  return names;
}

// The keys the definitions of CREATE TABLE declare, for a foreign key that
// references the table being made.
static TableKeys DefinedKeys(const std::vector<Seq> &items) {
  TableKeys k;
  for (const Seq &d : items) {
    if (d.empty()) continue;
    const bool constraint = IsWord(d[0], "CONSTRAINT") || IsWord(d[0], "PRIMARY") ||
                            IsWord(d[0], "UNIQUE") || IsWord(d[0], "FOREIGN") ||
                            IsWord(d[0], "CHECK");
    if (!constraint) {
      if (!IsIdent(d[0])) continue;
      const std::string col = IdentName(d[0]);
      k.columns.insert(col);
      if (Declares(d, "PRIMARY", "KEY")) k.primary = {col};
      for (size_t i = 1; i < d.size(); ++i)
        if (IsWord(d[i], "UNIQUE")) k.unique.push_back({col});
      continue;
    }
    for (size_t i = 0; i + 1 < d.size(); ++i) {
      if (IsWord(d[i], "PRIMARY") && IsWord(d[i + 1], "KEY") && i + 2 < d.size() && d[i + 2].group)
        k.primary = ColumnList(d[i + 2]);
      else if (IsWord(d[i], "UNIQUE") && d[i + 1].group) {
        const std::vector<std::string> cols = ColumnList(d[i + 1]);
        k.unique.emplace_back(cols.begin(), cols.end());
      }
    }
  }
  return k;
}

// A foreign key's reference checked as Oracle checks it when the key is
// made, so that no table is made whose writes could never pass its key:
// the referenced table exists (ORA-00942), names the columns it has
// (ORA-00904), as many as the key has (ORA-02256), and they are its
// primary key or a unique key (ORA-02270); with no columns named, its
// primary key (ORA-02268).  d[refs] is the word REFERENCES; the table's
// name ends before d[at].  keys: the referenced table's, null to read them.
static int CheckReference(Ctx &c, const TableRef &t, const TableKeys *keys, const Seq &d,
                          size_t refs, size_t at) {
  TableKeys stored;
  if (!keys) {
    if (!StoredKeys(c, t, &stored)) return SetErr(c, ora::ErrNoTable);
    keys = &stored;
  }
  // The referencing columns: FOREIGN KEY (a, b) before the word, else the
  // one column being defined.
  size_t referencing = 1;
  for (size_t i = 0; i + 2 < refs; ++i)
    if (IsWord(d[i], "FOREIGN") && IsWord(d[i + 1], "KEY") && d[i + 2].group)
      referencing = ColumnList(d[i + 2]).size();
  std::vector<std::string> referenced;
  if (at < d.size() && d[at].group) {
    referenced = ColumnList(d[at]);
    for (const std::string &col : referenced)
      if (!keys->columns.count(col)) return SetErr(c, ora::ErrInvalidColumn);
  } else {
    if (keys->primary.empty()) return SetErr(c, ora::ErrNoPrimaryKey);
    referenced = keys->primary;
  }
  if (referenced.size() != referencing) return SetErr(c, ora::ErrReferencingColumns);
  const std::set<std::string> wanted(referenced.begin(), referenced.end());
  if (wanted == std::set<std::string>(keys->primary.begin(), keys->primary.end())) return 0;
  for (const std::set<std::string> &u : keys->unique)
    if (u == wanted) return 0;
  return SetErr(c, ora::ErrNoMatchingKey);
}

// Column and constraint definitions of CREATE TABLE and ALTER TABLE ADD.
// A key column is NOT NULL, as in Oracle (SQLite would store NULL keys).
// making: the stored name of the table CREATE TABLE makes, "" for ALTER
// TABLE.
static int RewriteDefs(Ctx &c, Seq &defs, const std::string &making) {
  std::vector<Seq> items = SplitTop(defs, ",");
  const TableKeys ownKeys = DefinedKeys(items);
  const std::set<std::string> tableKey(ownKeys.primary.begin(), ownKeys.primary.end());
  // The columns' declared types, for the numbers their checks compare.
  Scope declared;
  for (const Seq &d : items) {
    if (d.size() < 2 || !IsIdent(d[0]) || IsWord(d[0], "CONSTRAINT") || IsWord(d[0], "PRIMARY") ||
        IsWord(d[0], "UNIQUE") || IsWord(d[0], "FOREIGN") || IsWord(d[0], "CHECK"))
      continue;
    size_t e = 1;
    while (e < d.size() &&
           (d[e].group ||
            (d[e].tok.kind == TokKind::Word && !IsKeywordNoAlias(d[e]) && !IsWord(d[e], "CHECK") &&
             !IsWord(d[e], "DEFAULT") && !IsWord(d[e], "CONSTRAINT") && !IsWord(d[e], "PRIMARY") &&
             !IsWord(d[e], "REFERENCES"))))
      if (d[e++].group) break;
    declared.declared[IdentName(d[0])] =
        Render(Seq(d.begin() + 1, d.begin() + static_cast<long>(e)));
  }
  Seq out;
  for (size_t k = 0; k < items.size(); ++k) {
    Seq &d = items[k];
    if (d.empty()) return SetErr(c, ora::ErrInvalidColumn);
    Seq o;
    size_t i = 0;
    bool table_constraint = IsWord(d[0], "CONSTRAINT") || IsWord(d[0], "PRIMARY") ||
                            IsWord(d[0], "UNIQUE") || IsWord(d[0], "FOREIGN") ||
                            IsWord(d[0], "CHECK");
    if (!table_constraint) {
      // Unquoted column names are stored in upper case, as Oracle keeps them.
      Node col = d[i++];
      if (col.tok.kind == TokKind::Word) col.tok.text = AsciiUpper(col.tok.text);
      o.push_back(NameNode(col));
      // Type words up to the size group.  LONG alone gets text affinity
      // while its declared type still reads LONG.
      if (i < d.size() && IsWord(d[i], "LONG") && !(i + 1 < d.size() && IsWord(d[i + 1], "RAW"))) {
        Node t = d[i++];
        t.tok.text = "LONG TEXT";
        o.push_back(t);
      }
    }
    while (i < d.size()) {
      Node n = d[i];
      if (IsWord(n, "REFERENCES")) {
        o.push_back(n);
        const size_t refs = i++;
        std::string owner, name, link;
        if (!ReadObjectName(d, &i, &owner, &name, &link))
          return SetErr(c, ora::ErrInvalidTableName);
        TableRef t;
        if (Resolve(c, owner, name, link, &t)) return c.err;
        const bool self = !making.empty() && t.schema.empty() && t.stored == making;
        if (CheckReference(c, t, self ? &ownKeys : nullptr, d, refs, i)) return c.err;
        o.push_back(MakeWord(TableSql(t), true));
        continue;
      }
      if (IsWord(n, "DEFAULT") && i + 1 < d.size()) {
        o.push_back(n);
        size_t e = PrimaryEnd(d, i + 1);
        if (e == i + 1) return SetErr(c, ora::ErrMissingExpression);
        Seq v(d.begin() + static_cast<long>(i + 1), d.begin() + static_cast<long>(e));
        if (v.size() == 1 && IsWord(v[0], "SYSDATE")) {
          o.push_back(MakeGroup({MakeWord("datetime('now','localtime')", false)}, true));
        } else {
          RewriteExpr(c, v);
          if (!DefaultCallsAllowed(c.ses, v)) return SetErr(c, ora::ErrInvalidColumn);
          o.push_back(MakeGroup(v, true));
        }
        i = e;
        continue;
      }
      if (IsWord(n, "ON") && i + 2 < d.size() && IsWord(d[i + 1], "DELETE")) {
        o.push_back(n);
        o.push_back(d[i + 1]);
        o.push_back(d[i + 2]);
        i += 3;
        continue;
      }
      if (n.group) {
        Node g = n;
        bool check = i > 0 && IsWord(d[i - 1], "CHECK");
        if (check) {
          ExactNumbers(c, declared, g.kids);
          RewriteExpr(c, g.kids);
        } else {
          for (Node &x : g.kids) x = NameNode(x);
        }
        o.push_back(g);
        ++i;
        continue;
      }
      o.push_back(NameNode(n));
      ++i;
    }
    if (!table_constraint && !Declares(d, "NOT", "NULL") &&
        (Declares(d, "PRIMARY", "KEY") || (IsIdent(d[0]) && tableKey.count(IdentName(d[0])))))
      o.push_back(MakeWord("NOT NULL", true));
    if (k) out.push_back(MakeOp(",", false));
    AppendWithSpace(out, o);
  }
  defs = out;
  return c.err;
}

// CREATE SEQUENCE's options from s[i] on, with Oracle's defaults (an
// ascending sequence from 1 to 10^27, a descending one from -1 down to
// -10^26, starting at the end it leaves) and Oracle's checks of them.
static int SequenceOptions(Ctx &c, const Seq &s, size_t i, OraSequence *q) {
  std::optional<double> inc, start, min, max;
  // [sign] number at s[i]: false when none stands there.
  auto number = [&](std::optional<double> *out) {
    bool neg = i < s.size() && IsOp(s[i], "-");
    if (i < s.size() && (neg || IsOp(s[i], "+"))) ++i;
    if (i >= s.size() || s[i].tok.kind != TokKind::Num) return false;
    double v = std::strtod(s[i++].tok.text.c_str(), nullptr);
    *out = neg ? -v : v;
    return true;
  };
  while (i < s.size()) {
    const bool two = i + 1 < s.size();
    if (two && IsWord(s[i], "INCREMENT") && IsWord(s[i + 1], "BY")) {
      i += 2;
      if (!number(&inc)) return SetErr(c, ora::ErrInvalidNumber);
    } else if (two && IsWord(s[i], "START") && IsWord(s[i + 1], "WITH")) {
      i += 2;
      if (!number(&start)) return SetErr(c, ora::ErrInvalidNumber);
    } else if (IsWord(s[i], "MAXVALUE") || IsWord(s[i], "MINVALUE")) {
      std::optional<double> *v = IsWord(s[i], "MAXVALUE") ? &max : &min;
      ++i;
      if (!number(v)) return SetErr(c, ora::ErrInvalidNumber);
    } else if (IsWord(s[i], "CACHE")) {
      ++i;
      std::optional<double> n;
      if (!number(&n) || *n < 2 || *n != std::trunc(*n)) return SetErr(c, ora::ErrInvalidOption);
      q->cache = static_cast<long long>(*n);
    } else if (IsWord(s[i], "NOCACHE")) {
      q->cache = 0, ++i;
    } else if (IsWord(s[i], "CYCLE") || IsWord(s[i], "NOCYCLE")) {
      q->cycle = IsWord(s[i++], "CYCLE");
    } else if (IsWord(s[i], "ORDER") || IsWord(s[i], "NOORDER")) {
      q->order = IsWord(s[i++], "ORDER");
    } else if (IsWord(s[i], "NOMAXVALUE") || IsWord(s[i], "NOMINVALUE")) {
      ++i;
    } else {
      return SetErr(c, ora::ErrInvalidOption);
    }
  }
  constexpr double kLimit = 9e18; // what a 64-bit integer holds, about
  const double by = inc.value_or(1);
  if (by == 0 || by != std::trunc(by) || std::fabs(by) > kLimit)
    return SetErr(c, ora::ErrSeqNoIncrement);
  q->increment = static_cast<long long>(by);
  q->minvalue = min.value_or(by > 0 ? 1 : -1e26);
  q->maxvalue = max.value_or(by > 0 ? 1e27 : -1);
  if (q->minvalue >= q->maxvalue) return SetErr(c, ora::ErrSeqMinMax);
  const double first = start.value_or(by > 0 ? q->minvalue : q->maxvalue);
  if (first < q->minvalue) return SetErr(c, ora::ErrSeqStartLow);
  if (first > q->maxvalue) return SetErr(c, ora::ErrSeqStartHigh);
  if (std::fabs(first) > kLimit || first != std::trunc(first))
    return SetErr(c, ora::ErrInvalidNumber);
  q->start = static_cast<long long>(first);
  if (q->cycle && q->cache > 0 &&
      static_cast<double>(q->cache) > std::ceil((q->maxvalue - q->minvalue) / std::fabs(by)))
    return SetErr(c, ora::ErrSeqCache);
  return 0;
}

// The column definitions of a table made from query (adapted text): each
// column named as the query's item (or as written in names, a column list
// without types) and declared as its source column is, or as the item
// describes (items, when known), NOT NULL where the source column is.
// Empty when the query does not compile, for SQLite to report it.
static Seq CopiedColumns(Ctx &c, const std::string &query, const std::vector<OraColumnDesc> &items,
                         const Seq *names) {
  dbc::Statement st;
  if (!st.prepare(c.db, query).ok()) return {};
  const int n = st.columnCount();
  std::vector<std::string> written;
  if (names) {
    for (const Node &x : *names)
      if (!IsOp(x, ",")) written.push_back(x.tok.text);
    if (written.size() != static_cast<size_t>(n)) {
      SetErr(c, ora::ErrInvalidColumn);
      return {};
    }
  }
  Seq out;
  const OraAdapted plain;
  for (int k = 0; k < n; ++k) {
    const char *decl = sqlite3_column_decltype(st.handle(), k);
    OraColumnDesc d = OraDescribe(st.handle(), plain, k);
    const bool item = static_cast<size_t>(k) < items.size();
    std::string name = names  ? written[static_cast<size_t>(k)]
                       : item ? QuoteIdent(items[static_cast<size_t>(k)].name)
                              : QuoteIdent(sqlite3_column_name(st.handle(), k));
    std::string type = decl   ? std::string(decl)
                       : item ? DeclText(items[static_cast<size_t>(k)])
                              : "";
    if (k) out.push_back(MakeOp(",", false));
    out.push_back(
        MakeWord(name + (type.empty() ? "" : " " + type) + (d.nullok ? "" : " NOT NULL"), k > 0));
  }
  return out;
}

// CREATE TABLE name [(definitions)] [storage clauses] [AS query]: a table
// made from a query gets the query's column types, then its rows (the
// followup INSERT).
static int AdaptCreateTable(Ctx &c, Seq &s, size_t i) {
  OraAdapted &a = *c.out;
  std::string owner, name;
  if (OwnName(c, s, &i, &owner, &name)) return c.err;
  Seq out{MakeWord("CREATE TABLE", false), MakeWord(StoredName(owner, name), true)};
  if (i < s.size() && s[i].group) {
    Node g = s[i++];
    if (RewriteDefs(c, g.kids, StoredKey(owner, name))) return c.err;
    g.tok.sp = true;
    out.push_back(g);
  }
  while (i < s.size() && !IsWord(s[i], "AS")) ++i; // storage clauses
  if (i < s.size() && IsWord(s[i], "AS")) {
    Seq q(s.begin() + static_cast<long>(i + 1), s.end());
    if (q.empty()) return SetErr(c, ora::ErrMissingExpression);
    c.branches.clear();
    c.star = false;
    RewriteQuery(c, q, false, true);
    if (c.err) return c.err;
    std::vector<OraColumnDesc> items = CombinedItems(c);
    const bool star = c.star;
    c.branches.clear();
    c.star = false;
    // SQLite's CREATE TABLE ... AS SELECT keeps no declared types: the
    // table is made with the query's column types, then filled.
    Seq cols = CopiedColumns(c, Render(q), star ? std::vector<OraColumnDesc>() : items,
                             out.size() > 2 ? &out[2].kids : nullptr);
    if (cols.empty()) {
      out.push_back(MakeWord("AS", true));
      AppendWithSpace(out, q);
    } else {
      out.resize(2);
      out.push_back(MakeGroup(std::move(cols), true));
      a.followup = "INSERT INTO " + RenderNode(out[1]) + " " + Render(q);
    }
  }
  s = out;
  a.kind = OraKind::Ddl;
  return c.err;
}

// CREATE [UNIQUE] INDEX name ON table (columns).
static int AdaptCreateIndex(Ctx &c, Seq &s, size_t i, bool unique) {
  OraAdapted &a = *c.out;
  std::string owner, name;
  if (OwnName(c, s, &i, &owner, &name)) return c.err;
  if (i >= s.size() || !IsWord(s[i], "ON")) return SetErr(c, ora::ErrMissingOn);
  ++i;
  std::string towner, tname, link;
  if (!ReadObjectName(s, &i, &towner, &tname, &link)) return SetErr(c, ora::ErrInvalidTableName);
  if (!link.empty()) return SetErr(c, ora::ErrRemoteDdl);
  if (!MayCreateIn(c, towner)) return SetErr(c, ora::ErrPrivileges);
  if (i >= s.size() || !s[i].group) return SetErr(c, ora::ErrMissingLeftParen);
  Node cols = s[i];
  for (Node &x : cols.kids) x = NameNode(x);
  cols.tok.sp = true;
  Seq out{MakeWord(unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX", false),
          MakeWord(StoredName(owner, name), true), MakeWord("ON", true),
          MakeWord(StoredName(towner.empty() ? c.ses->user : towner, tname), true), cols};
  s = out;
  a.kind = OraKind::Ddl;
  return 0;
}

// CREATE [OR REPLACE] [FORCE] VIEW name [(columns)] AS query: a command
// that keeps the Oracle type of each select item.
static int AdaptCreateView(Ctx &c, Seq &s, size_t i, bool replace) {
  std::string owner, name;
  if (OwnName(c, s, &i, &owner, &name)) return c.err;
  Seq out{MakeWord("CREATE VIEW", false), MakeWord(StoredName(owner, name), true)};
  bool explicit_cols = i < s.size() && s[i].group;
  if (explicit_cols) {
    Node g = s[i++];
    for (Node &x : g.kids) {
      if (x.tok.kind == TokKind::Word) x.tok.text = AsciiUpper(x.tok.text);
      x = NameNode(x);
    }
    g.tok.sp = true;
    out.push_back(g);
  }
  if (i >= s.size() || !IsWord(s[i], "AS")) return SetErr(c, ora::ErrMissingKeyword);
  Seq q(s.begin() + static_cast<long>(i + 1), s.end());
  std::string written = Render(q);
  if (!written.empty() && written[0] == ' ') written.erase(0, 1);
  // WITH CHECK OPTION / WITH READ ONLY have no SQLite form.
  for (size_t k = 0; k < q.size(); ++k)
    if (IsWord(q[k], "WITH")) {
      q.erase(q.begin() + static_cast<long>(k), q.end());
      break;
    }
  if (q.empty()) return SetErr(c, ora::ErrMissingExpression);
  c.branches.clear();
  c.star = false;
  RewriteQuery(c, q, false, true);
  if (c.err) return c.err;
  std::vector<OraColumnDesc> items = c.star ? std::vector<OraColumnDesc>() : CombinedItems(c);
  // Without a column list the view's columns get Oracle's names for its
  // select items (upper case unless quoted).
  if (!explicit_cols && !items.empty()) {
    Seq names;
    for (const OraColumnDesc &d : items) {
      if (!names.empty()) names.push_back(MakeOp(",", false));
      names.push_back(MakeWord(QuoteIdent(d.name), !names.empty()));
    }
    out.push_back(MakeGroup(names, true));
  }
  c.branches.clear();
  c.star = false;
  out.push_back(MakeWord("AS", true));
  AppendWithSpace(out, q);
  // SQLite keeps no type for a computed view column: the dictionary keeps
  // the Oracle type of each select item.
  std::vector<std::string> types;
  for (const OraColumnDesc &d : items) types.push_back(DeclText(d));
  return AsCommand(c, s,
                   {.kind = OraCommandKind::CreateView,
                    .replace = replace,
                    .name = StoredKey(owner, name),
                    .text = Render(out),
                    .column_types = std::move(types),
                    .query = std::move(written)});
}

// CREATE SEQUENCE name [options]: a command.
static int AdaptCreateSequence(Ctx &c, Seq &s, size_t i) {
  std::string owner, name;
  if (OwnName(c, s, &i, &owner, &name)) return c.err;
  OraSequence q;
  if (SequenceOptions(c, s, i, &q)) return c.err;
  return AsCommand(
      c, s, {.kind = OraCommandKind::CreateSequence, .owner = owner, .name = name, .sequence = q});
}

// CREATE [OR REPLACE] [PUBLIC] SYNONYM name FOR object: a command.
static int AdaptCreateSynonym(Ctx &c, Seq &s, size_t i, bool replace, bool pub) {
  std::string owner, name;
  std::string link;
  if (!ReadObjectName(s, &i, &owner, &name, &link)) return SetErr(c, ora::ErrInvalidTableName);
  if (pub) {
    if (!owner.empty() || !IsAdmin(c.ses))
      return SetErr(c, pub && !owner.empty() ? ora::ErrInvalidTableName : ora::ErrPrivileges);
    owner = "PUBLIC";
  } else {
    if (!MayCreateIn(c, owner)) return SetErr(c, ora::ErrPrivileges);
    if (owner.empty()) owner = c.ses->user;
  }
  if (i >= s.size() || !IsWord(s[i], "FOR")) return SetErr(c, ora::ErrMissingKeyword);
  ++i;
  std::string towner, tname, tlink;
  if (!ReadObjectName(s, &i, &towner, &tname, &tlink)) return SetErr(c, ora::ErrInvalidTableName);
  if (i != s.size()) return SetErr(c, ora::ErrNotEnded);
  if (towner.empty()) towner = c.ses->user;
  return AsCommand(c, s,
                   {.kind = OraCommandKind::CreateSynonym,
                    .replace = replace,
                    .owner = owner,
                    .name = name,
                    .target_owner = towner,
                    .target_name = tname,
                    .target_link = tlink});
}

// CREATE USER name IDENTIFIED BY password: a command.
static int AdaptCreateUser(Ctx &c, Seq &s, size_t i) {
  if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, ora::ErrMissingUser);
  std::string user = IdentName(s[i++]);
  if (i + 2 >= s.size() + 0 || !IsWord(s[i], "IDENTIFIED") || !IsWord(s[i + 1], "BY"))
    return SetErr(c, ora::ErrMissingBy);
  i += 2;
  if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, ora::ErrBadPassword);
  std::string pw = PasswordText(s[i++]);
  if (!IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges);
  return AsCommand(c, s, {.kind = OraCommandKind::CreateUser, .user = user, .password = pw});
}

// CREATE [PUBLIC] DATABASE LINK name [CONNECT TO user IDENTIFIED BY
// password] USING 'database': a command.
static int AdaptCreateLink(Ctx &c, Seq &s, size_t i, bool pub) {
  std::string name;
  if (i >= s.size() || !IsWord(s[i], "LINK")) return SetErr(c, ora::ErrInvalidCreate);
  ++i;
  std::string link, lowner, dummy;
  if (!ReadObjectName(s, &i, &lowner, &name, &dummy)) return SetErr(c, ora::ErrInvalidTableName);
  if (!lowner.empty()) name = lowner + "." + name;
  while (i + 1 < s.size() && IsOp(s[i], ".") && IsIdent(s[i + 1]))
    name += "." + IdentName(s[i + 1]), i += 2;
  // CONNECT TO user IDENTIFIED BY password: the link logs on as that user.
  std::string user, pw;
  if (i < s.size() && IsWord(s[i], "CONNECT")) {
    if (i + 5 >= s.size() || !IsWord(s[i + 1], "TO") || !IsIdent(s[i + 2]) ||
        !IsWord(s[i + 3], "IDENTIFIED") || !IsWord(s[i + 4], "BY") || !IsIdent(s[i + 5]))
      return SetErr(c, ora::ErrMissingKeyword);
    user = IdentName(s[i + 2]);
    pw = PasswordText(s[i + 5]);
    i += 6;
  }
  std::string host;
  if (i + 1 < s.size() && IsWord(s[i], "USING") && s[i + 1].tok.kind == TokKind::Str)
    host = LiteralValue(s[i + 1].tok.text), i += 2;
  if (host.empty()) return SetErr(c, ora::ErrMissingConnect);
  if (i < s.size()) return SetErr(c, ora::ErrNotEnded);
  // A link without a user of its own would act with no logon at all.
  if (user.empty()) return SetErr(c, ora::ErrPrivileges);
  if (pub && !IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges);
  return AsCommand(c, s,
                   {.kind = OraCommandKind::CreateLink,
                    .owner = pub ? "PUBLIC" : c.ses->user,
                    .name = name,
                    .text = host,
                    .user = user,
                    .password = pw});
}

int AdaptCreate(Ctx &c, Seq &s) {
  size_t i = 1;
  bool replace = false, unique = false, pub = false;
  if (i + 1 < s.size() && IsWord(s[i], "OR") && IsWord(s[i + 1], "REPLACE")) replace = true, i += 2;
  if (i < s.size() && IsWord(s[i], "FORCE")) ++i;
  if (i < s.size() && IsWord(s[i], "UNIQUE")) unique = true, ++i;
  if (i < s.size() && IsWord(s[i], "PUBLIC")) pub = true, ++i;
  if (i >= s.size()) return SetErr(c, ora::ErrInvalidCreate);
  Node what = s[i++];
  if (IsWord(what, "TABLE")) return AdaptCreateTable(c, s, i);
  if (IsWord(what, "INDEX")) return AdaptCreateIndex(c, s, i, unique);
  if (IsWord(what, "VIEW")) return AdaptCreateView(c, s, i, replace);
  if (IsWord(what, "SEQUENCE")) return AdaptCreateSequence(c, s, i);
  if (IsWord(what, "SYNONYM")) return AdaptCreateSynonym(c, s, i, replace, pub);
  if (IsWord(what, "USER")) return AdaptCreateUser(c, s, i);
  if (IsWord(what, "DATABASE")) return AdaptCreateLink(c, s, i, pub);
  return SetErr(c, ora::ErrInvalidCreate);
}

int AdaptDrop(Ctx &c, Seq &s) {
  OraAdapted &a = *c.out;
  size_t i = 1;
  bool pub = false;
  if (i < s.size() && IsWord(s[i], "PUBLIC")) pub = true, ++i;
  if (i >= s.size()) return SetErr(c, ora::ErrInvalidDrop);
  Node what = s[i++];
  std::string owner, name;
  if (IsWord(what, "TABLE") || IsWord(what, "VIEW") || IsWord(what, "INDEX")) {
    if (OwnName(c, s, &i, &owner, &name)) return c.err;
    std::string kw = AsciiUpper(what.tok.text);
    s = Seq{MakeWord("DROP " + kw, false), MakeWord(StoredName(owner, name), true)};
    a.kind = OraKind::Ddl;
    return 0;
  }
  if (IsWord(what, "SYNONYM")) {
    std::string link;
    if (!ReadObjectName(s, &i, &owner, &name, &link)) return SetErr(c, ora::ErrInvalidTableName);
    if (pub) {
      if (!IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges);
      owner = "PUBLIC";
    } else {
      if (!MayCreateIn(c, owner)) return SetErr(c, ora::ErrPrivileges);
      if (owner.empty()) owner = c.ses->user;
    }
    return AsCommand(
        c, s,
        {.kind = OraCommandKind::DropSynonym, .is_public = pub, .owner = owner, .name = name});
  }
  if (IsWord(what, "SEQUENCE")) {
    if (OwnName(c, s, &i, &owner, &name)) return c.err;
    if (i != s.size()) return SetErr(c, ora::ErrNotEnded);
    return AsCommand(c, s, {.kind = OraCommandKind::DropSequence, .owner = owner, .name = name});
  }
  if (IsWord(what, "USER")) {
    if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, ora::ErrMissingUser);
    std::string user = IdentName(s[i++]);
    bool cascade = i < s.size() && IsWord(s[i], "CASCADE");
    if (!IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges);
    return AsCommand(c, s,
                     {.kind = OraCommandKind::DropUser,
                      .cascade = cascade,
                      .user = user,
                      .session_user = c.ses->user});
  }
  if (IsWord(what, "DATABASE")) {
    if (i >= s.size() || !IsWord(s[i], "LINK")) return SetErr(c, ora::ErrInvalidDrop);
    ++i;
    std::string lowner, dummy;
    if (!ReadObjectName(s, &i, &lowner, &name, &dummy)) return SetErr(c, ora::ErrInvalidTableName);
    if (!lowner.empty()) name = lowner + "." + name;
    while (i + 1 < s.size() && IsOp(s[i], ".") && IsIdent(s[i + 1]))
      name += "." + IdentName(s[i + 1]), i += 2;
    if (pub && !IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges);
    return AsCommand(
        c, s,
        {.kind = OraCommandKind::DropLink, .owner = pub ? "PUBLIC" : c.ses->user, .name = name});
  }
  return SetErr(c, ora::ErrInvalidDrop);
}

int AdaptAlter(Ctx &c, Seq &s) {
  OraAdapted &a = *c.out;
  size_t i = 1;
  if (i < s.size() && IsWord(s[i], "USER")) {
    ++i;
    if (i >= s.size() || !IsIdent(s[i])) return SetErr(c, ora::ErrMissingUser);
    std::string user = IdentName(s[i++]);
    if (i + 2 >= s.size() + 0 || !IsWord(s[i], "IDENTIFIED") || !IsWord(s[i + 1], "BY") ||
        !IsIdent(s[i + 2]))
      return SetErr(c, ora::ErrBadPassword);
    if (user != c.ses->user && !IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges);
    return AsCommand(
        c, s,
        {.kind = OraCommandKind::AlterUser, .user = user, .password = PasswordText(s[i + 2])});
  }
  if (i >= s.size() || !IsWord(s[i], "TABLE")) return SetErr(c, ora::ErrInvalidAlter);
  ++i;
  std::string owner, name;
  if (OwnName(c, s, &i, &owner, &name)) return c.err;
  std::string table = StoredName(owner, name);
  if (i < s.size() && IsWord(s[i], "ADD")) {
    ++i;
    Seq defs;
    if (i < s.size() && s[i].group)
      defs = s[i].kids;
    else
      defs.assign(s.begin() + static_cast<long>(i), s.end());
    if (RewriteDefs(c, defs, "")) return c.err;
    std::vector<Seq> cols = SplitTop(defs, ",");
    std::vector<std::string> sqls;
    for (Seq &col : cols) {
      // A column of that name already: ORA-01430, not SQLite's message.
      if (!col.empty() && IsIdent(col[0]) &&
          FindTableColumn(c.db, "main", StoredKey(owner, name), IdentName(col[0])))
        return SetErr(c, ora::ErrColumnExists);
      if (!col.empty() &&
          (IsWord(col[0], "CONSTRAINT") || IsWord(col[0], "PRIMARY") || IsWord(col[0], "FOREIGN") ||
           IsWord(col[0], "UNIQUE") || IsWord(col[0], "CHECK")))
        return SetErr(c, ora::ErrInvalidSql, " (constraints cannot be added to an existing table)");
      sqls.push_back("ALTER TABLE " + table + " ADD COLUMN " + Render(col));
    }
    if (sqls.size() == 1) {
      s.clear();
      if (int rc = Lex(sqls[0], &s)) return SetErr(c, rc);
      a.kind = OraKind::Ddl;
      return 0;
    }
    return AsCommand(c, s, {.kind = OraCommandKind::Statements, .sqls = std::move(sqls)});
  }
  if (i + 1 < s.size() && IsWord(s[i], "RENAME") && IsWord(s[i + 1], "TO") && i + 2 < s.size() &&
      IsIdent(s[i + 2])) {
    s = Seq{MakeWord("ALTER TABLE " + table + " RENAME TO", false),
            MakeWord(StoredName(owner, IdentName(s[i + 2])), true)};
    a.kind = OraKind::Ddl;
    return 0;
  }
  return SetErr(c, ora::ErrInvalidSql, " (this ALTER TABLE form is not available)");
}

int AdaptComment(Ctx &c, Seq &s) {
  size_t i = 1;
  if (i + 1 >= s.size() || !IsWord(s[i], "ON")) return SetErr(c, ora::ErrMissingKeyword);
  ++i;
  bool column = IsWord(s[i], "COLUMN");
  if (!column && !IsWord(s[i], "TABLE")) return SetErr(c, ora::ErrMissingKeyword);
  ++i;
  // [owner.]table[.column]
  std::vector<std::string> parts;
  while (i < s.size() && IsIdent(s[i])) {
    parts.push_back(IdentName(s[i++]));
    if (i < s.size() && IsOp(s[i], "."))
      ++i;
    else
      break;
  }
  if (i + 1 >= s.size() || !IsWord(s[i], "IS") || s[i + 1].tok.kind != TokKind::Str)
    return SetErr(c, ora::ErrMissingKeyword);
  std::string text = LiteralValue(s[i + 1].tok.text);
  std::string owner, table, col;
  if (column) {
    if (parts.size() == 3)
      owner = parts[0], table = parts[1], col = parts[2];
    else if (parts.size() == 2)
      table = parts[0], col = parts[1];
    else
      return SetErr(c, ora::ErrInvalidColumn);
  } else {
    if (parts.size() == 2)
      owner = parts[0], table = parts[1];
    else if (parts.size() == 1)
      table = parts[0];
    else
      return SetErr(c, ora::ErrInvalidTableName);
  }
  TableRef t;
  if (Resolve(c, owner, table, "", &t)) return c.err;
  size_t dot = t.stored.find('.');
  owner = DecodeName(t.stored.substr(0, dot));
  if (!MayCreateIn(c, owner)) return SetErr(c, ora::ErrPrivileges);
  return AsCommand(c, s,
                   {.kind = column ? OraCommandKind::CommentColumn : OraCommandKind::CommentTable,
                    .owner = owner,
                    .name = DecodeName(t.stored.substr(dot + 1)),
                    .column = col,
                    .text = text});
}

} // namespace oradict
