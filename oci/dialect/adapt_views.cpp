// INSERT, UPDATE and DELETE through a view, as Oracle 7 runs them: a view
// of one table (or of such a view), without DISTINCT, GROUP BY, set
// operators, group functions or ROWNUM, writes its table; its columns map
// to the table's, and one that is an expression cannot be written
// (ORA-01733). Another view refuses the statement (ORA-01732); WITH READ
// ONLY refuses it as a column would; WITH CHECK OPTION refuses a row the
// view would not show (ORA-01402).
//
// The statement becomes one on the table, in SQLite's terms:
//
//   WITH "ora$vN"("ora$rid", <columns>) AS NOT MATERIALIZED (<view N>), ...
//        "ora$v1"(...) AS NOT MATERIALIZED (<the view named>),
//        "ora$set"("ora$rid", "ora$1", ...) AS MATERIALIZED
//          (SELECT "ora$rid", <new values> FROM "ora$v1" <alias> WHERE <where>)
//   UPDATE <table> SET <column> = (SELECT "ora$1" FROM "ora$set" WHERE
//          "ora$rid" = <table>.rowid), ... WHERE rowid IN (SELECT "ora$rid" FROM "ora$set")
//   [RETURNING ora_viewcheck(<each checked view shows the row>)]
//
// Each view is its own query with the table's row id in front ("ora$v1"
// is the view named, each reads the one after it, the last the table), so the
// statement's conditions and values see the view's columns and nothing
// else, as the view's readers do (they are compiled alone first: inside
// the statement a name the view lacks would find the table's column); the
// rows and their new values are read once, before any is written. A
// view's text reads its names as its owner would.
#include "adapt_int.h"
#include "oraerror.h"

#include "dbschema.h"

#include <strings.h>

namespace oradict {

namespace {

constexpr int MaxViewDepth = 16;

// One view of the chain a statement writes through.
struct Level {
  TableRef view;
  std::vector<std::string> columns; // its columns, as SQLite names them
  std::vector<std::string> below;   // the column of the object below each, "" for an expression
  bool check = false;               // WITH CHECK OPTION
  TableRef from;                    // the object below (the table, or a view)
  std::string sql;                  // its rows, the row id first
};

std::string CteName(size_t level) { return QuoteIdent("ora$v" + std::to_string(level + 1)); }

bool SameName(const std::string &a, const std::string &b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Whether s (outside its sub-selects) calls a group function or names
// ROWNUM.
bool GroupsOrNumbers(const Seq &s) {
  static const char *const groups[] = {"COUNT", "SUM", "AVG", "MIN", "MAX", "STDDEV", "VARIANCE"};
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group) {
      if (!s[i].kids.empty() && IsWord(s[i].kids[0], "SELECT")) continue;
      if (GroupsOrNumbers(s[i].kids)) return true;
      continue;
    }
    if (IsWord(s[i], "ROWNUM")) return true;
    if (i + 1 < s.size() && s[i + 1].group)
      for (const char *g : groups)
        if (IsWord(s[i], g)) return true;
  }
  return false;
}

// A name as a quoted identifier token.
Node NameToken(const std::string &name, bool sp) {
  Node n = MakeWord(QuoteIdent(name), sp);
  n.tok.kind = TokKind::QIdent;
  return n;
}

// The stored object as an Oracle name: "OWNER"."NAME".
Seq OwnerAndName(const std::string &stored) {
  const size_t dot = stored.find('.');
  return {NameToken(DecodeName(stored.substr(0, dot)), true), MakeOp(".", false),
          NameToken(DecodeName(stored.substr(dot + 1)), false)};
}

std::vector<std::string> ColumnsOf(Ctx &c, const TableRef &t) {
  std::vector<dbc::SchemaColumn> cols;
  dbc::readColumns(c.db, t.schema.empty() ? "main" : t.schema, t.stored, cols);
  std::vector<std::string> out;
  for (const dbc::SchemaColumn &col : cols) out.push_back(col.name);
  return out;
}

// Reads view, the level-th of the chain (0: the one the statement names),
// into l; 0 or the error recorded in c.
int ReadLevel(Ctx &c, const TableRef &view, size_t level, Level *l) {
  l->view = view;
  // Remote views and texts the dictionary does not keep are not written
  // through.
  if (!view.schema.empty()) return SetErr(c, ora::ErrViewDml);
  const size_t dot = view.stored.find('.');
  const std::string owner = DecodeName(view.stored.substr(0, dot));
  bool found = false;
  const std::string text =
      QueryText(c.db,
                "SELECT v.text FROM \"SYS.VIEW$\" v, \"SYS.OBJ$\" o, \"SYS.USER$\" u WHERE "
                "v.\"obj#\" = o.\"obj#\" AND o.\"owner#\" = u.\"user#\" AND u.name = ?1 AND "
                "o.name = ?2 AND o.type = 4",
                {owner, DecodeName(view.stored.substr(dot + 1))}, &found);
  Seq q;
  if (!found || Lex(text, &q) || q.empty() || !IsWord(q[0], "SELECT"))
    return SetErr(c, ora::ErrViewDml);
  if (IsOp(q.back(), ";")) q.pop_back();
  // WITH CHECK OPTION [CONSTRAINT name] / WITH READ ONLY end the text.
  for (size_t k = 1; k < q.size(); ++k) {
    if (!IsWord(q[k], "WITH")) continue;
    if (k + 1 < q.size() && IsWord(q[k + 1], "READ")) return SetErr(c, ora::ErrVirtualColumn);
    l->check = k + 2 < q.size() && IsWord(q[k + 1], "CHECK") && IsWord(q[k + 2], "OPTION");
    q.erase(q.begin() + static_cast<long>(k), q.end());
    break;
  }
  // SELECT [ALL] items FROM [owner.]table [alias] [WHERE condition]
  size_t from = 0, where = q.size();
  for (size_t k = 1; k < q.size(); ++k) {
    for (const char *w : {"GROUP", "HAVING", "CONNECT", "START", "UNION", "INTERSECT", "MINUS",
                          "ORDER", "DISTINCT", "UNIQUE"})
      if (IsWord(q[k], w)) return SetErr(c, ora::ErrViewDml);
    if (IsWord(q[k], "FROM") && !from) from = k;
    if (IsWord(q[k], "WHERE") && where == q.size()) where = k;
  }
  if (!from || from > where || GroupsOrNumbers(q)) return SetErr(c, ora::ErrViewDml);
  size_t at = from + 1;
  std::string tOwner, tName, link;
  if (!ReadObjectName(q, &at, &tOwner, &tName, &link) || !link.empty())
    return SetErr(c, ora::ErrViewDml);
  std::string alias = tName;
  if (at < where && IsIdent(q[at]) && !IsKeywordNoAlias(q[at])) alias = IdentName(q[at++]);
  if (at != where) return SetErr(c, ora::ErrViewDml); // a join, or a FROM sub-query
  // The view's text names objects as its owner would.
  OraSession as = *c.ses;
  as.user = owner;
  struct Back {
    Ctx &c;
    OraSession *was;
    ~Back() { c.ses = was; }
  } back{c, c.ses};
  c.ses = &as;
  if (Resolve(c, tOwner.empty() ? owner : tOwner, tName, "", &l->from)) return c.err;
  if (!l->from.schema.empty() || !ObjectExists(c, "", l->from.stored))
    return SetErr(c, ora::ErrViewDml);
  l->from.user = owner;
  // Its columns, by its select items.
  const std::vector<std::string> fromColumns = ColumnsOf(c, l->from);
  Seq items(q.begin() + 1, q.begin() + static_cast<long>(from));
  if (!items.empty() && IsWord(items[0], "ALL")) items.erase(items.begin());
  for (Seq &item : SplitTop(items, ",")) {
    TakeAlias(item);
    if ((item.size() == 1 && IsOp(item[0], "*")) ||
        (item.size() == 3 && IsIdent(item[0]) && IsOp(item[1], ".") && IsOp(item[2], "*"))) {
      l->below.insert(l->below.end(), fromColumns.begin(), fromColumns.end());
      continue;
    }
    std::string col;
    if (item.size() == 1 && IsIdent(item[0]))
      col = IdentName(item[0]);
    else if (item.size() == 3 && IsIdent(item[0]) && IsOp(item[1], ".") && IsIdent(item[2]))
      col = IdentName(item[2]);
    bool real = false;
    for (const std::string &f : fromColumns) real = real || SameName(f, col);
    l->below.push_back(real ? col : "");
  }
  l->columns = ColumnsOf(c, view);
  if (l->columns.size() != l->below.size()) return SetErr(c, ora::ErrViewDml);
  // Its rows as the object below gives them, that object's row id first:
  // the table's, or the one the view below carries.
  const std::string fromSql = TableSql(l->from);
  Seq sel(q.begin(), q.begin() + static_cast<long>(at));
  sel.erase(sel.begin() + static_cast<long>(from + 1), sel.end());
  for (const Node &n : OwnerAndName(l->from.stored)) sel.push_back(n);
  sel.push_back(NameToken(alias, true));
  sel.insert(sel.end(), q.begin() + static_cast<long>(where), q.end());
  RewriteQuery(c, sel, false);
  if (c.err) return c.err;
  std::string rowid = QuoteIdent(alias) + ".rowid";
  if (l->from.view) {
    for (Node &n : sel)
      if (!n.group && n.tok.text == fromSql) {
        n.tok.text = CteName(level + 1);
        break;
      }
    rowid = QuoteIdent(alias) + ".\"ora$rid\"";
  }
  sel.insert(sel.begin() + 1, {MakeWord(rowid, true), MakeOp(",", false)});
  l->sql = Render(sel);
  return 0;
}

} // namespace

int AdaptViewDml(Ctx &c, Seq &s, size_t at, size_t end, const TableRef &view,
                 const std::string &name) {
  // The chain of views down to the table; each writes the object below it
  // with its owner's rights.
  std::vector<Level> chain;
  for (TableRef next = view; next.view;) {
    if (chain.size() == MaxViewDepth) return SetErr(c, ora::ErrViewDml);
    chain.emplace_back();
    if (ReadLevel(c, next, chain.size() - 1, &chain.back())) return c.err;
    next = chain.back().from;
    if (int rc = MayWrite(c, next)) return SetErr(c, rc);
  }
  const std::string tableSql = TableSql(chain.back().from);
  // The views' rows, the deepest first (each reads the one after it).
  std::string with;
  for (size_t k = chain.size(); k-- > 0;) {
    with += (with.empty() ? "WITH " : ", ") + CteName(k) + "(\"ora$rid\"";
    for (const std::string &col : chain[k].columns) with += ", " + QuoteIdent(col);
    with += ") AS NOT MATERIALIZED (" + chain[k].sql + ")";
  }
  // A column of the view the statement names, down to the table's.
  auto tableColumn = [&](const Node &n, std::string *out) {
    std::string col = IdentName(n);
    for (const Level &l : chain) {
      size_t k = 0;
      while (k < l.columns.size() && !SameName(l.columns[k], col)) ++k;
      if (k == l.columns.size()) return SetErr(c, ora::ErrInvalidColumn);
      col = l.below[k];
      if (col.empty()) return SetErr(c, ora::ErrVirtualColumn);
    }
    *out = col;
    return 0;
  };
  // Each view WITH CHECK OPTION shows every row written.
  std::string check;
  for (size_t k = 0; k < chain.size(); ++k)
    if (chain[k].check)
      check += (check.empty() ? "" : " AND ") + std::string("EXISTS (SELECT 1 FROM ") + CteName(k) +
               " WHERE \"ora$rid\" = " + tableSql + ".rowid)";
  const std::string returning = check.empty() ? "" : " RETURNING ora_viewcheck(" + check + ")";

  size_t i = end;
  if (IsWord(s[0], "INSERT")) {
    // INSERT INTO view [(columns)] VALUES ... | SELECT ...: the table's
    // columns in their place.
    if (i < s.size() && IsIdent(s[i]) && !IsWord(s[i], "VALUES") && !IsWord(s[i], "SELECT")) ++i;
    std::vector<Node> named;
    if (i < s.size() && s[i].group && !(!s[i].kids.empty() && IsWord(s[i].kids[0], "SELECT"))) {
      for (const Node &n : s[i].kids)
        if (!IsOp(n, ",")) named.push_back(n);
      ++i;
    } else {
      for (const std::string &col : chain[0].columns) named.push_back(NameToken(col, true));
    }
    Seq cols;
    for (const Node &n : named) {
      std::string col;
      if (!IsIdent(n) || tableColumn(n, &col)) return SetErr(c, ora::ErrInvalidColumn);
      if (!cols.empty()) cols.push_back(MakeOp(",", false));
      cols.push_back(NameToken(col, !cols.empty()));
    }
    Seq ins{s[0], s[1]};
    for (const Node &n : OwnerAndName(chain.back().from.stored)) ins.push_back(n);
    ins.push_back(MakeGroup(std::move(cols), true));
    ins.insert(ins.end(), s.begin() + static_cast<long>(i), s.end());
    c.through_view = true;
    AdaptDml(c, ins);
    c.through_view = false;
    if (c.err) return c.err;
    s = Seq{
        MakeWord(returning.empty() ? Render(ins) : with + " " + Render(ins) + returning, false)};
    return 0;
  }
  // UPDATE view [alias] SET ... [WHERE ...] / DELETE [FROM] view [alias]
  // [WHERE ...]: the rows, and their new values, as the view shows them.
  std::string alias = name;
  if (i < s.size() && IsIdent(s[i]) && !IsKeywordNoAlias(s[i]) && !IsWord(s[i], "SET"))
    alias = IdentName(s[i++]);
  const size_t named_end = i;
  std::vector<std::string> set;
  Seq sel{MakeWord("SELECT", false)};
  if (IsWord(s[0], "UPDATE")) {
    if (i >= s.size() || !IsWord(s[i], "SET")) return SetErr(c, ora::ErrMissingKeyword);
    size_t where = ++i;
    while (where < s.size() && !IsWord(s[where], "WHERE")) ++where;
    Scope sc;
    TableRef v = view;
    v.alias = AsciiUpper(alias);
    sc.tables.push_back(v);
    for (Seq &item : SplitTop(
             Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(where)), ",")) {
      size_t eq = item.size() > 3 && IsOp(item[1], ".") ? 3 : 1;
      if (item.size() < eq + 2 || !IsIdent(item[eq - 1]) || !IsOp(item[eq], "="))
        return SetErr(c, ora::ErrViewDml);
      std::string col;
      if (tableColumn(item[eq - 1], &col)) return c.err;
      for (const std::string &done : set)
        if (SameName(done, col)) return SetErr(c, ora::ErrDuplicateColumn);
      set.push_back(col);
      // A text assigned to a DATE column is read as a date.
      Seq assignment(item.begin() + static_cast<long>(eq - 1), item.end());
      DatesAsText(c, sc, assignment);
      ConvertDateTexts(c, sc, assignment, true);
      if (set.size() > 1) sel.push_back(MakeOp(",", false));
      sel.insert(sel.end(), assignment.begin() + 2, assignment.end());
    }
    i = where;
  } else {
    sel.push_back(MakeWord("1", true));
  }
  if (c.err) return c.err;
  sel.push_back(MakeWord("FROM", true));
  sel.insert(sel.end(), s.begin() + static_cast<long>(at),
             s.begin() + static_cast<long>(named_end));
  sel[sel.size() - (named_end - at)].tok.sp = true;
  sel.insert(sel.end(), s.begin() + static_cast<long>(i), s.end());
  RewriteQuery(c, sel, false);
  if (c.err) return c.err;
  const std::string viewSql = TableSql(view);
  for (Node &n : sel)
    if (!n.group && n.tok.text == viewSql) {
      n.tok.text = CteName(0);
      break;
    }
  sel.insert(sel.begin() + 1,
             {MakeWord(QuoteIdent(alias) + ".\"ora$rid\"", true), MakeOp(",", false)});
  // Within the statement, a name the view does not have would read the
  // table's column: the rows and values are compiled alone first, where
  // such a name is unknown.
  {
    dbc::Statement alone;
    const dbc::Error e = alone.prepare(c.db, with + " " + Render(sel));
    std::string m;
    if (!e.ok()) return SetErr(c, ora::dictionaryError(e, &m));
  }
  std::string sql = with + ", \"ora$set\"(\"ora$rid\"";
  for (size_t k = 0; k < std::max<size_t>(set.size(), 1); ++k)
    sql += ", \"ora$" + std::to_string(k + 1) + "\"";
  sql += ") AS MATERIALIZED (" + Render(sel) + ") ";
  if (set.empty()) {
    sql += "DELETE FROM " + tableSql;
  } else {
    sql += "UPDATE " + tableSql + " SET ";
    for (size_t k = 0; k < set.size(); ++k)
      sql += (k ? ", " : "") + QuoteIdent(set[k]) + " = (SELECT \"ora$" + std::to_string(k + 1) +
             "\" FROM \"ora$set\" WHERE \"ora$set\".\"ora$rid\" = " + tableSql + ".rowid)";
  }
  sql += " WHERE rowid IN (SELECT \"ora$rid\" FROM \"ora$set\")";
  if (!set.empty()) sql += returning;
  s = Seq{MakeWord(sql, false)};
  return 0;
}

} // namespace oradict
