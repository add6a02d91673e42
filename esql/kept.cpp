// INSERT statements kept compiled by their form.
//
// A script that loads a table prepares many INSERTs that differ only in
// their literals. The first text of a form (dbinsertform.h) is adapted and
// compiled the whole way once with its literals turned into parameters,
// and the compiled statement is kept by its form. The next text of that
// form runs the kept statement with its own literals bound, each as SQLite
// reads the literal.
//
// A form is kept only when the adapter left every literal as it was, or
// wrapped a number or string for an exact column (esql_deckey) or a string
// for a DATETIME column (esql_dtform), which it does for every literal of
// that kind in that place; any other rewriting
// (a DATE's text read into its day number) leaves the form to the usual
// road. Kept statements last while the schema they were adapted against
// (and its TEMP tables') holds, and belong to the open database.
//
// A name prepared again with the very text it holds keeps its compiled
// statement in the same way, for a plain data change (INSERT, UPDATE,
// DELETE of the open database's tables) that no cursor holds, while the
// schema versions it was compiled under hold and the session has run no
// statement that changes the schema or the catalog since (such a change
// rolled back would give an earlier version back).
//
// A query or a data change compiled for PREPARE is kept by its text, and
// the next PREPARE of that very text, under any name, takes it while no
// name or cursor holds it. What such a compile reads besides the text is
// the schema (of the open database and TEMP), the catalog's rows of its
// tables and columns, which only a rebuild after a schema statement
// writes, and the open database's settings; a text with a quoted literal
// (a DATE read as DBDATE says, now), one reaching another database and
// one calling a procedure (whose rows change without the schema) are not
// kept. So kept texts last while the schema versions they were
// compiled under hold and the session has run no statement that changes
// the schema or the catalog since; while a transaction holding such a
// statement of the session's own is open, nothing kept serves or is kept.
#include "dbinsertform.h"
#include "esqlint.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace esql {

namespace {

// Informix's texts of a form: INSERT INTO table [(columns)] VALUES (items),
// each item a number of at most 15 characters, a string ('' the empty
// one) or NULL. A negative number's form is its own: the adapter leaves it
// alone where it wraps a positive one.
const dbc::InsertDialect Informix = [] {
  dbc::InsertDialect d;
  d.tokens = {true, false, false};
  d.signInForm = true;
  return d;
}();

// A literal's kind as the kept statement binds it: 'i' and 'r' the
// negative numbers.
char kindOf(const dbc::FormLiteral &l) { return !l.negative ? l.kind : l.kind == 'I' ? 'i' : 'r'; }

// The adapted text of a form's first text with its literals as the
// parameters ?1, ?2, ...: false when the adapter did to a literal what it
// may not do alike to every literal of its kind in that place.
bool withParameters(std::string &sql, const dbc::InsertForm &form,
                    std::vector<KeptLiteral> &literals) {
  // (The adapted text is read as SQLite reads it.)
  dbc::InsertForm read;
  if (!dbc::readFormTokens(sql, dbc::InsertDialect{}, read)) return false;
  const std::vector<dbc::Token> &t = read.t;
  size_t k = 0;
  int depth = 0;
  for (; k < t.size(); k++) {
    if (dbc::isPunctAt(sql, &t[k], '(')) depth++;
    if (dbc::isPunctAt(sql, &t[k], ')')) depth--;
    if (depth == 0 && dbc::isWordAt(sql, &t[k], "values")) break;
  }
  if (k + 1 >= t.size() || !dbc::isPunctAt(sql, &t[k + 1], '(')) return false;
  // The items of the adapted list: the spans of their tokens.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t first = k + 2, close = 0;
  depth = 0;
  for (size_t j = k + 2; j < t.size() && !close; j++) {
    bool comma = depth == 0 && dbc::isPunctAt(sql, &t[j], ',');
    bool end = depth == 0 && dbc::isPunctAt(sql, &t[j], ')');
    if (dbc::isPunctAt(sql, &t[j], '(')) depth++;
    if (dbc::isPunctAt(sql, &t[j], ')')) depth--;
    if (!comma && !end) continue;
    if (j == first) return false;
    spans.emplace_back(t[first].pos, t[j - 1].pos + t[j - 1].len);
    first = j + 1;
    if (end) close = j;
  }
  // The adapter may add items (a SERIAL left out), never anything after.
  const std::vector<dbc::FormItem> &items = form.items;
  if (!close || close + 1 != t.size() || spans.size() < items.size()) return false;
  std::string out;
  size_t copied = 0;
  literals.clear();
  for (size_t i = 0; i < items.size(); i++) {
    const dbc::FormItem &item = items[i];
    const std::string_view written = form.sql.substr(item.from, item.to - item.from);
    std::string_view adapted =
        std::string_view(sql).substr(spans[i].first, spans[i].second - spans[i].first);
    std::string param = "?" + std::to_string(literals.size() + 1), replacement;
    char kind = item.literal < 0 ? 'N' : kindOf(form.literals[static_cast<size_t>(item.literal)]);
    if (adapted == written) {
      if (kind == 'N') continue;
      replacement = param;
    } else if ((kind == 'I' || kind == 'R') &&
               adapted == "esql_deckey('" + std::string(written) + "')") {
      replacement = "esql_deckey(" + param + ")";
      kind = 'S';
    } else if (kind == 'S' && adapted == "esql_deckey(" + std::string(written) + ")") {
      replacement = "esql_deckey(" + param + ")";
    } else if (const std::string dt = "esql_dtform(" + std::string(written) + ", '";
               kind == 'S' && adapted.substr(0, dt.size()) == dt) {
      // A DATETIME column's text, read when the statement runs.
      replacement = "esql_dtform(" + param + std::string(adapted.substr(dt.size() - 3));
    } else {
      return false;
    }
    out.append(sql, copied, spans[i].first - copied);
    out += replacement;
    copied = spans[i].second;
    literals.push_back({static_cast<int>(literals.size() + 1), kind, {}, 0, 0});
  }
  out.append(sql, copied);
  sql = std::move(out);
  return true;
}

} // namespace

struct KeptInserts {
  std::map<std::string, std::shared_ptr<Prepared>, std::less<>> forms;
  std::set<std::string, std::less<>> refused;
  int64_t schemaVersion = -1;
  dbc::Statement versions[3], real;
  // Statements kept by their text, a few of each (a cursor may still hold
  // one while its text is prepared again), with the schema versions and
  // own schema statements they were compiled under; the text looked up
  // last, when what it compiles to may be kept.
  std::map<std::string, std::vector<std::shared_ptr<Prepared>>, std::less<>> texts;
  int64_t textsVersion = -1;
  uint64_t textsStatements = 0;
  std::string lookedUp;
  bool mayKeep = false;
  CatalogColumns columns;
};

namespace {

// The versions of the schemas a name may be found in (a TEMP table of
// the name hides the database's); -1 when they cannot be read.
int64_t schemaVersion(KeptInserts &c) {
  InternalScope internal;
  int64_t v[2] = {-1, -1};
  const char *const sql[2] = {"PRAGMA main.schema_version", "PRAGMA temp.schema_version"};
  for (int i = 0; i < 2; i++) {
    dbc::Statement &st = c.versions[i];
    if (!st.isPrepared() && !st.prepare(Current.db.handle(), sql[i]).ok()) return -1;
    v[i] = st.step() == SQLITE_ROW ? st.integer(0) : -1;
    st.reset();
    if (v[i] < 0 || v[i] >= (int64_t{1} << 31)) return -1;
  }
  return v[0] << 32 | v[1];
}

// SQLite reads another connection's schema change only when a statement
// over the schema runs. One runs before a text kept by its text compiles,
// after its versions were read: it compiles against the schema of those
// versions or a later one, never an earlier one. (A kept statement serves
// only while the versions are those it was compiled under, so the schema
// SQLite holds then is that one too.)
bool schemaCurrent(KeptInserts &c) {
  InternalScope internal;
  dbc::Statement &st = c.versions[2];
  if (!st.isPrepared() &&
      !st.prepare(Current.db.handle(), "SELECT 1 FROM main.sqlite_schema LIMIT 1").ok())
    return false;
  const int rc = st.step();
  st.reset();
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// SQLite's reading of a number with a point, as its parser reads the
// literal; false when it cannot be had.
bool readReal(KeptInserts &c, std::string_view digits, double &out) {
  InternalScope internal;
  return dbc::readLiteralReal(c.real, Current.db.handle(), digits, out);
}

// Sets the values of stmt's literals from those of a text of its form;
// false when one cannot be read.
bool setValues(KeptInserts &c, Prepared &p, const std::vector<dbc::FormLiteral> &literals) {
  for (size_t i = 0; i < p.literals.size(); i++) {
    KeptLiteral &l = p.literals[i];
    const dbc::FormLiteral &literal = literals[i];
    // The literal's minus is SQLite's negation of the number.
    const std::string_view digits = std::string_view(literal.value).substr(literal.negative);
    switch (l.kind) {
    case 'S': l.text = literal.value; break;
    case 'I':
    case 'i':
      l.integer = std::strtoll(digits.data(), nullptr, 10);
      if (l.kind == 'i') l.integer = -l.integer;
      break;
    default:
      if (!readReal(c, digits, l.real)) return false;
      if (l.kind == 'r') l.real = -l.real;
      break;
    }
  }
  return true;
}

// Whether what the session has kept may serve and be kept: not while a
// transaction holding a schema statement of the session's own is open (a
// rollback takes the schema back to an earlier version number, which
// another change may then reach again). Once it has ended, nothing kept
// before serves again.
bool schemaSettled() {
  if (!Current.schemaUnsettled) return true;
  if (Current.db.inTransaction()) return false;
  Current.schemaUnsettled = false;
  Current.schemaStatements++;
  return true;
}

// Lets go of the statements kept by their text (a name may still hold
// one: then it alone does).
void dropTexts(KeptInserts &c) {
  for (auto &[text, kept] : c.texts)
    for (const std::shared_ptr<Prepared> &p : kept) p->keptByText = false;
  c.texts.clear();
}

// A text whose compile reads nothing that may change unseen: without
// quoted literals.
bool keepableText(std::string_view text) {
  return text.size() <= 4096 && text.find_first_of("'\"") == std::string_view::npos;
}

} // namespace

bool preparedAgain(const std::shared_ptr<Prepared> &p, std::string_view text) {
  if (p.use_count() > (p->keptByText ? 2 : 1) || p->busy || p->sourceVersion < 0 ||
      !p->st.isPrepared() || p->sourceStatements != Current.schemaStatements || p->source != text ||
      !Current.db.isOpen() || !Current.kept || !schemaSettled())
    return false;
  return schemaVersion(*Current.kept) == p->sourceVersion;
}

void noteSource(Prepared &p, std::string_view text) {
  // Only a plain data change of the open database's tables: what else a
  // text may compile to reads more than the schema.
  if (p.kind != StmtKind::Sql ||
      !(p.verb == "INSERT" || p.verb == "UPDATE" || p.verb == "DELETE") || p.proc || p.createProc ||
      !p.dropProc.empty() || !p.currentOf.empty() || p.rowidColumn >= 0 || p.schema ||
      p.statistics || !p.databases.empty() || !p.literals.empty() || !Current.db.isOpen())
    return;
  if (!Current.kept) Current.kept = std::make_shared<KeptInserts>();
  const int64_t version = schemaVersion(*Current.kept);
  if (version < 0) return;
  p.source.assign(text);
  p.sourceVersion = version;
  p.sourceStatements = Current.schemaStatements;
}

std::shared_ptr<Prepared> keptInsert(std::string_view text) {
  dbc::InsertForm form;
  if (!Current.db.isOpen() || !dbc::readInsertForm(text, Informix, form)) return nullptr;
  std::string &key = form.key;
  if (!Current.kept) Current.kept = std::make_shared<KeptInserts>();
  KeptInserts &c = *Current.kept;
  if (!schemaSettled()) return nullptr;
  int64_t version = schemaVersion(c);
  if (version < 0) return nullptr;
  if (version != c.schemaVersion) {
    c.forms.clear();
    c.refused.clear();
    c.schemaVersion = version;
  }
  if (c.refused.count(key)) return nullptr;
  auto it = c.forms.find(key);
  if (it != c.forms.end()) {
    const std::shared_ptr<Prepared> &kept = it->second;
    // A statement that a name or a cursor still holds is not lent twice.
    if (kept.use_count() > 1 || kept->busy) return nullptr;
    if (!setValues(c, *kept, form.literals)) return nullptr;
    return kept;
  }
  // The form's first text: adapted and compiled with its literals as
  // parameters.
  auto p = std::make_shared<Prepared>();
  bool refused = false;
  std::vector<KeptLiteral> literals;
  auto parameters = [&](std::string &sql) {
    refused = !withParameters(sql, form, literals);
    return !refused;
  };
  bool compiled = compileKept(*p, text, parameters);
  if (!compiled) sqlcaReset();
  if (compiled &&
      (p->kind != StmtKind::Sql || p->verb != "INSERT" || p->proc || p->createProc ||
       !p->dropProc.empty() || !p->currentOf.empty() || p->rowidColumn >= 0 || p->schema ||
       p->statistics || !p->databases.empty() || !p->columns.empty() ||
       sqlite3_bind_parameter_count(p->st.handle()) != static_cast<int>(literals.size())))
    refused = true;
  if (refused) {
    if (c.refused.size() >= 64) c.refused.clear();
    c.refused.insert(key);
  }
  if (!compiled || refused) return nullptr;
  if (form.literals.size() != literals.size()) return nullptr;
  p->literals = std::move(literals);
  if (!setValues(c, *p, form.literals)) return nullptr;
  if (c.forms.size() >= 16) c.forms.clear();
  c.forms.emplace(std::move(key), p);
  return p;
}

std::shared_ptr<Prepared> keptText(std::string_view text) {
  if (!Current.db.isOpen()) return nullptr;
  if (!Current.kept) Current.kept = std::make_shared<KeptInserts>();
  KeptInserts &c = *Current.kept;
  c.mayKeep = false;
  if (!keepableText(text) || !schemaSettled()) return nullptr;
  // The versions are read before anything is compiled: a change made
  // while the text compiles leaves the statement stamped as older.
  const int64_t version = schemaVersion(c);
  if (version < 0) return nullptr;
  if (version != c.textsVersion || Current.schemaStatements != c.textsStatements) {
    dropTexts(c);
    c.textsVersion = version;
    c.textsStatements = Current.schemaStatements;
  }
  if (auto it = c.texts.find(text); it != c.texts.end())
    for (std::shared_ptr<Prepared> &p : it->second)
      if (p.use_count() == 1 && !p->busy) {
        // Lent as a statement of its own: what held the earlier one sees
        // it gone, as when the text is compiled anew.
        p = std::make_shared<Prepared>(std::move(*p));
        p->st.reset();
        p->st.clearBindings();
        return p;
      }
  c.mayKeep = schemaCurrent(c);
  c.lookedUp.assign(text);
  return nullptr;
}

void keepText(const std::shared_ptr<Prepared> &p, std::string_view text) {
  if (!Current.kept) return;
  KeptInserts &c = *Current.kept;
  const bool looked = c.mayKeep && c.lookedUp == text;
  c.mayKeep = false;
  // Only a plain query or data change of the open database's tables that
  // compiled without a word to the caller.
  if (!looked || p->kind != StmtKind::Sql ||
      !(p->verb == "SELECT" || p->verb == "INSERT" || p->verb == "UPDATE" || p->verb == "DELETE") ||
      p->proc || p->createProc || !p->dropProc.empty() || !p->currentOf.empty() ||
      p->rowidColumn >= 0 || p->schema || p->statistics || !p->databases.empty() ||
      !p->literals.empty() || !p->createdView.empty() || p->dropsTable || !p->st.isPrepared() ||
      (sqlite3_stmt_readonly(p->st.handle()) != 0) != (p->verb == "SELECT") ||
      !Current.reached.empty())
    return;
  // A procedure called in an expression was read from the catalog's rows,
  // which change without the schema.
  const char *sql = sqlite3_sql(p->st.handle());
  if (!sql || std::strstr(sql, "esql_proc(")) return;
  const auto status = sqlca;
  sqlcaReset();
  const bool quiet = std::memcmp(&status, &sqlca, sizeof sqlca) == 0;
  sqlca = status;
  if (!quiet) return;
  if (c.texts.size() >= 64) dropTexts(c);
  std::vector<std::shared_ptr<Prepared>> &kept = c.texts[std::string(text)];
  if (kept.size() >= 2) return;
  p->keptByText = true;
  kept.push_back(p);
}

CatalogColumns &keptCatalogColumns() {
  if (!Current.kept) Current.kept = std::make_shared<KeptInserts>();
  return Current.kept->columns;
}

} // namespace esql
