// The session's state below the layer's calls: the one session (Current),
// the data directory ($INFORMIXDIR/dbs) with its databases' flags and the
// engine's settings, the other databases a statement reaches, attached as
// the dialect names them, the kind of a statement text and whether a
// transaction is open.
//
// Another database is attached only when its name is a valid database's of
// the data directory and the session's database check lets it through;
// one no open cursor, open transaction or running statement needs makes
// room at SQLite's limit of attached databases.
#include "dbattach.h"
#include "esqlsession.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace esql {

Session Current;

namespace {

DatabaseCheck CheckDatabase = nullptr;

} // namespace

std::string dataDirectory() {
  const char *home = std::getenv("INFORMIXDIR");
  return home && *home ? std::string(home) + "/dbs" : std::string();
}

Engine readEngine() {
  Engine e;
  e.version = "5.00";
  const char *home = std::getenv("INFORMIXDIR");
  if (!home || !*home) return e;
  std::ifstream in(std::string(home) + "/engine.conf");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("kind=", 0) == 0)
      e.online = line.substr(5) != "SE";
    else if (line.rfind("version=", 0) == 0)
      e.version = line.substr(8, 8);
  }
  return e;
}

std::string databasePath(std::string_view name, std::string *canonical) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  std::string path;
  if (!dbc::databaseFile(dataDirectory(), name, 18, "_", "data.db", path)) return {};
  // One database whatever the case it is named in: the directory as made.
  std::string stored = dbc::entryOf(dataDirectory(), name);
  if (!stored.empty() && stored != name &&
      !dbc::databaseFile(dataDirectory(), stored, 18, "_", "data.db", path))
    return {};
  if (canonical) *canonical = stored.empty() ? std::string(name) : stored;
  return path;
}

bool readDatabaseFlags(const std::string &dir, bool &logging, bool &ansi) {
  std::ifstream in(dir + "/flags");
  if (!in) return false;
  logging = ansi = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "logging=1")
      logging = true;
    else if (line == "ansi=1")
      ansi = true;
  }
  // A MODE ANSI database always keeps a log.
  logging = logging || ansi;
  return true;
}

namespace {

dbc::DatabaseDir databaseDir() {
  dbc::DatabaseDir d;
  d.dir = dataDirectory();
  d.suffix = "/data.db";
  d.maxLen = 18;
  d.extra = "_";
  return d;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether an open cursor's statement reads or writes the database.
bool cursorNeeds(std::string_view name) {
  for (const auto &[cursor, c] : Current.cursors)
    if (c.open)
      for (const std::string &n : c.stmt->databases)
        if (sameName(n, name)) return true;
  return false;
}

// Detaches the least recently used database that nothing needs; false
// when every one is needed.
bool detachOne() {
  for (auto it = Current.attached.begin(); it != Current.attached.end(); ++it) {
    bool needed = cursorNeeds(*it);
    for (const std::string &n : Current.reached) needed = needed || sameName(n, *it);
    if (needed) continue;
    // SQLite refuses while the open transaction holds it.
    Current.internal = true;
    dbc::Error e = dbc::detachDatabase(Current.db, *it);
    Current.internal = false;
    if (!e.ok()) continue;
    Current.attached.erase(it);
    return true;
  }
  return false;
}

} // namespace

int attachOther(std::string_view name) {
  dbc::DatabaseDir d = databaseDir();
  if (!dbc::validDatabaseName(d, name) || !dbc::databaseExists(d, name)) return ErrNoDatabase;
  // Checked under its name as made, whatever the case it is named in.
  std::string n = dbc::storedDatabaseName(d, name);
  if (CheckDatabase && !CheckDatabase(n.c_str())) return ErrNoPermission;
  Current.reached.insert(n);
  auto it = std::find_if(Current.attached.begin(), Current.attached.end(),
                         [&](const std::string &a) { return sameName(a, name); });
  if (it != Current.attached.end() && dbc::isAttached(Current.db, name)) {
    // The most recently used now.
    std::rotate(it, it + 1, Current.attached.end());
    return 0;
  }
  if (it != Current.attached.end()) Current.attached.erase(it);
  int limit = sqlite3_limit(Current.db.handle(), SQLITE_LIMIT_ATTACHED, -1);
  if (static_cast<int>(Current.attached.size()) >= limit && !detachOne()) return ErrNoDatabase;
  Current.internal = true;
  dbc::Error e = dbc::attachDatabase(Current.db, d, name);
  Current.internal = false;
  if (!e.ok()) return ErrNoDatabase;
  Current.attached.push_back(n);
  return 0;
}

void setDatabaseCheck(DatabaseCheck check) { CheckDatabase = check; }

std::string databaseName(std::string_view name) {
  std::string canonical;
  if (!databasePath(name, &canonical).empty() && dbc::databaseExists(databaseDir(), canonical))
    return canonical;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return std::string(name);
}

bool inWork() {
  return Current.db.inTransaction() || dbc::inClientTransaction(Current.db.handle());
}

StmtKind kindOf(std::string_view text, std::string *argument) {
  std::vector<std::string> words;
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && (std::isspace(static_cast<unsigned char>(text[p])) || text[p] == ';'))
      p++;
    size_t b = p;
    while (p < text.size() && !std::isspace(static_cast<unsigned char>(text[p])) && text[p] != ';')
      p++;
    if (p > b) words.emplace_back(text.substr(b, p - b));
  }
  if (words.empty()) return StmtKind::Sql;
  std::string w0 = AsciiUpper(words[0]);
  std::string w1 = words.size() > 1 ? AsciiUpper(words[1]) : "";
  if (w0 == "DATABASE") {
    // The rest of the text is the name, checked before any use.
    if (argument) {
      size_t b = text.find_first_not_of(" \t\r\n", text.find_first_not_of(" \t\r\n") + 8);
      std::string rest(b == std::string_view::npos ? std::string_view() : text.substr(b));
      while (!rest.empty() &&
             (std::isspace(static_cast<unsigned char>(rest.back())) || rest.back() == ';'))
        rest.pop_back();
      *argument = rest;
    }
    return StmtKind::Database;
  }
  if (words.size() == 2 && w1 == "DATABASE" && w0 == "CLOSE") return StmtKind::CloseDatabase;
  if (words.size() == 2 && w1 == "WORK") {
    if (w0 == "BEGIN") return StmtKind::Begin;
    if (w0 == "COMMIT") return StmtKind::Commit;
    if (w0 == "ROLLBACK") return StmtKind::Rollback;
  }
  if (words.size() == 5 && w0 == "SET" && w1 == "ISOLATION" && AsciiUpper(words[2]) == "TO") {
    std::string level = AsciiUpper(words[3]) + " " + AsciiUpper(words[4]);
    if (level == "DIRTY READ" || level == "COMMITTED READ" || level == "CURSOR STABILITY" ||
        level == "REPEATABLE READ") {
      if (argument) *argument = level;
      return StmtKind::SetIsolation;
    }
  }
  return StmtKind::Sql;
}

} // namespace esql
