// INSERT, UPDATE and DELETE in the statement adapter: the target table is
// resolved (the dictionary's own tables are written by its administrators
// only) and named by its stored name with the written name as alias; the
// rest of the statement is rewritten as expressions and sub-queries.
#include "adapt_int.h"
#include "oraerror.h"

#include "dbcore.h"
#include "dbschema.h"

namespace oradict {

// Reads a table reference for DML at s[*i] and replaces it by the stored
// name with the written name as alias.
// A view is left as written (*i past its name) and given to the caller in
// *view.
static int DmlTarget(Ctx &c, Seq &s, size_t *i, Scope *sc, bool alias_ok, TableRef *view,
                     std::string *written_name) {
  size_t b = *i;
  std::string owner, name, link, written;
  if (!ReadObjectName(s, i, &owner, &name, &link, &written))
    return SetErr(c, ora::ErrInvalidTableName);
  TableRef t;
  if (Resolve(c, owner, name, link, &t)) return c.err;
  // The dictionary is written by its administrators only.
  if (t.stored.rfind("SYS.", 0) == 0 && !IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges);
  if (!c.through_view)
    if (int rc = MayWrite(c, t)) return SetErr(c, rc);
  if (t.view) {
    *view = t;
    *written_name = name;
    return 0;
  }
  std::string alias = name;
  size_t e = *i;
  if (alias_ok && e < s.size() && IsIdent(s[e]) && !IsKeywordNoAlias(s[e]))
    alias = IdentName(s[e++]);
  t.alias = AsciiUpper(alias);
  sc->tables.push_back(t);
  Seq rep{MakeWord(TableSql(t), true)};
  if (alias_ok) {
    rep.push_back(MakeWord("AS", true));
    rep.push_back(MakeWord(QuoteIdent(alias), true));
  }
  s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
  s.insert(s.begin() + static_cast<long>(b), rep.begin(), rep.end());
  *i = b + rep.size();
  return 0;
}

namespace {

// Oracle's numbers of the kept privileges.
constexpr int PrivDelete = 3, PrivInsert = 6, PrivSelect = 9, PrivUpdate = 10, PrivExecute = 12;

bool AdminName(const std::string &user) { return user == "SYS" || user == "SYSTEM"; }

} // namespace

namespace {

bool GrantStands(sqlite3 *db, const OraGrantUsed &g) {
  const std::string &p = g.prefix;
  dbc::Statement st(db, "SELECT 1 FROM " + p + "\"SYS.OBJAUTH$\" a, " + p + "\"SYS.OBJ$\" o, " + p +
                            "\"SYS.USER$\" u, " + p +
                            "\"SYS.USER$\" g WHERE a.\"obj#\" = o.\"obj#\" AND o.\"owner#\" = "
                            "u.\"user#\" AND u.name = ?1 AND o.name = ?2 AND a.\"privilege#\" = "
                            "?3 AND a.\"grantee#\" = g.\"user#\" AND g.name IN (?4, 'PUBLIC')");
  return st.bindAll(g.owner, g.name, g.privilege, g.user) == SQLITE_OK && st.next();
}

} // namespace

int MayWrite(Ctx &c, const TableRef &t) {
  size_t dot = t.stored.find('.');
  if (dot == std::string::npos) return 0;
  OraGrantUsed g;
  g.owner = DecodeName(t.stored.substr(0, dot));
  g.name = DecodeName(t.stored.substr(dot + 1));
  if (g.owner == t.user || AdminName(t.user)) return 0;
  g.privilege = c.out->kind == OraKind::Insert   ? PrivInsert
                : c.out->kind == OraKind::Update ? PrivUpdate
                                                 : PrivDelete;
  g.prefix = SchemaPrefix(t.schema);
  g.user = t.user;
  if (!GrantStands(c.db, g)) return ora::ErrPrivileges;
  c.out->grants.push_back(std::move(g));
  return 0;
}

static bool IsSequence(Ctx &c, const std::string &owner, const std::string &name) {
  bool found = false;
  QueryText(c.db,
            "SELECT 1 FROM \"SYS.OBJ$\" o JOIN \"SYS.USER$\" u ON u.\"user#\" = o.\"owner#\" "
            "WHERE o.type = 6 AND u.name = ?1 AND o.name = ?2",
            {owner, name}, &found);
  return found;
}

bool AdaptGrant(Ctx &c, Seq &s) {
  bool grant = IsWord(s[0], "GRANT");
  size_t i = 1;
  std::vector<int> privs;
  bool objectGrant = false;
  for (; i < s.size() && !IsWord(s[i], "ON"); ++i) {
    if (IsWord(s[i], "ALL"))
      privs.insert(privs.end(), {PrivDelete, PrivInsert, PrivSelect, PrivUpdate});
    if (IsWord(s[i], "SELECT")) privs.push_back(PrivSelect);
    if (IsWord(s[i], "INSERT")) privs.push_back(PrivInsert);
    if (IsWord(s[i], "UPDATE")) privs.push_back(PrivUpdate);
    if (IsWord(s[i], "DELETE")) privs.push_back(PrivDelete);
    if (IsWord(s[i], "EXECUTE")) privs.push_back(PrivExecute);
  }
  objectGrant = i < s.size();
  if (!objectGrant || privs.empty()) return false;
  ++i;
  std::string owner, name, link;
  if (!ReadObjectName(s, &i, &owner, &name, &link))
    return SetErr(c, ora::ErrInvalidTableName), true;
  std::string objOwner, objName;
  if (privs == std::vector<int>{PrivExecute}) {
    // A procedure or function: granted by its owner or an administrator.
    RoutineRef r;
    if (!link.empty()) return SetErr(c, ora::ErrRemoteDdl), true;
    if (!FindRoutine(c.db, owner.empty() ? c.ses->user : owner, name, &r))
      return SetErr(c, ora::ErrNoObject), true;
    objOwner = r.owner;
    objName = r.name;
  } else if (link.empty() && IsSequence(c, owner.empty() ? c.ses->user : owner, name)) {
    // A sequence: SELECT on it lets another user take its numbers.
    objOwner = owner.empty() ? c.ses->user : owner;
    objName = name;
  } else {
    TableRef ref;
    if (Resolve(c, owner, name, link, &ref)) return true;
    if (!ref.schema.empty()) return SetErr(c, ora::ErrRemoteDdl), true;
    if (!ObjectExists(c, ref.schema, ref.stored)) return SetErr(c, ora::ErrNoTable), true;
    size_t dot = ref.stored.find('.');
    objOwner = DecodeName(ref.stored.substr(0, dot));
    objName = DecodeName(ref.stored.substr(dot + 1));
  }
  // Rights on a table are given by its owner or an administrator.
  if (objOwner != c.ses->user && !IsAdmin(c.ses)) return SetErr(c, ora::ErrPrivileges), true;
  if (i >= s.size() || !IsWord(s[i], grant ? "TO" : "FROM"))
    return SetErr(c, ora::ErrMissingKeyword), true;
  ++i;
  std::vector<std::string> grantees;
  for (; i < s.size(); ++i) {
    if (IsOp(s[i], ",")) continue;
    if (IsWord(s[i], "WITH")) break; // WITH GRANT OPTION: not kept
    if (!IsIdent(s[i])) return SetErr(c, ora::ErrMissingKeyword), true;
    grantees.push_back(IsWord(s[i], "PUBLIC") ? std::string("PUBLIC") : IdentName(s[i]));
  }
  if (grantees.empty()) return SetErr(c, ora::ErrMissingKeyword), true;
  c.out->kind = OraKind::Command;
  c.out->command = {.kind = grant ? OraCommandKind::Grant : OraCommandKind::Revoke,
                    .owner = objOwner,
                    .name = objName,
                    .session_user = c.ses->user,
                    .privileges = privs,
                    .grantees = grantees};
  s.clear();
  return true;
}

// The values of INSERT ... VALUES (...) for the DATE columns among
// columns (the statement's column list, or the table's columns in order)
// read as dates where they are text; text literals for CHAR columns
// padded to the column's length, and bound values for them through
// ora_charpad, which pads as the table's trigger would (the trigger would
// otherwise rewrite every such row just inserted); values for NUMBER
// columns fitted to them (FitNumber), for the same reason.
static void ConvertInsertedDates(Ctx &c, const Scope &sc, std::vector<std::string> columns,
                                 Seq &rest) {
  if (sc.tables.empty() || rest.size() < 2 || !IsWord(rest[0], "VALUES") || !rest[1].group) return;
  const TableRef &t = sc.tables[0];
  if (columns.empty()) {
    std::vector<dbc::SchemaColumn> table;
    dbc::readColumns(c.db, t.schema.empty() ? "main" : t.schema, t.stored, table);
    for (const dbc::SchemaColumn &col : table) columns.push_back(col.name);
  }
  std::vector<Seq> items = SplitTop(rest[1].kids, ",");
  Seq rebuilt;
  for (size_t n = 0; n < items.size(); ++n) {
    Seq item = std::move(items[n]);
    TableColumn col;
    const bool found = n < columns.size() && !item.empty() &&
                       FindTableColumn(c.db, t.schema, t.stored, columns[n], &col);
    if (found && OraTypeFromDecl(col.decl).type == ORA_NUMBER) {
      ExactNumbers(c, sc, item);
      if (!OraDictionaryTable(t.stored)) FitNumber(OraTypeFromDecl(col.decl), item);
    } else if (found && (OraTypeFromDecl(col.decl).type == ORA_DATE ||
                         OraTypeFromDecl(col.decl).type == ORA_CHAR ||
                         OraTypeFromDecl(col.decl).type == ORA_VARCHAR2)) {
      Seq assignment{MakeWord(QuoteIdent(columns[n]), false), MakeOp("=", true)};
      for (Node &v : item) assignment.push_back(v);
      DatesAsText(c, sc, assignment);
      ConvertDateTexts(c, sc, assignment, true);
      ExactNumbers(c, sc, assignment, true);
      item.assign(assignment.begin() + 2, assignment.end());
      const OraColumnDesc type = OraTypeFromDecl(col.decl);
      if (type.type == ORA_CHAR && item.size() == 1 && !item[0].group &&
          item[0].tok.kind == TokKind::Param) {
        const bool sp = item[0].tok.sp;
        item[0].tok.sp = false;
        Seq args{item[0], MakeOp(",", false), MakeWord(std::to_string(type.size), true)};
        item = Seq{MakeWord("ora_charpad", sp), MakeGroup(std::move(args), false)};
      }
    } else {
      ExactNumbers(c, sc, item);
    }
    if (n) rebuilt.push_back(MakeOp(",", false));
    rebuilt.insert(rebuilt.end(), item.begin(), item.end());
  }
  rest[1].kids = std::move(rebuilt);
}

// The columns an INSERT sets (its list, or the table's in order) that
// take text, by position.
static std::vector<bool> TextColumns(Ctx &c, const Scope &sc, std::vector<std::string> columns) {
  std::vector<bool> text;
  if (sc.tables.empty()) return text;
  const TableRef &t = sc.tables[0];
  if (columns.empty()) {
    std::vector<dbc::SchemaColumn> table;
    dbc::readColumns(c.db, t.schema.empty() ? "main" : t.schema, t.stored, table);
    for (const dbc::SchemaColumn &col : table) columns.push_back(col.name);
  }
  for (const std::string &name : columns) {
    TableColumn col;
    const int type =
        FindTableColumn(c.db, t.schema, t.stored, name, &col) ? OraTypeFromDecl(col.decl).type : 0;
    text.push_back(type == ORA_VARCHAR2 || type == ORA_CHAR);
  }
  return text;
}

static void RewriteRest(Ctx &c, const Scope &sc, Seq &s, size_t from,
                        const std::vector<std::string> *inserted = nullptr) {
  Seq rest(s.begin() + static_cast<long>(from), s.end());
  s.erase(s.begin() + static_cast<long>(from), s.end());
  // A sub-select as the whole rest (INSERT ... SELECT), its items as the
  // columns keep them, and a DATE it gives to a text column is that DATE as
  // text.
  Seq *query = !rest.empty() && IsWord(rest[0], "SELECT") ? &rest
               : inserted && rest.size() == 1 && rest[0].group && !rest[0].kids.empty() &&
                       IsWord(rest[0].kids[0], "SELECT")
                   ? &rest[0].kids
                   : nullptr;
  if (query && inserted && !sc.tables.empty()) FitQueryItems(c, sc.tables[0], *inserted, *query);
  if (query == &rest) {
    std::vector<bool> text;
    if (inserted) text = TextColumns(c, sc, *inserted);
    c.into_text = inserted ? &text : nullptr;
    RewriteQuery(c, rest, false);
    c.into_text = nullptr;
  } else {
    if (inserted) {
      ConvertInsertedDates(c, sc, *inserted, rest);
    } else {
      DatesAsText(c, sc, rest);
      ConvertDateTexts(c, sc, rest, true);
      ExactNumbers(c, sc, rest, true);
    }
    RewriteExpr(c, rest);
  }
  s.insert(s.end(), rest.begin(), rest.end());
}

int AdaptDml(Ctx &c, Seq &s) {
  Scope sc;
  size_t i = 1;
  TableRef view;
  std::string name;
  auto target = [&](bool alias_ok) {
    const size_t at = i;
    if (DmlTarget(c, s, &i, &sc, alias_ok, &view, &name)) return true;
    if (view.stored.empty()) return false;
    AdaptViewDml(c, s, at, i, view, name);
    return true;
  };
  if (IsWord(s[0], "INSERT")) {
    if (i >= s.size() || !IsWord(s[i], "INTO")) return SetErr(c, ora::ErrMissingInto);
    ++i;
    if (target(false)) return c.err;
    auto source = [&](size_t k) {
      return k < s.size() && (IsWord(s[k], "VALUES") || IsWord(s[k], "SELECT") ||
                              (s[k].group && !s[k].kids.empty() && IsWord(s[k].kids[0], "SELECT")));
    };
    if (i < s.size() && IsIdent(s[i]) && !source(i) && !IsWord(s[i], "WITH"))
      s.erase(s.begin() + static_cast<long>(i)); // alias: not needed by SQLite
    std::vector<std::string> columns;
    if (i < s.size() && s[i].group && !source(i)) {
      for (Node &n : s[i].kids) {
        if (IsIdent(n)) columns.push_back(IdentName(n));
        n = NameNode(n);
      }
      ++i;
    }
    // The rows come from VALUES or a query; a WITH clause is not Oracle's.
    if (!source(i)) return SetErr(c, ora::ErrMissingSelect);
    RewriteRest(c, sc, s, i, &columns);
  } else if (IsWord(s[0], "UPDATE")) {
    if (target(true)) return c.err;
    // SET alias.column = ...: SQLite names the target column bare.
    bool in_set = false;
    for (size_t k = i; k < s.size(); ++k) {
      if (IsWord(s[k], "SET"))
        in_set = true;
      else if (IsWord(s[k], "WHERE"))
        break;
      else if (in_set && (IsWord(s[k - 1], "SET") || IsOp(s[k - 1], ",")) && k + 3 < s.size() &&
               IsIdent(s[k]) && IsOp(s[k + 1], ".") && IsIdent(s[k + 2]) && IsOp(s[k + 3], "=")) {
        bool sp = s[k].tok.sp;
        s.erase(s.begin() + static_cast<long>(k), s.begin() + static_cast<long>(k + 2));
        s[k].tok.sp = sp;
      }
    }
    RewriteRest(c, sc, s, i);
  } else { // DELETE
    if (i < s.size() && IsWord(s[i], "FROM"))
      ++i;
    else
      s.insert(s.begin() + 1, MakeWord("FROM", true)), ++i;
    if (target(true)) return c.err;
    RewriteRest(c, sc, s, i);
  }
  // A positioned statement compares ROWID with the row id text; ora_rowid
  // gives every row that form, so the comparison needs no further change.
  return c.err;
}

} // namespace oradict

int OraCheckGrants(sqlite3 *db, const OraAdapted &a) {
  for (const OraGrantUsed &g : a.grants)
    if (!oradict::GrantStands(db, g)) return ora::ErrPrivileges;
  return 0;
}
