// Name resolution of the statement adapter: a table reference as written
// ("[owner.]name[@link]") becomes the stored OWNER.NAME object it reads,
// after the session user's schema, private and public synonyms and database
// links.  A link's database is attached under a schema name of the
// adapter's choosing, and only when the session's database map knows it.
#include "adapt_int.h"

#include "dbcore.h"

#include <cctype>

namespace oradict {

bool NeedsQuote(const std::string &w) {
  return w.find('#') != std::string::npos || w.find('$') != std::string::npos;
}

// The SQLite spelling of a name token: '#' and '$' names quoted, case kept
// (SQLite matches names case-blind).
Node NameNode(const Node &n) {
  Node r = n;
  if (!n.group && n.tok.kind == TokKind::Word && NeedsQuote(n.tok.text))
    r.tok.text = QuoteIdent(n.tok.text), r.tok.kind = TokKind::QIdent;
  return r;
}

std::string SchemaPrefix(const std::string &schema) {
  return schema.empty() ? std::string() : QuoteIdent(schema) + ".";
}

// Oracle names are exact; SQLite finds a table whatever the case of the
// name, so a name that differs from a stored one only in case must be kept
// from reaching SQLite (any_case).
bool ObjectExists(Ctx &c, const std::string &schema, const std::string &stored, bool any_case,
                  bool *view) {
  bool found = false;
  std::string type = QueryText(c.db,
                               "SELECT type FROM " + SchemaPrefix(schema) +
                                   "sqlite_master WHERE type IN ('table','view') AND name = ?1" +
                                   (any_case ? " COLLATE NOCASE" : ""),
                               {stored}, &found);
  if (view) *view = type == "view";
  return found;
}

// Target of a synonym OWNER.NAME in schema, or false.
static bool SynonymTarget(Ctx &c, const std::string &schema, const std::string &owner,
                          const std::string &name, std::string *towner, std::string *tname,
                          std::string *tlink) {
  std::string p = SchemaPrefix(schema);
  std::string sql = "SELECT sy.owner, sy.name, sy.node FROM " + p + "\"SYS.OBJ$\" o, " + p +
                    "\"SYS.SYN$\" sy, " + p +
                    "\"SYS.USER$\" u WHERE sy.\"obj#\" = o.\"obj#\" AND o.type = 5 AND "
                    "u.\"user#\" = o.\"owner#\" AND u.name = ?1 AND o.name = ?2";
  dbc::Statement st(c.db, sql);
  if (!st.isPrepared() || st.bindAll(owner, name) != SQLITE_OK || !st.next()) return false;
  if (st.type(0) == SQLITE_NULL || st.type(1) == SQLITE_NULL) return false;
  *towner = st.text(0);
  *tname = st.text(1);
  *tlink = st.text(2);
  return true;
}

// Attaches the database a link names; the file comes from the session's
// database map, never from the statement text.
static int LinkSchema(Ctx &c, const std::string &link, std::string *schema, std::string *linkUser) {
  for (auto &a : c.ses->attached)
    if (a.name == link) {
      *schema = a.schema;
      *linkUser = a.user;
      return 0;
    }
  std::string host, user, secret;
  {
    dbc::Statement st(c.db, "SELECT l.host, l.userid, l.password FROM \"SYS.LINK$\" l "
                            "WHERE l.name = ?1 AND l.\"owner#\" IN (1, (SELECT \"user#\" FROM "
                            "\"SYS.USER$\" WHERE name = ?2)) ORDER BY l.\"owner#\" DESC");
    if (st.bindAll(link, c.ses->user) != SQLITE_OK || !st.next())
      return SetErr(c, ora::ErrNoConnectDescription, " (" + link + ")");
    host = st.text(0);
    user = st.text(1);
    secret = st.text(2);
  }
  // The database name is a plain name, never a path.
  bool plain = !host.empty() && host.size() <= 64 && host.find("..") == std::string::npos;
  for (char ch : host)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' || ch == '#' ||
          ch == '.' || ch == '-'))
      plain = false;
  if (!plain) return SetErr(c, ora::ErrNoConnectDescription, " (" + link + ")");
  std::string path = c.ses->database_path ? c.ses->database_path(host) : std::string();
  if (path.empty()) return SetErr(c, ora::ErrNoConnectDescription, " (" + link + ")");
  // The link's own logon, checked before its database is opened.
  if (user.empty() || secret.empty() || !c.ses->link_logon) return SetErr(c, ora::ErrLogonDenied);
  if (int rc = c.ses->link_logon(host, user, secret)) return SetErr(c, rc);
  std::string name = "lnk" + std::to_string(c.ses->attached.size() + 1);
  dbc::Statement st;
  int rc = st.prepare(c.db, "ATTACH DATABASE ?1 AS " + name).code;
  if (rc == SQLITE_OK) {
    st.bindText(1, path);
    rc = st.step();
  }
  if (rc == SQLITE_DONE) rc = dbc::limitSpace(c.db, name).code;
  if (rc != SQLITE_DONE && rc != SQLITE_OK) {
    std::string m;
    int code = OraErrorFromSqlite(c.db, rc, &m);
    return SetErr(c, code == ora::ErrRecursive ? ora::ErrNoConnectDescription : code);
  }
  c.ses->attached.push_back({link, name, user});
  *schema = name;
  *linkUser = user;
  return 0;
}

// Resolves a table reference to the stored object it reads.
int Resolve(Ctx &c, const std::string &owner, const std::string &name, const std::string &link,
            TableRef *out) {
  std::string schema, user = c.ses->user;
  // Behind a link names are the link user's, as when logged on there.
  if (!link.empty() && LinkSchema(c, link, &schema, &user)) return c.err;
  out->schema = schema;
  out->user = user;
  std::string o = owner.empty() ? user : owner;
  std::string n = name;
  for (int step = 0; step < 16; ++step) {
    if (ObjectExists(c, schema, StoredKey(o, n), false, &out->view)) {
      out->stored = StoredKey(o, n);
      return 0;
    }
    std::string to, tn, tl;
    if (SynonymTarget(c, schema, o, n, &to, &tn, &tl) ||
        (step == 0 && owner.empty() && SynonymTarget(c, schema, "PUBLIC", n, &to, &tn, &tl))) {
      o = to;
      n = tn;
      // A synonym for an object behind a link (only from the local dictionary).
      if (!tl.empty() && schema.empty()) {
        if (LinkSchema(c, tl, &schema, &user)) return c.err;
        out->schema = schema;
        out->user = user;
      }
      continue;
    }
    break;
  }
  // Unknown: name it in the owner's schema so that SQLite reports it.
  out->schema = link.empty() ? std::string() : out->schema;
  out->user = link.empty() ? c.ses->user : out->user;
  out->stored = StoredKey(owner.empty() ? out->user : owner, name);
  if (ObjectExists(c, out->schema, out->stored, true) ||
      ObjectExists(c, schema, StoredKey(o, n), true))
    return SetErr(c, ora::ErrNoTable);
  return 0;
}

std::string TableSql(const TableRef &t) { return SchemaPrefix(t.schema) + QuoteIdent(t.stored); }

// Reads "[owner .] name [@ link[.part...]]" at s[*i]; false when no name.
bool ReadObjectName(const Seq &s, size_t *i, std::string *owner, std::string *name,
                    std::string *link, std::string *written) {
  size_t k = *i;
  if (k >= s.size() || !IsIdent(s[k])) return false;
  std::string a = IdentName(s[k]);
  std::string w = s[k].tok.text;
  ++k;
  owner->clear();
  if (k + 1 < s.size() && IsOp(s[k], ".") && IsIdent(s[k + 1])) {
    *owner = a;
    a = IdentName(s[k + 1]);
    w = s[k + 1].tok.text;
    k += 2;
  }
  *name = a;
  if (written) *written = w;
  link->clear();
  if (k + 1 < s.size() && IsOp(s[k], "@") && IsIdent(s[k + 1])) {
    *link = IdentName(s[k + 1]);
    k += 2;
    while (k + 1 < s.size() && IsOp(s[k], ".") && IsIdent(s[k + 1])) {
      *link += "." + IdentName(s[k + 1]);
      k += 2;
    }
  }
  *i = k;
  return true;
}

} // namespace oradict
